// The window framework and the display component on the simulated machine.
#include <stdexcept>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "framework/display/dxdraw.h"
#include "framework/rtl/exceptions.h"
#include "tests/sim_fixture.h"

using namespace platform;

namespace {

// Tests the application frame on the simulated machine: titles, error boxes, the display's life
// with its window, and keyboard input. TestForm counts its initialising and closing and can be
// told to throw, and FrameTest creates it through the application. Input is scheduled at times in
// milliseconds and arrives as the simulated clock moves on, so a test must schedule a close
// request or a key before it calls Run() or Sleep(). The key tests follow one rule: a press is
// reported once, even if the key is already up again.
struct TitleCase {
    const char* exe;
    const char* title;
};

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstFullStopWithTheRestLowerCase) {
    // The folder is dropped, the name cut at its first full stop and all but the first letter put
    // in lower case: "Morvane.Game.bin" gives "Morvane", and ".hidden" leaves nothing.
    const TitleCase cases[] = {{"/usr/games/morvane", "morvane"},
                               {"/opt/MORVANE.EXE", "Morvane"},
                               {"build/Morvane.Game.bin", "Morvane"},
                               {"xYZ", "xyz"},
                               {".hidden", ""}};
    for (const TitleCase& c : cases) EXPECT_EQ(ApplicationTitle(c.exe), c.title) << c.exe;
}

// A main window with a display, as the game's own is built.
class TestForm : public TDXForm {
public:
    explicit TestForm(TComponent* owner) : TDXForm(owner) {
        display = new TDXDraw(this);
        display->OnInitialize = [this](TObject*) {
            ++initialized;
            if (failInitialize) throw std::runtime_error("Read beyond end of file");
        };
        // The count lives in the fixture, because tests read it after the form is freed. Create()
        // sets the pointer once the form exists, so the display must not be finalised before that.
        display->OnFinalize = [this](TObject*) { ++*finalized; };
        OnCreate = [this](TObject*) {
            if (failCreate) throw Exception("Unable to open port");
        };
        OnClose = [this](TObject*, TCloseAction&) { ++closed; };
    }
    TDXDraw* display;
    int initialized = 0;
    int closed = 0;
    int* finalized = nullptr;
    // Static because CreateForm builds the form and runs OnCreate before a test has an object to
    // set them on.
    static inline bool failCreate = false;
    static inline bool failInitialize = false;
};

class FrameTest : public SimTest {
protected:
    FrameTest() {
        Application = &app;
        app.ExeName = "/usr/games/morvane";
        app.Initialize();
    }
    ~FrameTest() override {
        // The flags are shared by all forms, so one left set would make the next test's form
        // throw.
        TestForm::failCreate = TestForm::failInitialize = false;
        Application = nullptr;
    }
    TestForm* Create() {
        TestForm* form = nullptr;
        app.CreateForm(form);
        form->finalized = &finalized;
        return form;
    }
    TApplication app;
    int finalized = 0;
};

TEST_F(FrameTest, ErrorBoxAppendsAFullStopOnlyWhenMissing) {
    app.ShowException(std::runtime_error("Unable to open port"));
    app.ShowException(std::runtime_error("Disk full."));
    // A reason goes on a line of its own, the same way.
    app.ShowException(Exception("Unable to open port", "No sound device"));
    app.ShowException(Exception("Disk full.", "The folder's file system is full."));
    ASSERT_EQ(sim.messageBoxes.size(), 4u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Unable to open port.");
    EXPECT_EQ(sim.messageBoxes[1].text, "Disk full.");
    // The message and the reason each get their own full stop if they lack one, and a line break
    // joins them.
    EXPECT_EQ(sim.messageBoxes[2].text, "Unable to open port.\nNo sound device.");
    EXPECT_EQ(sim.messageBoxes[3].text, "Disk full.\nThe folder's file system is full.");
    for (const auto& box : sim.messageBoxes) {
        EXPECT_EQ(box.caption, "morvane");
        EXPECT_EQ(box.flags, kMbIconError | kMbOk);
    }
}

TEST_F(FrameTest, AnExceptionInCreationIsReportedAndCreationGoesOn) {
    TestForm::failCreate = true;
    TestForm* form = Create();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Unable to open port.");
    // The exception left OnCreate only; the form itself stands and is still the main form.
    EXPECT_EQ(app.MainForm, form);
}

TEST_F(FrameTest, TheDisplayInitialisesOnceOnTheFirstShowingAndFinalisesWithTheWindow) {
    TestForm* form = Create();
    // Creating the form must not open the display; the first Show() does.
    EXPECT_FALSE(sim.displayOpen);
    form->Show();
    form->Show();
    EXPECT_EQ(form->initialized, 1);
    EXPECT_TRUE(form->display->Initialized());
    EXPECT_EQ(form->display->SurfaceWidth, 640);
    EXPECT_EQ(form->display->SurfaceHeight, 480);
    form->Free();
    EXPECT_EQ(finalized, 1);
    EXPECT_FALSE(sim.displayOpen);
}

TEST_F(FrameTest, ADisplayThatCannotInitialiseGivesOneBoxNoGameAndWaitsForTheClose) {
    sim.displayFailure = "no renderer";
    TestForm* form = Create();
    // Scheduled before Run(), which returns only once the window is closed. The clock check below
    // shows that it waited the full five seconds.
    sim.CloseRequest(5000);
    app.Run();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text,
              "Display mode cannot be changed (640x480 8bit).\nno renderer.");
    EXPECT_EQ(form->initialized, 0);
    EXPECT_EQ(form->closed, 1);
    EXPECT_GE(sim.NowMsExact(), 5000u);
    form->Show();  // a later showing does not try again
    // The inner Find locates the one attempt to open the display, and the outer one searches from
    // the call after it; -1 means there was no second attempt.
    EXPECT_EQ(Find({.kind = Kind::DisplayOpen, .size = {640, 480}},
                   Find({.kind = Kind::DisplayOpen, .size = {640, 480}}) + 1),
              -1);
    form->Free();
    // The display never came up, so there was nothing to finalise.
    EXPECT_EQ(finalized, 0);
}

TEST_F(FrameTest, AnExceptionLeavingTheGameIsReportedAndTheWindowStaysUntilClosed) {
    TestForm::failInitialize = true;
    TestForm* form = Create();
    sim.CloseRequest(3000);
    app.Run();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Read beyond end of file.");
    EXPECT_EQ(form->closed, 1);
    form->Free();
    // Unlike a display that failed to open, this one was up when OnInitialize threw, so it is
    // finalised with the form.
    EXPECT_EQ(finalized, 1);
}

TEST_F(FrameTest, AltF4IsACloseRequestForTheMainWindow) {
    TestForm* form = Create();
    sim.Tap(50, 0x73);  // F4 alone does nothing
    sim.KeyDown(100, 0x12);
    sim.Tap(150, 0x73);
    sim.KeyUp(200, 0x12);
    app.Run();
    EXPECT_EQ(form->closed, 1);
    // Had F4 alone closed the window, the clock would have stopped near 50 ms; the close must wait
    // for the F4 at 150 ms, while Alt (0x12) is down.
    EXPECT_GE(sim.NowMsExact(), 150u);
    EXPECT_TRUE(app.Terminated);
    form->Free();
}

TEST_F(FrameTest, KeyStateWordsKeepAPressMadeBetweenTwoQueries) {
    sim.Tap(10, 1, 5);  // down at 10 ms, up at 15 ms
    sim.KeyDown(30, 0x10);
    EXPECT_EQ(Events().QueryKey(1), 0);
    platform::Sleep(20);
    // The high bit says the key is down, the low bit that it was pressed since the last query. At
    // 20 ms the key is up again, but the press must not be lost.
    EXPECT_EQ(Events().QueryKey(1), 0x8001)
        << "pressed and released in one gathering: down for this poll";
    EXPECT_EQ(Events().QueryKey(1), 0) << "asked again: up";
    platform::Sleep(20);
    EXPECT_EQ(Events().QueryKey(0x10), 0x8001);
    EXPECT_EQ(Events().QueryKey(0x10), 0x8000) << "still down, no new press";
}

// A key scan of 251 queries asks the machine once per sleep; a key asked for
// again without a sleep between asks it anew, and so does a pump with nothing
// gathered since the last, so a caller that never sleeps still sees the
// present state.
class CountingSim : public platform::SimSystem {
public:
    // Counts how often the hub asks the machine, then lets the simulation answer as usual.
    void PollEvents(std::vector<platform::InputEvent>& out) override {
        ++polls;
        SimSystem::PollEvents(out);
    }
    int polls = 0;
};

TEST(EventHubTest, GathersOncePerSleepAndAgainForARepeatedQuery) {
    CountingSim machine;
    platform::SetMachine(&machine);
    Events().Reset();
    machine.KeyDown(5, 0x41);
    platform::Sleep(10);
    uint16_t a = 0;
    // Keys 5 to 255 are each asked for once, so the gathering made for the first serves all 251.
    for (int vk = 5; vk <= 255; ++vk) {
        const uint16_t word = Events().QueryKey(vk);
        if (vk == 0x41) a = word;
    }
    EXPECT_EQ(machine.polls, 1);
    EXPECT_EQ(a, 0x8001);
    machine.KeyUp(12, 0x41);
    // Moves the clock to 15 ms, past the release at 12 ms, which the hub can't know of until it
    // gathers again.
    machine.SleepMs(5);  // not through the game's sleep: nothing is marked stale
    // Key 1 lies outside the scanned range, so this is no repeat and needs no new poll.
    EXPECT_EQ(Events().QueryKey(1), 0) << "not asked for since the scan";
    EXPECT_EQ(machine.polls, 1);
    EXPECT_EQ(Events().QueryKey(0x41), 0) << "asked again: gathered anew, released";
    EXPECT_EQ(machine.polls, 2);
    platform::Sleep(1);
    Events().QueryKey(0x43);
    EXPECT_EQ(machine.polls, 3);
    Events().GatherForPump();
    EXPECT_EQ(machine.polls, 3) << "the scan of this pass gathered already";
    Events().GatherForPump();
    EXPECT_EQ(machine.polls, 4) << "a loop that only pumps gathers at every pump";
    // The machine is a local object, so the hub is reset and the machine unset before it goes.
    Events().Reset();
    platform::SetMachine(nullptr);
}

// A box keeps the typed keys until Return (or Escape or Space) while time
// goes on: none of them reaches a dialog after it.
TEST_F(FrameTest, AMessageBoxTakesTheKeysUntilReturnAndTimeGoesOnMeanwhile) {
    sim.onMessageBox = [this](const platform::SimSystem::MessageBoxShown& box) {
        // The box gives its time in microseconds, the taps take milliseconds.
        sim.Tap(box.us / 1000 + 10, 'A');
        sim.Tap(box.us / 1000 + 50, 0x0D, 30);
    };
    app.ShowException(std::runtime_error("Disk full"));
    // Return goes down at 50 ms and is held for 30, so the box closes on the press, not on the
    // release at 80 ms.
    EXPECT_EQ(sim.NowMsExact(), 50u);
    EXPECT_TRUE(Events().TakeKeyPresses().empty()) << "the box should have taken them";
    // With no handler to schedule a key, the simulation throws instead of waiting for ever.
    sim.onMessageBox = nullptr;
    EXPECT_THROW(app.ShowException(std::runtime_error("Disk full")), std::logic_error)
        << "nobody answers it";
}

TEST_F(FrameTest, TypedTextComesWithTheKeysDownAndUp) {
    sim.Type(10, "Ab 7");
    platform::Sleep(20);
    EXPECT_EQ(Events().TakeText(), "Ab 7");
    // The capital A brings Shift first, as the general code 0x10 and the left key's 0xA0. Letters
    // are reported by their capital's code, so the typed b appears as 'B'.
    const std::vector<int> keys = {0x10, 0xA0, 'A', 'B', ' ', '7'};
    EXPECT_EQ(Events().TakeKeyPresses(), keys);
    for (const int vk : keys)
        EXPECT_EQ(Events().QueryKey(vk), 0x8001) << vk << ": tapped, down for this poll";
    // Each press was used up by the query above, so after another gathering every key is plainly
    // up.
    platform::Sleep(1);
    for (const int vk : keys) EXPECT_EQ(Events().QueryKey(vk), 0) << vk;
}

}  // namespace
