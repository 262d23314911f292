// The tones and the MIDI port on the simulated machine: the bytes, their order,
// the silencing at closing and a port that cannot be opened.
#include "tones/tones.h"

#include <algorithm>
#include <memory>

#include "framework/app/application.h"
#include "framework/app/screen.h"
#include "framework/midi/midi_port.h"
#include "tests/sim_fixture.h"
#include "unit1/Form1.h"

namespace {

using platform::TMidiOutputPort;

// Reads back what the simulated machine recorded. A test notes the size of the record before the
// step it cares about and passes it as `from` to see only what came after.
class PortTest : public SimTest {
protected:
    std::vector<uint32_t> Messages(size_t from = 0) const {
        std::vector<uint32_t> out;
        for (size_t i = from; i < sim.midi.size(); ++i) out.push_back(sim.midi[i].message);
        return out;
    }
    // The machine's calls from `from` on, MIDI and cursor ones only.
    std::vector<platform::SimCall> MidiCalls(size_t from = 0) const {
        std::vector<platform::SimCall> out;
        for (size_t i = from; i < sim.calls.size(); ++i) switch (sim.calls[i].kind) {
                case Kind::MidiOpen:
                case Kind::Midi:
                case Kind::MidiReset:
                case Kind::MidiClose:
                case Kind::Cursor:
                    out.push_back(sim.calls[i]);
                    break;
                default:
                    break;
            }
        return out;
    }
    static platform::SimCall Midi(uint32_t message) {
        return {.kind = Kind::Midi, .value = message};
    }
    // How many calls of `kind` the machine had.
    long Count(Kind kind) const {
        return std::count_if(sim.calls.begin(), sim.calls.end(),
                             [kind](const platform::SimCall& c) { return c.kind == kind; });
    }
};

// One note call and the word it should send. The low byte is the status, 0x90 for on or 0x80 for
// off, plus the channel; the note is the next byte and the velocity the third. Note-on, channel 1,
// note 45 (0x2D), velocity 100 (0x64) gives 0x642D91.
struct Packing {
    bool on;
    uint8_t channel, note, velocity;
    uint32_t word;
};

class PackingTest : public PortTest, public ::testing::WithParamInterface<Packing> {};

TEST_P(PackingTest, StatusNoteAndVelocityFillTheLowThreeBytes) {
    TMidiOutputPort port(nullptr);
    port.SetActive(true);
    const Packing& p = GetParam();
    if (p.on)
        port.NoteOn(p.channel, p.note, p.velocity);
    else
        port.NoteOff(p.channel, p.note, p.velocity);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{p.word});
}

INSTANTIATE_TEST_SUITE_P(Words, PackingTest,
                         ::testing::Values(Packing{true, 1, 45, 100, 0x642D91},
                                           Packing{false, 1, 52, 100, 0x643481},
                                           Packing{true, 0, 127, 127, 0x7F7F90},
                                           Packing{false, 15, 0, 0, 0x00008F}),
                         [](const auto& param_info) {
                             const Packing& p = param_info.param;
                             return std::string(p.on ? "noteOn" : "noteOff") + "_channel" +
                                    std::to_string(p.channel) + "_note" + std::to_string(p.note) +
                                    "_velocity" + std::to_string(p.velocity);
                         });

// Setting the state the port already has does nothing, hence one open and one close for two calls
// each. The note sent before opening does not reach the machine.
TEST_F(PortTest, ClosedPortSendsNothingAndOpeningTwiceOpensOnce) {
    TMidiOutputPort port(nullptr);
    EXPECT_EQ(port.PortId, -1);
    EXPECT_FALSE(port.Active());
    port.NoteOn(1, 45, 100);
    EXPECT_TRUE(sim.midi.empty());
    port.SetActive(true);
    port.SetActive(true);
    EXPECT_EQ(Count(Kind::MidiOpen), 1);
    port.SetActive(false);
    port.SetActive(false);
    EXPECT_EQ(Count(Kind::MidiClose), 1);
}

// Closing goes through the channels in rising order, whatever order the notes were started in:
// channel 0 note 100 (0x64), channel 2 note 10 (0x0A), channel 3 note 60 (0x3C), each ended with
// velocity 0. Channel 0 note 7 is absent because its count had already gone back to 0.
TEST_F(PortTest, ClosingSilencesCountedNotesChannelMajorThenResetsAndCloses) {
    TMidiOutputPort port(nullptr);
    port.SetActive(true);
    port.NoteOn(2, 10, 100);
    port.NoteOn(0, 100, 90);
    port.NoteOn(0, 7, 1);
    port.NoteOn(0, 7, 0);    // a note-on of velocity 0 ends it
    port.NoteOff(3, 60, 0);  // nothing sounding: the count stays 0
    // Had the note-off above taken the count to -1, this note-on would bring it only to 0 and
    // closing would leave the note out.
    port.NoteOn(3, 60, 64);
    const size_t before = sim.calls.size();
    port.SetActive(false);
    EXPECT_EQ(MidiCalls(before), (std::vector<platform::SimCall>{Midi(0x006480),
                                                                 Midi(0x000A82),
                                                                 Midi(0x003C83),
                                                                 {.kind = Kind::MidiReset},
                                                                 {.kind = Kind::MidiClose}}));
}

// The destructor must do the same silencing, reset and close as SetActive(false); note 48 (0x30)
// is still sounding when it runs.
TEST_F(PortTest, DestroyingAnOpenPortClosesIt) {
    auto port = std::make_unique<TMidiOutputPort>(nullptr);
    port->SetActive(true);
    port->NoteOn(1, 48, 100);
    port.reset();
    EXPECT_EQ(MidiCalls(), (std::vector<platform::SimCall>{{.kind = Kind::MidiOpen},
                                                           Midi(0x643091),
                                                           Midi(0x003081),
                                                           {.kind = Kind::MidiReset},
                                                           {.kind = Kind::MidiClose}}));
}

// The tone functions take no port, so the fixture makes a form and points the global Unit1::Form1
// at it. A test has to call Open before it can expect messages.
class TonesTest : public PortTest {
protected:
    TonesTest() {
        form_ = std::make_unique<Unit1::TForm1>(nullptr);
        Unit1::Form1 = form_.get();
    }
    ~TonesTest() override {
        form_.reset();
        Unit1::Form1 = nullptr;
    }
    void Open() { Unit1::Form1->mout1->SetActive(true); }
    void Close() { Unit1::Form1->mout1->SetActive(false); }
    std::unique_ptr<Unit1::TForm1> form_;
};

TEST_F(TonesTest, TheFormCarriesAClosedPortOnTheMapper) {
    ASSERT_NE(Unit1::Form1->mout1, nullptr);
    EXPECT_EQ(Unit1::Form1->mout1->PortId, -1);
    EXPECT_FALSE(Unit1::Form1->mout1->Active());
    EXPECT_EQ(Find(Kind::MidiOpen), -1);
}

// ToneOn plays on channel 1 at velocity 100, so note 50 (0x32) is 0x643291. TonesOff sets the
// cursor first and then ends notes 45, 48, 50 and 52 in that order, with velocity 100 as well,
// unlike the velocity 0 used when the port closes.
TEST_F(TonesTest, ToneOnIsANoteOnAndTonesOffSelectsTheCrossThenEndsAllFour) {
    Open();
    const size_t before = sim.calls.size();
    Unit1::ToneOn(50);
    Unit1::TonesOff();
    EXPECT_EQ(MidiCalls(before), (std::vector<platform::SimCall>{Midi(0x643291),
                                                                 {.kind = Kind::Cursor},
                                                                 Midi(0x642D81),
                                                                 Midi(0x643081),
                                                                 Midi(0x643281),
                                                                 Midi(0x643481)}));
    EXPECT_EQ(platform::Screen->Cursor(), 1);
    ASSERT_NE(sim.cursor, nullptr);
    EXPECT_EQ(sim.cursor->hotY, 15);
}

// TonesOff does not depend on the port's counts: the four note-offs go out even when each count is
// 0.
TEST_F(TonesTest, TonesOffSendsAllFourWithNothingSounding) {
    Open();
    Unit1::TonesOff();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{0x642D81, 0x643081, 0x643281, 0x643481}));
}

// Two note-ons raise the count of note 45 to 2 and the single note-off in TonesOff lowers it to 1,
// so closing sends one more note-off, with velocity 0.
TEST_F(TonesTest, ARepeatedToneLeavesOneCountForClosing) {
    Open();
    Unit1::ToneOn(45);
    Unit1::ToneOn(45);
    Unit1::TonesOff();
    EXPECT_EQ(Unit1::Form1->mout1->Sounding(1, 45), 1);
    const size_t before = sim.midi.size();
    Close();
    EXPECT_EQ(Messages(before), std::vector<uint32_t>{0x002D81});
}

// Three rounds give each of the three notes a count of 3, and TonesOff takes one off, leaving 2.
// Closing sends one note-off per count, in order of note number rather than the 45, 52, 48 in
// which they were played.
TEST_F(TonesTest, FanfareLeavesTwoCountsEachSilencedInNoteOrderBeforeTheReset) {
    Open();
    for (int i = 0; i < 3; ++i) {
        Unit1::ToneOn(45);
        Unit1::ToneOn(52);
        Unit1::ToneOn(48);
    }
    Unit1::TonesOff();
    // The unary plus turns the uint8_t into an int, so a failure prints a number and not a
    // character.
    for (const uint8_t n : {45, 48, 52}) EXPECT_EQ(Unit1::Form1->mout1->Sounding(1, n), 2) << +n;
    const size_t before = sim.calls.size();
    Close();
    EXPECT_EQ(MidiCalls(before), (std::vector<platform::SimCall>{Midi(0x002D81),
                                                                 Midi(0x002D81),
                                                                 Midi(0x003081),
                                                                 Midi(0x003081),
                                                                 Midi(0x003481),
                                                                 Midi(0x003481),
                                                                 {.kind = Kind::MidiReset},
                                                                 {.kind = Kind::MidiClose}}));
}

TEST_F(TonesTest, AfterClosingNothingIsSent) {
    Open();
    Close();
    const size_t before = sim.midi.size();
    Unit1::ToneOn(45);
    Unit1::TonesOff();
    EXPECT_EQ(sim.midi.size(), before);
}

// The port fails to open while CreateForm builds the form. The error ends up in a message box, the
// form stays usable with a closed port, and later tones raise neither an exception nor another
// box.
TEST_F(PortTest, FailedOpenIsOneErrorBoxThenTheGameIsSilent) {
    sim.midiAvailable = false;
    CloseTheIntroAfterItsBox();
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        application.CreateForm(Unit1::Form1);
        ASSERT_EQ(sim.messageBoxes.size(), 2u) << "the intro's, then the port's";
        EXPECT_EQ(sim.messageBoxes[1].text, "Unable to open port.\nNo MIDI synthesiser.");
        EXPECT_EQ(sim.messageBoxes[1].caption, application.Title());
        EXPECT_EQ(sim.messageBoxes[1].flags, platform::kMbIconError | platform::kMbOk);
        EXPECT_TRUE(sim.timerPeriods.empty()) << "the rest of FormCreate is skipped";
        EXPECT_FALSE(Unit1::Form1->mout1->Active());

        EXPECT_NO_THROW(Unit1::ToneOn(45));
        EXPECT_NO_THROW(Unit1::TonesOff());
        EXPECT_TRUE(sim.midi.empty());
        EXPECT_EQ(sim.messageBoxes.size(), 2u);
        Unit1::Form1->Close();
        // The record holds the end of period 2 as minus 2, wrapped to uint32_t.
        EXPECT_EQ(sim.timerPeriods, std::vector<uint32_t>{static_cast<uint32_t>(-2)});
    }
    platform::Application = nullptr;
    Unit1::Form1 = nullptr;
}

// The exception carries the bare text; the full stop and the second line seen in the box are not
// part of it. FAIL covers the case where no exception comes at all.
TEST_F(PortTest, TheErrorOfAFailedOpenIsTheFrameworksOwn) {
    sim.midiAvailable = false;
    TMidiOutputPort port(nullptr);
    try {
        port.SetActive(true);
        FAIL() << "opening should fail";
    } catch (const platform::EMidiOutputPort& e) {
        EXPECT_STREQ(e.what(), "Unable to open port");
    }
    EXPECT_FALSE(port.Active());
}

// Calls are compared by their index in the machine's record. Find gives -1 for a missing call, so
// checking that open is at least 0 and that begin comes later proves both present; close and end
// are treated the same way.
TEST_F(PortTest, PortOpensBeforeTheTimerPeriodAndClosesBeforeItGoes) {
    CloseTheIntroAfterItsBox();
    platform::TApplication application;
    platform::Application = &application;
    application.Initialize();
    application.CreateForm(Unit1::Form1);
    const int open = Find(Kind::MidiOpen);
    const int begin = Find({.kind = Kind::TimerBegin, .value = 2});
    ASSERT_GE(open, 0);
    EXPECT_GT(begin, open);
    Unit1::Form1->Close();
    const int close = Find(Kind::MidiClose, begin);
    const int end = Find({.kind = Kind::TimerEnd, .value = 2}, begin);
    ASSERT_GE(close, 0);
    EXPECT_GT(end, close);
    platform::Application = nullptr;
    delete Unit1::Form1;
    Unit1::Form1 = nullptr;
}

}  // namespace
