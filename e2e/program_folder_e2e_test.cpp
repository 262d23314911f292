// The game's modules, its decoder process and demo.avi come from the
// program's own folder only, also where /proc is missing (a private mount
// namespace with /proc hidden, as root): a module planted in the current
// folder, where an empty entry of LD_LIBRARY_PATH would find it, or a decoder
// planted there, never runs; nor does a library planted there, whatever
// LD_LIBRARY_PATH says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct FolderCase {
    const char* name;
    // Started by its full path, found through the name it was started by; or
    // through a descriptor with a bare argv[0], which names no folder.
    bool byFullPath;
};
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class WithoutProc : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WithoutProc, NothingIsLoadedFromTheCurrentFolder) {
#if defined(__SANITIZE_ADDRESS__)
    // Without /proc/self/maps it cannot find the stack to unpoison after an
    // exception, and reports the next call on it.
    GTEST_SKIP() << "the address sanitizer needs /proc";
#endif
    if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "unshare -m is not permitted here (it needs root)";
    ScratchFolder scratch("no_proc");
    const fs::path program = scratch.Path() / "program", data = scratch.Path() / "data";
    fs::create_directories(program);
    fs::create_directories(data);
    const fs::path built = fs::path(MORVANE_GAME).parent_path();
    fs::copy_file(MORVANE_GAME, program / "morvane");
    fs::copy_file(built / "morvane-decoder", program / "morvane-decoder");
    fs::copy_file(built / "libmorvane_synth.so", program / "libmorvane_synth.so");
    fs::copy_file(built / "demo.avi", program / "demo.avi");
    std::ofstream(data / "morvane-decoder") << "#!/bin/sh\n: > planted\n";
    fs::permissions(data / "morvane-decoder", fs::perms(0755));
    fs::copy_file(MORVANE_PLANTED_MODULE, data / "libmorvane_synth.so");
    std::ofstream(data / "demo.avi") << "RIFF\x10\0\0\0AVI LIST not a video";

    const std::string exe = (program / "morvane").string();
    const std::string start =
        GetParam().byFullPath
            ? "exec " + exe
            : "exec python3 -c 'import os, sys; os.execve(os.open(sys.argv[1], os.O_RDONLY), "
              "[\"morvane\"], os.environ)' " +
                  exe;
    XServer server({640, 480, false});
    auto game = server.Launch({{"unshare", "-m", "--propagation", "private", "sh", "-c",
                                "mount -t tmpfs none /proc && " + start},
                               data.string(),
                               {{"LD_LIBRARY_PATH", ":"}},
                               false});
    if (GetParam().byFullPath) {
        // The program's folder is found: its own intro plays and ends by itself.
        ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"))
            << "exit status " << game->Wait(milliseconds(0)).value_or(-1);
        ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(15000), "Form1"));
        EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Pelnorx"));
    } else {
        // Nowhere to load from: the intro's failure path, then the game.
        ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(20000)))
            << "exit status " << game->Wait(milliseconds(0)).value_or(-1);
    }
    EXPECT_TRUE(game->Running());
    game->Stop();
    EXPECT_FALSE(fs::exists(data / "planted")) << "the planted module ran";
}

INSTANTIATE_TEST_SUITE_P(Starts, WithoutProc,
                         ::testing::Values(FolderCase{"ByFullPath", true},
                                           FolderCase{"ThroughADescriptor", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The lines of a process's memory map that name a file in `folder`.
std::vector<std::string> MappedFrom(pid_t pid, const fs::path& folder) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(folder.string() + "/") != std::string::npos) found.push_back(line);
    return found;
}

// An empty entry of LD_LIBRARY_PATH names the current folder, which holds
// hiscores.dat and may be anyone's: libraries planted there under the names
// the decoder and the synthesiser's module need are loaded neither into the
// game nor into its decoder. The intro plays, the port opens, and nothing in
// the folder runs.
TEST(PlantedLibraries, NoneIsLoadedFromTheCurrentFolder) {
    ScratchFolder scratch("planted_libraries");
    const fs::path program = scratch.Path() / "program", data = scratch.Path() / "data";
    fs::create_directories(data);
    const std::string exe = CopyForAnyUser(MORVANE_GAME, program.string());
    for (const char* name : {"libfluidsynth.so.3", "libavformat.so.59", "libavcodec.so.59",
                             "libavutil.so.57", "libswscale.so.6", "libswresample.so.4"})
        fs::copy_file(MORVANE_PLANTED_MODULE, data / name);

    XServer server({640, 480, false});
    auto game =
        server.Launch({{exe}, data.string(), {{"LD_LIBRARY_PATH", "/usr/local/lib:"}}, false});
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"))
        << "exit status " << game->Wait(milliseconds(0)).value_or(-1);
    const std::vector<pid_t> decoders = ChildrenNamed("morvane-decoder", game->Pid());
    ASSERT_EQ(decoders.size(), 1u);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(decoders[0]) + "/cwd"), "/")
        << "the decoder starts from a folder nobody else may write to";
    EXPECT_EQ(MappedFrom(decoders[0], data), std::vector<std::string>{});
    // The intro plays to its end; then the port opens without a box.
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(15000), "Form1"));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Pelnorx"));
    EXPECT_TRUE(ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(10000))));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "morvane")) << "Unable to open port";
    EXPECT_EQ(MappedFrom(game->Pid(), data), std::vector<std::string>{});
    game->Stop();
    EXPECT_FALSE(fs::exists(data / "planted")) << "a planted library ran";
}

}  // namespace
}  // namespace e2e
