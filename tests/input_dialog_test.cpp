// The input dialog on the simulated machine: keys, text and clicks in, the
// answer and the overlay out.
#include "framework/dialogs/dialogs.h"

#include <functional>

#include "framework/app/events.h"
#include "tests/case_name.h"
#include "tests/sim_fixture.h"

namespace {

using platform::Point;
using platform::TInputDialog;

// Queues timed keys, text and clicks on a simulated machine and checks what the text-entry dialog
// makes of them. The input has to be queued before the dialog is asked, because that call returns
// once some queued event has ended it. A table of scripted cases checks the returned flag and the
// resulting text. The single tests after it look at events that fall outside the dialog's life and
// at the pixels of its overlay, read from a hook that runs while the dialog waits. Click positions
// come from a separate dialog object built for the same screen size.
Point Centre(const platform::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class InputDialogTest : public SimTest {
protected:
    InputDialogTest() {
        // Nothing here may wait long on a dialog nobody answers.
        sim.budgetMs = 60'000;
    }
    // Where the dialog's parts are on this machine's screen.
    TInputDialog Layout() { return TInputDialog("c", "p", " ", sim.ScreenSize()); }

    // The string works both ways: it goes in as the initial text and comes back as the typed one
    // when the answer is true. After a cancel it holds what it held before.
    bool Ask(std::string& value) { return platform::InputQuery("Morvane", "Your name:", value); }
};

// Taps each key 10 ms apart from ms on; returns the time after the last.
uint64_t Taps(platform::SimSystem& s, uint64_t ms, std::initializer_list<int> keys) {
    // The comma operator moves the time on after the tap has used it, so three keys from 20 fall
    // at 20, 30 and 40 and the call returns 50.
    for (int vk : keys) s.Tap(ms, vk, 5), ms += 10;
    return ms;
}
// The keys tapped while a modifier is held.
uint64_t Holding(platform::SimSystem& s, uint64_t ms, int modifier,
                 std::initializer_list<int> keys) {
    // The modifier goes down 10 ms before the first key and up 10 ms after the last. Two keys from
    // 20 give: down at 20, taps at 30 and 40, up at 50, and 60 returned as the next free time.
    s.KeyDown(ms, modifier);
    ms = Taps(s, ms + 10, keys);
    s.KeyUp(ms, modifier);
    return ms + 10;
}

// One row of the table: a label, the input to queue, and the answer and text expected after it.
// The expected text is in the field's own one-byte characters, while the scripts type UTF-8.
struct ScriptCase {
    const char* what;
    // Runs before the dialog is asked, so it may only queue events or set up the machine. The
    // layout gives it the places to click.
    std::function<void(platform::SimSystem&, const TInputDialog&)> script;
    bool ok;
    std::string value;
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails,
// instead of the bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.what;
}

// Takes the parameter interface alone, since the fixture already brings in the GoogleTest base
// class.
class InputScriptTest : public InputDialogTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(InputScriptTest, GivesTheTypedTextOnOkAndTheInitialOneOtherwise) {
    // Has to come before the question, which blocks until the queued input is played.
    GetParam().script(sim, Layout());
    // A single blank tells the outcomes apart: a cancel leaves the blank, while an emptied and
    // accepted field gives an empty string.
    std::string value = " ";
    EXPECT_EQ(Ask(value), GetParam().ok);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(sim.overlay, nullptr) << "the dialog should be gone";
}

using platform::VK_BACK;
using platform::VK_CONTROL;
using platform::VK_DELETE;
using platform::VK_END;
using platform::VK_ESCAPE;
using platform::VK_HOME;
using platform::VK_INSERT;
using platform::VK_LEFT;
using platform::VK_RETURN;
using platform::VK_RIGHT;
using platform::VK_SHIFT;

// Each row starts from a field holding one blank, selected. The times within a row must rise in
// the order the events are meant to act.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputScriptTest,
    ::testing::Values(
        ScriptCase{"typing replaces the selected initial text",
                   [](auto& s, auto&) {
                       // The first text replaces the selected blank; the second finds no selection
                       // and is appended, giving "Ann" and then "Anna".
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
                       // One Backspace removes the whole selection. The expected empty string
                       // differs from the initial blank, so a key that did nothing would show.
                       s.Tap(10, VK_BACK);
                       s.Tap(20, VK_RETURN);
                   },
                   true, ""},
        ScriptCase{"Escape cancels",
                   [](auto& s, auto&) {
                       // Text is typed before the cancel to show that it is thrown away and does
                       // not reach the caller's string.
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
                       // The button goes down over OK at 20 and up over the field at 40. A press
                       // that counted by itself would return true with "Ed"; the dialog has to
                       // stay open until Escape at 60.
                       s.MoveTo(10, Centre(d.OkButton()));
                       s.KeyDown(20, platform::VK_LBUTTON);
                       s.MoveTo(30, Centre(d.EditField()));
                       s.KeyUp(40, platform::VK_LBUTTON);
                       s.Tap(60, VK_ESCAPE);
                   },
                   false, " "},
        ScriptCase{"a click on the field keeps the initial text and puts the caret after it",
                   [](auto& s, auto& d) {
                       // The click drops the selection without deleting anything. The middle of
                       // the field lies to the right of the single blank, so the caret lands
                       // behind it and the result is " x", not "x".
                       s.Click(10, Centre(d.EditField()));
                       s.Type(60, "x");
                       s.Tap(70, VK_RETURN);
                   },
                   true, " x"},
        ScriptCase{"at most 255 bytes of the file, whatever their UTF-8 length",
                   [](auto& s, auto&) {
                       // 250 bytes leave room for five. The next text has seven characters, 15
                       // bytes in UTF-8 but one byte each in the field, so the first five fit and
                       // the last two are dropped.
                       s.Type(10, std::string(250, 'a'));
                       s.Type(20, "\u00e9\u00e9\u20ac\u00e9\u00e9\u00e9\u00e9");
                       s.Tap(30, VK_RETURN);
                   },
                   true, std::string(250, 'a') + "\xe9\xe9\x80\xe9\xe9"},
        ScriptCase{"Left and Right step the caret, Home and End jump; typing inserts there",
                   [](auto& s, auto&) {
                       // With | as the caret: "a|c" takes b, Home and "_" give "_|abc", End and
                       // "!" give "_abc!|". Two steps left and one right lead to "_abc|!", where
                       // "=" goes in.
                       s.Type(10, "ac");
                       Taps(s, 20, {VK_LEFT});
                       s.Type(40, "b");
                       Taps(s, 50, {VK_HOME});
                       s.Type(70, "_");
                       Taps(s, 80, {VK_END});
                       s.Type(100, "!");
                       Taps(s, 110, {VK_LEFT, VK_LEFT, VK_RIGHT});
                       s.Type(150, "=");
                       s.Tap(160, VK_RETURN);
                   },
                   true, "_abc=!"},
        ScriptCase{"Left on the selected initial text puts the caret before it",
                   [](auto& s, auto&) {
                       // The arrow ends the selection but keeps its text, so the blank survives
                       // behind the x.
                       Taps(s, 10, {VK_LEFT});
                       s.Type(30, "x");
                       s.Tap(40, VK_RETURN);
                   },
                   true, "x "},
        ScriptCase{"Right on the selected initial text puts the caret after it",
                   [](auto& s, auto&) {
                       Taps(s, 10, {VK_RIGHT});
                       s.Type(30, "x");
                       s.Tap(40, VK_RETURN);
                   },
                   true, " x"},
        ScriptCase{"Delete takes the character after the caret, Backspace the one before",
                   [](auto& s, auto&) {
                       // Home and Delete leave "|bcde", Right and Backspace leave "|cde". The
                       // Delete at the end and the Backspace at the start then have nothing to
                       // take and must change nothing.
                       s.Type(10, "abcde");
                       Taps(s, 20,
                            {VK_HOME, VK_DELETE, VK_RIGHT, VK_BACK, VK_END, VK_DELETE, VK_HOME,
                             VK_BACK});
                       s.Tap(120, VK_RETURN);
                   },
                   true, "cde"},
        ScriptCase{"Shift extends the selection and typing replaces it",
                   [](auto& s, auto&) {
                       // Shift with two steps left selects "ef", which X replaces: "abcdX". The
                       // caret steps before the X, Shift+Home selects "abcd" and Delete removes
                       // it. The first helper returns 60, so the later events fall between 60 and
                       // 150.
                       s.Type(10, "abcdef");
                       const uint64_t after = Holding(s, 20, VK_SHIFT, {VK_LEFT, VK_LEFT});
                       s.Type(after, "X");
                       Taps(s, after + 10, {VK_LEFT});
                       Holding(s, after + 30, VK_SHIFT, {VK_HOME});
                       s.Tap(after + 80, VK_DELETE);
                       s.Tap(after + 90, VK_RETURN);
                   },
                   true, "X"},
        ScriptCase{"Shift+End from the middle selects to the end; Backspace deletes it",
                   [](auto& s, auto&) {
                       s.Type(10, "abcdef");
                       // Puts the caret after "ab", so the extension to the end covers "cdef".
                       Taps(s, 20, {VK_HOME, VK_RIGHT, VK_RIGHT});
                       Holding(s, 60, VK_SHIFT, {VK_END});
                       s.Tap(100, VK_BACK);
                       s.Tap(110, VK_RETURN);
                   },
                   true, "ab"},
        ScriptCase{"Ctrl+A selects the whole text",
                   [](auto& s, auto&) {
                       s.Type(10, "abcdef");
                       // Moves the caret to the start first: if Ctrl+A selected nothing, the
                       // result would be "zabcdef".
                       Taps(s, 20, {VK_HOME});
                       Holding(s, 40, VK_CONTROL, {'A'});
                       s.Type(80, "z");
                       s.Tap(90, VK_RETURN);
                   },
                   true, "z"},
        ScriptCase{"Ctrl+V pastes the clipboard at the caret up to its first line break",
                   [](auto& s, auto&) {
                       // The caret stands between a and b, so the pasted first line lands there
                       // and the b stays behind it. The expected literal is in two pieces because
                       // a b right after \xeb would be read as part of the escape.
                       s.clipboard = "Zo\u00eb\nsecond line";
                       s.Type(10, "ab");
                       Taps(s, 20, {VK_LEFT});
                       Holding(s, 40, VK_CONTROL, {'V'});
                       s.Tap(80, VK_RETURN);
                   },
                   true,
                   "aZo\xeb"
                   "b"},
        ScriptCase{"Shift+Insert pastes over the selection; a CR ends the text too",
                   [](auto& s, auto&) {
                       // The CR comes before the LF here, so stopping at LF alone would leave a CR
                       // in the text. The paste also replaces the selected blank.
                       s.clipboard = "Max\r\nMore";
                       Holding(s, 10, VK_SHIFT, {VK_INSERT});
                       s.Tap(50, VK_RETURN);
                   },
                   true, "Max"},
        ScriptCase{"a paste is cut at the limit",
                   [](auto& s, auto&) {
                       // Room for five bytes is left after 250, so "bcdef" goes in and "gh" is
                       // dropped; the paste is shortened, not refused.
                       s.clipboard = "bcdefgh";
                       s.Type(10, std::string(250, 'a'));
                       Holding(s, 20, VK_CONTROL, {'V'});
                       s.Tap(60, VK_RETURN);
                   },
                   true, std::string(250, 'a') + "bcdef"},
        ScriptCase{"an empty clipboard pastes nothing and keeps the selection",
                   [](auto& s, auto&) {
                       // The script puts nothing on the clipboard. Replacing the selection with an
                       // empty text would give an empty result instead of the blank.
                       Holding(s, 10, VK_CONTROL, {'V'});
                       s.Tap(50, VK_RETURN);
                   },
                   true, " "},
        ScriptCase{"a click at the left of the field puts the caret before the text",
                   [](auto& s, auto& d) {
                       s.Type(5, "abc");
                       // Three pixels inside the left edge, at the height of the text, which must
                       // count as before the first character.
                       s.Click(10, {d.EditField().left + 3, Centre(d.EditField()).y});
                       s.Type(60, "X");
                       s.Tap(70, VK_RETURN);
                   },
                   true, "Xabc"},
        ScriptCase{"Shift+click selects from the caret to the click",
                   [](auto& s, auto& d) {
                       s.Type(5, "abc");
                       // Home fixes the end of the selection that stays put. Shift is down from 30
                       // to 90, around the whole click, and the click lies far to the right of the
                       // text, so all of "abc" is selected and Y replaces it.
                       Taps(s, 10, {VK_HOME});
                       s.KeyDown(30, VK_SHIFT);
                       s.Click(40, {d.EditField().right - 4, Centre(d.EditField()).y});
                       s.KeyUp(90, VK_SHIFT);
                       s.Type(100, "Y");
                       s.Tap(110, VK_RETURN);
                   },
                   true, "Y"},
        ScriptCase{"what the code page cannot hold becomes a question mark",
                   [](auto& s, auto&) {
                       s.Type(10, "\u20ac\u0152\u00ff\u65e5\xff!");
                       s.Tap(20, VK_RETURN);
                   },
                   true,
                   "\x80\x8c\xff?"
                   "?!"}),
    ByWhat());

TEST_F(InputDialogTest, WhatCameBeforeTheDialogIsNotForIt) {
    sim.Tap(0, VK_RETURN);
    sim.Type(0, "early");
    // Takes in the Return and the early text before the dialog exists. If they reached it, the
    // Return would accept the blank at once and the answer would not be "Fay".
    platform::Events().Gather();
    sim.Type(20, "Fay");
    sim.Tap(30, VK_RETURN);
    std::string value = " ";
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, "Fay");
}

TEST_F(InputDialogTest, ACloseRequestGoesToTheWindowAgainOnceTheDialogIsGone) {
    int closes = 0;
    // Stands for the window that normally hears close requests. It is subscribed before the dialog
    // opens, so the count of 0 afterwards shows that the dialog kept the request to itself.
    const auto window = platform::Events().CloseRequests.Subscribe([&] { ++closes; });
    sim.CloseRequest(10);
    std::string value = "Gil";
    EXPECT_FALSE(Ask(value));
    EXPECT_EQ(closes, 0);
    // The clock has moved during the dialog, so the second request is timed from now. Advancing
    // passes its time and the gathering then delivers it.
    sim.CloseRequest(sim.NowMsExact() + 1);
    sim.Advance(2000);
    platform::Events().Gather();
    EXPECT_EQ(closes, 1);
}

TEST_F(InputDialogTest, TheOverlayIsCentredAndShowsTheSelectionUntilTyping) {
    // A fixed screen size lets the expected bounds below be plain numbers.
    sim.OpenDisplay(640, 480);
    const uint32_t highlight = 0xFF000080;
    bool selectedShown = false, typedShown = false;
    // Looks for at least one pixel of the colour in the rows and columns of the overlay where the
    // field lies.
    auto editHas = [this](uint32_t colour) {
        const platform::Overlay& o = *sim.overlay;
        for (int y = 52; y < 70; ++y)
            for (int x = 12; x < o.width - 12; ++x)
                if (o.argb[static_cast<size_t>(y * o.width + x)] == colour) return true;
        return false;
    };
    // The question blocks, so its overlay is looked at from here, while the dialog sleeps. An
    // ASSERT in this lambda leaves the lambda only, not the test.
    sim.onSleep = [&] {
        ASSERT_LT(sim.NowMsExact(), 1000u);
        ASSERT_NE(sim.overlay, nullptr);
        // The text arrives at 10 ms, so 5 ms sees the selected blank and 15 ms the typed word.
        // Both flags start false, so a moment the clock never stops at fails the test.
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
    // The dialog measures 340 x 124: (640 - 340) / 2 = 150 and (480 - 124) / 2 = 178.
    EXPECT_EQ(d.Bounds(), (platform::Rect{150, 178, 490, 302}));
}

TEST_F(InputDialogTest, ALongTextScrollsToKeepTheCaretInView) {
    sim.OpenDisplay(640, 480);
    // The caret is the field's one column dark over the whole height of its line
    // (dialog pixels: the field's inside runs from x 12 to 327, the line from y 54 to 67).
    auto caretColumns = [this] {
        const platform::Overlay& o = *sim.overlay;
        std::vector<int> xs;
        for (int x = 12; x < 328; ++x) {
            // A single lighter pixel in the 14 rows rules the column out, which keeps strokes of
            // the letters from passing for the caret.
            bool dark = true;
            for (int y = 54; y <= 67; ++y)
                dark = dark && o.argb[static_cast<size_t>(y * o.width + x)] == 0xFF000000u;
            if (dark) xs.push_back(x);
        }
        return xs;
    };
    std::vector<int> atEnd, atHome;
    // 25 ms lies between the typing at 10 and Home at 30, and 45 ms between Home and the Return at
    // 50.
    sim.onSleep = [&] {
        ASSERT_LT(sim.NowMsExact(), 1000u);
        if (sim.NowMsExact() == 25) atEnd = caretColumns();
        if (sim.NowMsExact() == 45) atHome = caretColumns();
    };
    // Far wider than the 316 columns inside the field, so the text has to scroll to show its end.
    sim.Type(10, std::string(80, 'W'));
    sim.Tap(30, VK_HOME);
    sim.Tap(50, VK_RETURN);
    std::string value = " ";
    EXPECT_TRUE(Ask(value));
    EXPECT_EQ(value, std::string(80, 'W'));
    // The whole list is compared, so a second dark column or a missing caret fails as well as a
    // wrong place.
    EXPECT_EQ(atEnd, std::vector<int>{326}) << "at the right end of the field, two pixels in";
    EXPECT_EQ(atHome, std::vector<int>{14}) << "at the left end, two pixels in";
}

}  // namespace
