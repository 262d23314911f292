// The game's timing to the virtual millisecond: the answer limit of each
// speed and what restarts it, the tone lead and the lit wait of cues and
// echoes, the pause between cues, and all of it across the clock's wrap.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "game/level_loop.h"
#include "tests/game_facts.h"
#include "tests/game_fixture.h"
#include "unit1/Unit1.h"

namespace {

using Frame = platform::SimSystem::Frame;

std::string SpeedName(int key) {
    for (const facts::Speed& s : facts::kSpeeds)
        if (s.key == key) return s.name;
    return "?";
}

// ---- the answer limit ----

struct LimitCase {
    int speedKey;
    int pressAfterLimit;  // ms past the limit at which the poll sees the press
    bool press;           // false: no press at all
    bool taken;
};

std::string LimitName(const ::testing::TestParamInfo<LimitCase>& info) {
    const LimitCase& c = info.param;
    if (!c.press) return SpeedName(c.speedKey) + "_noPress";
    const int after = c.pressAfterLimit;
    const std::string when = after == 0  ? "atTheLimit"
                             : after < 0 ? "limitMinus" + std::to_string(-after)
                                         : "limitPlus" + std::to_string(after);
    return SpeedName(c.speedKey) + "_" + when;
}

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << LimitName({c, 0});
}

class AnswerLimitTest : public GameTest, public ::testing::WithParamInterface<LimitCase> {};

// At level 1 the one pad is pad 1; a press the limit let through passes the level.
TEST_P(AnswerLimitTest, APressIsTakenUpToTheVeryPollAtWhichTheLimitRunsOut) {
    const LimitCase& c = GetParam();
    const facts::Speed& speed = facts::kSpeeds[static_cast<size_t>(c.speedKey - '1')];
    player.speedKeys = {c.speedKey};
    player.plan = [](int) { return Player::Answer::Late; };
    uint64_t start = 0;
    player.onAnswerPhase = [&](int level, uint64_t startMs) {
        if (level != 1) return;
        start = startMs;
        if (c.press)
            sim.Click(startMs + static_cast<uint64_t>(speed.answerLimitMs + c.pressAfterLimit),
                      facts::PadNumber(1).Centre());
    };
    Play();
    EXPECT_EQ(player.playedBack.size(), c.taken ? 2u : 1u)
        << (c.taken ? "the press should be taken and level 1 passed"
                    : "the press should come too late and level 1 be lost");
    EXPECT_EQ(player.lossScreens, 1);
    EXPECT_FALSE(LossSaysWrongPad());
    if (!c.press) {
        // The pointer goes at the loss screen: at the poll where the limit ran out.
        const int confine = Find(facts::kAnswerConfinement);
        const int hidden = Find(Kind::Cursor, confine);
        ASSERT_GT(hidden, confine);
        EXPECT_EQ(sim.callUs[static_cast<size_t>(hidden)] / 1000 - start,
                  static_cast<uint64_t>(speed.answerLimitMs));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, AnswerLimitTest,
    ::testing::Values(LimitCase{'1', -1, true, true}, LimitCase{'1', 0, true, true},
                      LimitCase{'1', 1, true, false}, LimitCase{'1', 0, false, false},
                      LimitCase{'2', -1, true, true}, LimitCase{'2', 0, true, true},
                      LimitCase{'2', 1, true, false}, LimitCase{'2', 0, false, false},
                      LimitCase{'3', -1, true, true}, LimitCase{'3', 0, true, true},
                      LimitCase{'3', 1, true, false}, LimitCase{'3', 0, false, false}),
    LimitName);

// ---- what restarts it ----

struct RestartCase {
    const char* name;
    platform::Point at;  // the first press, on no pad
    int waitMs;          // how long the game waits after it before the limit starts again
    int pressAfterLimit;
    bool taken;
};

std::string RestartName(const ::testing::TestParamInfo<RestartCase>& info) {
    return std::string(info.param.name) +
           (info.param.taken ? "_atTheNewLimit" : "_aMillisecondLate");
}

void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << RestartName({c, 0});
}

class LimitRestartTest : public GameTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(LimitRestartTest, APressOnNoPadStartsTheLimitAgain) {
    const RestartCase& c = GetParam();
    const int limit = facts::kSpeeds[1].answerLimitMs;
    player.speedKeys = {facts::kSpeeds[1].key};
    player.plan = [](int) { return Player::Answer::Late; };
    player.onAnswerPhase = [&](int level, uint64_t startMs) {
        if (level != 1) return;
        const uint64_t first = startMs + 500;
        sim.Click(first, c.at);
        sim.Click(first + static_cast<uint64_t>(c.waitMs + limit + c.pressAfterLimit),
                  facts::PadNumber(1).Centre());
    };
    Play();
    EXPECT_EQ(player.playedBack.size(), c.taken ? 2u : 1u)
        << (c.taken ? "the press should be taken and level 1 passed"
                    : "the press should come too late and level 1 be lost");
    EXPECT_FALSE(LossSaysWrongPad());
}

constexpr platform::Point kOffBoard{100, 100}, kOuterFrame{169, 125}, kDividingLine{320, 125},
    kPadFrame{170, 125}, kMiddleLine{245, 200}, kOuterFrameRight{471, 125}, kOuterFrameTop{245, 49},
    kOuterFrameBottom{245, 351};

INSTANTIATE_TEST_SUITE_P(
    Presses, LimitRestartTest,
    ::testing::Values(
        RestartCase{"offTheBoard", kOffBoard, facts::kOffBoardWaitMs, 0, true},
        RestartCase{"offTheBoard", kOffBoard, facts::kOffBoardWaitMs, 1, false},
        RestartCase{"onTheOuterFrame", kOuterFrame, facts::kOffBoardWaitMs, 0, true},
        RestartCase{"onTheOuterFrame", kOuterFrame, facts::kOffBoardWaitMs, 1, false},
        RestartCase{"onTheDividingLine", kDividingLine, 0, 0, true},
        RestartCase{"onTheDividingLine", kDividingLine, 0, 1, false},
        RestartCase{"onAPadsFrame", kPadFrame, 0, 0, true},
        RestartCase{"onAPadsFrame", kPadFrame, 0, 1, false},
        // The other sides, each as it could go wrong: a line taken for a
        // pad, the outer frame for a line.
        RestartCase{"onTheMiddleLine", kMiddleLine, 0, 1, false},
        RestartCase{"onTheOuterFramesRight", kOuterFrameRight, facts::kOffBoardWaitMs, 0, true},
        RestartCase{"onTheOuterFramesTop", kOuterFrameTop, facts::kOffBoardWaitMs, 0, true},
        RestartCase{"onTheOuterFramesBottom", kOuterFrameBottom, facts::kOffBoardWaitMs, 0, true}),
    RestartName);

// ---- cues and echoes ----

// One lighting of a pad as the machine saw it.
struct Lighting {
    uint64_t noteOnUs;
    const Frame* litPalette;
    const Frame* litPresent;
    uint64_t noteOffUs;
    const Frame* dimPresent;
};

class CueTimingTest : public GameTest, public ::testing::WithParamInterface<facts::Speed> {
protected:
    // Every lighting, in order, each found from its note-on onwards.
    std::vector<Lighting> Lightings() const {
        std::vector<Lighting> out;
        for (size_t m = 0; m < sim.midi.size(); ++m) {
            const auto* pad = std::find_if(
                facts::kPads.begin(), facts::kPads.end(),
                [&](const facts::Pad& p) { return sim.midi[m].message == NoteOn(p.index); });
            if (pad == facts::kPads.end()) continue;
            Lighting l{sim.midi[m].us, nullptr, nullptr, 0, nullptr};
            for (size_t k = m + 1; k < sim.midi.size() && !l.noteOffUs; ++k)
                if (sim.midi[k].message == NoteOff(facts::kPads[0].index))
                    l.noteOffUs = sim.midi[k].us;
            for (const Frame& f : sim.frames) {
                if (f.askedUs < l.noteOnUs) continue;
                const bool lit = f.palette[pad->index] == pad->lit,
                           dim = f.palette[pad->index] == pad->dim;
                if (!l.litPalette && lit && f.paletteOnly)
                    l.litPalette = &f;
                else if (l.litPalette && !l.litPresent && lit && !f.paletteOnly)
                    l.litPresent = &f;
                else if (l.litPresent && dim && !f.paletteOnly) {
                    l.dimPresent = &f;
                    break;
                }
            }
            out.push_back(l);
        }
        return out;
    }
};

std::string SpeedParamName(const ::testing::TestParamInfo<facts::Speed>& info) {
    return info.param.name;
}

// Levels 1 and 2 answered, level 3 lost by time: cues 1, 2 2, 3 3 3 and echoes 1, 2 2.
TEST_P(CueTimingTest, ToneLeadBlankWaitsAndLitWaitOfEveryCueAndEchoAndThePausesOfALevel) {
    const facts::Speed& speed = GetParam();
    player.speedKeys = {speed.key};
    player.plan = [](int level) {
        return level < 3 ? Player::Answer::Correct : Player::Answer::Late;
    };
    Play();
    const std::vector<Lighting> lightings = Lightings();
    ASSERT_EQ(lightings.size(), 1u + 1 + 2 + 2 + 3);
    for (size_t i = 0; i < lightings.size(); ++i) {
        const Lighting& l = lightings[i];
        SCOPED_TRACE("lighting " + std::to_string(i + 1));
        ASSERT_TRUE(l.litPalette && l.litPresent && l.noteOffUs && l.dimPresent);
        EXPECT_EQ(l.litPalette->askedUs - l.noteOnUs, facts::kToneLeadMs * 1000u)
            << "from the note-on to the palette update";
        EXPECT_GT(l.litPalette->us, l.litPalette->askedUs);
        EXPECT_LE(l.litPalette->us - l.litPalette->askedUs, facts::kFrameUs)
            << "the palette waits one blank at most";
        EXPECT_EQ(l.litPresent->askedUs, l.litPalette->us) << "presented at once";
        EXPECT_LE(l.litPresent->us - l.litPresent->askedUs, facts::kFrameUs)
            << "the present waits one blank at most";
        EXPECT_EQ(l.noteOffUs - l.litPresent->us, facts::kLitMs * 1000u)
            << "from the lit wait's start to the note-offs";
        EXPECT_LE(l.dimPresent->us - l.noteOffUs, 2 * facts::kFrameUs) << "dimmed at once";
    }
    // The caption's pause: from the caption's picture, the last before the
    // level's first cue, to that cue's note-on.
    for (const size_t firstCue : {0u, 2u, 6u}) {
        const uint64_t noteOn = lightings[firstCue].noteOnUs;
        const Frame* caption = nullptr;
        for (const Frame& f : sim.frames)
            if (f.us <= noteOn && !f.paletteOnly) caption = &f;
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(noteOn - caption->us, facts::kCaptionPauseMs * 1000u)
            << "from the caption to the first cue of lighting " << firstCue + 1;
    }
    // The pause after each cue: from its dimmed picture to the next cue's note-on.
    for (const auto& [before, after] : {std::pair{2, 3}, std::pair{6, 7}, std::pair{7, 8}})
        EXPECT_EQ(lightings[static_cast<size_t>(after)].noteOnUs -
                      lightings[static_cast<size_t>(before)].dimPresent->us,
                  static_cast<uint64_t>(speed.cueDelayMs) * 1000u)
            << "between lightings " << before + 1 << " and " << after + 1;
}

INSTANTIATE_TEST_SUITE_P(Speeds, CueTimingTest, ::testing::ValuesIn(facts::kSpeeds),
                         SpeedParamName);

// ---- the clock's wrap ----

// What a run leaves behind, in virtual time, whatever the clock read.
struct Record {
    std::vector<std::pair<uint64_t, uint32_t>> midi;
    std::vector<uint64_t> frames;
    std::vector<std::vector<int>> playedBack;
    std::vector<uint8_t> scores;
    bool operator==(const Record&) const = default;
};
void PrintTo(const Record& r, std::ostream* os) {
    *os << r.midi.size() << " MIDI messages, the last at "
        << (r.midi.empty() ? 0 : r.midi.back().first) << " us, " << r.frames.size() << " frames, "
        << r.playedBack.size() << " levels played back";
}

// Levels 1 and 2 answered, level 3 lost by time, with the clock at start.
Record PlayThreeLevels(uint32_t tickBase) {
    platform::SimSystem sim;
    sim.tickBase = tickBase;
    const SimSession session(sim);
    const ScratchFolder folder("wrap", ScratchFolder::Enter::Yes);
    size_t drawn = 0;
    Unit1::unit.DrawPad = [&] { return kFixedSequence[drawn++ % kFixedSequence.size()]; };
    Player player(sim);
    player.plan = [](int level) {
        return level < 3 ? Player::Answer::Correct : Player::Answer::Late;
    };
    PlayProgram();
    Record r;
    for (const auto& m : sim.midi) r.midi.emplace_back(m.us, m.message);
    for (const Frame& f : sim.frames) r.frames.push_back(f.us);
    r.playedBack = player.playedBack;
    std::ifstream in(folder.Path() / "hiscores.dat", std::ios::binary);
    r.scores.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

// The same game again and again with the clock crossing each of its two
// edges at another moment: the unsigned count wrapping at 2^32, and the signed
// count the game reads flipping from 2^31 - 1 to -2^31 (24.8 days of uptime),
// where an absolute comparison such as NowMs() < start + ms goes wrong. Each
// edge is crossed in the menu, in the caption's pause, between every two notes
// (inside the lit waits, the pauses between cues, the answer limits), and in
// the last limit.
TEST(ClockWrap, AGameRunsTheSameWhereverTheClockWraps) {
    const Record reference = PlayThreeLevels(0);
    ASSERT_EQ(reference.playedBack.size(), 3u);
    ASSERT_EQ(reference.scores.size(), facts::kScoreFileBytes);
    const uint64_t firstCue = reference.midi.front().first / 1000;
    std::vector<uint64_t> wrapAtMs = {firstCue / 2, firstCue - 300};
    for (size_t i = 0; i + 1 < reference.midi.size(); ++i)
        if (reference.midi[i].first != reference.midi[i + 1].first)
            wrapAtMs.push_back((reference.midi[i].first + reference.midi[i + 1].first) / 2000);
    wrapAtMs.push_back(reference.midi.back().first / 1000 + 1000);
    const std::pair<const char*, uint64_t> edges[] = {
        {"wraps from 2^32 - 1 to 0", 0x1'0000'0000ull}, {"flips its sign at 2^31", 0x8000'0000ull}};
    for (const auto& [edge, edgeMs] : edges)
        for (const uint64_t at : wrapAtMs) {
            SCOPED_TRACE(std::string("the clock ") + edge + " at " + std::to_string(at) + " ms");
            EXPECT_EQ(PlayThreeLevels(static_cast<uint32_t>(edgeMs - at)), reference);
        }
}

// ---- the random source ----

TEST(RandomPad, GivesEachOfTheFourPadsAQuarterOfTheTime) {
    Unit1::SeedRandomPad(20261218);
    std::map<int, int> counts;
    constexpr int kDraws = 40000;
    for (int i = 0; i < kDraws; ++i) ++counts[Unit1::RandomPad()];
    ASSERT_EQ(counts.size(), 4u);
    for (const auto& [pad, count] : counts) {
        EXPECT_GE(pad, 1);
        EXPECT_LE(pad, 4);
        EXPECT_NEAR(count, kDraws / 4, kDraws / 100) << "pad " << pad;
    }
}

}  // namespace
