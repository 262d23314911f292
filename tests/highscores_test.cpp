// The high-score table: its file, qualification, name entry, ordering and rows.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "framework/app/application.h"
#include "framework/dialogs/dialogs.h"
#include "framework/display/dxdraw.h"
#include "framework/rtl/file_io.h"
#include "highscores/HighScores.h"
#include "tests/case_name.h"
#include "tests/game_facts.h"
#include "tests/sim_fixture.h"
#include "tests/support/scratch_folder.h"
#include "unit1/Unit1.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Unit1::scores;

// One record as the file holds it.
Bytes Record(const facts::ScoreRecord& r) {
    const std::string bytes = facts::RecordBytes(r);
    return Bytes(bytes.begin(), bytes.end());
}
const Bytes kDefaultRecord = Record(facts::kDefaultRecord);

// With ten repeats of one record this makes the image of a complete score file.
Bytes Repeat(const Bytes& record, int times) {
    Bytes out;
    for (int k = 0; k < times; ++k) out.insert(out.end(), record.begin(), record.end());
    return out;
}

// One table entry as SetTable stores it. The name goes in as given, so a speed tag such as " (F)"
// must be part of it.
struct Entry {
    std::string name;
    uint8_t level;
    int32_t delay;
};

// Each test runs inside its own scratch folder, so the bare name hiscores.dat in the tests and in
// the game means the same file. The score table itself is a global that outlives a test, so a test
// loads or sets it before relying on its contents.
class ScoresTest : public SimTest {
protected:
    ScoresTest() {
        // The global pointer refers to a member of this fixture, which is why the destructor
        // clears it before the member goes.
        platform::Application = &app_;
        // The table is entered while the game's display shows.
        sim.OpenDisplay(640, 480);
        // Nothing here may wait long on a dialog nobody answers.
        sim.budgetMs = 60'000;
    }
    ~ScoresTest() override {
        // The drawing device goes before the display it draws on.
        Unit1::unit.Pgraph.reset();
        // A write fault may hold references to local variables of the test that set it, so it must
        // not stay installed after that test.
        platform::rtl::SetWriteFault(nullptr);
        platform::Application = nullptr;
    }

    void WriteFile(const Bytes& bytes, const fs::path& path = "hiscores.dat") {
        // The stream is a temporary, so the file is closed and its bytes written by the end of the
        // statement. An existing file is cut to the new length, and a link is followed to its
        // target.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    static Bytes ReadFile(const fs::path& path = "hiscores.dat") {
        // A missing file reads as no bytes at all, so a comparison with a full table still fails
        // as it should.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Lists bare names in whatever order the system gives them. With more than one entry expected,
    // the caller has to sort before comparing.
    std::vector<fs::path> FolderContents(const fs::path& dir = ".") const {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        return names;
    }

    // Entries 1 to n as given, the rest defaults.
    static void SetTable(const std::vector<Entry>& entries) {
        // The table counts from 1. Setting all ten defaults first clears what an earlier test
        // left, and the list may then hold ten entries at most.
        for (int i = 1; i <= 10; ++i) Unit1::SetDefaultEntry(i);
        int i = 1;
        for (const Entry& e : entries) {
            scores.ScoreNames[i].Assign(e.name);
            scores.ScoreLevels[i] = e.level;
            scores.ScoreDelays[i++] = e.delay;
        }
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 1; i <= 10; ++i) names.push_back(scores.ScoreNames[i].Text());
        return names;
    }
    // The game's result, and the player's answer to the name dialog.
    void Result(uint8_t level, int32_t delay, const std::string& tag = " (M)") {
        // These are the values EnterHighScore takes its result from: the level reached, the delay
        // that stands for the speed (a smaller one is faster) and the tag added to the name.
        Unit1::unit.Level = level;
        Unit1::unit.CueDelay = delay;
        Unit1::unit.SpeedTag = tag;
    }
    void Answer(const std::string& typed) {
        // The keys are queued ahead, 10 and 20 simulated milliseconds from now, because
        // EnterHighScore does not return until its dialog is answered. Call this right before it.
        const uint64_t now = sim.NowMsExact();
        sim.Type(now + 10, typed);
        sim.Tap(now + 20, platform::VK_RETURN);
    }
    // Find gives the position of the first matching event in the log, and a negative number if
    // there is none.
    bool DialogShown() const { return Find(Kind::Overlay) >= 0; }
    // "saved", or the message of the error the save raised.
    static std::string SaveResult() {
        // Only the I/O error is turned into text. Any other exception passes through and fails the
        // test.
        try {
            Unit1::SaveHighScores();
            return "saved";
        } catch (const platform::rtl::EInOutError& e) {
            return e.what();
        }
    }

    platform::TApplication app_;
    // Tests that move into another folder go back to this one's path at their end, before it is
    // cleaned up.
    ScratchFolder scratch_{"scores", ScratchFolder::Enter::Yes};
};

// ---- the file ----

TEST_F(ScoresTest, AllDefaultsSaveAsExactlyTenDefaultRecords) {
    Unit1::LoadHighScores();
    EXPECT_FALSE(fs::exists("hiscores.dat")) << "loading never creates the file";
    Unit1::SaveHighScores();
    const Bytes file = ReadFile();
    EXPECT_EQ(file.size(), facts::kScoreFileBytes);
    // Ten records of 261 bytes each: a length byte and 255 characters for the name, one byte for
    // the level and four for the delay.
    EXPECT_EQ(file, Repeat(kDefaultRecord, 10));
    EXPECT_TRUE(sim.messageBoxes.empty());
}

TEST_F(ScoresTest, AFileIsTakenAsItIsAndWrittenBackByteForByte) {
    Bytes fixture;
    // The fourth value fills the name field behind the text. Those bytes are never shown, but they
    // must survive a load and a save, so the table has to keep whole fields and not just the text.
    fixture = Record({"Anna (F)", 12, 10, "left over from a longer name"});
    // The largest values each field can hold: a full name, level 255 and a delay with all bits
    // set.
    const auto full = Record({std::string(255, 'z'), 255, -1});
    fixture.insert(fixture.end(), full.begin(), full.end());
    // An empty name with bytes left behind it, and a delay whose four bytes all differ, so that a
    // swapped byte order would show.
    const auto odd = Record({"", 200, 0x01020304, "\x01\x02\xff"});
    fixture.insert(fixture.end(), odd.begin(), odd.end());
    // Seven more records bring the three above to a complete table of ten.
    const Bytes rest = Repeat(Record({"Bo (S)", 3, 250, "\x80\xe9"}), 7);
    fixture.insert(fixture.end(), rest.begin(), rest.end());
    ASSERT_EQ(fixture.size(), facts::kScoreFileBytes);
    WriteFile(fixture);

    Unit1::LoadHighScores();
    EXPECT_EQ(scores.ScoreNames[1].Text(), "Anna (F)");
    EXPECT_EQ(scores.ScoreLevels[1], 12);
    EXPECT_EQ(scores.ScoreDelays[1], 10);
    EXPECT_EQ(scores.ScoreNames[2].Length(), 255);
    EXPECT_EQ(scores.ScoreLevels[2], 255);
    EXPECT_EQ(scores.ScoreDelays[2], -1);
    EXPECT_EQ(scores.ScoreNames[3].Text(), "");
    EXPECT_EQ(scores.ScoreDelays[3], 0x01020304);
    EXPECT_TRUE(sim.messageBoxes.empty());

    // With the old file removed, the bytes compared below can only come from the save.
    fs::remove("hiscores.dat");
    Unit1::SaveHighScores();
    EXPECT_EQ(ReadFile(), fixture);
}

TEST_F(ScoresTest, BytesAfterTheFirst2610AreIgnored) {
    Bytes file = Repeat(Record({"Cy (F)", 9, 10}), 10);
    // The extra 300 bytes are more than one further record, so reading an eleventh entry would
    // succeed if the load did not stop after ten.
    file.insert(file.end(), 300, 0x55);
    WriteFile(file);
    Unit1::LoadHighScores();
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(scores.ScoreNames[i].Text(), "Cy (F)");
    EXPECT_TRUE(sim.messageBoxes.empty());
}

// A file cut short keeps its whole records, reports once and the game goes on.
class ShortFileTest : public ScoresTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ShortFileTest, KeepsWholeRecordsDefaultsTheRestAndReportsOnce) {
    const size_t size = GetParam();
    Bytes file = Repeat(Record({"Di (S)", 7, 10}), 10);
    // The cut may fall anywhere, within a name, within a delay or exactly between two records.
    file.resize(size);
    WriteFile(file);

    Unit1::LoadHighScores();
    // A partly read record counts for nothing: 260 bytes give no whole record, 261 give one, 900
    // give three with 117 bytes over, and 2609 give nine.
    const int whole = static_cast<int>(size / facts::kRecordBytes);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scores.ScoreNames[i].Text(), i <= whole ? "Di (S)" : "xxx");
        EXPECT_EQ(scores.ScoreLevels[i], i <= whole ? 7 : 0);
        EXPECT_EQ(scores.ScoreDelays[i], i <= whole ? 10 : 250);
    }
    // An empty file is reported too: it exists and can be opened, unlike a missing one, which
    // gives the defaults without a word.
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text,
              "Read beyond end of file.\n"
              "The damaged file is kept as hiscores.dat.damaged when the scores are saved.");
    EXPECT_EQ(sim.messageBoxes[0].caption, app_.Title());
    EXPECT_EQ(sim.messageBoxes[0].flags, platform::kMbIconError);
    EXPECT_EQ(ReadFile(), file) << "only a save replaces a damaged file";

    // The save keeps the damaged bytes beside the new table, once.
    Unit1::SaveHighScores();
    EXPECT_EQ(ReadFile("hiscores.dat.damaged"), file);
    EXPECT_EQ(ReadFile().size(), facts::kScoreFileBytes);
    // By now the file is a good table, so a second save must not make another copy. The folder
    // listing proves it with just the two names.
    Unit1::SaveHighScores();
    std::vector<fs::path> left = FolderContents();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"hiscores.dat", "hiscores.dat.damaged"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortFileTest,
                         ::testing::Values(0u, 1u, 100u, 256u, 260u, 261u, 783u, 900u, 2609u),
                         [](const auto& param_info) {
                             return std::to_string(param_info.param) + "Bytes";
                         });

// Earlier copies are never written over: the box names the free name the save takes.
TEST_F(ScoresTest, ADamagedFileIsKeptUnderTheNextFreeName) {
    const Bytes damaged(100, 0x42);
    WriteFile(damaged);
    // Both earlier names are taken, the first by a file and the second by a link that leads
    // nowhere. A test for existence that follows links would call the second name free, so the
    // search has to look at the link itself.
    WriteFile(Bytes(7, 1), "hiscores.dat.damaged");
    fs::create_symlink("elsewhere", "hiscores.dat.damaged.1");
    Unit1::LoadHighScores();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text,
              "Read beyond end of file.\n"
              "The damaged file is kept as hiscores.dat.damaged.2 when the scores are saved.");
    Unit1::SaveHighScores();
    EXPECT_EQ(ReadFile("hiscores.dat.damaged.2"), damaged);
    EXPECT_EQ(ReadFile("hiscores.dat.damaged"), Bytes(7, 1));
    // The copy must neither replace the link nor create the file it points to.
    EXPECT_EQ(fs::read_symlink("hiscores.dat.damaged.1"), "elsewhere");
    EXPECT_EQ(ReadFile(), Repeat(kDefaultRecord, 10));
}

TEST_F(ScoresTest, WhatCannotBeOpenedOrIsNoFileGivesTheDefaultsSilently) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // The device is the trap here: /dev/zero delivers as many zero bytes as are asked for, so a
    // load that accepted it would end up with empty names and no error at all.
    const Case cases[] = {
        {"missing", [] {}},
        {"a folder", [] { fs::create_directory("hiscores.dat"); }},
        {"a device", [] { fs::create_symlink("/dev/zero", "hiscores.dat"); }},
        {"a dangling link", [] { fs::create_symlink("gone.dat", "hiscores.dat"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so /dev/zero is left alone.
        fs::remove_all("hiscores.dat");
        c.make();
        // A value left from before shows whether the load really resets the table or merely leaves
        // it as it was.
        scores.ScoreLevels[4] = 99;
        Unit1::LoadHighScores();
        for (int i = 1; i <= 10; ++i) {
            EXPECT_EQ(scores.ScoreNames[i].Text(), "xxx");
            EXPECT_EQ(scores.ScoreLevels[i], 0);
            EXPECT_EQ(scores.ScoreDelays[i], 250);
        }
        EXPECT_TRUE(sim.messageBoxes.empty());
    }
}

TEST_F(ScoresTest, SavingKeepsTheOldPermissionsAndLeavesNoTemporaryBehind) {
    WriteFile(Repeat(kDefaultRecord, 10));
    // Mode 0640 is neither the 0600 that mkstemp gives a new file nor the usual 0644, so it can
    // only be there afterwards if the save carried it over.
    ASSERT_EQ(chmod("hiscores.dat", 0640), 0);
    SetTable({{"Ed (F)", 30, 10}});
    Unit1::SaveHighScores();
    EXPECT_EQ(fs::status("hiscores.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"hiscores.dat"});
    // The first byte of a record is the length of its name, and "Ed (F)" has six characters.
    EXPECT_EQ(ReadFile()[0], 6);
}

TEST_F(ScoresTest, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory("data");
    WriteFile(Repeat(kDefaultRecord, 10), "data/real.dat");
    fs::create_symlink("data/real.dat", "hiscores.dat");
    SetTable({{"Fay (M)", 4, 100}});
    Unit1::SaveHighScores();
    // Renaming a new file onto the link's own name would turn the link into a plain file and leave
    // the real table old. Both halves are checked: the link still stands and its target has the
    // new contents.
    EXPECT_TRUE(fs::is_symlink("hiscores.dat"));
    EXPECT_EQ(fs::read_symlink("hiscores.dat"), "data/real.dat");
    const Bytes saved = ReadFile("data/real.dat");
    ASSERT_EQ(saved.size(), facts::kScoreFileBytes);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + facts::kRecordBytes),
              Record({"Fay (M)", 4, 100}));
    // The new file is expected to be made beside the target, so that is where a forgotten
    // temporary would turn up.
    EXPECT_EQ(FolderContents("data"), std::vector<fs::path>{"real.dat"});
}

// A save that fails at any write of the new file leaves the previous file
// exactly as it was, unless it failed for want of space: then the old file's
// own blocks take the table in place, and the new file is gone.
struct FaultCase {
    int failingWrite;  // 1 to 10: one write per record
    int code;
    const char* result;
    bool inPlace;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "write " << c.failingWrite << " fails with " << c.code;
}

class FailingSaveTest : public ScoresTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingSaveTest, LeavesTheOldFileIntactOrSavesInPlaceForWantOfSpace) {
    // The bytes behind the names make the old file differ from a table written afresh in each
    // record, so even a partial overwrite would show.
    const Bytes old = Repeat(Record({"Old (S)", 5, 250, "rest"}), 10);
    WriteFile(old);
    SetTable({{"New (F)", 40, 10}});
    // The hook is asked before each write and counts them. A return of 0 lets the write go ahead,
    // and an errno value makes it fail with that error.
    int writes = 0;
    platform::rtl::SetWriteFault(
        [&](int, size_t) { return ++writes == GetParam().failingWrite ? GetParam().code : 0; });
    EXPECT_EQ(SaveResult(), GetParam().result);
    if (GetParam().inPlace) {
        // The image is what the table in memory should look like on disk, so all ten records are
        // compared and not only the new one.
        const auto image = Unit1::ScoreFileImage();
        EXPECT_EQ(ReadFile(), Bytes(image.begin(), image.end()));
        // The failed attempt counts as well: with write 5 failing, five writes go to the new file
        // and ten more to the old one, 15 in all.
        EXPECT_EQ(writes, GetParam().failingWrite + 10) << "one write per record in place";
    } else {
        EXPECT_EQ(ReadFile(), old);
    }
    // Whichever way the save ended, its temporary file must be gone.
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"hiscores.dat"});
}

// ENOSPC and EDQUOT, a full disk and a used-up quota, both count as want of space and lead to the
// write in place. EIO does not, since writing over the only good copy could then lose it. The
// failing writes cover the first, a middle and the last record.
INSTANTIATE_TEST_SUITE_P(Writes, FailingSaveTest,
                         ::testing::Values(FaultCase{1, ENOSPC, "saved", true},
                                           FaultCase{5, EDQUOT, "saved", true},
                                           FaultCase{10, ENOSPC, "saved", true},
                                           FaultCase{2, EIO, "I/O error 5", false}),
                         [](const auto& param_info) {
                             // The error's name goes into the test name, which may hold only
                             // letters, digits and underscores. strerrorname_np is a GNU
                             // extension.
                             return "write" + std::to_string(param_info.param.failingWrite) + "_" +
                                    strerrorname_np(param_info.param.code);
                         });

// A new file finds no block, the old one takes the table in its own; with no
// old file there is nothing to write in, and the disk is full.
TEST_F(ScoresTest, AFullDiskSavesInPlace) {
    fs::create_directory("small");
    // One page: room for the old file and nothing more.
    if (mount("tmpfs", "small", "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                     << "); the write-fault cases cover a full disk";
    // A guard, so that the mount also goes when an ASSERT leaves the test early. The process may
    // then still be standing in the folder, which MNT_DETACH allows for and a plain unmount would
    // refuse.
    struct Unmount {
        ~Unmount() { umount2("small", MNT_DETACH); }
    } unmount;
    const Bytes old = Repeat(Record({"Old (S)", 5, 250}), 10);
    WriteFile(old, "small/hiscores.dat");
    // Writing to a full file system can come up short without a sign here, so the old table is
    // read back before the test builds on it.
    ASSERT_EQ(ReadFile("small/hiscores.dat"), old);
    fs::current_path("small");
    SetTable({{"New (F)", 40, 10}});
    EXPECT_EQ(SaveResult(), "saved");
    const auto image = Unit1::ScoreFileImage();
    EXPECT_EQ(ReadFile(), Bytes(image.begin(), image.end()));
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"hiscores.dat"});

    // The renamed file goes on holding the only page, and there is no longer a hiscores.dat whose
    // blocks could be reused. The save has to fail and must not leave an empty file behind.
    fs::rename("hiscores.dat", "taken.dat");
    EXPECT_EQ(SaveResult(), "Disk full");
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"taken.dat"});
    // The test must step out of the mounted folder before the guard unmounts it.
    fs::current_path(scratch_.Path());
}

// Out of inodes the new file cannot be made, but the old one can take the
// table in place; a damaged one is then not saved over, and the save says why.
TEST_F(ScoresTest, OutOfInodesTheSaveWritesInPlaceButKeepsADamagedFile) {
    fs::create_directory("small");
    // The folder itself and one file.
    if (mount("tmpfs", "small", "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    struct Unmount {
        ~Unmount() { umount2("small", MNT_DETACH); }
    } unmount;
    const Bytes old = Repeat(Record({"Old (S)", 5, 250}), 10);
    WriteFile(old, "small/hiscores.dat");
    ASSERT_EQ(ReadFile("small/hiscores.dat"), old);
    fs::current_path("small");
    // Proves the set-up: the folder and the score file use up both inodes, so no other file can be
    // created. Were there one to spare, the save would take its ordinary way and the test would
    // show nothing.
    ASSERT_LT(open("another", O_CREAT | O_EXCL | O_WRONLY, 0600), 0) << "inodes to spare";
    ASSERT_EQ(errno, ENOSPC);

    // The load finds a complete table, so the save has no damaged contents to protect and may
    // write in place.
    Unit1::LoadHighScores();
    SetTable({{"New (F)", 40, 10}});
    EXPECT_EQ(SaveResult(), "saved");
    const auto image = Unit1::ScoreFileImage();
    EXPECT_EQ(ReadFile(), Bytes(image.begin(), image.end()));

    const Bytes damaged(100, 0x42);
    // The existing file is cut and refilled, which needs no new inode.
    WriteFile(damaged);
    // This load finds only 100 bytes and so marks the file as damaged. Keeping a copy would need
    // an inode, and without a copy the save has to refuse.
    Unit1::LoadHighScores();
    try {
        Unit1::SaveHighScores();
        ADD_FAILURE() << "saved over a damaged file with no copy of it";
    } catch (const platform::rtl::EInOutError& e) {
        EXPECT_EQ(platform::ErrorBoxText(e),
                  "Disk full.\nNo copy of hiscores.dat could be kept, so it is not replaced.");
    }
    // The refusal must come before anything is written, so the damaged bytes are still all there.
    EXPECT_EQ(ReadFile(), damaged);
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"hiscores.dat"});
    fs::current_path(scratch_.Path());
}

// A link another user plants in a shared sticky folder (as /tmp is) while the
// game runs is not followed, whatever fs.protected_symlinks says; the
// player's own link there is.
TEST_F(ScoresTest, ALinkPlantedInASharedStickyFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser makes another user's link";
    fs::create_directory("shared");
    // The leading 1 is the sticky bit: anyone may create entries in the folder, but only remove or
    // rename their own.
    fs::permissions("shared", fs::perms(01777));
    fs::create_directory("mine");
    const Bytes secret(50, 's');
    WriteFile(secret, "mine/secret");
    fs::current_path("shared");
    // Nothing is there yet at the load, so the refusal below has to come from what the save itself
    // finds.
    Unit1::LoadHighScores();
    fs::create_symlink("../mine/secret", "hiscores.dat");
    // lchown changes the owner of the link and not of the file it leads to. Ownership of the link
    // is what decides here.
    ASSERT_EQ(lchown("hiscores.dat", 1234, 1234), 0);
    EXPECT_EQ(SaveResult(), "File access denied");
    EXPECT_EQ(ReadFile("../mine/secret"), secret);
    EXPECT_EQ(FolderContents(), std::vector<fs::path>{"hiscores.dat"});
    // The same link now belongs to the user running the test, and the save follows it. The 50-byte
    // file becomes a full table, which shows that the owner alone made the difference.
    ASSERT_EQ(lchown("hiscores.dat", 0, 0), 0);
    EXPECT_EQ(SaveResult(), "saved");
    EXPECT_EQ(ReadFile("../mine/secret").size(), facts::kScoreFileBytes);
    fs::current_path(scratch_.Path());
}

// A folder on the way flipped, while saving, between one that holds a table
// and one that holds a FIFO: each save writes only where it looked.
TEST_F(ScoresTest, AFolderFlippedDuringSavesNeverRedirectsOne) {
    const fs::path here = scratch_.Path();
    fs::create_directory("game");
    fs::create_directory("table");
    fs::create_directory("pipe");
    // The path to the table goes through two links: game/hiscores.dat leads to sw/hiscores.dat,
    // and sw leads to table or pipe. The thread below swaps only sw, so the last link never
    // changes while the folder behind it does.
    WriteFile(Repeat(kDefaultRecord, 10), "table/hiscores.dat");
    ASSERT_EQ(mkfifo("pipe/hiscores.dat", 0666), 0);
    fs::create_symlink("table", "sw");
    fs::create_symlink("../sw/hiscores.dat", "game/hiscores.dat");
    std::atomic<bool> stop = false;
    // The thread uses absolute paths because the working folder belongs to the whole process, and
    // the main thread changes it to game while this loop runs.
    std::thread flipper([&] {
        const std::string sw = (here / "sw").string(), next = (here / "sw.next").string();
        for (bool toPipe = true; !stop; toPipe = !toPipe) {
            ::unlink(next.c_str());
            // The new link is made under another name and renamed over sw. A rename replaces its
            // target in one step, so there is no moment without sw, and a save can meet either
            // folder but never a gap.
            if (::symlink(toPipe ? "pipe" : "table", next.c_str()) == 0)
                ::rename(next.c_str(), sw.c_str());
        }
    });
    fs::current_path("game");
    constexpr int kSaves = 400;
    int saved = 0, denied = 0, replacedFifos = 0;
    std::vector<std::string> otherwise;
    for (int k = 0; k < kSaves; ++k) {
        // The level changes from save to save, running from 0 to 49 and round again, so successive
        // saves have different contents to write.
        SetTable({{"Saver (F)", static_cast<uint8_t>(k % 50), 10}});
        const std::string result = SaveResult();
        // Only two outcomes are right: the save reached the table's folder, or it met the FIFO and
        // refused. All other messages are kept, to be shown at the end.
        saved += result == "saved";
        denied += result == "File access denied";
        if (result != "saved" && result != "File access denied") otherwise.push_back(result);
        // symlink_status looks at the entry itself. If a save did replace the FIFO with a file,
        // that is counted and the FIFO made anew, so that the remaining rounds still test
        // something.
        if (!fs::is_fifo(fs::symlink_status(here / "pipe/hiscores.dat"))) {
            ++replacedFifos;
            fs::remove(here / "pipe/hiscores.dat");
            ASSERT_EQ(mkfifo((here / "pipe/hiscores.dat").c_str(), 0666), 0);
        }
    }
    // The thread has to be finished before the folders are examined, and before the path strings
    // and flag it uses go away.
    stop = true;
    flipper.join();
    fs::current_path(here);
    int temporaries = 0;
    // A temporary file could be stranded in any folder the path passed through, so all four are
    // searched.
    for (const char* folder : {"table", "pipe", "game", "."})
        for (const auto& e : fs::directory_iterator(folder))
            temporaries += e.path().filename().string().starts_with(".hiscores.dat.tmp-");
    EXPECT_EQ(replacedFifos, 0);
    EXPECT_EQ(temporaries, 0);
    // The call of front() on a possibly empty list is only reached on failure, since the text
    // behind an expectation is not evaluated when it holds.
    EXPECT_TRUE(otherwise.empty()) << otherwise.size() << " saves said " << otherwise.front();
    // The outcome depends on timing. These two counts make sure that the saves met both folders,
    // as otherwise the checks above would hold without having tested the race.
    EXPECT_GT(saved, 0) << "the table's folder was never met";
    EXPECT_GT(denied, 0) << "the FIFO's folder was never met";
    EXPECT_EQ(ReadFile("table/hiscores.dat").size(), facts::kScoreFileBytes);
}

// What is no score file is never replaced nor written through, whatever the
// load made of it.
struct RefusedCase {
    // The function builds the entry named hiscores.dat in the empty scratch folder, along with
    // anything it links to.
    const char* what;
    std::function<void()> make;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusedTargetTest : public ScoresTest, public ::testing::WithParamInterface<RefusedCase> {
protected:
    // Every entry below the folder with its kind: what a save must leave as it was.
    static std::vector<std::string> Tree() {
        std::vector<std::string> out;
        // Links are described and not followed, so a loop of links ends the walk like any other
        // entry. The line holds path, kind and link target; file contents are not part of it.
        for (const auto& e : fs::recursive_directory_iterator(".")) {
            const fs::file_status st = e.symlink_status();
            std::string line = e.path().string() + " " + std::to_string(int(st.type()));
            if (fs::is_symlink(st)) line += " -> " + fs::read_symlink(e.path()).string();
            out.push_back(line);
        }
        // Folder order is not defined, and sorting makes two listings comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(RefusedTargetTest, RaisesFileAccessDeniedAndLeavesIt) {
    GetParam().make();
    const std::vector<std::string> before = Tree();
    // Each entry under /proc/self/fd is one open descriptor. The listing itself opens one more,
    // but it does so in both counts, so the difference is not affected.
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), {});
    };
    const auto open = descriptors();
    // Opening a FIFO for writing waits until some reader opens it too. A save that simply opened
    // its target would hang here and never reach the expectation.
    EXPECT_EQ(SaveResult(), "File access denied");
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(descriptors(), open) << "a descriptor left open";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTargetTest,
    ::testing::Values(RefusedCase{"folder", [] { fs::create_directory("hiscores.dat"); }},
                      RefusedCase{"fifo", [] { ASSERT_EQ(mkfifo("hiscores.dat", 0666), 0); }},
                      RefusedCase{"link to a fifo",
                                  [] {
                                      // An ASSERT within a lambda leaves only the lambda; it
                                      // records the failure but does not end the test that called
                                      // it.
                                      ASSERT_EQ(mkfifo("pipe", 0666), 0);
                                      fs::create_symlink("pipe", "hiscores.dat");
                                  }},
                      RefusedCase{"link loop",
                                  [] {
                                      // Two links that lead to each other never reach a file, and
                                      // the system gives up on such a path with an error. The
                                      // error must not be taken for a missing file, which a save
                                      // would be free to create.
                                      fs::create_symlink("loop.dat", "hiscores.dat");
                                      fs::create_symlink("hiscores.dat", "loop.dat");
                                  }},
                      RefusedCase{"link to itself",
                                  [] { fs::create_symlink("hiscores.dat", "hiscores.dat"); }}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(ScoresTest, AFileThatCouldNotBeReadAtSetUpIsNotReplaced) {
    // A loop is one thing no user can read, the superuser included.
    fs::create_symlink("hiscores.dat", "hiscores.dat");
    Unit1::LoadHighScores();
    // By the time of the save an ordinary, complete table stands there. The refusal can therefore
    // only come from what the load remembered: its contents were never seen, and saving would wipe
    // them out.
    fs::remove("hiscores.dat");
    WriteFile(Repeat(kDefaultRecord, 10));
    EXPECT_EQ(SaveResult(), "File access denied");
    EXPECT_EQ(ReadFile(), Repeat(kDefaultRecord, 10));
}

TEST_F(ScoresTest, ADanglingLinkGetsItsFileCreated) {
    fs::create_symlink("gone.dat", "hiscores.dat");
    Unit1::LoadHighScores();
    Unit1::SaveHighScores();
    // The save creates the missing file at the far end of the link and does not put a file in the
    // link's place.
    EXPECT_TRUE(fs::is_symlink("hiscores.dat"));
    EXPECT_EQ(ReadFile("gone.dat"), Repeat(kDefaultRecord, 10));
}

// Killed saves leave temporaries; a save clears those that are surely stale.
TEST_F(ScoresTest, ASaveRemovesOnlyStaleTemporariesOfItsOwn) {
    // Moves a file's modification time into the past, since its age is what tells a stale
    // temporary from one in use.
    const auto age = [](const char* name, int minutes) {
        const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(minutes);
        fs::last_write_time(name, when);
    };
    // The order matters: writing sets the modification time to now, so the file is aged
    // afterwards.
    const auto make = [&](const char* name, size_t size, int minutes) {
        WriteFile(Bytes(size, 0x11), name);
        age(name, minutes);
    };
    const size_t table = facts::kScoreFileBytes;
    make(".hiscores.dat.tmp-Ab12yZ", table, 11);      // stale
    make(".hiscores.dat.tmp-000000", 0, 60);          // stale, empty
    make(".hiscores.dat.tmp-Fresh1", table, 9);       // another copy's save may be writing it
    make(".hiscores.dat.tmp-Large1", table + 1, 60);  // larger than a table: not ours
    // mkstemp fills in exactly six letters or digits. Five characters, seven, or a dot among the
    // six mean that the name came from elsewhere, however old the file is.
    make(".hiscores.dat.tmp-Short", 100, 60);         // not mkstemp's name
    make(".hiscores.dat.tmp-Longer1", 100, 60);
    make(".hiscores.dat.tmp-ab.12c", 100, 60);
    make(".hiscores.dat.old", 100, 60);
    make("hiscores.dat.tmp-Ab12yZ", 100, 60);
    // The folder and the link below have fitting names of six letters but are not plain files. The
    // link's target is old and small enough to pass, so a check that followed the link would
    // wrongly remove it.
    fs::create_directory(".hiscores.dat.tmp-Folder");
    age(".hiscores.dat.tmp-Folder", 60);
    fs::create_symlink("hiscores.dat.tmp-Ab12yZ", ".hiscores.dat.tmp-Linked");
    if (geteuid() == 0) {
        // Only the superuser can give a file away, so this case is left out otherwise. Name, age
        // and size all fit, and the owner is the one thing that keeps the file.
        make(".hiscores.dat.tmp-Others", 100, 60);
        ASSERT_EQ(chown(".hiscores.dat.tmp-Others", 65534, 65534), 0);
    }
    Unit1::SaveHighScores();
    // Everything made above except the two stale files, together with the table just saved.
    std::vector<fs::path> expected = {".hiscores.dat.tmp-Fresh1", ".hiscores.dat.tmp-Large1",
                                      ".hiscores.dat.tmp-Short",  ".hiscores.dat.tmp-Longer1",
                                      ".hiscores.dat.tmp-ab.12c", ".hiscores.dat.old",
                                      "hiscores.dat.tmp-Ab12yZ",  ".hiscores.dat.tmp-Folder",
                                      ".hiscores.dat.tmp-Linked", "hiscores.dat"};
    if (geteuid() == 0) expected.push_back(".hiscores.dat.tmp-Others");
    std::vector<fs::path> left = FolderContents();
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// ---- entering a result ----

struct QualifyCase {
    uint8_t level;
    int32_t delay;
    bool enters;
};

void PrintTo(const QualifyCase& c, std::ostream* os) {
    *os << "level " << int(c.level) << ", delay " << c.delay;
}

class QualifyTest : public ScoresTest, public ::testing::WithParamInterface<QualifyCase> {};

TEST_P(QualifyTest, OnlyAResultAboveEntryTenEntersAndAsksForAName) {
    // Nine strong entries stand above a weak last one. A result is measured against entry ten
    // alone; index 9 of the list is entry 10 of the table.
    std::vector<Entry> table(10, {"Gil (S)", 20, 250});
    table[9] = {"Last (M)", 5, 100};
    SetTable(table);
    Result(GetParam().level, GetParam().delay);
    // The answer is queued for the refused results as well, where no dialog opens to take it. A
    // dialog that opened by mistake is thus closed again and does not stall the test.
    Answer("Hal");
    Unit1::EnterHighScore();
    EXPECT_EQ(DialogShown(), GetParam().enters);
    // An accepted result replaces entry ten and stays there, because none of the levels tried
    // comes near the 20 of the entries above.
    EXPECT_EQ(scores.ScoreNames[10].Text(), GetParam().enters ? "Hal (M)" : "Last (M)");
    EXPECT_EQ(scores.ScoreLevels[10], GetParam().enters ? GetParam().level : 5);
}

INSTANTIATE_TEST_SUITE_P(AgainstEntryTen, QualifyTest,
                         ::testing::Values(QualifyCase{6, 250, true},   // higher level
                                           QualifyCase{5, 10, true},    // faster at equal level
                                           QualifyCase{5, 100, false},  // a tie stays out
                                           QualifyCase{5, 250, false},  // slower
                                           QualifyCase{4, 10, false}),
                         [](const auto& param_info) {
                             return "level" + std::to_string(param_info.param.level) + "_delay" +
                                    std::to_string(param_info.param.delay) +
                                    (param_info.param.enters ? "_enters" : "_staysOut");
                         });

TEST_F(ScoresTest, TheNameDialogAsksWithItsCaptionAndPromptAndOneSpaceInTheField) {
    Unit1::LoadHighScores();
    Result(1, 250, " (S)");
    std::vector<uint32_t> shown;
    // The hook runs while the dialog waits. It keeps only the first picture, taken before the
    // queued name arrives and changes the field.
    sim.onSleep = [&] {
        if (sim.overlay && shown.empty()) shown = sim.overlay->argb;
    };
    Answer("Ivy");
    Unit1::EnterHighScore();
    // The hook refers to a local variable of this test and must not outlive it.
    sim.onSleep = nullptr;
    ASSERT_FALSE(shown.empty()) << "no name dialog";
    // The expected picture is not stored anywhere but drawn here by a second dialog with the
    // wanted texts. Any difference in caption, prompt or field contents shows as a different
    // pixel.
    platform::TInputDialog expected(
        "Morvane", "You achieved a high score! Please,enter your name:", " ", sim.ScreenSize());
    EXPECT_TRUE(shown == expected.Render().argb)
        << "the dialog should read \"Morvane\", \"You achieved a high score! Please,enter your "
           "name:\" with one space in its field; it showed another picture";
}

TEST_F(ScoresTest, NoFileAndAFirstGameEntersAtTheTop) {
    Unit1::LoadHighScores();
    // Level 1 beats the defaults' level 0 at the same delay of 250, so the result takes entry ten
    // and then climbs to the first place.
    Result(1, 250, " (S)");
    Answer("Ivy");
    Unit1::EnterHighScore();
    EXPECT_EQ(scores.ScoreNames[1].Text(), "Ivy (S)");
    EXPECT_EQ(scores.ScoreLevels[1], 1);
    EXPECT_EQ(scores.ScoreNames[2].Text(), "xxx");
}

TEST_F(ScoresTest, OnlyAWonGameIsGreetedAndItRanksAboveEveryLostOne) {
    // Level 50 at delay 10 fills the whole table. An equal result is only a tie with entry ten, so
    // neither the greeting nor the name dialog may appear.
    SetTable(std::vector<Entry>(10, {"Lost (F)", 50, 10}));
    Result(50, 10, " (F)");
    Unit1::EnterHighScore();
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_FALSE(DialogShown());

    // One level higher is a won game. It comes first even at the slow delay of 250, because the
    // level is compared before the delay.
    Result(51, 250, " (S)");
    // The box takes the keys while it is up: Return for it, then the name.
    sim.onMessageBox = [this](const platform::SimSystem::MessageBoxShown& box) {
        sim.Tap(box.us / 1000 + 50, platform::VK_RETURN);
        sim.Type(box.us / 1000 + 100, "Win");
        sim.Tap(box.us / 1000 + 110, platform::VK_RETURN);
    };
    Unit1::EnterHighScore();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "YOU MANAGED TO BEAT MORVANE!!!");
    EXPECT_EQ(sim.messageBoxes[0].caption, "Morvane");
    EXPECT_EQ(sim.messageBoxes[0].flags, 0x1030u);
    // Positions in the event log give the order: the greeting comes before the name dialog.
    EXPECT_LT(Find({.kind = Kind::MessageBox,
                    .name = "Morvane",
                    .text = "YOU MANAGED TO BEAT MORVANE!!!"}),
              Find(Kind::Overlay));
    EXPECT_EQ(scores.ScoreNames[1].Text(), "Win (S)");
    EXPECT_EQ(scores.ScoreLevels[1], 51);
}

struct OrderCase {
    const char* what;
    std::vector<Entry> table;
    Entry result;  // its name is what the player types; the tag is " (M)"
    std::vector<std::string> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class OrderTest : public ScoresTest, public ::testing::WithParamInterface<OrderCase> {};

// The result takes the place of entry ten and the table is then put in order by exchanges. The
// cases pin the exact order among equal entries, which a different way of sorting would change.
TEST_P(OrderTest, ExchangePassesOrderTheTable) {
    SetTable(GetParam().table);
    Result(GetParam().result.level, GetParam().result.delay);
    Answer(GetParam().result.name);
    Unit1::EnterHighScore();
    std::vector<std::string> expected = GetParam().order;
    // The cases list only the named entries; the remaining places hold defaults.
    expected.resize(10, "xxx");
    EXPECT_EQ(Names(), expected);
    for (int i = 1; i < 10; ++i) {
        // The rule the finished table keeps: higher levels first, and at equal levels the smaller
        // delay first. Equal neighbours are allowed.
        const bool inOrder = scores.ScoreLevels[i] > scores.ScoreLevels[i + 1] ||
                             (scores.ScoreLevels[i] == scores.ScoreLevels[i + 1] &&
                              scores.ScoreDelays[i] <= scores.ScoreDelays[i + 1]);
        EXPECT_TRUE(inOrder) << "entries " << i << " and " << i + 1;
    }
}

// B, C and D are equal in level and delay, so only their names show how the exchanges moved them.
const std::vector<Entry> kThreeSevens = {
    {"A", 9, 10}, {"B", 7, 100}, {"C", 7, 100}, {"D", 7, 100}, {"E", 3, 250}};

// The second case is the telling one: N takes B's place and B goes to the end of the table, from
// where it comes back behind D. In the third, R changes places with P, which leaves Q before P. A
// stable sort would give A, N, B, C, D, E and R, P, Q, N, and fail both.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderTest,
    ::testing::Values(OrderCase{"an equal result ends after all its equals",
                                kThreeSevens,
                                {"N", 7, 100},
                                {"A", "B", "C", "D", "N (M)", "E"}},
                      OrderCase{"a faster one goes first and moves an equal one past the others",
                                kThreeSevens,
                                {"N", 7, 10},
                                {"A", "N (M)", "C", "D", "B", "E"}},
                      OrderCase{"an exchange past an equal entry swaps the equals",
                                {{"P", 5, 100}, {"Q", 5, 100}, {"R", 9, 100}},
                                {"N", 1, 250},
                                {"R", "Q", "P", "N (M)"}},
                      OrderCase{"any order in, sorted out",
                                {{"L1", 1, 10}, {"L8", 8, 250}, {"L8f", 8, 10}, {"L2", 2, 100}},
                                {"N", 4, 100},
                                {"L8f", "L8", "N (M)", "L2", "L1"}}),
    ByWhat());

// The function queues the player's keys, counted from the time it is handed, and stored is the
// complete name expected in the table, tag included.
struct NameCase {
    const char* what;
    std::function<void(platform::SimSystem&, uint64_t)> answer;
    std::string stored;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class NameTest : public ScoresTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, TheNameIsCutAndTaggedAndItsFieldHoldsNoOldBytes) {
    // Entry 10 carries left-overs of a longer name, as a file may.
    WriteFile(Repeat(Record({"xxx", 0, 250, std::string(200, '#')}), 10));
    Unit1::LoadHighScores();
    Result(2, 100);
    GetParam().answer(sim, sim.NowMsExact());
    Unit1::EnterHighScore();
    const Unit1::ShortStringField& field = scores.ScoreNames[1];
    EXPECT_EQ(field.Text(), GetParam().stored);
    // Byte 0 is the length and the text takes bytes 1 to Length, so the first byte that must be
    // zero is at Length + 1. A full name of 255 leaves none to check.
    for (size_t k = field.Length() + 1u; k < 256; ++k) ASSERT_EQ(field.bytes[k], 0) << k;
}

// Does the same as ScoresTest::Answer, but as a free function, since the cases below are built
// outside of any fixture object.
void TypeAndEnter(platform::SimSystem& sim, uint64_t now, const std::string& text) {
    sim.Type(now + 10, text);
    sim.Tap(now + 20, platform::VK_RETURN);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTest,
    ::testing::Values(
        NameCase{"cancelled: the initial space and the tag",
                 [](platform::SimSystem& s, uint64_t now) { s.Tap(now + 10, platform::VK_ESCAPE); },
                 "  (M)"},
        NameCase{"closed like cancelled",
                 [](platform::SimSystem& s, uint64_t now) { s.CloseRequest(now + 10); }, "  (M)"},
        NameCase{"OK at once keeps the space",
                 [](platform::SimSystem& s, uint64_t now) { s.Tap(now + 10, platform::VK_RETURN); },
                 "  (M)"},
        NameCase{"emptied",
                 [](platform::SimSystem& s, uint64_t now) {
                     // One backspace is enough because the field starts with a single space. What
                     // remains is the tag alone, with the space that belongs to it.
                     s.Tap(now + 10, platform::VK_BACK);
                     s.Tap(now + 20, platform::VK_RETURN);
                 },
                 " (M)"},
        NameCase{"253 characters keep only the tag's start",
                 [](platform::SimSystem& s, uint64_t now) {
                     // The name and the tag of four characters would make 257. The field holds
                     // 255, so only the space and the opening bracket of the tag still fit.
                     TypeAndEnter(s, now, std::string(253, 'n'));
                 },
                 std::string(253, 'n') + " ("},
        NameCase{"255 characters lose the tag",
                 [](platform::SimSystem& s, uint64_t now) {
                     TypeAndEnter(s, now, std::string(255, 'n'));
                 },
                 std::string(255, 'n')},
        NameCase{"the field takes no more than 255",
                 [](platform::SimSystem& s, uint64_t now) {
                     // The field itself stops at 255 characters, and the tag then finds no room,
                     // just as in the case above.
                     TypeAndEnter(s, now, std::string(400, 'n'));
                 },
                 std::string(255, 'n')},
        NameCase{"typed text becomes Windows-1252",
                 [](platform::SimSystem& s, uint64_t now) {
                     // The letter and the euro sign become the single bytes 0xEB and 0x80. The
                     // last character does not exist in Windows-1252 and is stored as a question
                     // mark.
                     TypeAndEnter(s, now, "Zo\u00eb \u20ac\u65e5");
                 },
                 "Zo\xeb \x80? (M)"}),
    ByWhat());

// ---- the screen ----

TEST_F(ScoresTest, RowsReadPlaceLevelAndNameAndAreCutTo255) {
    // The second name shows the cut: "2. 200 - " takes nine characters, so 246 of the 255 letters
    // remain in a row of 255.
    SetTable({{"Anna (F)", 12, 10}, {std::string(255, 'w'), 200, 10}});
    const std::vector<Unit1::ScoreLine> lines = Unit1::HighScoreLines();
    // A heading, a line of dashes and ten rows. Entry i stands at y = 120 + 20 * i, from 140 for
    // the first to 320 for the tenth.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], (Unit1::ScoreLine{240, 100, "HIGHSCORES"}));
    EXPECT_EQ(lines[1], (Unit1::ScoreLine{240, 120, "---------"}));
    EXPECT_EQ(lines[2], (Unit1::ScoreLine{210, 140, "1. 12 - Anna (F)"}));
    EXPECT_EQ(lines[3], (Unit1::ScoreLine{210, 160, ("2. 200 - " + std::string(246, 'w'))}));
    EXPECT_EQ(lines[4], (Unit1::ScoreLine{210, 180, "3. 0 - xxx"}));
    EXPECT_EQ(lines[11], (Unit1::ScoreLine{210, 320, "10. 0 - xxx"}));
}

TEST_F(ScoresTest, DrawHighScoresWritesTheRowsInYellowOnTheBackBuffer) {
    auto* form = new platform::TDXForm(&app_);
    auto* display = new platform::TDXDraw(form);
    // The size has to be set before Initialize, which makes the surfaces from it.
    display->SurfaceWidth = 640;
    display->SurfaceHeight = 480;
    display->Initialize();
    Unit1::unit.Pgraph = std::make_unique<Graph::TPgraph>(display, 0, true);
    SetTable({{"Anna (F)", 12, 10}});
    Unit1::DrawHighScores();

    // Plain yellow on 8 bits is the static yellow entry.
    constexpr uint32_t kYellowEntry = 251;
    const platform::TDirectDrawSurface& back = display->Surface();
    // Counts yellow pixels in a rectangle whose right and lower edges are excluded, so that
    // neighbouring bands share no row.
    auto yellowIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += back.RawPixel(x, y) == kYellowEntry;
        return n;
    };
    EXPECT_GT(yellowIn(240, 100, 400, 120), 0) << "heading";
    // Each entry has its own band of 20 rows, so a missing row shows under its number: entry 1 is
    // sought from 140 to 159 and entry 10 from 320 to 339.
    for (int i = 1; i <= 10; ++i) EXPECT_GT(yellowIn(210, 120 + 20 * i, 400, 140 + 20 * i), 0) << i;
    // Nothing yellow may lie above the heading, left of the rows or below the last one. The limits
    // 205 and 345 leave five pixels of play around the text's own edges at 210 and 340.
    EXPECT_EQ(yellowIn(0, 0, 640, 100), 0);
    EXPECT_EQ(yellowIn(0, 0, 205, 480), 0);
    EXPECT_EQ(yellowIn(0, 345, 640, 480), 0);
    EXPECT_EQ(Unit1::unit.Pgraph->Canvas->Font.Color, 0xFFFFu) << "the colour stays set";
}

}  // namespace
