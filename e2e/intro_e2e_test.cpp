// The intro on a private X server: a demo.avi that cannot play (or a game
// without its decoder process) gives its box, then the intro window with its
// caption bar, whose close starts the game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "tests/case_name.h"
#include "tests/pitch.h"
#include "tests/support/hostile_media.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What lies beside the program: no demo.avi, a corrupt one, or the real one
// without the decoders.
enum class File { Missing, Corrupt, NoDecoder };

struct IntroCase {
    File file;
    bool windowManager;
};

std::string Name(const IntroCase& c) {
    const char* file[] = {"missing", "corrupt", "no_decoder"};
    return std::string(file[static_cast<int>(c.file)]) + (c.windowManager ? "_openbox" : "_bare");
}
void PrintTo(const IntroCase& c, std::ostream* os) {
    *os << Name(c);
}

class IntroOnX : public ::testing::TestWithParam<IntroCase> {};

TEST_P(IntroOnX, TheBoxThenTheCaptionBarThenACloseStartsTheGame) {
    const IntroCase& c = GetParam();
    // The program looks beside itself, so it runs from a folder of its own.
    ScratchFolder folder("intro");
    const fs::path& dir = folder.Path();
    const fs::path exe = dir / "morvane";
    const fs::path built = fs::path(MORVANE_GAME).parent_path();
    fs::copy_file(MORVANE_GAME, exe);
    fs::copy_file(built / "libmorvane_synth.so", dir / "libmorvane_synth.so");
    if (c.file == File::NoDecoder)
        fs::copy_file(built / "demo.avi", dir / "demo.avi");
    else
        fs::copy_file(built / "morvane-decoder", dir / "morvane-decoder");
    if (c.file == File::Corrupt)
        std::ofstream(dir / "demo.avi") << "RIFF\x10\0\0\0AVI LIST not a video";

    XServer server({1280, 1024, c.windowManager});
    auto game = server.Launch({{exe.string()}, dir.string(), {}, false});
    const auto box = server.WaitForWindow(0, milliseconds(10000), "Pelnorx");
    ASSERT_TRUE(box) << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    EXPECT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"))
        << "the file is opened while the intro window shows, so that a close is seen";
    const std::string shot = ArtifactPath("intro_box_" + Name(c) + ".png");
    const BoxSeen seen = LookAtBox(server, *box, shot);
    // Ours, in a borderless window of the box's size centred on the screen.
    EXPECT_EQ(seen.frame, seen.client) << "borderless; see " << shot;
    EXPECT_EQ(seen.client, (XServer::Geometry{(1280 - 125) / 2, (1024 - 99) / 2, 125, 99})) << shot;
    EXPECT_EQ(seen.caption, (Rgb8{0, 0, 128})) << "our caption bar; see " << shot;
    EXPECT_TRUE(server.WaitForFocus(*box, milliseconds(2000))) << "the box has the keyboard";
    server.TapKey("Return");

    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(5000), "Video Intro");
    ASSERT_TRUE(intro);
    // The window was up behind the box: its frame follows the box's OK.
    XServer::Geometry frame = server.FrameGeometry(*intro);
    for (const auto end = std::chrono::steady_clock::now() + milliseconds(3000);
         c.windowManager && frame.height <= 480 && std::chrono::steady_clock::now() < end;
         frame = server.FrameGeometry(*intro))
        std::this_thread::sleep_for(milliseconds(20));
    const XServer::Geometry client = server.WindowGeometry(*intro);
    EXPECT_EQ(client.width, 640);
    EXPECT_EQ(client.height, 480);
    if (c.windowManager) {
        // Centred as a whole, with the caption bar above the client area.
        EXPECT_GT(frame.height, client.height + 10) << "no caption bar";
        EXPECT_LT(frame.y, client.y);
        EXPECT_NEAR(frame.x + frame.width / 2, 640, 8);
    } else {
        EXPECT_EQ(frame, client) << "no frame without a window manager";
        EXPECT_EQ(client.x, 320);
        EXPECT_EQ(client.y, 272);
    }
    const Rgb8 face{192, 192, 192};
    const Image shown = server.CaptureUntil(
        [&](const Image& i) { return i.At(client.x + 320, client.y + 240) == face; },
        milliseconds(3000));
    shown.SavePng(ArtifactPath("intro_failed_" + Name(c) + ".png"));
    EXPECT_EQ(shown.At(client.x + 320, client.y + 240), face) << "the button face";
    EXPECT_TRUE(game->Running());

    server.RequestClose(*intro);
    const auto main = server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1");
    ASSERT_TRUE(main) << "no game after the intro";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"));
    game->Stop();
}

INSTANTIATE_TEST_SUITE_P(Files, IntroOnX,
                         ::testing::Values(IntroCase{File::Missing, false},
                                           IntroCase{File::Missing, true},
                                           IntroCase{File::Corrupt, false},
                                           IntroCase{File::Corrupt, true},
                                           IntroCase{File::NoDecoder, false}),
                         [](const auto& param) { return Name(param.param); });

// A hostile demo.avi ends in the box, soon, whatever it is: nothing is waited
// for, searched through to its end or opened besides it.
enum class Hostile {
    Fifo,
    SelfNamingPlaylist,
    PlaylistNamingAVideo,
    ZerosAfterAHeader,
    ZerosAfterTheFile,
    PicturesPastTheLargest
};

struct HostileCase {
    const char* name;
    Hostile file;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// The game copied into a folder of its own with its modules and the given demo.avi.
fs::path GameWithDemo(const fs::path& dir, Hostile file) {
    const fs::path built = fs::path(MORVANE_GAME).parent_path();
    const fs::path exe = dir / "morvane", demo = dir / "demo.avi";
    fs::copy_file(MORVANE_GAME, exe);
    fs::copy_file(built / "morvane-decoder", dir / "morvane-decoder");
    fs::copy_file(built / "libmorvane_synth.so", dir / "libmorvane_synth.so");
    const auto playlist = [&](const fs::path& names) {
        std::ofstream(demo) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                            << names.string() << "\n#EXT-X-ENDLIST\n";
    };
    switch (file) {
        case Hostile::Fifo:
            if (mkfifo(demo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
            break;
        case Hostile::SelfNamingPlaylist:
            playlist(demo);
            break;
        case Hostile::PlaylistNamingAVideo:
            fs::copy_file(built / "demo.avi", dir / "real.avi");
            playlist(dir / "real.avi");
            break;
        case Hostile::ZerosAfterAHeader: {
            // The real file's headers, then 20 GB of zeros: a sparse file,
            // costing no disk.
            std::ifstream in(built / "demo.avi", std::ios::binary);
            std::string head(65536, '\0');
            in.read(head.data(), std::streamsize(head.size()));
            head.resize(head.find("movi") + 4);
            std::ofstream(demo, std::ios::binary) << head;
            fs::resize_file(demo, uintmax_t(20) << 30);
            break;
        }
        case Hostile::PicturesPastTheLargest:
            // A few small pictures, then ones larger than any intro.
            WriteGrowingPictures(demo.string(), 5, 10);
            break;
        case Hostile::ZerosAfterTheFile: {
            // The whole real file, then zeros to 20 GB: it opens and plays,
            // and what follows its end is searched through for more.
            fs::copy_file(built / "demo.avi", demo);
            fs::resize_file(demo, uintmax_t(20) << 30);
            break;
        }
    }
    return exe;
}

class HostileIntroOnX : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileIntroOnX, TheBoxWithinTwoSecondsThenTheCaptionBarThenTheGame) {
    ScratchFolder folder("intro_hostile");
    const fs::path exe = GameWithDemo(folder.Path(), GetParam().file);
    XServer server({640, 480, false});
    const auto start = std::chrono::steady_clock::now();
    auto game = server.Launch({{exe.string()}, folder.Path().string(), {}, false});
    const auto box = server.WaitForWindow(0, milliseconds(10000), "Pelnorx");
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(box) << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    std::cout << GetParam().name << ": the box after " << took.count() << " ms\n";
    EXPECT_LT(took, milliseconds(2000));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Form1"));
    ASSERT_TRUE(server.WaitForFocus(*box, milliseconds(2000)));
    server.TapKey("Return");
    // The intro window with its caption bar, until it is closed.
    std::this_thread::sleep_for(milliseconds(300));
    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(5000), "Video Intro");
    ASSERT_TRUE(intro);
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Form1"));
    server.RequestClose(*intro);
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"))
        << "no game after the intro";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"));
    game->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileIntroOnX,
    ::testing::Values(HostileCase{"Fifo", Hostile::Fifo},
                      HostileCase{"SelfNamingPlaylist", Hostile::SelfNamingPlaylist},
                      HostileCase{"PlaylistNamingAVideo", Hostile::PlaylistNamingAVideo},
                      HostileCase{"ZerosAfterAHeader", Hostile::ZerosAfterAHeader},
                      HostileCase{"PicturesPastTheLargest", Hostile::PicturesPastTheLargest}),
    [](const auto& param) { return std::string(param.param.name); });

// The playing has a budget too: the file plays to its own end, and the zeros
// after it end it there instead of freezing the intro.
TEST(HostileIntroOnX, ZerosAfterTheWholeFileEndTheIntroAtItsEnd) {
    ScratchFolder folder("intro_hostile_tail");
    const fs::path exe = GameWithDemo(folder.Path(), Hostile::ZerosAfterTheFile);
    XServer server({640, 480, false});
    auto game = server.Launch({{exe.string()}, folder.Path().string(), {}, false});
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"));
    const auto start = std::chrono::steady_clock::now();
    // 6.6 s of video.
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(15000), "Form1"))
        << "no game after the intro";
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "the intro ended after " << took.count() << " ms\n";
    EXPECT_GT(took, milliseconds(6000)) << "played to its end";
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Pelnorx"));
    game->Stop();
}

// Alt+F4 while the file is still being opened ends the intro at once, as
// during the play: no box, and the game follows.
TEST(HostileIntroOnX, AltF4DuringTheOpenEndsTheIntro) {
    ScratchFolder folder("intro_hostile_close");
    const fs::path exe = GameWithDemo(folder.Path(), Hostile::ZerosAfterAHeader);
    XServer server({640, 480, false});
    auto game = server.Launch({{exe.string()}, folder.Path().string(), {}, false});
    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro");
    ASSERT_TRUE(intro);
    ASSERT_TRUE(server.WaitForFocus(*intro, milliseconds(1000)));
    PressAltF4(server);
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"))
        << "no game after the intro";
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Pelnorx"))
        << "the open was given up, not failed";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"));
    game->Stop();
}

// A decoder that fails after the open, however it fails, ends the intro as a
// failed open does: the box, the caption bar after its OK, and the game after
// the close; no dead decoder is left waiting, and nothing outlives the game.
enum class Failure {
    FileSizeLimit,          // the sound memory shared with the decoder cannot be sized
    FileSizeLimitAsNobody,  // the same for a user without privileges
    FileSizeLimitNoSound,   // without an audio device: the decoder's picture memory
    KilledAtItsStart,       // a decoder that dies before it reads a request
    KilledDuringTheOpen,    // one that never answers the open, killed meanwhile
    KilledDuringThePlay,    // the real one, killed a second into the video
};

struct FailureCase {
    const char* name;
    Failure failure;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderFailureOnX : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DecoderFailureOnX, TheBoxWithinTwoSecondsThenTheCaptionBarThenTheGame) {
    const Failure failure = GetParam().failure;
    const bool asNobody = failure == Failure::FileSizeLimitAsNobody;
    const bool sized =
        failure == Failure::FileSizeLimit || asNobody || failure == Failure::FileSizeLimitNoSound;
    if (asNobody && geteuid() != 0) GTEST_SKIP() << "only root can start the game as nobody";
    // A folder any user may enter, which it runs in too.
    const ScratchFolder folder("intro_decoder");
    const fs::path exe = CopyForAnyUser(MORVANE_GAME, folder.Path().string());
    const fs::path decoder = exe.parent_path() / "morvane-decoder";
    const auto replaceDecoder = [&](const char* script) {
        fs::remove(decoder);
        std::ofstream(decoder) << script;
        fs::permissions(decoder, fs::perms(0755));
    };
    if (failure == Failure::KilledAtItsStart) replaceDecoder("#!/bin/sh\nkill -KILL $$\n");
    if (failure == Failure::KilledDuringTheOpen) replaceDecoder("#!/bin/sh\nexec sleep 60\n");
    std::vector<std::string> argv = {exe.string()};
    if (asNobody)
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // 2,400 bytes: a picture or a second of sound is far more.
    if (sized) argv.insert(argv.begin(), {"prlimit", "--fsize=2400"});
    std::vector<std::pair<std::string, std::string>> env;
    if (failure == Failure::FileSizeLimitNoSound) env.push_back({"SDL_AUDIODRIVER", "none"});

    XServer server({1024, 768, true});
    auto since = std::chrono::steady_clock::now();
    auto game = server.Launch({argv, folder.Path().string(), env, false});
    std::vector<pid_t> decoders;
    if (failure == Failure::KilledDuringTheOpen || failure == Failure::KilledDuringThePlay) {
        ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"));
        std::this_thread::sleep_for(
            milliseconds(failure == Failure::KilledDuringThePlay ? 1000 : 300));
        ASSERT_FALSE(server.WaitForWindow(0, milliseconds(0), "Pelnorx")) << "failed before";
        decoders = ChildrenOf(game->Pid());
        ASSERT_EQ(decoders.size(), 1u) << "one decoder";
        since = std::chrono::steady_clock::now();
        kill(decoders[0], SIGKILL);
    }
    const auto box = server.WaitForWindow(0, milliseconds(10000), "Pelnorx");
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since);
    ASSERT_TRUE(box) << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    std::cout << GetParam().name << ": the box after " << took.count() << " ms\n";
    EXPECT_LT(took, milliseconds(2000));
    // Its text sets its size: "Can't play demo.avi!" in the failed open's box.
    const std::string shot =
        ArtifactPath("intro_decoder_box_" + std::string(GetParam().name) + ".png");
    const BoxSeen seen = LookAtBox(server, *box, shot);
    EXPECT_EQ(seen.client.width, 125) << shot;
    EXPECT_EQ(seen.client.height, 99) << shot;
    for (const pid_t child : ChildrenOf(game->Pid())) {
        decoders.push_back(child);
        EXPECT_NE(StateOf(child), 'Z') << "a dead decoder is reaped at once";
    }
    if (sized) {
        EXPECT_EQ(decoders.size(), 1u) << "the decoder said why rather than dying of SIGXFSZ";
    }
    ASSERT_TRUE(server.WaitForFocus(*box, milliseconds(2000)));
    server.TapKey("Return");

    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(5000), "Video Intro");
    ASSERT_TRUE(intro);
    XServer::Geometry frame = server.FrameGeometry(*intro);
    for (const auto end = std::chrono::steady_clock::now() + milliseconds(3000);
         frame.height <= 480 && std::chrono::steady_clock::now() < end;
         frame = server.FrameGeometry(*intro))
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_GT(frame.height, server.WindowGeometry(*intro).height + 10) << "the dialog border";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Form1"));
    server.RequestClose(*intro);
    // Without an audio device the port cannot open either, and says so first.
    if (failure == Failure::FileSizeLimitNoSound) {
        EXPECT_TRUE(AnswerBox(server, "morvane", milliseconds(10000))) << "Unable to open port";
    }
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"))
        << "no game after the intro";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"));
    EXPECT_TRUE(game->Running());
    game->Stop();
    for (const pid_t pid : decoders) EXPECT_EQ(StateOf(pid), 0) << "the decoder outlived the game";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DecoderFailureOnX,
    ::testing::Values(FailureCase{"FileSizeLimit", Failure::FileSizeLimit},
                      FailureCase{"FileSizeLimitAsNobody", Failure::FileSizeLimitAsNobody},
                      FailureCase{"FileSizeLimitNoSound", Failure::FileSizeLimitNoSound},
                      FailureCase{"KilledAtItsStart", Failure::KilledAtItsStart},
                      FailureCase{"KilledDuringTheOpen", Failure::KilledDuringTheOpen},
                      FailureCase{"KilledDuringThePlay", Failure::KilledDuringThePlay}),
    [](const auto& param) { return std::string(param.param.name); });

// What the disk audio driver writes, read while it grows. The device is opened
// again after the intro, which truncates the file: the capture stops there.
class DiskAudioCapture {
public:
    explicit DiskAudioCapture(fs::path file) : file_(std::move(file)), thread_([this] { Run(); }) {}
    ~DiskAudioCapture() { Join(); }

    // The game's device: 32-bit floats, stereo, 48 kHz.
    std::vector<float> Stop() {
        Join();
        std::vector<float> samples(bytes_.size() / sizeof(float));
        std::memcpy(samples.data(), bytes_.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    void Join() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void Run() {
        while (!stop_) {
            std::ifstream in(file_, std::ios::binary | std::ios::ate);
            if (in) {
                const auto size = static_cast<size_t>(in.tellg());
                if (size < bytes_.size()) return;
                std::vector<char> more(size - bytes_.size());
                in.seekg(static_cast<std::streamoff>(bytes_.size()));
                in.read(more.data(), static_cast<std::streamsize>(more.size()));
                bytes_.insert(bytes_.end(), more.begin(), more.begin() + in.gcount());
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    fs::path file_;
    std::vector<char> bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Where each tone of the intro begins, in samples: a rise above a level
// after a quiet stretch, 10 ms at a time.
std::vector<size_t> ToneOnsets(const std::vector<float>& mono) {
    constexpr size_t kBlock = 480;
    std::vector<size_t> onsets;
    bool quiet = true;
    for (size_t at = 0; at + kBlock <= mono.size(); at += kBlock) {
        double sum = 0;
        for (size_t i = at; i < at + kBlock; ++i) sum += double(mono[i]) * mono[i];
        const double rms = std::sqrt(sum / kBlock);
        if (quiet && rms > 0.02) onsets.push_back(at);
        if (rms > 0.02) quiet = false;
        if (rms < 0.005) quiet = true;
    }
    return onsets;
}

class OwnIntroOnX : public ::testing::TestWithParam<bool> {};

// The build puts the game's own demo.avi beside the program; started from
// another folder, the program still finds it there.
TEST_P(OwnIntroOnX, PlaysInACentredBorderlessWindowWithItsTonesThenTheGameFollows) {
    ScratchFolder elsewhere("intro_cwd");
    const fs::path sound = elsewhere.Path() / "sound.raw";
    XServer server({1280, 1024, GetParam()});
    DiskAudioCapture capture(sound);
    auto game = server.Launch({{MORVANE_GAME},
                               elsewhere.Path().string(),
                               {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}},
                               false});
    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro");
    ASSERT_TRUE(intro) << "no intro; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    const XServer::Geometry client = server.WindowGeometry(*intro);
    EXPECT_EQ(client, (XServer::Geometry{320, 272, 640, 480}));
    const XServer::Geometry frame = server.FrameGeometry(*intro);
    EXPECT_EQ(frame.height, 480) << "borderless";
    auto area = [&](const Image& i) {
        std::vector<Rgb8> pixels;
        for (int y = client.y; y < client.y + client.height; y += 8)
            for (int x = client.x; x < client.x + client.width; x += 8)
                pixels.push_back(i.At(x, y));
        return pixels;
    };
    const Image first = server.Capture();
    std::this_thread::sleep_for(milliseconds(1500));
    const Image later = server.Capture();
    first.SavePng(
        ArtifactPath("intro_own_1_" + std::string(GetParam() ? "openbox" : "bare") + ".png"));
    later.SavePng(
        ArtifactPath("intro_own_2_" + std::string(GetParam() ? "openbox" : "bare") + ".png"));
    EXPECT_NE(area(first), area(later)) << "the pictures move";
    EXPECT_EQ(server.WaitForWindow(0, milliseconds(0), "Pelnorx"), std::nullopt)
        << "no failure box";
    // It closes by itself, and the game's window follows.
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(15000), "Form1"));
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Video Intro"));
    game->Stop();

    // After a second of the board, pads 1, 2, 4 and 3 in turn, each with its
    // tone, about 0.63 s apart; the 6.6 s of sound to the end.
    const std::vector<float> stereo = capture.Stop();
    constexpr int kRate = 48000;
    ASSERT_GT(stereo.size(), size_t(2 * 6 * kRate)) << "the whole intro's sound";
    float peak = 0;
    for (float s : stereo) peak = std::max(peak, std::fabs(s));
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    const double peakDb = 20 * std::log10(std::max(peak, 1e-9f));
    std::cout << "intro peak " << peakDb << " dBFS\n";
    EXPECT_GT(peakDb, -20) << "heard";
    EXPECT_LT(peakDb, -1) << "not clipped";
    const std::vector<size_t> onsets = ToneOnsets(mono);
    const double hz[] = {110.0, 130.81, 164.81, 146.83};
    ASSERT_EQ(onsets.size(), std::size(hz));
    EXPECT_NEAR(double(onsets[0]) / kRate, 1.05, 0.2);
    for (size_t k = 0; k < onsets.size(); ++k) {
        if (k > 0) {
            EXPECT_NEAR(double(onsets[k] - onsets[k - 1]) / kRate, 0.63, 0.08) << "tone " << k + 1;
        }
        const auto from = mono.begin() + long(onsets[k] + kRate / 50);
        ASSERT_LE(from + 4800, mono.end());
        EXPECT_NEAR(testaudio::Fundamental({from, from + 4800}, kRate, 80, 1000, 4096), hz[k],
                    hz[k] * 0.02)
            << "tone " << k + 1;
    }
}

// Alt+F4 while it plays ends the intro only: the game follows at once.
TEST_P(OwnIntroOnX, AltF4WhileItPlaysEndsTheIntroOnly) {
    ScratchFolder elsewhere("intro_close");
    XServer server({640, 480, GetParam()});
    auto game = server.Launch({{MORVANE_GAME}, elsewhere.Path().string(), {}, false});
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"));
    std::this_thread::sleep_for(milliseconds(500));
    const auto closed = std::chrono::steady_clock::now();
    PressAltF4(server);
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, milliseconds(3000))
        << "before the video's end";
    EXPECT_TRUE(ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(10000))));
    EXPECT_TRUE(game->Running());
    game->Stop();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OwnIntroOnX, ::testing::Bool(), [](const auto& param) {
    return std::string(param.param ? "openbox" : "bare");
});

struct ScaleCase {
    const char* what;
    std::string resources;
    std::vector<std::pair<std::string, std::string>> env;
    int width, height;  // the window's
};

class ScaledIntroOnX : public ::testing::TestWithParam<ScaleCase> {};

// On a 3840 x 2160 desktop with a scale, the intro window takes it, centred:
// at 200 % 1280 x 960, its picture sharp (every pixel of the 640 x 480
// picture a 2 x 2 block); at 150 % 960 x 720.
TEST_P(ScaledIntroOnX, TakesTheDesktopsScaleCentred) {
    const ScaleCase& c = GetParam();
    ScratchFolder work("intro");
    XServer server({3840, 2160, false});
    server.SetResources(c.resources);
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), c.env, false});
    const auto intro =
        server.WaitForWindow(game->Pid(), std::chrono::milliseconds(10000), "Video Intro");
    ASSERT_TRUE(intro);
    const XServer::Geometry g = server.WindowGeometry(*intro);
    EXPECT_EQ(g,
              (XServer::Geometry{(3840 - c.width) / 2, (2160 - c.height) / 2, c.width, c.height}));
    if (g.width != 1280 || g.height != 960) return;  // the blocks below are 2 x 2
    // Once the intro shows its board, not only its background.
    const auto drawn = [](const Image& i) {
        return std::count(i.pixels.begin(), i.pixels.end(), i.pixels.front()) <
               std::ptrdiff_t(i.pixels.size() * 9 / 10);
    };
    const Image shot = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        for (;;) {
            Image i = server.Capture(g.x, g.y, g.width, g.height);
            if (drawn(i) || std::chrono::steady_clock::now() >= end) return i;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }();
    shot.SavePng(ArtifactPath(std::string("intro_scaled_") + CaseName(c.what) + ".png"));
    ASSERT_TRUE(drawn(shot)) << "the intro's picture never showed";
    size_t blurred = 0;
    for (int y = 0; y < 960; y += 2)
        for (int x = 0; x < 1280; x += 2) {
            const Rgb8 p = shot.At(g.x + x, g.y + y);
            blurred += !(shot.At(g.x + x + 1, g.y + y) == p && shot.At(g.x + x, g.y + y + 1) == p &&
                         shot.At(g.x + x + 1, g.y + y + 1) == p);
        }
    EXPECT_EQ(blurred, 0u) << "2 x 2 blocks of more than one colour";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScaledIntroOnX,
    ::testing::Values(ScaleCase{"xft dpi 192", "Xft.dpi:\t192\n", {}, 1280, 960},
                      ScaleCase{"gdk scale 2", "", {{"GDK_SCALE", "2"}}, 1280, 960},
                      ScaleCase{"xft dpi 144", "Xft.dpi:\t144\n", {}, 960, 720}),
    ByWhat{});

}  // namespace
}  // namespace e2e
