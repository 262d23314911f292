// The high-score table of Unit1: ten entries, numbered 1 (the best) to 10
// (the one a new result replaces), kept in memory and in hiscores.dat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Unit1 {

inline constexpr int kScoreEntries = 10;
inline constexpr const char* kScoreFileName = "hiscores.dat";
// One record of the file: name field, level, cue delay.
inline constexpr size_t kScoreRecordSize = 256 + 1 + 4;
inline constexpr size_t kScoreFileSize = kScoreRecordSize * kScoreEntries;

// A short-string field as it sits in memory and in the file: the length byte,
// then 255 character bytes (Windows-1252) of which the first Length() are the
// text. The rest is kept byte for byte: left-overs read from a file go back out.
struct ShortStringField {
    std::array<uint8_t, 256> bytes{};

    uint8_t Length() const { return bytes[0]; }
    std::string Text() const;
    // The text cut to 255 bytes; the bytes after it become zero.
    void Assign(std::string_view text);
    friend bool operator==(const ShortStringField&, const ShortStringField&) = default;
};

// Ten elements indexed 1 to 10, as the table's entries are numbered; any other
// index throws std::out_of_range rather than reaching memory it does not own.
template <class T>
class Entries {
public:
    T& operator[](int i) { return items_.at(static_cast<size_t>(i - 1)); }
    const T& operator[](int i) const { return items_.at(static_cast<size_t>(i - 1)); }
    friend bool operator==(const Entries&, const Entries&) = default;

private:
    std::array<T, kScoreEntries> items_{};
};

struct HighScoreState {
    Entries<ShortStringField> ScoreNames;
    Entries<uint8_t> ScoreLevels;
    Entries<int32_t> ScoreDelays;
    // hiscores.dat was there at set-up but could not be read: a save must not
    // replace scores the player never saw.
    bool FileUnread = false;
    // hiscores.dat could not be read whole: its bytes are kept before a save
    // replaces it.
    bool FileDamaged = false;
    // A save after an entry failed and was reported: the run's later ones are
    // not, and the save when the player stops says it again.
    bool EntrySaveReported = false;
};

// One table for the run; a test starts from a fresh one.
extern HighScoreState scores;

// The entry a table starts from when there is no file to read.
void SetDefaultEntry(int i);

// Fills the table from hiscores.dat in the current directory, or with
// defaults. A file that opens but cannot be read whole is reported once in
// the standard error box, with the name its bytes will be kept as; its
// complete records are kept, the rest defaulted. A link is followed only
// where a save could follow it.
void LoadHighScores();
// Victory message, qualification, name entry and ordering after a game;
// a result that enters is saved at once (SaveEnteredHighScores).
void EnterHighScore();
// The result of a game the player leaves once it is decided: qualification
// and ordering under the name a cancelled name dialog gives, with no victory
// message (the player asked to leave).
void EnterUnnamedHighScore();
// The table's text on the high-score screen, in the current font.
void DrawHighScores();
// Writes hiscores.dat so that no failure or kill loses the previous table
// (platform::rtl::SaveFile): a new file renamed into place, or, where the
// folder takes no new file, the records rewritten in place from the last to
// the first. Refuses ("File access denied") what is no regular file, a link
// loop, a link planted in a shared sticky folder and a file unread at set-up.
// Keeps a damaged file's bytes first, and where no copy can be made does not
// save over it. Raises platform::rtl::EInOutError.
void SaveHighScores();
// SaveHighScores after an entry, so that no way of leaving loses a result:
// a failure is reported in the standard error box the first time in the run
// only, and the game goes on.
void SaveEnteredHighScores();

// What DrawHighScores writes, in order: the heading, the rule, the ten rows.
struct ScoreLine {
    int32_t x = 0, y = 0;
    std::string text;
    friend bool operator==(const ScoreLine&, const ScoreLine&) = default;
};
std::vector<ScoreLine> HighScoreLines();

// The ten records as the file holds them.
std::array<uint8_t, kScoreFileSize> ScoreFileImage();

}  // namespace Unit1
