// The input layer on the simulated machine: latches, press counts, scale
// factors, confinement and key scans.
#include "input/winmouse2.h"

#include <functional>
#include <vector>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/pointer.h"
#include "framework/app/winapi.h"
#include "machine_interface/system/virtual_keys.h"
#include "tests/case_name.h"
#include "tests/sim_fixture.h"

namespace {

using platform::Point;

constexpr int kLeft = platform::VK_LBUTTON, kRight = platform::VK_RBUTTON,
              kMiddle = platform::VK_MBUTTON, kShift = platform::VK_SHIFT, kY = 'Y';

class Winmouse2Test : public SimTest {
protected:
    // SetMouseArea derives its scale from the desktop size; 640 by 480 gives the area 8 to 624 by
    // 8 to 464 a scale of 1.
    Winmouse2Test() { sim.desktopSize = {640, 480}; }
    // Lets virtual time pass, and the machine's events in, as the game's loop does.
    void Pass(uint32_t ms) {
        platform::Sleep(ms);
        platform::Events().Gather();
    }
    struct Press {
        int32_t buttons = -1, count = -1, x = -1, y = -1;
    };
    static Press ReadPress(int32_t selector = 0) {
        Press p;
        winmouse2::ReadButtonPress(selector, p.buttons, p.count, p.x, p.y);
        return p;
    }
    static Press ReadNow() {
        Press p;
        winmouse2::ReadMouse(p.buttons, p.x, p.y);
        return p;
    }
};

// The window's origin is taken off the screen position: 100 - 2 = 98 and 200 - 3 = 197.
TEST_F(Winmouse2Test, ReportsClientPixelsOfTheChosenWindowBeforeAnyArea) {
    platform::Window window{{2, 3}};
    winmouse2::SetMouseWindow(&window);
    sim.MoveTo(1, {100, 200});
    Pass(2);
    const Press now = ReadNow();
    EXPECT_EQ(now.x, 98);
    EXPECT_EQ(now.y, 197);
    EXPECT_EQ(now.buttons, 0);

    winmouse2::SetMouseWindow(nullptr);
    EXPECT_EQ(ReadNow().x, 100) << "no window: screen coordinates";
}

// ReadMouse polls do not use up a press, so after three of them the first ReadButtonPress still
// counts 1. Later calls report the button as held but count 0, and moving to 300, 310 does not
// change the position they give.
TEST_F(Winmouse2Test, HeldButtonIsCountedOnceAndKeepsThePositionOfItsPress) {
    sim.MoveTo(1, {100, 120});
    sim.KeyDown(2, kLeft);
    Pass(5);
    for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(ReadNow().buttons, 1) << poll;

    Pass(1);
    Press first = ReadPress();
    EXPECT_EQ(first.buttons, 1);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ((Point{first.x, first.y}), (Point{100, 120}));

    sim.MoveTo(8, {300, 310});
    for (int poll = 0; poll < 3; ++poll) {
        Pass(3);
        const Press later = ReadPress();
        EXPECT_EQ(later.buttons, 1) << poll;
        EXPECT_EQ(later.count, 0) << poll;
        EXPECT_EQ((Point{later.x, later.y}), (Point{100, 120}))
            << "the position should be the one taken at the press";
        EXPECT_EQ(ReadNow().buttons, 1);
    }
}

// Pressed and released while nobody looked, the click reaches the game in one
// gathering, as a touchpad's tap does: the poll that gathers it sees it down
// and pressed, the next one neither.
TEST_F(Winmouse2Test, ClickBetweenPollsIsDownForOnePollAtThePresentPosition) {
    Pass(1);
    EXPECT_EQ(ReadPress().count, 0);
    sim.Click(5, {200, 210}, 2);
    // Sleep and not Pass: the click must still be ungathered when ReadButtonPress looks, so that
    // this call does the gathering.
    platform::Sleep(15);
    const Press p = ReadPress();
    EXPECT_EQ(p.buttons, 1);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ((Point{p.x, p.y}), (Point{200, 210}));
    platform::Sleep(1);
    const Press next = ReadPress();
    EXPECT_EQ(next.buttons, 0);
    EXPECT_EQ(next.count, 0);
}

// A press that only another poll saw, released before ReadButtonPress.
struct Observer {
    const char* name;
    std::function<void()> look;
};

class LatchTest : public Winmouse2Test, public ::testing::WithParamInterface<Observer> {};

// The left button goes down at 2 ms and up at 6. The observer looks from 4 ms on and finds it
// held; when ReadButtonPress runs it has long been up, so both state and count can come only from
// the latch.
TEST_P(LatchTest, PressSeenByAnotherPollIsStillReportedThroughTheLatch) {
    sim.MoveTo(1, {50, 60});
    sim.KeyDown(2, kLeft);
    sim.KeyDown(2, 'A');  // so that a key scan ends at once
    sim.KeyUp(6, kLeft);
    Pass(4);
    GetParam().look();
    Pass(10);
    const Press p = ReadPress();
    EXPECT_EQ(p.buttons, 1) << "the latch should keep the button down";
    EXPECT_EQ(p.count, 1) << "the latch should keep the press";
    const Press again = ReadPress();
    EXPECT_EQ(again.buttons, 0);
    EXPECT_EQ(again.count, 0) << "ReadButtonPress empties the latch";
}

INSTANTIATE_TEST_SUITE_P(Observers, LatchTest,
                         ::testing::Values(Observer{"ReadMouse",
                                                    [] {
                                                        int32_t b = 0, x = 0, y = 0;
                                                        winmouse2::ReadMouse(b, x, y);
                                                    }},
                                           Observer{"AnyKeyDown", [] { winmouse2::AnyKeyDown(); }},
                                           Observer{"WaitKey", [] { winmouse2::WaitKey(); }}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Left is reported as 1 and right as 2. The call for the left button reports the latched right one
// but counts only left presses, and it clears both latches, so asking for the right button
// afterwards finds nothing.
TEST_F(Winmouse2Test, ReadButtonPressForTheLeftEmptiesTheRightLatchToo) {
    sim.Tap(2, kRight, 3);
    Pass(3);
    EXPECT_EQ(ReadNow().buttons, 2);  // latched here
    Pass(10);
    const Press left = ReadPress(0);
    EXPECT_EQ(left.buttons, 2) << "both buttons are reported";
    EXPECT_EQ(left.count, 0) << "the left button was not pressed";
    Pass(1);
    const Press right = ReadPress(1);
    EXPECT_EQ(right.buttons, 0);
    EXPECT_EQ(right.count, 0) << "the right press went with the left call";
}

TEST_F(Winmouse2Test, RightSelectorCountsTheRightButton) {
    sim.Tap(2, kRight, 2);
    sim.Tap(2, kLeft, 2);
    Pass(10);
    EXPECT_EQ(ReadPress(1).count, 1);
}

struct KeyCase {
    int vk;
    bool reported;
};

class AnyKeyDownTest : public Winmouse2Test, public ::testing::WithParamInterface<KeyCase> {};

// Codes 1 to 4 do not count as a key, which leaves out the left, right and middle buttons; 5 and 6
// do, though Windows gives them to the extra mouse buttons.
TEST_P(AnyKeyDownTest, ScansFiveToTwoHundredFiftyFive) {
    sim.KeyDown(1, GetParam().vk);
    Pass(2);
    EXPECT_EQ(winmouse2::AnyKeyDown(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnyKeyDownTest,
    ::testing::Values(KeyCase{kLeft, false}, KeyCase{kRight, false}, KeyCase{3, false},
                      KeyCase{kMiddle, false}, KeyCase{5, true}, KeyCase{6, true},
                      KeyCase{kShift, true}, KeyCase{platform::VK_RSHIFT, true}, KeyCase{kY, true},
                      KeyCase{255, true}),
    [](const auto& param_info) { return "vk" + std::to_string(param_info.param.vk); });

// A scan asks each key in turn up to the first one down that it does not
// ignore: the presses of the keys it asked are taken, those past it are kept.
struct ScanCase {
    const char* what;
    std::vector<int32_t> ignored;
    bool reported;
    uint16_t pastWord;  // 'T' afterwards: released, its press taken or kept
};

class ScanTest : public Winmouse2Test, public ::testing::WithParamInterface<ScanCase> {};

// Keys are asked in code order: B, M, T. B and T have been pressed and released, M is held. In the
// first case the scan stops at M, so T keeps its press bit, 0x0001. With M ignored it goes on to
// T, takes that press and finds nothing down, so the result is false.
TEST_P(ScanTest, TakesThePressesOfTheKeysItAskedUpToTheKeyFound) {
    for (const int vk : {'B', 'T'}) sim.KeyDown(1, vk);
    Pass(2);
    for (const int vk : {'B', 'T'}) sim.KeyUp(3, vk);
    sim.KeyDown(3, 'M');
    Pass(2);
    EXPECT_EQ(winmouse2::AnyKeyDownBut(GetParam().ignored), GetParam().reported);
    EXPECT_EQ(platform::GetAsyncKeyState('B'), 0) << "asked: its press taken";
    EXPECT_EQ(platform::GetAsyncKeyState('T'), GetParam().pastWord);
    EXPECT_EQ(platform::GetAsyncKeyState('M'), 0x8000) << "still down, its press taken";
}

INSTANTIATE_TEST_SUITE_P(Scans, ScanTest,
                         ::testing::Values(ScanCase{"stops at the key down", {}, true, 0x0001},
                                           ScanCase{
                                               "passes an ignored key down", {'M'}, false, 0x0000}),
                         ByWhat());

// The tap lasts from 1 to 3 ms and the scan runs at 2, with the button held. The button does not
// affect the result, yet its press is stored and ReadButtonPress reports it after the release.
TEST_F(Winmouse2Test, AnyKeyDownIsFalseWithNothingHeldAndLatchesTheButtons) {
    sim.Tap(1, kLeft, 2);
    Pass(2);
    EXPECT_FALSE(winmouse2::AnyKeyDown());
    Pass(5);
    EXPECT_EQ(ReadPress().count, 1) << "the press the scan took in";
}

// Shift is 16 and Y is 89, so Shift wins while both are held. WaitKey does not wait for a release,
// so calling it again gives the same key; the Pass brings the release in before the last call.
TEST_F(Winmouse2Test, WaitKeyReturnsTheLowestCodeDownUntilItIsReleased) {
    sim.KeyDown(1, kShift);
    sim.KeyDown(2, kY);
    Pass(3);
    EXPECT_EQ(winmouse2::WaitKey(), kShift);
    EXPECT_EQ(winmouse2::WaitKey(), kShift);
    sim.KeyUp(10, kShift);
    Pass(10);
    EXPECT_EQ(winmouse2::WaitKey(), kY);
}

TEST_F(Winmouse2Test, WaitKeyWithAKeyHeldTakesOnePumpAndOneMillisecond) {
    platform::TApplication application;
    platform::Application = &application;
    int pumped = 0;
    application.Post([&] { ++pumped; });
    sim.KeyDown(1, 'Q');
    Pass(2);
    int sleeps = 0;
    // Installed after Pass, so that only the sleeps inside WaitKey are counted; one is made even
    // though the key is already down.
    sim.onSleep = [&] { ++sleeps; };
    const uint64_t before = sim.NowUs();
    EXPECT_EQ(winmouse2::WaitKey(), 'Q');
    EXPECT_EQ(sleeps, 1);
    EXPECT_GE(sim.NowUs() - before, 1000u) << "a sleep of at least 1 ms";
    EXPECT_EQ(pumped, 1) << "pending messages are handled while it waits";
    platform::Application = nullptr;
}

// The held left button and the tap of the middle one at 50 ms do not end the wait; N at 200 does.
// The bound of 202 leaves a little room for the polling.
TEST_F(Winmouse2Test, WaitKeyWaitsForTheFirstKeyPastTheMouseButtons) {
    sim.KeyDown(1, kLeft);
    sim.Tap(50, kMiddle);
    sim.KeyDown(200, 'N');
    Pass(2);
    EXPECT_EQ(winmouse2::WaitKey(), 'N');
    EXPECT_GE(sim.NowMsExact(), 200u);
    EXPECT_LE(sim.NowMsExact(), 202u);
}

struct AreaCase {
    Point screen;
    int32_t left, right, top, bottom;
    int32_t scaleX, scaleY;
};

class ScaleTest : public Winmouse2Test, public ::testing::WithParamInterface<AreaCase> {};

// Each scale is the area's size divided by the screen's, rounded to an integer. The area 8 to 624
// is 616 wide: over 640 that is 0.96, so 1, and over 1280 it is 0.48, so 0. Reported positions are
// the screen position times the scale.
TEST_P(ScaleTest, ScaleIsTheNearestRatioTiesToEven) {
    const AreaCase& c = GetParam();
    sim.desktopSize = c.screen;
    winmouse2::SetMouseArea(c.left, c.right, c.top, c.bottom);
    EXPECT_EQ(winmouse2::unit.MouseScreenWidth, c.screen.x);
    EXPECT_EQ(winmouse2::unit.MouseScreenHeight, c.screen.y);
    EXPECT_EQ(winmouse2::unit.MouseScaleX, c.scaleX);
    EXPECT_EQ(winmouse2::unit.MouseScaleY, c.scaleY);

    sim.MoveTo(1, {c.screen.x / 3, c.screen.y / 4});
    Pass(2);
    const Point p = sim.PointerPosition();
    const Press now = ReadNow();
    EXPECT_EQ(now.x, p.x * c.scaleX);
    EXPECT_EQ(now.y, p.y * c.scaleY);
}

// In the last row the sizes are 960 and 1200, ratios 1.5 and 2.5, and both give 2; rounding halves
// up would make the second 3.
INSTANTIATE_TEST_SUITE_P(Areas, ScaleTest,
                         ::testing::Values(AreaCase{{640, 480}, 8, 624, 8, 464, 1, 1},
                                           AreaCase{{1280, 1024}, 8, 624, 8, 464, 0, 0},
                                           // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, on each axis
                                           AreaCase{{640, 480}, 0, 320, 0, 720, 0, 2},
                                           AreaCase{{640, 480}, 0, 1600, 0, 240, 2, 0},
                                           AreaCase{{640, 480}, -100, 860, 0, 1200, 2, 2}),
                         [](const auto& param_info) {
                             const AreaCase& c = param_info.param;
                             // Test names may hold only letters, digits and underscores, so a
                             // minus sign is spelled out: -100 becomes minus100.
                             const auto n = [](int32_t v) {
                                 return (v < 0 ? "minus" : "") + std::to_string(std::abs(v));
                             };
                             return "screen" + std::to_string(c.screen.x) + "x" +
                                    std::to_string(c.screen.y) + "_x" + n(c.left) + "to" +
                                    n(c.right) + "_y" + n(c.top) + "to" + n(c.bottom);
                         });

TEST_F(Winmouse2Test, ScaleZeroReportsZeroWhereverThePointerIs) {
    sim.desktopSize = {1280, 1024};
    winmouse2::SetMouseArea(8, 624, 8, 464);
    sim.Click(3, {400, 300});
    Pass(10);
    const Press p = ReadPress();
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

// Two calls follow one another directly: first the area as given, then its overlap with the 640 by
// 480 screen. Left -10 becomes 0, right 700 becomes 640 and bottom 500 becomes 480, while top 8
// stays.
TEST_F(Winmouse2Test, ConfinementIsSetAsGivenThenClampedToTheScreen) {
    winmouse2::SetMouseArea(-10, 700, 8, 500);
    const int given = Find({.kind = Kind::Confine, .area = {-10, 8, 700, 500}});
    ASSERT_GE(given, 0);
    EXPECT_EQ(Find({.kind = Kind::Confine, .area = {0, 8, 640, 480}}, given), given + 1);
    ASSERT_TRUE(sim.confinement);
    EXPECT_EQ(*sim.confinement, (platform::Rect{0, 8, 640, 480}));
}

// Right and bottom are exclusive, so the furthest pixels are 623 and 463: 700 is pulled back to
// 623 and 479 to 463, while 0 moves up to 8 on either axis.
TEST_F(Winmouse2Test, GameAreaKeepsThePointerWithinItsExclusiveEdges) {
    winmouse2::SetMouseArea(8, 624, 8, 464);
    for (const auto& [to, expected] :
         {std::pair{Point{700, 0}, Point{623, 8}}, std::pair{Point{0, 479}, Point{8, 463}},
          std::pair{Point{623, 463}, Point{623, 463}}}) {
        winmouse2::MoveMouse(to.x, to.y);
        EXPECT_EQ(sim.PointerPosition(), expected);
    }
}

// The window's origin is added: 320 + 2 = 322. At scale 2, halves go to the even neighbour: 5
// gives 2, 7 gives 4, 9 gives 4 and 11 gives 6. -3 gives -2, which the confinement holds at 0.
TEST_F(Winmouse2Test, MoveMouseConvertsToTheScreenThenDividesTiesToEven) {
    platform::Window window{{2, 2}};
    winmouse2::SetMouseWindow(&window);
    winmouse2::MoveMouse(320, 180);
    EXPECT_EQ(sim.PointerPosition(), (Point{322, 182}));

    winmouse2::SetMouseArea(0, 1280, 0, 960);  // scale 2 on both axes
    winmouse2::SetMouseWindow(nullptr);
    for (const auto& [to, expected] :
         {std::pair{Point{5, 7}, Point{2, 4}}, std::pair{Point{9, 11}, Point{4, 6}},
          std::pair{Point{-3, 0}, Point{0, 0}}}) {
        winmouse2::MoveMouse(to.x, to.y);
        EXPECT_EQ(sim.PointerPosition(), expected) << to.x << "," << to.y;
    }
}

// The height 200 over 480 is 0.42, so the y scale is 0 and there is nothing to divide by. The
// pointer keeps its present row, 0 at first and 40 after the move, whatever y is asked for.
TEST_F(Winmouse2Test, MoveMouseKeepsThePointerOnAnAxisOfScaleZero) {
    winmouse2::SetMouseArea(0, 640, 0, 200);  // x scale 1, y scale 0
    winmouse2::MoveMouse(100, 100);
    EXPECT_EQ(sim.PointerPosition(), (Point{100, 0}));
    sim.MoveTo(1, {30, 40});
    Pass(2);
    winmouse2::MoveMouse(200, 999);
    EXPECT_EQ(sim.PointerPosition(), (Point{200, 40}));
}

// Reading subtracts the window's origin and moving adds it, so at scale 1 the two undo each other:
// 300, 200 reads as 298, 198, and moving there lands on 300, 200 again.
TEST_F(Winmouse2Test, NudgeAfterReadingReturnsThePointerWhereItWas) {
    platform::Window window{{2, 2}};
    winmouse2::SetMouseWindow(&window);
    winmouse2::SetMouseArea(8, 624, 8, 464);
    sim.MoveTo(1, {300, 200});
    Pass(2);
    int32_t b = 0, x = 0, y = 0;
    winmouse2::ReadMouse(b, x, y);
    winmouse2::MoveMouse(x + 1, y);
    EXPECT_EQ(sim.PointerPosition(), (Point{301, 200}));
    winmouse2::MoveMouse(x, y);
    EXPECT_EQ(sim.PointerPosition(), (Point{300, 200}));
}

// A machine whose screen size cannot be read.
class NoScreenSizeSim : public platform::SimSystem {
public:
    Point ScreenSize() override { return {0, 0}; }
    void ConfinePointer(std::optional<platform::Rect> r) override { confinement = r; }
};

// With a size of 0 there is no ratio to take and no edge to clamp to, so both scales stay 1 and
// bottom 2000 is passed on unchanged.
TEST_F(Winmouse2Test, UnknownScreenSizeKeepsScaleOneAndTheAreaAsGiven) {
    NoScreenSizeSim machine;
    platform::SetMachine(&machine);
    winmouse2::SetMouseArea(8, 624, 8, 2000);
    // The fixture's machine is put back before the checks, as the local one dies with the test.
    platform::SetMachine(&sim);
    EXPECT_EQ(winmouse2::unit.MouseScaleX, 1);
    EXPECT_EQ(winmouse2::unit.MouseScaleY, 1);
    EXPECT_EQ(machine.confinement, (platform::Rect{8, 8, 624, 2000}));
}

TEST_F(Winmouse2Test, FinalizationReleasesTheConfinement) {
    winmouse2::SetMouseArea(8, 624, 8, 464);
    winmouse2::Finalize();
    EXPECT_FALSE(sim.confinement);
    EXPECT_EQ(sim.calls.back(), platform::SimCall{.kind = Kind::Unconfine});
}

}  // namespace

namespace {

// With no machine set, each call returns a plain failure value, and GetCursorPos also overwrites
// the caller's point with 0, 0, leaving no old contents to be taken for a position.
TEST(PointerCalls, FailuresLeaveADefinedState) {
    platform::SetMachine(nullptr);
    platform::POINT p{7, 9};
    EXPECT_FALSE(platform::GetCursorPos(&p));
    EXPECT_EQ(p, (platform::Point{0, 0}));
    EXPECT_FALSE(platform::GetCursorPos(nullptr));
    EXPECT_EQ(platform::GetAsyncKeyState(16), 0);
    EXPECT_FALSE(platform::SetCursorPos(1, 1));
    EXPECT_FALSE(platform::ClipCursor(nullptr));
    EXPECT_EQ(platform::GetDeviceCaps(platform::GetDC(nullptr), platform::HORZRES), 0);

    platform::Window window{{5, 6}};
    // The point is refilled because GetCursorPos zeroed it. A null window must leave it untouched;
    // the window at 5, 6 then maps 7, 9 to 2, 3 and back.
    p = {7, 9};
    EXPECT_FALSE(platform::ScreenToClient(nullptr, &p));
    EXPECT_FALSE(platform::ClientToScreen(nullptr, &p));
    EXPECT_EQ(p, (platform::Point{7, 9}));
    EXPECT_TRUE(platform::ScreenToClient(&window, &p));
    EXPECT_EQ(p, (platform::Point{2, 3}));
    EXPECT_TRUE(platform::ClientToScreen(&window, &p));
    EXPECT_EQ(p, (platform::Point{7, 9}));
    EXPECT_EQ(platform::GetDC(&window), nullptr) << "only the screen's context is offered";
}

// The size is looked up at each query and not fixed when the context is obtained: the same dc
// reports a width of 1280 before OpenDisplay and 640 after.
TEST(PointerCalls, TheScreenSizeIsTheDisplaysOnceItIsOpen) {
    platform::SimSystem machine;
    machine.desktopSize = {1280, 1024};
    platform::SetMachine(&machine);
    const platform::HDC dc = platform::GetDC(nullptr);
    EXPECT_EQ(platform::GetDeviceCaps(dc, platform::HORZRES), 1280);
    machine.OpenDisplay(640, 480);
    EXPECT_EQ(platform::GetDeviceCaps(dc, platform::HORZRES), 640);
    EXPECT_EQ(platform::GetDeviceCaps(dc, platform::VERTRES), 480);
    EXPECT_EQ(platform::GetDeviceCaps(dc, 12), 0) << "an index it does not know";
    EXPECT_EQ(platform::ReleaseDC(nullptr, dc), 1);
    // The machine is a local, so the global pointer is cleared before it goes out of scope.
    platform::SetMachine(nullptr);
}

}  // namespace
