// The media player on the simulated machine, with small files written by the
// media writer: open failures and their texts, the end of play notified
// through the message loop, pictures scaled to the display rectangle and timed
// by the sound the audio device has taken, damaged files.
#include "framework/media/media_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/app/application.h"
#include "media_writer/media_writer.h"
#include "tests/pitch.h"
#include "tests/sim_fixture.h"
#include "tests/support/hostile_media.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

namespace {

using platform::TMediaPlayer;

// Plays small generated files through the media player on a machine with virtual time and a
// pretend sound device. Each picture has its own grey and the sound is one steady tone, so the
// tests can tell from what was shown and taken which moment of the file it was. Sleeping moves the
// clock and makes the device take sound; pumping messages delivers notifications. A test therefore
// writes a file, opens and plays it, pumps, and then examines the recorded pictures, notes and
// sound. The decoder is a real child process, which some tests look up or kill.
constexpr int kRate = 48000;
constexpr int kFps = 25;
constexpr int kFrames = 40;  // 1.6 s
constexpr double kToneHz = 440;

// A machine whose audio device takes sound in real time as the virtual clock runs.
class AudioSim : public platform::SimSystem {
public:
    // Returning false makes the player go on without sound. A source that attaches twice is kept
    // once, so it is not asked twice for the same block.
    bool AttachAudio(platform::AudioSource* source, int& sampleRate) override {
        if (!audioAvailable) return false;
        // The first source sets the moment from which sound is due. With a warm-up of 300 the
        // device asks for nothing in the first 300 ms, as a slow one would.
        if (sources.empty()) startUs = NowUs() + warmUpMs * 1000;
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
        sampleRate = kRate;
        return true;
    }
    void DetachAudio(platform::AudioSource* source) override { std::erase(sources, source); }
    // Moves the clock first and then takes each whole block that has fallen due. After 10 ms 480
    // frames are due and one block of 256 is taken; after 20 ms 960 are due and the total is three
    // blocks, 768.
    void SleepMs(uint32_t ms) override {
        SimSystem::SleepMs(ms);
        if (!deviceRuns || NowUs() < startUs) return;
        // The time before the start has been turned away above, so the unsigned difference cannot
        // wrap.
        const int64_t due = static_cast<int64_t>(NowUs() - startUs) * kRate / 1000000;
        std::vector<float> block(2 * kBlock);
        // Set just around the rendering, so a notification can record whether it was sent from
        // inside the audio callback.
        rendering = true;
        while (rendered + kBlock <= due) {
            // Cleared for each block, so a source that writes nothing leaves silence and not the
            // block before.
            std::fill(block.begin(), block.end(), 0.0f);
            for (auto* s : sources) s->Render(block.data(), kBlock);
            // The two interleaved channels are averaged; the fixtures put the same tone in both,
            // so the mean is the tone itself.
            for (int i = 0; i < kBlock; ++i)
                mono.push_back(0.5f * (block[2 * i] + block[2 * i + 1]));
            rendered += kBlock;
        }
        rendering = false;
    }
    static constexpr int kBlock = 256;
    bool deviceRuns = true;  // false: attached, but it never asks for sound
    uint64_t warmUpMs = 0;   // from the first attach to the first request
    uint64_t startUs = 0;
    bool rendering = false;
    // Frames taken so far. It grows by one block together with the mono record, so a value noted
    // here is also the index in that record of the next frame to come.
    int64_t rendered = 0;
    std::vector<float> mono;
    std::vector<platform::AudioSource*> sources;
};

// Frame i is a flat grey of level 20 + 5 i, so a shown picture tells its time.
uint32_t GreyOf(int frame) {
    // The last fixture frame, 39, has level 215. Levels fit a byte up to frame 47, which bounds
    // how many pictures a fixture can tell apart.
    const uint32_t v = static_cast<uint32_t>(20 + 5 * frame);
    return v << 16 | v << 8 | v;
}
int FrameOfGrey(uint32_t xrgb) {
    // Rounding to the nearest step forgives an error of two levels from coding or scaling: 33
    // gives 2.6 and so frame 3, whose exact level is 35.
    return static_cast<int>(std::lround((int(xrgb & 0xFF) - 20) / 5.0));
}

// Writes `frames` pictures and their stretch of the tone, as the format has them.
void WriteFixture(const std::string& path, platform::MediaFormat format, int frames = kFrames) {
    // A width of 0 leaves the pictures out and a sample rate of 0 the sound, so one function
    // writes films, silent films and sound files.
    platform::MediaWriter writer(path, format);
    // 48000 / 25 = 1920 sound frames, the 40 ms for which a picture stands.
    const int samplesPerFrame = kRate / kFps;
    std::vector<float> tone(2 * samplesPerFrame);
    std::vector<uint32_t> picture(static_cast<size_t>(format.width) * format.height);
    for (int i = 0; i < frames; ++i) {
        if (format.width > 0) {
            std::fill(picture.begin(), picture.end(), GreyOf(i));
            writer.AddFrame(picture.data());
        }
        if (format.sampleRate > 0) {
            for (int j = 0; j < samplesPerFrame; ++j) {
                // The time counts from the start of the file, not of the picture, so the sine runs
                // on without a jump from one stretch to the next.
                const double t = double(i * samplesPerFrame + j) / kRate;
                tone[2 * j] = tone[2 * j + 1] =
                    static_cast<float>(0.5 * std::sin(2 * M_PI * kToneHz * t));
            }
            writer.AddSound(tone.data(), samplesPerFrame);
        }
    }
    writer.Finish();
}

// This process's descriptor of the memory file of that name, or -1.
int MemoryFileNamed(const std::string& name) {
    // The links in this folder name a memory file as "/memfd:", its name and a note after a space.
    // The space in the compared prefix keeps a longer name with the same beginning from matching.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read gives an empty path, which matches nothing, where the form
        // without this argument would throw.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind("/memfd:" + name + " ", 0) == 0)
            return std::stoi(fd.path().filename().string());
    }
    return -1;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // when the function returns. Old contents are cut away first.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class MediaPlayerTest : public SimTest {
protected:
    struct Shown {
        platform::Point at;
        int width, height;
        uint32_t centre;
        int64_t soundTaken;            // frames the device had taken when it was shown
        std::vector<uint32_t> probed;  // the colours at the display's probes
    };
    // Takes the place of the window: it keeps a few facts about each picture instead of drawing
    // it.
    struct Display : platform::VideoDisplay {
        explicit Display(AudioSim& m) : machine(m) {}
        void PresentVideo(platform::Point at, const uint32_t* xrgb, int width,
                          int height) override {
            std::vector<uint32_t> probed;
            // Probes are positions in the picture as shown, after scaling, and must lie within its
            // width and height.
            for (const platform::Point p : probes) probed.push_back(xrgb[p.y * width + p.x]);
            // The device's count is read at the moment of showing, which lets a test compare
            // picture and sound afterwards.
            shown.push_back({at, width, height, xrgb[(height / 2) * width + width / 2],
                             machine.rendered, std::move(probed)});
        }
        AudioSim& machine;
        std::vector<platform::Point> probes;
        std::vector<Shown> shown;
    };
    struct Note {
        platform::TMPNotifyValues value;
        uint64_t ms;
        // Whether the notification came while the device was rendering, where a window's handler
        // must not be run.
        bool fromAudio;
    };

    MediaPlayerTest() {
        // Puts the machine with the sound device in place before the player is made.
        platform::SetMachine(&machine);
        platform::Application = &app;
        player = new TMediaPlayer(&app);
        player->Display = &display;
        player->OnNotify = [this](platform::TObject* sender) {
            EXPECT_EQ(sender, player);
            // The value is read inside the handler, at the time the notification arrives, since
            // the player may have moved on later.
            notes.push_back({player->NotifyValue(), machine.NowMsExact(), machine.rendering});
        };
    }
    ~MediaPlayerTest() override { platform::Application = nullptr; }

    std::string PathOf(const std::string& name) const { return (folder.Path() / name).string(); }
    std::string AudioVideo(int width = 160, int height = 120) {
        const std::string path = PathOf("av.avi");
        WriteFixture(path, {width, height, kFps, kRate});
        return path;
    }

    // Opens and plays as the intro does: scaled to 640 x 480, notified at the end.
    void OpenAndPlay(const std::string& path) {
        // The order counts: opening sets the display rectangle to the video's own size, so the
        // wanted one is set after it, and notify and wait must be set before the play they apply
        // to.
        player->FileName = path;
        player->Open();
        player->DisplayRect = {0, 0, 640, 480};
        player->SetNotify(true);
        player->SetWait(false);
        player->Play();
    }
    // The message loop of a modal showing, until a notification or the budget.
    void PumpUntilNotified(uint64_t budgetMs = 5000) {
        // The budget is a point on the virtual clock, not a length of time, so later calls in a
        // test pass the present time plus an allowance. A note left from before ends the loop at
        // once, hence the clearing between plays.
        while (notes.empty() && machine.NowMsExact() < budgetMs) {
            app.ProcessMessages();
            machine.SleepMs(10);
        }
    }
    // One notification, successful, at a virtual time within [fromMs, toMs].
    void ExpectOneSuccessBetween(uint64_t fromMs, uint64_t toMs) {
        // An ASSERT ends this helper only. A test that goes on to use the first note wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].value, platform::nvSuccessful);
        EXPECT_GE(notes[0].ms, fromMs);
        EXPECT_LE(notes[0].ms, toMs);
    }
    // Runs for a length of time whether or not a notification arrives, which is what tests for
    // silence or for a second notification need.
    void PumpFor(uint64_t ms) {
        const uint64_t end = machine.NowMsExact() + ms;
        while (machine.NowMsExact() < end) {
            app.ProcessMessages();
            machine.SleepMs(10);
        }
    }

    ScratchFolder folder{"media"};
    // Declared before the application and so destroyed after it.
    AudioSim machine;
    platform::TApplication app;
    TMediaPlayer* player;
    Display display{machine};
    std::vector<Note> notes;
};

// A way to make an unusable file and the text the player must raise for it. The makers capture
// nothing, so plain function pointers hold them.
struct OpenFailure {
    const char* name;
    const char* expectedText;
    void (*make)(const std::string& path);
};

class MediaPlayerOpenTest : public MediaPlayerTest,
                            public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(MediaPlayerOpenTest, RaisesTheDecodersText) {
    const std::string path = PathOf("demo.avi");
    GetParam().make(path);
    player->FileName = path;
    try {
        player->Open();
        FAIL() << "opened";
    } catch (const platform::EMCIDeviceError& e) {
        EXPECT_STREQ(e.what(), GetParam().expectedText);
    }
    // After a failed open the player is as if nothing had been opened: no device type, no play,
    // and no source left on the sound device.
    EXPECT_EQ(player->DeviceType(), platform::dtAutoSelect);
    EXPECT_THROW(player->Play(), platform::EMCIDeviceError);
    EXPECT_TRUE(machine.sources.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MediaPlayerOpenTest,
    ::testing::Values(
        OpenFailure{"Missing", "No such file or directory", [](const std::string&) {}},
        OpenFailure{"Empty", "Invalid data found when processing input",
                    [](const std::string& p) { WriteAll(p, {}); }},
        OpenFailure{"Text", "Invalid data found when processing input",
                    [](const std::string& p) { std::ofstream(p) << "This is not a video.\n"; }},
        OpenFailure{"Noise", "Invalid data found when processing input",
                    [](const std::string& p) {
                        std::vector<char> noise(4096);
                        // A fixed seed gives the same noise in each run, so a failure can be
                        // repeated.
                        std::srand(8);
                        for (char& c : noise) c = static_cast<char>(std::rand());
                        WriteAll(p, noise);
                    }},
        OpenFailure{"UnknownCodec", "Decoder not found",
                    [](const std::string& p) {
                        // Silent, so the picture stream is the only one and its codec decides
                        // whether the file opens.
                        WriteFixture(p, {160, 120, kFps, 0});
                        std::vector<char> bytes = ReadAll(p);
                        const std::string tag = "FMP4";
                        // Replaces each codec tag by one of the same length, so the sizes and
                        // offsets in the file still hold. The copy returns the place after the new
                        // tag, where the search goes on.
                        for (auto it = bytes.begin();
                             (it = std::search(it, bytes.end(), tag.begin(), tag.end())) !=
                             bytes.end();)
                            it = std::copy_n("ZZZZ", 4, it);
                        WriteAll(p, bytes);
                    }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MediaPlayerTest, PlayBeforeOpenIsADeviceError) {
    try {
        player->Play();
        FAIL() << "played";
    } catch (const platform::EMCIDeviceError& e) {
        EXPECT_STREQ(e.what(), "No MCI device open");
    }
}

TEST_F(MediaPlayerTest, TheEndOfTheFileIsNotifiedSuccessfulThroughTheLoop) {
    OpenAndPlay(AudioVideo());
    EXPECT_EQ(player->DeviceType(), platform::dtAVIVideo);
    EXPECT_EQ(machine.sources.size(), 1u);
    EXPECT_TRUE(notes.empty()) << "Play returns at once";
    PumpUntilNotified();
    // 40 pictures at 25 a second last 1600 ms; the rest allows for the steps of the loop and the
    // sound blocks.
    ASSERT_NO_FATAL_FAILURE(ExpectOneSuccessBetween(1600, 1750));
    EXPECT_FALSE(notes[0].fromAudio);
    EXPECT_TRUE(machine.sources.empty()) << "the device is left at the end";
    // Pumps on past the end to show that no second notification follows.
    PumpFor(500);
    EXPECT_EQ(notes.size(), 1u);
}

// Not a pass of the window's loop later: the intro appears as soon as it can.
TEST_F(MediaPlayerTest, TheFirstPictureIsUpWhenPlayReturns) {
    OpenAndPlay(AudioVideo());
    // Nothing has been pumped since the play began, so this picture was shown by the play call
    // itself.
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(FrameOfGrey(display.shown[0].centre), 0);
}

TEST_F(MediaPlayerTest, WithoutNotifyTheEndIsSilent) {
    player->FileName = AudioVideo();
    player->Open();
    player->SetNotify(false);
    player->Play();
    // Longer than the 1.6 s of the file, so its end is passed.
    PumpFor(2500);
    EXPECT_TRUE(notes.empty());
    // Shows that the file did play, so the missing note is not due to a play that never started.
    EXPECT_GE(display.shown.size(), 30u);
}

TEST_F(MediaPlayerTest, APlayThatWaitsReturnsAtTheEndAndNotifiesAtTheNextPump) {
    player->FileName = AudioVideo();
    player->Open();
    player->DisplayRect = {0, 0, 640, 480};
    player->SetWait(true);
    player->Play();
    // The call blocked for the whole file. Its notification is still queued, and the pump below
    // delivers it.
    EXPECT_GE(machine.NowMsExact(), 1600u);
    EXPECT_GE(display.shown.size(), 35u);
    EXPECT_TRUE(notes.empty());
    app.ProcessMessages();
    ExpectOneSuccessBetween(1600, 1750);
}

TEST_F(MediaPlayerTest, PlayAtTheEndStartsAgainOnlyWithAutoRewind) {
    player->AutoRewind = false;
    OpenAndPlay(AudioVideo());
    PumpUntilNotified();
    const size_t shown = display.shown.size();
    notes.clear();
    // With the position at the end and no rewinding, the play has nothing to do and reports
    // success straight away.
    player->Play();
    PumpUntilNotified(machine.NowMsExact() + 1000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvSuccessful);
    EXPECT_EQ(display.shown.size(), shown) << "nothing left to show";
    notes.clear();
    player->AutoRewind = true;
    player->Play();
    PumpUntilNotified(machine.NowMsExact() + 3000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvSuccessful);
    EXPECT_GE(display.shown.size(), shown + 35);
    // The old count is the index of the first picture of the last play.
    EXPECT_EQ(FrameOfGrey(display.shown[shown].centre), 0) << "from the start";
}

class MediaPlayerSizeTest : public MediaPlayerTest,
                            public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MediaPlayerSizeTest, EveryPictureIsScaledToTheDisplayRectangle) {
    const auto [w, h] = GetParam();
    player->FileName = AudioVideo(w, h);
    player->Open();
    EXPECT_EQ(player->DisplayRect, (platform::Rect{0, 0, w, h})) << "the video's own size at first";
    // The rectangle is changed after the opening, which had just set it to the size of the video.
    player->DisplayRect = {0, 0, 640, 480};
    player->Play();
    PumpUntilNotified();
    ASSERT_GE(display.shown.size(), 35u);
    for (const Shown& s : display.shown) {
        EXPECT_EQ(s.at, (platform::Point{0, 0}));
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.height, 480);
    }
    // The last frame of the file was shown, not skipped on the way to the end.
    EXPECT_EQ(FrameOfGrey(display.shown.back().centre), kFrames - 1);
}

// One size to enlarge, one to shrink and one that needs no scaling.
INSTANTIATE_TEST_SUITE_P(Sizes, MediaPlayerSizeTest,
                         ::testing::Values(std::pair{160, 120}, std::pair{800, 600},
                                           std::pair{640, 480}),
                         [](const auto& param_info) {
                             return std::to_string(param_info.param.first) + "x" +
                                    std::to_string(param_info.param.second);
                         });

TEST_F(MediaPlayerTest, ThePictureFollowsTheSoundWithin40Ms) {
    // A picture timed by the clock would run 300 ms ahead of this device and fail the comparison.
    machine.warmUpMs = 300;
    OpenAndPlay(AudioVideo());
    PumpUntilNotified();
    ASSERT_GE(display.shown.size(), 35u);
    for (const Shown& s : display.shown) {
        // Both times count from the start of the file: frame 5 stands for 200 ms, and so do 9600
        // taken sound frames. The tolerance is the length of one picture.
        const double pictureMs = FrameOfGrey(s.centre) * 1000.0 / kFps;
        const double soundMs = s.soundTaken * 1000.0 / kRate;
        EXPECT_NEAR(pictureMs, soundMs, 40.0) << "picture " << FrameOfGrey(s.centre);
    }
    // What the device took is the file's tone.
    const std::vector<float> middle(machine.mono.begin() + kRate / 2, machine.mono.begin() + kRate);
    // Half a second from the middle of the record, away from the start and end of the play. One
    // percent allows 4.4 Hz.
    EXPECT_NEAR(testaudio::Fundamental(middle, kRate), kToneHz, kToneHz * 0.01);
}

TEST_F(MediaPlayerTest, WithoutAnAudioDeviceThePicturePlaysAlone) {
    // Attaching now fails, so the picture has to be timed without the device and still last its
    // 1.6 s.
    machine.audioAvailable = false;
    OpenAndPlay(AudioVideo());
    PumpUntilNotified();
    ExpectOneSuccessBetween(1600, 1750);
    EXPECT_GE(display.shown.size(), 35u);
    EXPECT_TRUE(machine.sources.empty());
}

TEST_F(MediaPlayerTest, ADeviceThatTakesNoSoundDoesNotHoldThePicture) {
    // Attaching works but no sound is ever taken, so a picture that waited for the sound would
    // stand still for good.
    machine.deviceRuns = false;
    OpenAndPlay(AudioVideo());
    PumpUntilNotified();
    // Half a second of waiting for the device, then the whole picture.
    ExpectOneSuccessBetween(2050, 2250);
    EXPECT_GE(display.shown.size(), 38u);
    EXPECT_TRUE(machine.sources.empty());
}

TEST_F(MediaPlayerTest, ASoundFilePlaysItsSoundAndNoPicture) {
    const std::string path = PathOf("tone.wav");
    // No picture size, and 25 stretches of 40 ms: one second of sound.
    WriteFixture(path, {0, 0, kFps, kRate}, 25);
    OpenAndPlay(path);
    EXPECT_EQ(player->DeviceType(), platform::dtWaveAudio);
    PumpUntilNotified();
    ExpectOneSuccessBetween(1000, 1150);
    EXPECT_TRUE(display.shown.empty());
    const std::vector<float> middle(machine.mono.begin() + kRate / 4,
                                    machine.mono.begin() + kRate * 3 / 4);
    EXPECT_NEAR(testaudio::Fundamental(middle, kRate), kToneHz, kToneHz * 0.01);
}

TEST_F(MediaPlayerTest, ClosingEarlyNotifiesAbortedAndLeavesTheDevice) {
    OpenAndPlay(AudioVideo());
    PumpFor(500);
    // Leaves the device within the call, while the notification waits for the next pump.
    player->Close();
    EXPECT_TRUE(machine.sources.empty());
    EXPECT_EQ(player->DeviceType(), platform::dtAutoSelect);
    app.ProcessMessages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvAborted);
    // Passes the time at which the file would have ended, to show that no successful end is
    // reported after the abort.
    PumpFor(2000);
    EXPECT_EQ(notes.size(), 1u);
}

// The decoders run in a process of their own: one that a damaged file brings
// down ends the play as a failure, and the program goes on.
TEST_F(MediaPlayerTest, ADecoderThatDiesEndsThePlayAsAFailure) {
    OpenAndPlay(AudioVideo());
    PumpFor(500);
    const std::vector<pid_t> decoders = ChildrenNamed("morvane-decoder");
    ASSERT_EQ(decoders.size(), 1u);
    // A real signal to a real process: the player learns of the death from the system while the
    // test's own clock stays virtual.
    kill(decoders[0], SIGKILL);
    PumpUntilNotified(machine.NowMsExact() + 1000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvFailure);
    EXPECT_TRUE(machine.sources.empty()) << "the device is left";
    EXPECT_TRUE(ChildrenNamed("morvane-decoder").empty()) << "the decoder is reaped at once";
}

// The sound ring is the player's memory, shared with a decoder that runs on
// what anyone may have written: it can be neither cut nor grown, so the
// audio thread never reads past its end.
TEST_F(MediaPlayerTest, TheSoundRingCannotBeResized) {
    OpenAndPlay(AudioVideo());
    PumpFor(300);
    // Looked up among this process's own descriptors, because the player holds the memory and
    // shares it with the decoder.
    const int ring = MemoryFileNamed("morvane-sound");
    ASSERT_GE(ring, 0) << "the ring is shared";
    const off_t size = lseek(ring, 0, SEEK_END);
    // Seals against shrinking and growing make both calls fail with EPERM. Without the first,
    // cutting the memory would make the next read of a mapped page end the process.
    EXPECT_EQ(ftruncate(ring, 0), -1) << "cut";
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(ftruncate(ring, size + 4096), -1) << "grown";
    EXPECT_EQ(errno, EPERM);
    // Adding an empty set of seals changes nothing and would succeed if more seals could still be
    // added.
    EXPECT_EQ(fcntl(ring, F_ADD_SEALS, 0), -1) << "its seals are sealed too";
    // The attempts must leave the ring as it was, so the play goes on to a normal end.
    PumpUntilNotified();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvSuccessful);
}

// A file whose pictures grow past 4096 x 4096 part-way (no intro is that
// large) is refused there, before such a picture is decoded: the play ends
// as a failure at the first of them, after the small ones have shown.
TEST_F(MediaPlayerTest, PicturesThatGrowPastTheLargestEndThePlayAsAFailure) {
    const std::string path = PathOf("growing.avi");
    // The 50 small pictures last 2 s, which sets the time window checked below.
    WriteGrowingPictures(path, 50, 10);
    OpenAndPlay(path);
    PumpUntilNotified();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvFailure);
    EXPECT_GE(notes[0].ms, 1900u) << "the 50 pictures of 64 x 48 play";
    EXPECT_LE(notes[0].ms, 2200u) << "the first large one fails";
    EXPECT_GE(display.shown.size(), 45u);
}

// The decoder's address space is bounded, so that a file that would make it
// take gigabytes makes it fail instead (not in sanitizer builds, whose shadow
// memory needs terabytes of address space).
TEST_F(MediaPlayerTest, TheDecodersAddressSpaceIsBounded) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs its address space";
#endif
    OpenAndPlay(AudioVideo());
    const std::vector<pid_t> decoders = ChildrenNamed("morvane-decoder");
    ASSERT_EQ(decoders.size(), 1u);
    std::ifstream limits("/proc/" + std::to_string(decoders[0]) + "/limits");
    std::string line;
    // Stops at the line that starts with this name. If there is none, the last text read lacks the
    // numbers and the check below fails and prints it.
    while (std::getline(limits, line) && line.rfind("Max address space", 0) != 0) {
    }
    // Soft and hard: 512 MiB.
    EXPECT_NE(line.find("536870912            536870912"), std::string::npos) << line;
}

TEST_F(MediaPlayerTest, DestroyingThePlayerStopsItWithoutANotification) {
    OpenAndPlay(AudioVideo());
    PumpFor(500);
    const size_t shown = display.shown.size();
    // The application lives on and is still pumped, so a message left for the destroyed player
    // would show up here.
    player->Free();
    PumpFor(2000);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(machine.sources.empty());
    EXPECT_EQ(display.shown.size(), shown);
}

TEST_F(MediaPlayerTest, ASecondPlaySupersedesTheFirstsNotification) {
    OpenAndPlay(AudioVideo());
    PumpFor(300);
    // The first play is 300 ms in. Its note tells that it was replaced, and the second play then
    // brings a note of its own at its end.
    player->Play();
    app.ProcessMessages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvSuperseded);
    notes.clear();
    PumpUntilNotified();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, platform::nvSuccessful);
}

// The game's own intro, made by the build: the board, then pads 1, 2, 4 and 3
// lighting in turn, each with its tone.
TEST_F(MediaPlayerTest, TheGamesOwnIntroLightsEachPadWithItsTone) {
    struct PadSeen {
        platform::Point centre;
        uint32_t lit;
        double hz;
    };
    // Places in the 640 x 480 picture, colours as red, green and blue bytes, and tones in hertz,
    // in the order of the pad numbers: top left, top right, bottom left, bottom right.
    const PadSeen pads[] = {{{245, 125}, 0x0000FF, 110.0},
                            {{395, 125}, 0x00FF00, 130.81},
                            {{245, 275}, 0x00FFFF, 146.83},
                            {{395, 275}, 0xFF00FF, 164.81}};
    // Added before the play and in the order of the table, so the colour at index i of each
    // picture belongs to pad i.
    for (const PadSeen& p : pads) display.probes.push_back(p.centre);
    OpenAndPlay(MORVANE_DEMO_AVI);
    PumpUntilNotified(10000);
    ASSERT_NO_FATAL_FAILURE(ExpectOneSuccessBetween(6600, 6750));
    EXPECT_GE(display.shown.size(), 160u);
    // Compares channel by channel and allows 24 levels of difference, since coding and scaling do
    // not keep colours exact.
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return false;
        return true;
    };
    std::vector<int> order;
    for (int pad = 0; pad < 4; ++pad) {
        // The first picture that shows the pad lit. The sound count stored with it says where in
        // the record its tone should be.
        const auto first =
            std::find_if(display.shown.begin(), display.shown.end(),
                         [&](const Shown& s) { return near(s.probed[pad], pads[pad].lit); });
        ASSERT_NE(first, display.shown.end()) << "pad " << pad + 1 << " never lights";
        order.push_back(static_cast<int>(first - display.shown.begin()));
        // The tone sounds while the pad shows lit.
        const auto from = machine.mono.begin() + first->soundTaken;
        // 4800 frames are a tenth of a second. The check comes before the copy, which would
        // otherwise read past the end of the record.
        ASSERT_LT(first->soundTaken + 4800, static_cast<int64_t>(machine.mono.size()));
        const std::vector<float> tone(from, from + 4800);
        // Neighbouring tones lie at least 12 percent apart, so 2 percent cannot take one pad's
        // tone for another's.
        EXPECT_NEAR(testaudio::Fundamental(tone, kRate, 80, 1000, 4096), pads[pad].hz,
                    pads[pad].hz * 0.02)
            << "pad " << pad + 1;
    }
    // Indexes are pad numbers less one, so these three lines say 1, 2, 4, 3.
    EXPECT_LT(order[0], order[1]);
    EXPECT_LT(order[1], order[3]);
    EXPECT_LT(order[3], order[2]);
}

// A way to spoil a good file in memory; it may change the bytes or their number.
struct Damage {
    const char* name;
    void (*apply)(std::vector<char>& bytes);
};

class MediaPlayerDamageTest : public MediaPlayerTest,
                              public ::testing::WithParamInterface<Damage> {};

TEST_P(MediaPlayerDamageTest, WhatCanBeReadPlaysAndEndsSuccessfully) {
    std::vector<char> bytes = ReadAll(AudioVideo());
    GetParam().apply(bytes);
    const std::string path = PathOf("damaged.avi");
    WriteAll(path, bytes);
    OpenAndPlay(path);
    PumpUntilNotified();
    // The lower limit is 0 because the time of the end depends on how much of the file can still
    // be read.
    ExpectOneSuccessBetween(0, 2000);
    // 60 percent of 40 pictures is about 24, and 15 leaves room for those lost around the damage.
    EXPECT_GE(display.shown.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, MediaPlayerDamageTest,
    ::testing::Values(Damage{"Truncated",
                             [](std::vector<char>& b) { b.resize(b.size() * 6 / 10); }},
                      Damage{"Garbage",
                             [](std::vector<char>& b) {
                                 // The seed fixes the garbage. The length stays as it was, so
                                 // unlike the truncated file this one has something wrong to read
                                 // in its last four tenths.
                                 std::srand(8);
                                 for (size_t i = b.size() * 6 / 10; i < b.size(); ++i)
                                     b[i] = static_cast<char>(std::rand());
                             }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
