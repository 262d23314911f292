// hiscores.dat: read once at set-up, written after each entry and when the
// player stops.
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "framework/app/application.h"
#include "framework/rtl/file_io.h"
#include "framework/rtl/file_place.h"
#include "framework/rtl/file_save.h"
#include "highscores/HighScores.h"

namespace Unit1 {

using platform::rtl::EInOutError;
using platform::rtl::FilePiece;
using platform::rtl::TFile;
using platform::rtl::TFilePlace;

namespace {

constexpr size_t kLevelOffset = 256;
constexpr size_t kDelayOffset = 257;
// What a damaged file's bytes are kept as before a save replaces it.
constexpr const char* kDamagedSuffix = ".damaged";

int32_t LittleEndian32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// Last record first, each in one write at its place: written over the old
// table, the file stays whole at every moment, and since a new entry only
// moves the ones below it down, every old entry the new table keeps is in it.
std::array<FilePiece, kScoreEntries> RecordsLastFirst() {
    std::array<FilePiece, kScoreEntries> order{};
    for (size_t k = kScoreEntries; k >= 1; --k)
        order[kScoreEntries - k] = {kScoreRecordSize * (k - 1), kScoreRecordSize};
    return order;
}

}  // namespace

std::array<uint8_t, kScoreFileSize> ScoreFileImage() {
    std::array<uint8_t, kScoreFileSize> image{};
    for (int i = 1; i <= kScoreEntries; ++i) {
        uint8_t* record = image.data() + kScoreRecordSize * static_cast<size_t>(i - 1);
        const auto& name = scores.ScoreNames[i].bytes;
        std::memcpy(record, name.data(), name.size());
        record[kLevelOffset] = scores.ScoreLevels[i];
        const auto delay = static_cast<uint32_t>(scores.ScoreDelays[i]);
        for (int b = 0; b < 4; ++b)
            record[kDelayOffset + static_cast<size_t>(b)] = static_cast<uint8_t>(delay >> (8 * b));
    }
    return image;
}

void LoadHighScores() {
    for (int i = 1; i <= kScoreEntries; ++i) SetDefaultEntry(i);
    scores.FileUnread = scores.FileDamaged = scores.EntrySaveReported = false;
    std::optional<TFilePlace> place;
    TFile file;
    try {
        place.emplace(kScoreFileName);
        // Nothing there, or no table (a folder, a device): the defaults, silently.
        if (place->Kind() != platform::rtl::FileKind::Regular) return;
        // Read-only, so that a file that may not be written still shows its scores.
        file.Attach(place->Open(TFile::Access::ReadOnly));
    } catch (const EInOutError& e) {
        // A link into a missing folder holds no scores; anything else may.
        scores.FileUnread = e.ErrorCode != ENOTDIR;
        return;
    }
    try {
        std::array<uint8_t, kScoreRecordSize> record{};
        for (int i = 1; i <= kScoreEntries; ++i) {
            file.BlockRead(record.data(), 256);
            file.BlockRead(record.data() + kLevelOffset, 1);
            file.BlockRead(record.data() + kDelayOffset, 4);
            // Only a whole record replaces its default.
            std::memcpy(scores.ScoreNames[i].bytes.data(), record.data(), 256);
            scores.ScoreLevels[i] = record[kLevelOffset];
            scores.ScoreDelays[i] = LittleEndian32(record.data() + kDelayOffset);
        }
        file.Close();
    } catch (const EInOutError& e) {
        // Reported once; the game goes on, and the save keeps the file's bytes.
        scores.FileDamaged = true;
        const std::string kept = place->PathOf(FreeName(*place, kDamagedSuffix));
        if (platform::Application)
            platform::Application->ShowException(EInOutError(
                e.ErrorCode, "The damaged file is kept as " + kept + " when the scores are saved"));
    }
}

void SaveHighScores() {
    if (scores.FileUnread) throw EInOutError(EACCES);
    const auto image = ScoreFileImage();
    const TFilePlace place(kScoreFileName);
    platform::rtl::SaveFile(place, image, RecordsLastFirst(),
                            scores.FileDamaged ? kDamagedSuffix : "");
    scores.FileDamaged = false;
}

void SaveEnteredHighScores() {
    try {
        SaveHighScores();
    } catch (const EInOutError& e) {
        if (std::exchange(scores.EntrySaveReported, true) || !platform::Application) return;
        platform::Application->ShowException(e);
    }
}

}  // namespace Unit1
