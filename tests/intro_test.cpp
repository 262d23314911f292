// The intro window on the simulated machine: its stored settings, its failure
// path, its notification, and its place in the main window's creation.
#include "platform/app/application.h"
#include "unit1/Form1.h"
#include "shell/Unit2.h"
#include "tests/sim_fixture.h"

using namespace platform;

namespace {

class IntroTest : public SimTest {
protected:
    IntroTest() {
        Application = &app;
        app.ExeName = "/usr/games/morvane";
        app.Initialize();
    }
    ~IntroTest() override {
        Application = nullptr;
        Unit1::Form1 = nullptr;
    }
    TApplication app;
};

TEST_F(IntroTest, AFileThatCannotPlayGivesTheBoxThenTheCaptionBarAndACloseEndsIt) {
    auto* intro = new Unit2::TForm2(&app);
    uint64_t boxAt = 0;
    sim.onMessageBox = [&](const SimSystem::MessageBoxShown&) {
        boxAt = sim.NowMsExact();
        sim.CloseRequest(boxAt + 2000, 1);
    };
    EXPECT_EQ(intro->ShowModal(), mrCancel);
    EXPECT_EQ(intro->MediaPlayer1->FileName, "/usr/games/demo.avi");
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Can't play demo.avi!");
    EXPECT_EQ(sim.messageBoxes[0].caption, "Pelnorx");
    EXPECT_EQ(sim.messageBoxes[0].flags, 0u) << "OK, no icon";
    const int made = Find("window create Video Intro 640x480 borderless");
    const int box = Find("messagebox Pelnorx: Can't play demo.avi!");
    const int border = Find("window 1 dialog");
    const int shown = Find("window 1 show");
    EXPECT_GE(made, 0);
    EXPECT_GT(box, made);
    EXPECT_GT(border, box);
    EXPECT_GT(shown, border) << "the window appears with its caption bar";
    EXPECT_GE(sim.NowMsExact(), boxAt + 2000) << "open until closed";
    EXPECT_EQ(sim.windows.at(1).picture, std::vector<uint32_t>{0xC0C0C0u});
    intro->Free();
    EXPECT_TRUE(sim.windows.at(1).destroyed);
}

struct NotifyCase {
    const char* name;
    TMPNotifyValues value;
    int modalResult;
};

class IntroNotifyTest : public IntroTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(IntroNotifyTest, OnlyASuccessfulEndSetsTheModalResult) {
    Unit2::TForm2 intro(&app);
    intro.MediaPlayer1->NotifyValue = GetParam().value;
    intro.MediaPlayer1->OnNotify(intro.MediaPlayer1);
    EXPECT_EQ(intro.ModalResult, GetParam().modalResult);
}

INSTANTIATE_TEST_SUITE_P(Values, IntroNotifyTest,
                         ::testing::Values(NotifyCase{"successful", nvSuccessful, 1},
                                           NotifyCase{"superseded", nvSuperseded, 0},
                                           NotifyCase{"aborted", nvAborted, 0},
                                           NotifyCase{"failure", nvFailure, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(IntroTest, ACloseRequestDuringTheIntroClosesTheIntroNotTheMainWindow) {
    CloseTheIntroAfterItsBox();
    app.CreateForm(Unit1::Form1);
    EXPECT_FALSE(app.Terminated);
    EXPECT_EQ(Find("timer end 2"), -1) << "FormClose did not run";
    EXPECT_EQ(Unit2::Form2, nullptr) << "destroyed within the creation";
    const int introGone = Find("window 1 destroy");
    EXPECT_GT(Find("midi open"), introGone);
    EXPECT_EQ(Find("display open 640x480"), -1) << "the display waits for the first showing";
    Unit1::Form1->Free();
}

TEST_F(IntroTest, AWindowTheMachineRefusesGivesTheBoxThenTheGame) {
    sim.windowFailure = "BadAlloc (insufficient resources for operation)";
    app.CreateForm(Unit1::Form1);
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Can't play demo.avi!");
    EXPECT_GE(Find("timer begin 2"), 0) << "creation went on";
    Unit1::Form1->Free();
}

}  // namespace
