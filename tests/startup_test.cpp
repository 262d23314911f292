// The program's start-up and shut-down order on the simulated machine.
#include "platform/app/winapi.h"
#include "shell/program.h"
#include "tests/sim_fixture.h"

namespace {

class StartupTest : public SimTest {};

TEST_F(StartupTest, StartsUpShowsABlackScreenAndShutsDownInOrder) {
    // The close is queued before the run, in virtual milliseconds, because RunProgram returns only
    // once the program has shut down.
    sim.CloseRequest(2000);
    EXPECT_EQ(shell::RunProgram(), 0);

    const int timerBegin = Find("timer begin 2");
    const int displayOpen = Find("display open 640x480");
    // From here each search starts at the call found before it. A missing call gives -1, and a
    // search from -1 finds nothing either, so the comparisons below fail.
    const int palette = Find("palette", displayOpen);
    const int present = Find("present", palette);
    const int timerEnd = Find("timer end 2", present);
    const int displayClose = Find("display close", timerEnd);
    EXPECT_GE(timerBegin, 0);
    EXPECT_GT(displayOpen, timerBegin);
    EXPECT_GT(palette, displayOpen);
    EXPECT_GT(present, palette);
    EXPECT_GT(timerEnd, present);
    EXPECT_GT(displayClose, timerEnd);
    EXPECT_TRUE(sim.messageBoxes.empty());

    ASSERT_FALSE(sim.frames.empty());
    const auto& frame = sim.frames.back();
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) ASSERT_EQ(frame.At(x, y), (platform::Rgb{0, 0, 0}));
    // A black picture shows nothing of these entries, so the palette is checked directly.
    EXPECT_EQ(frame.palette[64], (platform::Rgb{255, 255, 255}));
    EXPECT_EQ(frame.palette[255], (platform::Rgb{255, 255, 255}));
    EXPECT_EQ(frame.palette[9], (platform::Rgb{166, 202, 240})) << "static colours stay";
}

TEST_F(StartupTest, SetsTheControlWordForTheGame) {
#if defined(__x86_64__) || defined(__i386__)
    sim.CloseRequest(100);
    shell::RunProgram();
    // The mask keeps the exception, precision, rounding and infinity bits; 0x133F has all six
    // exceptions masked, 64-bit precision and rounding to nearest.
    EXPECT_EQ(platform::Get8087CW() & 0x1F3F, 0x133F);
#else
    GTEST_SKIP() << "no x87 control word on this processor";
#endif
}

}  // namespace
