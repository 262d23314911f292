// The input layer and the tones on the real machine, on a private X server
// with real X input, through the input probe.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/harness.h"
#include "tests/pitch.h"

namespace e2e {
namespace {

// Starts a probe program on a private X server, sends it real pointer and key events, and compares
// its one-line answers with what was sent. Each test calls Start first, which launches the probe
// and opens its window. After that Command writes a line and reads one answer, Numbers parses that
// answer, and Until repeats the question while an event is still on its way. OnScreen uses the
// test's Display parameter to turn game pixels into screen pixels. The tone test uses the same
// fixture, but has the sound written to a file and measures its pitch.
struct Display {
    int width, height;
    int scale, offsetX, offsetY;  // where the 640 x 480 game lands
};

class InputOnX : public ::testing::TestWithParam<Display> {
protected:
    void Start(std::vector<std::pair<std::string, std::string>> env = {}) {
        const Display& d = GetParam();
        server_ = std::make_unique<XServer>(XServer::Options{d.width, d.height, false});
        probe_ = server_->Launch({{MORVANE_INPUT_PROBE}, {}, std::move(env), true});
        // The greeting has to be taken off the pipe first, or every later answer would be read one
        // line late.
        ASSERT_EQ(Read(), "ready");
        ASSERT_EQ(Command("open"), "ok");
        ASSERT_TRUE(server_->WaitForWindow(probe_->Pid(), milliseconds(5000)));
    }
    // A timeout becomes a text that equals no expected answer, so the comparison fails and shows
    // it.
    std::string Read() {
        auto line = probe_->ReadLine(milliseconds(5000));
        return line ? *line : "<no answer>";
    }
    std::string Command(const std::string& c) {
        probe_->WriteLine(c);
        return Read();
    }
    // Drops the leading label and reads integers until one fails to parse: "press 0 1 200 150"
    // gives {0, 1, 200, 150}. "<no answer>" gives an empty vector, so callers check the size
    // before indexing where an answer may be missing.
    std::vector<int> Numbers(const std::string& c) {
        std::istringstream in(Command(c));
        std::string word;
        in >> word;
        std::vector<int> out;
        for (int v; in >> v;) out.push_back(v);
        return out;
    }
    // Asks until the answer satisfies pred (X input takes a moment to arrive).
    template <class Pred>
    std::vector<int> Until(const std::string& c, Pred pred) {
        std::vector<int> v;
        // Up to 100 tries with 20 ms between them, so about two seconds. The last answer is
        // returned even if pred never held, and pred must cope with an empty vector.
        for (int i = 0; i < 100; ++i) {
            v = Numbers(c);
            if (pred(v)) break;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return v;
    }
    // The screen pixel at the centre of game pixel (x, y).
    std::pair<int, int> OnScreen(int x, int y) const {
        const Display& d = GetParam();
        // At scale 2 with offsets 0 and 32, game pixel (200, 150) becomes (401, 333). At scale 1
        // the added half is 0.
        return {d.offsetX + x * d.scale + d.scale / 2, d.offsetY + y * d.scale + d.scale / 2};
    }

    // Members are destroyed in reverse order, so the probe's handle goes before the server that
    // the probe is connected to.
    std::unique_ptr<XServer> server_;
    std::unique_ptr<Process> probe_;
};

TEST_P(InputOnX, ClicksAndKeysReachTheKeyStateWords) {
    Start();
    const auto [sx, sy] = OnScreen(200, 150);
    server_->MovePointer(sx, sy);
    server_->Click(1);
    const auto press = Until("press", [](const auto& v) { return v.size() == 4 && v[1] == 1; });
    ASSERT_EQ(press.size(), 4u);
    EXPECT_EQ(press[1], 1) << "the click is counted";
    EXPECT_EQ(press[2], 200);
    EXPECT_EQ(press[3], 150);
    EXPECT_EQ(Numbers("press")[1], 0) << "and counted once";

    server_->Key("Shift_L", true);
    // Polling stops at the first non-zero answer because that query uses up the low bit; the next
    // one is expected to show only 0x8000.
    const auto held = Until("key 16", [](const auto& v) { return !v.empty() && v[0] != 0; });
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held[0], 0x8001) << "down, and pressed since the last query";
    EXPECT_EQ(Numbers("key 16")[0], 0x8000);
    server_->TapKey("y");
    EXPECT_EQ(Numbers("waitkey")[0], 16) << "Shift is the lower code";
    server_->Key("Shift_L", false);
    const auto released = Until("key 16", [](const auto& v) { return !v.empty() && v[0] == 0; });
    EXPECT_EQ(released[0], 0);
    // Pressed and released while the probe did not look, Y came in one
    // gathering: down for the first query after it, then up.
    EXPECT_EQ(Numbers("key 89")[0], 0x8001) << "Y was tapped";
    EXPECT_EQ(Numbers("key 89")[0], 0) << "Y is up again";
}

TEST_P(InputOnX, TheGameAreaHoldsAtItsEdges) {
    Start();
    // The order is left, right, top, bottom, and the right and bottom bounds are exclusive: 624
    // and 464 make 623 and 463 the last pixels allowed.
    EXPECT_EQ(Numbers("area 8 624 8 464"), (std::vector<int>{1, 1}));
    struct Case {
        std::pair<int, int> to;  // screen pixels
        int x, y;                // where the game sees the pointer
    };
    const Display& d = GetParam();
    // Two screen corners, the last pixel inside, which must stay put, and one pixel left of the
    // area, where only x may change.
    for (const Case& c : {Case{{0, 0}, 8, 8}, Case{{d.width - 1, d.height - 1}, 623, 463},
                          Case{OnScreen(623, 463), 623, 463}, Case{OnScreen(7, 300), 8, 300}}) {
        server_->MovePointer(c.to.first, c.to.second);
        server_->Sync();
        // The position is asked for once, not polled, so the motion gets time to arrive first.
        std::this_thread::sleep_for(milliseconds(50));
        const auto pos = Numbers("read");
        ASSERT_EQ(pos.size(), 3u);
        EXPECT_EQ(pos[1], c.x) << c.to.first << "," << c.to.second;
        EXPECT_EQ(pos[2], c.y) << c.to.first << "," << c.to.second;
        // The X pointer itself is put back inside.
        const auto [px, py] = server_->PointerPosition();
        const auto [ex, ey] = OnScreen(c.x, c.y);
        // One game pixel of slack, measured in screen pixels.
        EXPECT_LE(std::abs(px - ex), d.scale) << "x on the screen";
        EXPECT_LE(std::abs(py - ey), d.scale) << "y on the screen";
    }
}

TEST_P(InputOnX, AWarpLandsOnTheGamePixel) {
    Start();
    ASSERT_EQ(Command("move 320 180"), "ok");
    server_->Sync();
    const auto [px, py] = server_->PointerPosition();
    const Display& d = GetParam();
    // Integer division accepts any screen pixel of the block: at scale 2, both 640 and 641 give
    // 320.
    EXPECT_EQ((px - d.offsetX) / d.scale, 320);
    EXPECT_EQ((py - d.offsetY) / d.scale, 180);
    EXPECT_EQ(Numbers("pos"), (std::vector<int>{320, 180}));
}

// Doubled, the game is 1280 x 960, which leaves 64 of the 1024 rows, 32 of them above it.
INSTANTIATE_TEST_SUITE_P(Screens, InputOnX,
                         ::testing::Values(Display{640, 480, 1, 0, 0},
                                           Display{1280, 1024, 2, 0, 32}),
                         [](const auto& param_info) {
                             return std::to_string(param_info.param.width) + "x" +
                                    std::to_string(param_info.param.height);
                         });

// A fixture of its own keeps the tone test out of the Screens instantiation, so it runs on one
// screen only.
class ToneOnX : public InputOnX {};

TEST_P(ToneOnX, ToneOn45SoundsAtOneHundredTenHertz) {
    const std::string file = ArtifactPath("tone45.raw");
    // Samples left by an earlier run must not be measured.
    std::remove(file.c_str());
    Start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}});
    ASSERT_EQ(Command("port"), "ok");
    ASSERT_EQ(Command("tone 45"), "ok");
    std::this_thread::sleep_for(milliseconds(1200));
    ASSERT_EQ(Command("off"), "ok");
    ASSERT_EQ(Command("quit"), "ok");
    // The file is read only once the probe has ended and can write no more.
    ASSERT_TRUE(probe_->Wait(milliseconds(5000)));

    // The machine asks for 48 kHz stereo 32-bit floats.
    std::ifstream in(file, std::ios::binary);
    std::vector<float> stereo;
    for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) stereo.push_back(s);
    std::vector<float> mono;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2)
        mono.push_back(0.5f * (stereo[i] + stereo[i + 1]));
    // Skips the silence recorded between opening the port and the tone.
    size_t onset = 0;
    while (onset < mono.size() && std::fabs(mono[onset]) < 1e-3f) ++onset;
    // Also keeps the slice below in range: it ends 14,400 samples after the onset, and 24,000 are
    // required.
    ASSERT_LT(onset + 48000 / 2, mono.size()) << "the tone is heard";
    // Leaves out the first 0.1 s, where the tone sets in, and measures the next 0.2 s, about 22
    // periods at 110 Hz.
    const std::vector<float> steady(mono.begin() + long(onset) + 4800,
                                    mono.begin() + long(onset) + 4800 + 9600);
    const double hz = testaudio::Fundamental(steady, 48000);
    std::cout << "fundamental " << hz << " Hz\n";
    // One percent either way, well under the roughly six percent between neighbouring semitones.
    EXPECT_NEAR(hz, 110.0, 1.1);
}

INSTANTIATE_TEST_SUITE_P(Screen, ToneOnX, ::testing::Values(Display{640, 480, 1, 0, 0}),
                         [](const auto& param_info) {
                             return std::to_string(param_info.param.width) + "x" +
                                    std::to_string(param_info.param.height);
                         });

}  // namespace
}  // namespace e2e
