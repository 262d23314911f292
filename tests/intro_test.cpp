// The intro window on the simulated machine: its stored settings, its failure
// path, its notification, and its place in the main window's creation.
#include <signal.h>

#include <utility>
#include <vector>

#include "framework/app/application.h"
#include "machine_interface/system/virtual_keys.h"
#include "media_writer/media_writer.h"
#include "shell/Unit2.h"
#include "tests/game_facts.h"
#include "tests/sim_fixture.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"
#include "unit1/Form1.h"

using namespace platform;

namespace {

// Shows the intro window on the simulated machine and checks how it ends, what it puts on the
// screen and in which order the machine was asked for things. The showing blocks, so the tests
// first install hooks that run when a message box appears or the machine sleeps; these answer
// boxes, send close requests, stop the player or kill its decoder. Afterwards the tests compare
// the modal result and the positions of recorded actions. Two tests create the main window
// instead, whose creation runs the intro inside itself.
constexpr uint32_t kFace = 0xC0C0C0;

class IntroTest : public SimTest {
protected:
    // The global application has to be set before a form is made. The program's path lies in the
    // scratch folder, so that is where the intro looks for demo.avi.
    IntroTest() {
        Application = &app;
        app.ExeName = (folder.Path() / "morvane").string();
        app.Initialize();
    }
    // Clears the globals while the application member still exists, so the next test finds no
    // pointer to a destroyed object.
    ~IntroTest() override {
        Application = nullptr;
        Unit1::Form1 = nullptr;
    }
    // A demo.avi beside the program: frames flat in (r, g, b) = (i, 2i, 3i) + 40.
    void WriteDemo(int frames = 10) {
        // 25 frames a second and a sound rate of 0, so a silent file. The default ten frames last
        // 0.4 s.
        MediaWriter writer((folder.Path() / "demo.avi").string(), {64, 48, 25, 0});
        std::vector<uint32_t> picture(64 * 48);
        for (int i = 0; i < frames; ++i) {
            // All three channels get the same level, 40 for the first frame and 130 for the tenth.
            // The level fits a byte up to frame 21; the test that checks a colour uses ten frames.
            const uint32_t v = static_cast<uint32_t>(40 + 10 * i);
            std::fill(picture.begin(), picture.end(), v << 16 | v << 8 | v);
            writer.AddFrame(picture.data());
        }
        writer.Finish();
    }
    // Declared before the application, so the folder is removed after the application is gone.
    ScratchFolder folder{"intro"};
    TApplication app;
};

TEST_F(IntroTest, AFileThatCannotPlayGivesTheBoxThenTheCaptionBarAndACloseEndsIt) {
    // No demo.avi has been written, so opening it fails.
    auto* intro = new Unit2::TForm2(&app);
    uint64_t boxAt = 0;
    // The time of the box is not known in advance, so its answer and the close request are queued
    // from here. The two seconds between them show that the window stays open after the box.
    sim.onMessageBox = [&](const SimSystem::MessageBoxShown&) {
        boxAt = sim.NowMsExact();
        sim.Tap(boxAt + 100, platform::VK_RETURN);
        sim.CloseRequest(boxAt + 2000, 1);
    };
    EXPECT_EQ(intro->ShowModal(), mrCancel);
    EXPECT_EQ(intro->MediaPlayer1->FileName, (folder.Path() / "demo.avi").string());
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Can't play demo.avi!");
    EXPECT_EQ(sim.messageBoxes[0].caption, "Pelnorx");
    EXPECT_EQ(sim.messageBoxes[0].flags, 0u) << "OK, no icon";
    // A position in the record of the machine's actions, -1 if absent. The comparisons below form
    // a chain from this one, so they also prove that each later action took place.
    const int made = Find(facts::kIntroWindow);
    const int box =
        Find({.kind = Kind::MessageBox, .name = "Pelnorx", .text = "Can't play demo.avi!"});
    const int border =
        Find({.kind = Kind::WindowReframe, .window = 1, .border = platform::WindowBorder::Dialog});
    const int shown = Find({.kind = Kind::WindowShow, .window = 1});
    EXPECT_GE(made, 0);
    EXPECT_GT(shown, made);
    EXPECT_GT(box, shown) << "the file is opened while the window shows, so that a close is seen";
    EXPECT_GT(border, box) << "the caption bar after the box";
    EXPECT_GE(sim.NowMsExact(), boxAt + 2000) << "open until closed";
    const std::vector<uint32_t>& picture = sim.windows.at(1).picture;
    ASSERT_EQ(picture.size(), 640u * 480u);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), kFace), 640 * 480) << "the button face";
    intro->Free();
    // Ending the showing is not what destroys the window; freeing the form is.
    EXPECT_TRUE(sim.windows.at(1).destroyed);
}

TEST_F(IntroTest, APlayableFileFillsTheWindowAndItsEndClosesIt) {
    WriteDemo();
    auto* intro = new Unit2::TForm2(&app);
    std::vector<uint32_t> centres;
    // Notes the colour at the middle of the window each time it changes. The size is checked first
    // because the window may not hold a 640 x 480 picture yet, and the index would then be out of
    // range.
    sim.onSleep = [&] {
        const auto& w = sim.windows.at(1);
        if (w.pictureWidth == 640 && w.pictureHeight == 480 &&
            (centres.empty() || centres.back() != (w.picture[240 * 640 + 320] & 0xFFFFFF)))
            centres.push_back(w.picture[240 * 640 + 320] & 0xFFFFFF);
    };
    EXPECT_EQ(intro->ShowModal(), mrOk);
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_GE(centres.size(), 5u) << "the pictures move";
    // Frame 9 has level 40 + 10 * 9 = 130, so the last picture was shown before the window closed.
    EXPECT_EQ(centres.back(), 130u << 16 | 130u << 8 | 130u)
        << "the last frame, scaled to 640 x 480";
    EXPECT_LT(sim.NowMsExact(), 1000u) << "0.4 s of video";
    EXPECT_FALSE(sim.windows.at(1).visible);
    intro->Free();
}

struct NotifyCase {
    const char* name;
    TMPNotifyValues value;
};

class IntroNotifyTest : public IntroTest, public ::testing::WithParamInterface<NotifyCase> {};

// What the device reports, each as the player delivers it: only a successful
// end ends the showing; after any other the window stays until closed.
TEST_P(IntroNotifyTest, OnlyASuccessfulEndSetsTheModalResult) {
    // 50 frames last 2 s, so what the hook does at 300 ms falls in the middle of the play.
    WriteDemo(50);
    auto* intro = new Unit2::TForm2(&app);
    std::vector<std::pair<TMPNotifyValues, int>> seen;
    bool opened = false;  // the open's own notification goes first
    // Wraps the form's own handler and calls it first, so the modal result noted next to the value
    // is what that handler made of it. The exchange returns the old flag, which skips the first
    // notification.
    intro->MediaPlayer1->OnNotify = [&](TObject* sender) {
        intro->MediaPlayer1Notify(sender);
        if (std::exchange(opened, true))
            seen.push_back({intro->MediaPlayer1->NotifyValue(), intro->ModalResult});
    };
    bool acted = false;
    sim.onSleep = [&] {
        // The hook runs at each sleep; the flag makes it act once.
        if (acted || sim.NowMsExact() < 300) return;
        acted = true;
        if (GetParam().value == nvAborted) intro->MediaPlayer1->Close();
        if (GetParam().value == nvSuperseded) intro->MediaPlayer1->Play();
        // The aborted case needs this request to end at all. In the superseded case the second
        // play, begun near 300 ms, ends before the request falls due near 3300 ms.
        if (GetParam().value != nvSuccessful) sim.CloseRequest(sim.NowMsExact() + 3000, 1);
    };
    const int result = intro->ShowModal();
    ASSERT_FALSE(seen.empty());
    // Just the first entry is judged, since a superseded play is followed by the end of the one
    // that replaced it.
    EXPECT_EQ(seen[0].first, GetParam().value);
    EXPECT_EQ(seen[0].second, GetParam().value == nvSuccessful ? mrOk : mrNone);
    if (GetParam().value == nvAborted) {
        EXPECT_EQ(result, mrCancel);
        EXPECT_GE(sim.NowMsExact(), 3300u) << "open until closed";
    }
    intro->Free();
}

INSTANTIATE_TEST_SUITE_P(Values, IntroNotifyTest,
                         ::testing::Values(NotifyCase{"successful", nvSuccessful},
                                           NotifyCase{"superseded", nvSuperseded},
                                           NotifyCase{"aborted", nvAborted}),
                         [](const auto& param) { return std::string(param.param.name); });

class IntroDecoderDeathTest : public IntroTest, public ::testing::WithParamInterface<bool> {};

// A decoder that dies while the video plays fails the intro as a failed open
// does, unless the program is leaving: a signal that ends it reaches the
// decoder too, and that failure is nobody's news.
TEST_P(IntroDecoderDeathTest, TheBoxUnlessTheProgramIsLeaving) {
    const bool leaving = GetParam();
    // 4 s of video, so the decoder is killed long before the file could end by itself.
    WriteDemo(100);
    auto* intro = new Unit2::TForm2(&app);
    sim.onMessageBox = [&](const SimSystem::MessageBoxShown&) {
        sim.Tap(sim.NowMsExact() + 100, platform::VK_RETURN);
    };
    bool killed = false;
    sim.onSleep = [&] {
        if (killed || sim.NowMsExact() < 300) return;
        killed = true;
        const std::vector<pid_t> decoders = ChildrenNamed("morvane-decoder");
        ASSERT_EQ(decoders.size(), 1u);
        // Set before the kill, so the failure is met with the flag already in place.
        app.Terminated = leaving;
        kill(decoders[0], SIGKILL);
        // Queued in both cases: with or without a box, the window stays until it is closed, hence
        // the cancel result.
        sim.CloseRequest(sim.NowMsExact() + 2000, 1);
    };
    EXPECT_EQ(intro->ShowModal(), mrCancel);
    EXPECT_TRUE(killed);
    if (leaving) {
        EXPECT_TRUE(sim.messageBoxes.empty());
    } else {
        ASSERT_EQ(sim.messageBoxes.size(), 1u);
        EXPECT_EQ(sim.messageBoxes[0].text, "Can't play demo.avi!");
    }
    intro->Free();
}

INSTANTIATE_TEST_SUITE_P(Leaving, IntroDecoderDeathTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "leaving" : "playing"; });

TEST_F(IntroTest, ACloseRequestDuringTheIntroClosesTheIntroNotTheMainWindow) {
    // Arranged before the creation, because the intro opens and ends within that call.
    CloseTheIntroAfterItsBox();
    app.CreateForm(Unit1::Form1);
    EXPECT_FALSE(app.Terminated);
    EXPECT_EQ(Find({.kind = Kind::TimerEnd, .value = 2}), -1) << "FormClose should not run";
    EXPECT_EQ(Unit2::Form2, nullptr) << "destroyed within the creation";
    const int introGone = Find({.kind = Kind::WindowDestroy, .window = 1});
    // The music device is opened after the intro window is gone, so the main window's own start
    // waits for the intro.
    EXPECT_GT(Find(Kind::MidiOpen), introGone);
    EXPECT_EQ(Find({.kind = Kind::DisplayOpen, .size = {640, 480}}), -1)
        << "the display waits for the first showing";
    Unit1::Form1->Free();
}

TEST_F(IntroTest, AWindowTheMachineRefusesGivesTheBoxThenTheGame) {
    WriteDemo();
    // The file is playable here; it is the window that cannot be made. With no box possible, the
    // text goes to standard error, which is captured from before the creation.
    sim.windowFailure = "BadAlloc (insufficient resources for operation)";
    testing::internal::CaptureStderr();
    app.CreateForm(Unit1::Form1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sim.messageBoxes.empty()) << "no window for the box either";
    EXPECT_NE(said.find("Pelnorx: Can't play demo.avi!\n"), std::string::npos) << said;
    EXPECT_GE(Find({.kind = Kind::TimerBegin, .value = 2}), 0) << "the creation should go on";
    Unit1::Form1->Free();
}

TEST_F(IntroTest, AnIntroNobodyClosesFailsWithinItsBudgetSayingWhy) {
    auto* intro = new Unit2::TForm2(&app);
    // Nothing sends a close request, so the showing can end just by running out of simulated time,
    // which the machine reports by throwing through the modal loop.
    sim.budgetMs = 5000;
    try {
        intro->ShowModal();
        ADD_FAILURE() << "the intro returned without a close";
    } catch (const SimSystem::OutOfTime& e) {
        EXPECT_NE(std::string(e.what()).find("after 5000 ms"), std::string::npos) << e.what();
    }
    ASSERT_EQ(sim.messageBoxes.size(), 1u) << "the box should be shown once and answered";
    EXPECT_LT(sim.NowMsExact(), 6000u);
}

}  // namespace
