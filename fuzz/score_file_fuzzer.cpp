// hiscores.dat holding any bytes: the load keeps exactly the whole records
// and defaults the rest, and what it keeps goes back out byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "highscores/HighScores.h"

namespace {

// A folder of its own in memory, so that each input costs no disk. The
// fuzzer's own paths are relative to where it started, so each input goes
// there and back.
int Folder() {
    std::string dir = "/dev/shm/morvane-fuzz-XXXXXX";
    const int fd = mkdtemp(dir.data()) ? open(dir.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    if (fd < 0) std::abort();
    return fd;
}

const std::array<uint8_t, Unit1::kScoreRecordSize> kDefaultRecord = [] {
    std::array<uint8_t, Unit1::kScoreRecordSize> r{};
    r[0] = 3;
    std::memcpy(&r[1], "xxx", 3);
    r[257] = 250;
    return r;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int folder = Folder();
    static const int start = open(".", O_RDONLY | O_DIRECTORY);
    if (fchdir(folder) != 0) std::abort();
    FILE* f = std::fopen(Unit1::kScoreFileName, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();

    Unit1::scores = Unit1::HighScoreState{};
    Unit1::LoadHighScores();
    if (fchdir(start) != 0) std::abort();
    const auto image = Unit1::ScoreFileImage();
    const size_t whole = std::min(size / Unit1::kScoreRecordSize, size_t{Unit1::kScoreEntries});
    for (size_t k = 0; k < Unit1::kScoreEntries; ++k) {
        const uint8_t* expected =
            k < whole ? data + k * Unit1::kScoreRecordSize : kDefaultRecord.data();
        if (std::memcmp(image.data() + k * Unit1::kScoreRecordSize, expected,
                        Unit1::kScoreRecordSize) != 0)
            std::abort();
    }
    return 0;
}
