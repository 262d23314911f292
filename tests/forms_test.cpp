// Forms as windows of the machine: modal showing, borders, close requests
// going to the active window, and component events with several listeners.
#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "framework/display/imagelist.h"
#include "tests/game_facts.h"
#include "tests/sim_fixture.h"

using namespace platform;

namespace {

// Runs forms on the simulated machine and reads back the windows, the order of calls and the clock
// it recorded. The FormsTest fixture makes an application with a main form that counts its close
// requests, and Dialog() adds the form to be shown modally; events are scheduled beforehand or
// posted, since ShowModal() returns only when the showing is over. Separate cases check the order
// in which a Signal tells its listeners, and image lists that share a display.
class FormsTest : public SimTest {
protected:
    FormsTest() {
        Application = &app;
        app.Initialize();
        app.CreateForm(main);
        main->OnClose = [this](TObject*, TCloseAction&) { ++mainClosed; };
    }
    // Application points at a member of this fixture, so it is cleared before that member is
    // destroyed.
    ~FormsTest() override { Application = nullptr; }

    // A 640 x 480 borderless dialog whose OnShow runs show().
    TForm* Dialog(std::function<void(TForm&)> show = nullptr) {
        auto* form = new TForm(&app);
        form->Caption = "Video Intro";
        form->ClientWidth = 640;
        form->ClientHeight = 480;
        // The handler runs after Dialog() has returned, so it keeps its own copies of show and the
        // form pointer.
        if (show) form->OnShow = [form, show](TObject*) { show(*form); };
        return form;
    }
    const SimSystem::SimWindow& Window(const TForm& form) const {
        return sim.windows.at(form.Handle()->id);
    }

    TApplication app;
    TForm* main = nullptr;
    int mainClosed = 0;
};

TEST_F(FormsTest, AModalFormIsACentredWindowOfItsOwnUntilItsModalResultIsSet) {
    TForm* dialog = Dialog([this](TForm& f) {
        // As a media player's notification arrives: through the message loop.
        app.Post([&f] { f.ModalResult = mrOk; });
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    ASSERT_GE(Find(facts::kIntroWindow), 0);
    const SimSystem::SimWindow& w = Window(*dialog);
    EXPECT_FALSE(w.visible) << "hidden once the showing is over";
    ASSERT_EQ(w.picture.size(), 640u * 480u);
    EXPECT_EQ(w.picture[0], 0xC0C0C0u) << "the button face colour";
    // Find gives -1 for a call that was not made, so a missing hide fails here as well as one that
    // came too early.
    EXPECT_GT(Find({.kind = Kind::WindowHide, .window = 1}),
              Find({.kind = Kind::WindowShow, .window = 1}));
    // Taken before Free(), after which the form can't be asked for its handle.
    const WindowId id = dialog->Handle()->id;
    dialog->Free();
    EXPECT_TRUE(sim.windows.at(id).destroyed);
}

TEST_F(FormsTest, ACloseRequestDuringAModalShowingClosesThatFormOnly) {
    TForm* dialog = Dialog([](TForm& f) { f.SetBorderStyle(bsDialog); });
    sim.CloseRequest(300, 1);
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_GE(sim.NowMsExact(), 300u);
    EXPECT_LT(sim.NowMsExact(), 330u) << "handled by the modal loop's next turn";
    // The border set in OnShow must change the existing window, in the very next call after the
    // one that matches the intro window.
    EXPECT_EQ(
        Find({.kind = Kind::WindowReframe, .window = 1, .border = platform::WindowBorder::Dialog}),
        Find(facts::kIntroWindow) + 1);
    app.ProcessMessages();
    EXPECT_EQ(mainClosed, 0);
    EXPECT_FALSE(app.Terminated);
    // With the modal form done, close requests are the main window's again.
    sim.CloseRequest(sim.NowMsExact());
    app.ProcessMessages();
    EXPECT_EQ(mainClosed, 1);
}

TEST_F(FormsTest, AWindowTheMachineRefusesEndsTheModalShowingAfterOnShow) {
    // With no window there is nothing a user could close, so ShowModal() must return mrCancel by
    // itself instead of waiting.
    sim.windowFailure = "BadAlloc";
    bool shown = false;
    TForm* dialog = Dialog([&](TForm&) { shown = true; });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(shown);
    dialog->Free();
}

TEST_F(FormsTest, ADisplayOpenedAtTheFirstShowingTakesTheWindowsPlaceBeforeItIsShown) {
    const auto display = main->OnFirstShow.Subscribe(
        [this] { Machine().OpenDisplay(640, 480, main->Handle()->id); });
    main->Show();
    const int open = Find({.kind = Kind::DisplayOpen, .size = {640, 480}});
    ASSERT_GE(open, 0);
    const int shown = Find({.kind = Kind::WindowShow, .window = main->Handle()->id});
    // Either the form's window is never shown, or it is shown only after the display has opened.
    EXPECT_TRUE(shown < 0 || shown > open) << "the window the display replaces was shown first";
}

TEST_F(FormsTest, AMessageBoxOwnsCloseRequestsWhileItIsUp) {
    sim.onMessageBox = [this](const SimSystem::MessageBoxShown&) {
        sim.CloseRequest(sim.NowMsExact());
        // Gathers the close request while the box is still up; left until later, it would count as
        // the main window's.
        Events().Gather();
        sim.Tap(sim.NowMsExact() + 10, 0x0D);  // the box's OK
    };
    EXPECT_EQ(MessageBox(nullptr, "Disk full", "morvane", kMbOk), IDOK);
    // Gives a close request that was wrongly kept the chance to reach the main form before the
    // count is checked.
    app.ProcessMessages();
    EXPECT_EQ(mainClosed, 0);
}

TEST(SignalTest, ListenersComeAndGoInAnyOrder) {
    Signal<int> signal;
    std::vector<std::string> told;
    auto a = signal.Subscribe([&](int v) { told.push_back("a" + std::to_string(v)); });
    auto b = signal.Subscribe([&](int v) { told.push_back("b" + std::to_string(v)); });
    auto c = signal.Subscribe([&](int v) {
        told.push_back("c" + std::to_string(v));
        // Runs during Emit(1), after b was told, so b hears 1 and nothing later; resetting it
        // again on later calls must do no harm.
        b.Reset();  // a listener going while the others are told
    });
    signal.Emit(1);
    signal.EmitReversed(2);
    EXPECT_TRUE(signal.EmitNewest(3));
    a.Reset();
    c.Reset();
    EXPECT_FALSE(signal.EmitNewest(4));
    // Emit tells a, b, c in order of subscribing; EmitReversed tells c, then a, as b is gone;
    // EmitNewest tells c alone. With no listener left, EmitNewest returns false and 4 is not
    // recorded.
    EXPECT_EQ(told, (std::vector<std::string>{"a1", "b1", "c1", "c2", "a2", "c3"}));
}

class ImageListsTest : public SimTest {};

// Two lists on one display: freeing the first one used to unhook the second,
// and the second's restore then hooked the freed one back in.
TEST_F(ImageListsTest, FreeingOneListLeavesTheOthersToldOfTheDisplay) {
    TApplication app;
    Application = &app;
    TDXForm* form = nullptr;
    app.CreateForm(form);
    auto* display = new TDXDraw(form);
    TDXImageList* lists[2];
    for (TDXImageList*& list : lists) {
        list = new TDXImageList(form);
        list->SetDXDraw(display);
        // Gives each list a 4 x 4 picture, from which a surface can be made once the display is
        // initialised.
        list->Items.Add().Picture.Graphic = std::make_unique<TDIB>(4, 4);
    }
    // Freed before the display is initialised, so the display must tell the second list alone,
    // both on showing and on finalising.
    lists[0]->Free();
    form->Show();
    ASSERT_TRUE(display->Initialized());
    EXPECT_NE(lists[1]->Items[0].Surface, nullptr);
    display->Finalize();
    EXPECT_EQ(lists[1]->Items[0].Surface, nullptr);
    form->Free();
    Application = nullptr;
}

}  // namespace
