// The input dialog on the simulated machine: keys, text and clicks in, the
// answer and the overlay out.
#include "platform/dialogs/dialogs.h"

#include <functional>

#include "platform/app/events.h"
#include "tests/sim_fixture.h"

namespace {

using platform::Point;
using platform::TInputDialog;

Point Centre(const platform::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class InputDialogTest : public SimTest {
protected:
    InputDialogTest() {
        sim.onSleep = [this] {
            if (sim.NowMsExact() > 60'000) throw std::runtime_error("dialog left open");
        };
    }
    // Where the dialog's parts are on this machine's screen.
    TInputDialog Layout() { return TInputDialog("c", "p", " ", sim.ScreenSize()); }

    bool Ask(std::string& value) { return platform::InputQuery("Morvane", "Your name:", value); }
};

struct ScriptCase {
    const char* what;
    std::function<void(platform::SimSystem&, const TInputDialog&)> script;
    bool ok;
    std::string value;
};

class InputScriptTest : public InputDialogTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(InputScriptTest, GivesTheTypedTextOnOkAndTheInitialOneOtherwise) {
    GetParam().script(sim, Layout());
    std::string value = " ";
    EXPECT_EQ(Ask(value), GetParam().ok);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(sim.overlay, nullptr) << "the dialog is gone";
}

using platform::VK_BACK;
using platform::VK_ESCAPE;
using platform::VK_RETURN;

INSTANTIATE_TEST_SUITE_P(
    Cases, InputScriptTest,
    ::testing::Values(ScriptCase{"typing replaces the selected initial text",
                                 [](auto& s, auto&) {
                                     s.Type(10, "Ann");
                                     s.Type(15, "a");
                                     s.Tap(20, VK_RETURN);
                                 },
                                 true, "Anna"},
                      ScriptCase{"Backspace takes the last character",
                                 [](auto& s, auto&) {
                                     s.Type(10, "Bob");
                                     s.Tap(20, VK_BACK);
                                     s.Tap(30, VK_RETURN);
                                 },
                                 true, "Bo"},
                      ScriptCase{"Backspace on the selection empties the field",
                                 [](auto& s, auto&) {
                                     s.Tap(10, VK_BACK);
                                     s.Tap(20, VK_RETURN);
                                 },
                                 true, ""},
                      ScriptCase{"Escape cancels",
                                 [](auto& s, auto&) {
                                     s.Type(10, "Cy");
                                     s.Tap(20, VK_ESCAPE);
                                 },
                                 false, " "},
                      ScriptCase{"a close request cancels",
                                 [](auto& s, auto&) {
                                     s.Type(10, "Cy");
                                     s.CloseRequest(20);
                                 },
                                 false, " "},
                      ScriptCase{"a click on OK",
                                 [](auto& s, auto& d) {
                                     s.Type(10, "Di");
                                     s.Click(20, Centre(d.OkButton()));
                                 },
                                 true, "Di"},
                      ScriptCase{"a click on Cancel",
                                 [](auto& s, auto& d) {
                                     s.Type(10, "Di");
                                     s.Click(20, Centre(d.CancelButton()));
                                 },
                                 false, " "},
                      ScriptCase{"a press on OK released elsewhere does nothing",
                                 [](auto& s, auto& d) {
                                     s.Type(5, "Ed");
                                     s.MoveTo(10, Centre(d.OkButton()));
                                     s.KeyDown(20, platform::VK_LBUTTON);
                                     s.MoveTo(30, Centre(d.EditField()));
                                     s.KeyUp(40, platform::VK_LBUTTON);
                                     s.Tap(60, VK_ESCAPE);
                                 },
                                 false, " "},
                      ScriptCase{
                          "a click on the field keeps the initial text and puts the caret after it",
                          [](auto& s, auto& d) {
                              s.Click(10, Centre(d.EditField()));
                              s.Type(60, "x");
                              s.Tap(70, VK_RETURN);
                          },
                          true, " x"},
                      ScriptCase{"at most 255 characters, counted as typed",
                                 [](auto& s, auto&) {
                                     s.Type(10, std::string(250, 'a'));
                                     s.Type(20, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
                                     s.Tap(30, VK_RETURN);
                                 },
                                 true, std::string(250, 'a') + std::string(5, '\xe9')},
                      ScriptCase{"what the code page cannot hold becomes a question mark",
                                 [](auto& s, auto&) {
                                     s.Type(10, "\u20ac\u0152\u00ff\u65e5\xff!");
                                     s.Tap(20, VK_RETURN);
                                 },
                                 true,
                                 "\x80\x8c\xff?"
                                 "?!"}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(InputDialogTest, WhatCameBeforeTheDialogIsNotForIt) {
    sim.Tap(0, VK_RETURN);
    sim.Type(0, "early");
    platform::Events().Gather();
    sim.Type(20, "Fay");
    sim.Tap(30, VK_RETURN);
    std::string value = " ";
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, "Fay");
}

TEST_F(InputDialogTest, ACloseRequestGoesToTheWindowAgainOnceTheDialogIsGone) {
    int closes = 0;
    platform::Events().onCloseRequest = [&] { ++closes; };
    sim.CloseRequest(10);
    std::string value = "Gil";
    EXPECT_FALSE(Ask(value));
    EXPECT_EQ(closes, 0);
    sim.CloseRequest(sim.NowMsExact() + 1);
    sim.Advance(2000);
    platform::Events().Gather();
    EXPECT_EQ(closes, 1);
}

TEST_F(InputDialogTest, TheOverlayIsCentredAndShowsTheSelectionUntilTyping) {
    sim.OpenDisplay(640, 480);
    const uint32_t highlight = 0xFF000080;
    bool selectedShown = false, typedShown = false;
    auto editHas = [this](uint32_t colour) {
        const platform::Overlay& o = *sim.overlay;
        for (int y = 52; y < 70; ++y)
            for (int x = 12; x < o.width - 12; ++x)
                if (o.argb[static_cast<size_t>(y * o.width + x)] == colour) return true;
        return false;
    };
    sim.onSleep = [&] {
        ASSERT_LT(sim.NowMsExact(), 1000u);
        ASSERT_NE(sim.overlay, nullptr);
        if (sim.NowMsExact() == 5) selectedShown = editHas(highlight);
        if (sim.NowMsExact() == 15) typedShown = !editHas(highlight) && editHas(0xFF000000);
    };
    sim.Type(10, "Hal");
    sim.Tap(20, VK_RETURN);
    std::string value = " ";
    EXPECT_TRUE(Ask(value));
    EXPECT_TRUE(selectedShown);
    EXPECT_TRUE(typedShown);
    const TInputDialog d = Layout();
    EXPECT_EQ(d.Bounds(), (platform::Rect{150, 178, 490, 302}));
}

}  // namespace
