// What the game must show and do, stated once for the tests and never read
// from the code under test: the pads, the speeds, the fixed waits, the texts
// and where they stand, and the bytes of hiscores.dat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine_interface/system/system.h"
#include "machines/sim/sim_system.h"

namespace platform {
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << p.x << "," << p.y;
}
}  // namespace platform

namespace facts {

struct Pad {
    int number;                            // 1 top left, 2 top right, 3 bottom left, 4 bottom right
    platform::Point topLeft, bottomRight;  // the frame's corners, on its lines
    uint8_t index;                         // palette entry = MIDI note = cursor
    platform::Rgb dim, lit;
    platform::Point Centre() const {
        return {(topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2};
    }
};

inline constexpr std::array<Pad, 4> kPads = {{
    {1, {170, 50}, {320, 200}, 45, {0, 0, 160}, {0, 0, 255}},
    {2, {320, 50}, {470, 200}, 48, {0, 160, 0}, {0, 255, 0}},
    {3, {170, 200}, {320, 350}, 50, {0, 160, 160}, {0, 255, 255}},
    {4, {320, 200}, {470, 350}, 52, {160, 0, 160}, {255, 0, 255}},
}};
inline const Pad& PadNumber(int n) {
    return kPads[static_cast<size_t>(n - 1)];
}

// The board's outer frame, one pixel outside the pads'.
inline constexpr platform::Point kBoardTopLeft{169, 49}, kBoardBottomRight{471, 351};

struct Speed {
    int key;
    const char* name;
    int cueDelayMs;
    int answerLimitMs;
    const char* tag;
};
inline void PrintTo(const Speed& s, std::ostream* os) {
    *os << s.name;
}
// The speed's key as text, as X names its keysym.
inline std::string KeyText(const Speed& s) {
    return std::string(1, static_cast<char>(s.key));
}
inline constexpr std::array<Speed, 3> kSpeeds = {{
    {'1', "slow", 250, 2200, " (S)"},
    {'2', "medium", 100, 1650, " (M)"},
    {'3', "fast", 10, 1100, " (F)"},
}};

// Palette entries the game sets, and the static colours its texts resolve to.
inline constexpr uint8_t kBlackEntry = 60, kWhiteEntry = 64;
inline constexpr uint8_t kStaticRed = 249, kStaticYellow = 251;

// The waits of a cue and of an echo, and of a press off the board.
inline constexpr int kToneLeadMs = 30, kLitMs = 150, kOffBoardWaitMs = 150;
inline constexpr int kFanfareStrikeMs = 250;
inline constexpr int kCaptionPauseMs = 750;             // from the level's caption to its first cue
inline constexpr uint64_t kFrameUs = 1000000 / 60 + 1;  // one vertical blank at most

// Where the game writes: the start, loss and replay rows, and the two loss messages.
inline constexpr int kPromptRowY = 400;
inline constexpr int kWrongPadMessageX = 176, kTimeUpMessageX = 240;
// The pointer's confinement while the player answers, and the windows the
// program makes, as the machine is asked them.
inline const platform::SimCall kAnswerConfinement{.kind = platform::SimCall::Kind::Confine,
                                                  .area = {8, 8, 624, 464}};
inline const platform::SimCall kIntroWindow{.kind = platform::SimCall::Kind::WindowCreate,
                                            .name = "Video Intro",
                                            .size = {640, 480},
                                            .border = platform::WindowBorder::None};
inline const platform::SimCall kMainWindow{.kind = platform::SimCall::Kind::WindowCreate,
                                           .name = "Form1",
                                           .size = {644, 484},
                                           .border = platform::WindowBorder::None};

// hiscores.dat: ten records of 261 bytes, each a length byte, 255 name bytes
// (Windows-1252; what follows the name is whatever the field held), the level
// byte and the cue delay as a little-endian 32-bit number.
inline constexpr size_t kNameFieldBytes = 255;
inline constexpr size_t kLevelAt = 1 + kNameFieldBytes, kDelayAt = kLevelAt + 1;
inline constexpr size_t kRecordBytes = kDelayAt + 4;
inline constexpr int kRecords = 10;
inline constexpr size_t kScoreFileBytes = kRecordBytes * kRecords;
static_assert(kRecordBytes == 261 && kScoreFileBytes == 2610);

struct ScoreRecord {
    std::string name;
    int level;
    int32_t delayMs;
    std::string afterName = "";  // the field's bytes past the name
    friend bool operator==(const ScoreRecord&, const ScoreRecord&) = default;
};
inline void PrintTo(const ScoreRecord& r, std::ostream* os) {
    *os << '"' << r.name << "\" level " << r.level << " delay " << r.delayMs;
}
// The default entry of a table that was never saved.
inline const ScoreRecord kDefaultRecord{"xxx", 0, 250};

inline std::string RecordBytes(const ScoreRecord& r) {
    std::string bytes(kRecordBytes, '\0');
    bytes[0] = static_cast<char>(r.name.size());
    bytes.replace(1, r.name.size(), r.name);
    bytes.replace(1 + r.name.size(), r.afterName.size(), r.afterName);
    bytes[kLevelAt] = static_cast<char>(r.level);
    for (size_t b = 0; b < 4; ++b)
        bytes[kDelayAt + b] = static_cast<char>(static_cast<uint32_t>(r.delayMs) >> (8 * b));
    return bytes;
}
inline std::string TableBytes(const std::vector<ScoreRecord>& records) {
    std::string bytes;
    for (const ScoreRecord& r : records) bytes += RecordBytes(r);
    return bytes;
}
// Record `place` (1 to 10) of a file's bytes, which must hold it whole.
template <class Bytes>
ScoreRecord RecordIn(const Bytes& file, int place) {
    const size_t at = kRecordBytes * static_cast<size_t>(place - 1);
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(file.at(at + k)); };
    ScoreRecord r{std::string(byte(0), '\0'), byte(kLevelAt), 0};
    for (size_t k = 0; k < r.name.size(); ++k) r.name[k] = static_cast<char>(byte(1 + k));
    uint32_t delay = 0;
    for (size_t b = 0; b < 4; ++b) delay |= uint32_t{byte(kDelayAt + b)} << (8 * b);
    r.delayMs = static_cast<int32_t>(delay);
    return r;
}

}  // namespace facts
