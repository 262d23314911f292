// The installed game, from its Debian package unpacked into the folder that
// MORVANE_INSTALLED_ROOT names (scripts/package-test.sh): started through its
// launcher from another folder, and as the desktop menu starts its entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "tests/game_facts.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const Rgb8 kRed{255, 0, 0}, kDimBlue = AsRgb8(facts::PadNumber(1).dim);

fs::path Root() {
    const char* root = std::getenv("MORVANE_INSTALLED_ROOT");
    return root ? fs::path(root) : fs::path();
}

// A key of the one desktop entry the package installs; empty when missing.
std::string EntryValue(const std::string& key) {
    for (const auto& entry : fs::directory_iterator(Root() / "usr/share/applications")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
        }
    }
    return {};
}

bool Shows(const Image& i, Rgb8 colour) {
    for (const Rgb8& p : i.pixels) {
        if (p == colour) return true;
    }
    return false;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Root().empty()) << "MORVANE_INSTALLED_ROOT names no unpacked package";
        ASSERT_TRUE(fs::exists(Root() / "usr/games/morvane")) << Root();
    }
};

// The intro (when there is one) runs first; the menu follows it.
constexpr milliseconds kUntilMenu{60000};

TEST_F(Installed, LauncherFromAnotherFolderShowsTheMenuInAWindowOfTheEntrysClass) {
    ScratchFolder elsewhere("installed_launcher");
    XServer server({640, 480, true});
    auto game =
        server.Launch({{(Root() / "usr/games/morvane").string()}, elsewhere.Path(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), kUntilMenu));
    const auto window = server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1");
    ASSERT_TRUE(window) << "no window; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    const Image menu = server.CaptureUntil(ShowsMenu, kUntilMenu);
    menu.SavePng(ArtifactPath("installed_menu.png"));
    EXPECT_TRUE(ShowsMenu(menu)) << "see " << ArtifactPath("installed_menu.png");
    const auto shown = server.WaitForWindow(game->Pid(), milliseconds(1000), "Form1");
    ASSERT_TRUE(shown);
    EXPECT_EQ(EntryValue("StartupWMClass"), "morvane");
    EXPECT_EQ(server.WindowClass(*shown).second, EntryValue("StartupWMClass"));
    game->Stop();
}

// An empty entry of LD_LIBRARY_PATH names the folder the game runs in: a
// library planted there under the name of one the program links is loaded
// neither before the program starts nor after, and the game comes up.
TEST_F(Installed, LauncherLoadsNoLibraryFromTheFolderItRunsIn) {
    ScratchFolder folder("installed_planted");
    fs::copy_file(MORVANE_PLANTED_MODULE, folder.Path() / "libSDL2-2.0.so.0");
    XServer server({640, 480, true});
    auto game = server.Launch({{(Root() / "usr/games/morvane").string()},
                               folder.Path(),
                               {{"LD_LIBRARY_PATH", ":/usr/local/lib:."}},
                               false});
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"))
        << "no intro; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    std::ifstream maps("/proc/" + std::to_string(game->Pid()) + "/maps");
    for (std::string line; std::getline(maps, line);)
        EXPECT_EQ(line.find(folder.Path().string() + "/"), std::string::npos) << "mapped: " << line;
    game->Stop();
    EXPECT_FALSE(fs::exists(folder.Path() / "planted")) << "the planted library ran";
}

struct DataFolderCase {
    std::string name;
    // XDG_DATA_HOME: an absolute folder of its own, empty, or relative (which
    // the desktop's rules ignore); with either of the last two HOME's
    // ~/.local/share counts.
    enum { Absolute, Empty, Relative } xdgDataHome;
};

class MenuEntry : public Installed, public ::testing::WithParamInterface<DataFolderCase> {};

// A game lost at level 1 by waiting, the name dialog taken as it stands, N.
TEST_P(MenuEntry, WritesTheHighScoresIntoTheDataFolderMadeForThem) {
    ScratchFolder scratch("installed_entry");
    const fs::path home = scratch.Path() / "home", cwd = scratch.Path() / "cwd";
    fs::create_directories(home);
    fs::create_directories(cwd);
    const fs::path xdg = scratch.Path() / "xdg";
    const bool absolute = GetParam().xdgDataHome == DataFolderCase::Absolute;
    const fs::path data = absolute ? xdg / "morvane" : home / ".local/share/morvane";
    const std::string xdgValue = absolute                                          ? xdg.string()
                                 : GetParam().xdgDataHome == DataFolderCase::Empty ? ""
                                                                                   : "xdg";

    // The entry names the launcher by its installed path, here under Root().
    const std::string exec = EntryValue("Exec");
    ASSERT_EQ(exec, "/usr/games/morvane --data-folder");
    XServer server({640, 480, false});
    auto game = server.Launch(
        {{"/bin/sh", "-c", "exec " + (Root() / exec.substr(1)).string()},
         cwd.string(),
         {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"XDG_DATA_HOME", xdgValue}},
         false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), kUntilMenu));
    ASSERT_TRUE(ShowsMenu(server.CaptureUntil(ShowsMenu, kUntilMenu)));
    EXPECT_TRUE(fs::is_directory(data));

    server.TapKey(facts::KeyText(facts::kSpeeds[0]));
    const Image board = server.CaptureUntil(
        [](const Image& i) { return i.At(200, 100) == kDimBlue; }, milliseconds(5000));
    board.SavePng(ArtifactPath("installed_board_" + GetParam().name + ".png"));
    ASSERT_EQ(board.At(200, 100), kDimBlue) << "no board";
    server.MovePointer(600, 440);
    server.Click();
    ASSERT_TRUE(Shows(
        server.CaptureUntil([](const Image& i) { return Shows(i, kRed); }, milliseconds(10000)),
        kRed))
        << "no loss";
    server.TapKey("space");
    std::this_thread::sleep_for(milliseconds(500));
    server.TapKey("Return");
    std::this_thread::sleep_for(milliseconds(500));
    server.TapKey("n");
    ASSERT_EQ(game->Wait(milliseconds(10000)), std::optional<int>(0));

    EXPECT_EQ(fs::file_size(data / "hiscores.dat"), facts::kScoreFileBytes);
    EXPECT_FALSE(fs::exists(cwd / "hiscores.dat"));
    EXPECT_FALSE(fs::exists(cwd / "xdg"));
}

INSTANTIATE_TEST_SUITE_P(Folders, MenuEntry,
                         ::testing::Values(DataFolderCase{"XdgDataHome", DataFolderCase::Absolute},
                                           DataFolderCase{"HomeLocalShare", DataFolderCase::Empty},
                                           DataFolderCase{"RelativeXdgDataHomeIgnored",
                                                          DataFolderCase::Relative}),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace e2e
