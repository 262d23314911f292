// The table in memory: defaults, a new result's entry and ordering, and the
// text of the high-score screen.
#include <algorithm>
#include <utility>

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "framework/dialogs/dialogs.h"
#include "highscores/HighScores.h"
#include "unit1/Form1.h"
#include "unit1/NumText.h"
#include "unit1/Unit1.h"

namespace Unit1 {

HighScoreState scores;

namespace {

constexpr size_t kShortStringMax = 255;
constexpr uint32_t kVictoryFlags = platform::kMbSystemModal | platform::kMbIconWarning;
constexpr uint32_t kYellow = 0xFFFF;

std::string Cut(std::string text) {
    if (text.size() > kShortStringMax) text.resize(kShortStringMax);
    return text;
}

// Whether entry j ranks above entry i: a higher level, or at the same level a
// faster speed.
bool Better(int j, int i) {
    const auto& s = scores;
    return s.ScoreLevels[i] < s.ScoreLevels[j] ||
           (s.ScoreLevels[i] == s.ScoreLevels[j] && s.ScoreDelays[i] > s.ScoreDelays[j]);
}

void Exchange(int i, int j) {
    std::swap(scores.ScoreNames[i], scores.ScoreNames[j]);
    std::swap(scores.ScoreLevels[i], scores.ScoreLevels[j]);
    std::swap(scores.ScoreDelays[i], scores.ScoreDelays[j]);
}

}  // namespace

std::string ShortStringField::Text() const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), bytes[0]);
}

void ShortStringField::Assign(std::string_view text) {
    const size_t n = std::min(text.size(), kShortStringMax);
    bytes = {};
    bytes[0] = static_cast<uint8_t>(n);
    for (size_t k = 0; k < n; ++k) bytes[k + 1] = static_cast<uint8_t>(text[k]);
}

void SetDefaultEntry(int i) {
    scores.ScoreNames[i].Assign("xxx");
    scores.ScoreLevels[i] = 0;
    scores.ScoreDelays[i] = 250;
}

namespace {

// What the name dialog starts with, and what Cancel gives.
const std::string kInitialName = " ";

// Only entry 10 is ever displaced, so only it has to be beaten.
bool Qualifies() {
    return unit.Level > scores.ScoreLevels[10] ||
           (unit.Level == scores.ScoreLevels[10] && unit.CueDelay < scores.ScoreDelays[10]);
}

void Enter(const std::string& answer) {
    // A long name loses its speed tag, or the tag's end.
    scores.ScoreNames[10].Assign(Cut(Cut(answer) + unit.SpeedTag));
    scores.ScoreLevels[10] = unit.Level;
    scores.ScoreDelays[10] = unit.CueDelay;

    // Exchange passes: after pass i, entry i is the best of i to 10. Not
    // stable, so a result equal to others ends up after all of them.
    for (int i = 1; i <= kScoreEntries - 1; ++i)
        for (int j = i + 1; j <= kScoreEntries; ++j)
            if (Better(j, i)) Exchange(i, j);
}

}  // namespace

void EnterHighScore() {
    if (platform::Application) platform::Application->ProcessMessages();
    if (unit.Level > 50)
        platform::MessageBox(Form1 ? Form1->Handle() : nullptr, "YOU MANAGED TO BEAT MORVANE!!!",
                             "Morvane", kVictoryFlags);
    if (!Qualifies()) return;
    Enter(platform::InputBox("Morvane",
                             "You achieved a high score! Please,enter your name:", kInitialName));
    SaveEnteredHighScores();
}

void EnterUnnamedHighScore() {
    if (Qualifies()) Enter(kInitialName);
}

std::vector<ScoreLine> HighScoreLines() {
    std::vector<ScoreLine> lines{{240, 100, "HIGHSCORES"}, {240, 120, "---------"}};
    for (int i = 1; i <= kScoreEntries; ++i) {
        std::string place, level;
        NumText(i, place);
        NumText(scores.ScoreLevels[i], level);
        lines.push_back(
            {210, 120 + 20 * i, Cut(place + ". " + level + " - " + scores.ScoreNames[i].Text())});
    }
    return lines;
}

void DrawHighScores() {
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetDrawColor(kYellow);
    for (const ScoreLine& line : HighScoreLines()) g.WriteText(line.x, line.y, line.text);
}

}  // namespace Unit1
