// The high-score file where permissions refuse something. Run as an
// unprivileged user, since the superuser's access ignores permission bits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game_facts.h"

namespace {

namespace fs = std::filesystem;

// A table of ten equal entries at slow's cue delay.
std::string Records(const std::string& name, uint8_t level) {
    // The (count, value) constructor repeats the one record kRecords times.
    return facts::TableBytes(std::vector<facts::ScoreRecord>(facts::kRecords, {name, level, 250}));
}

// The lines the helper's load prints: place, name, level and delay, the first being "1 xxx 0 250".
// Compared with the whole output, it also rules out a "box" line.
std::string DefaultsListing() {
    std::string out;
    for (int i = 1; i <= 10; ++i) out += std::to_string(i) + " xxx 0 250\n";
    return out;
}

// Gives each test its own folder under /tmp: root_ holds a copy of the helper and work_, where
// hiscores.dat lies. A test prepares work_, calls Run, which starts the helper as a separate
// process, and then examines the output and the files left behind.
class UnprivilegedScoresTest : public ::testing::Test {
protected:
    UnprivilegedScoresTest() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char dir[] = "/tmp/morvane-perm-XXXXXX";
        root_ = mkdtemp(dir);
        // mkdtemp makes the folder with mode 0700, which would keep the unprivileged user from
        // reaching anything below it.
        fs::permissions(root_, fs::perms(0755));
        // The build tree need not be open to the unprivileged user: a copy is.
        helper_ = root_ / "helper";
        fs::copy_file(MORVANE_SCORES_HELPER, helper_);
        fs::permissions(helper_, fs::perms(0755));
        work_ = root_ / "work";
        fs::create_directory(work_);
        // Set explicitly, since the mode create_directory gives is cut by the umask.
        fs::permissions(work_, fs::perms(0777));
    }
    ~UnprivilegedScoresTest() override {
        // A test may have left the folder without write permission, and then an ordinary user
        // could not remove what is in it.
        fs::permissions(work_, fs::perms(0755));
        fs::remove_all(root_);
    }

    // The helper's output for "load" or "save" in the work folder.
    // failingWrite: that write of the save fails with ENOSPC.
    std::string Run(const std::string& command, bool unprivileged = true,
                    int failingWrite = 0) const {
        // Privileges are dropped only if there are any to drop. Started by an ordinary user, the
        // helper runs as that user whatever the flag says, so tests that need the superuser skip
        // themselves first.
        const std::string drop = unprivileged && geteuid() == 0
                                     ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                     : "";
        // The failing write is passed only when it isn't 0, since the helper sets up its fault
        // just when a fourth argument is there. The pipe carries standard output alone.
        FILE* p = popen((drop + helper_.string() + " " + command + " " + work_.string() +
                         (failingWrite ? " " + std::to_string(failingWrite) : ""))
                            .c_str(),
                        "r");
        if (!p) return "no helper";
        std::string out;
        char buffer[512];
        while (const size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        // pclose gives a wait status and not the exit code: a helper that returns 2 shows up as
        // "exit 512". Appended to the output, it makes the caller's comparison fail with the
        // reason in view.
        const int status = pclose(p);
        return status == 0 ? out : out + "exit " + std::to_string(status);
    }
    // The bytes go in before the mode is set, because a mode such as 0444 would refuse an ordinary
    // user the opening for writing. The temporary stream is closed at the end of its statement.
    void WriteScores(const std::string& bytes, fs::perms mode) const {
        std::ofstream(File(), std::ios::binary) << bytes;
        fs::permissions(File(), mode);
    }
    // A file that can't be opened reads as an empty string, which equals no table.
    std::string ReadScores() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path File() const { return work_ / "hiscores.dat"; }

    fs::path root_, helper_, work_;
};

// The folder is open to all, so a new file could be renamed over the old one; it is the file's own
// mode that has to stop the save.
TEST_F(UnprivilegedScoresTest, AReadOnlyFileShowsItsScoresButIsNotReplaced) {
    const std::string old = Records("Stored (S)", 8);
    WriteScores(old, fs::perms(0444));
    const std::string listing = Run("load");
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "1 Stored (S) 8 250");
    EXPECT_EQ(listing.find("box"), std::string::npos);
    EXPECT_EQ(Run("save"), "error File access denied\n");
    EXPECT_EQ(ReadScores(), old);
    // Counts the folder's entries: hiscores.dat alone, so the refused save left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), {}), 1);
}

TEST_F(UnprivilegedScoresTest, AnUnreadableFileGivesTheDefaultsSilently) {
    WriteScores(Records("Hidden (F)", 9), fs::perms::none);
    EXPECT_EQ(Run("load"), DefaultsListing());
}

// Every kind of place a save can meet, as an unprivileged player and as the
// superuser: what the save says and every file the folder holds afterwards.
enum class User { Unprivileged, Root };

// What one save should lead to: the helper's complete output, and the folder's contents in the
// form and order that Files returns.
struct Outcome {
    std::string message;
    std::vector<std::string> files;  // "name mode: old|new|N bytes", "name -> target", ...
};

// One situation for a save. make builds it while the folder is still open, folder is the mode set
// after that, and the last two fields are what each kind of user should get.
struct SaveCase {
    const char* name;
    std::function<void(const fs::path& work)> make;
    fs::perms folder;
    Outcome unprivileged, root;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the
// parameter as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(User u, std::ostream* os) {
    *os << (u == User::Root ? "root" : "unprivileged");
}

const std::string kOld = Records("Old (M)", 2);

// What the helper saves: "saved" at levels 19 down to 10, cue delay 10.
std::string SavedTable() {
    std::vector<facts::ScoreRecord> table;
    // The values the helper assigns before it saves; the two must change together, or Files would
    // no longer recognise a new table.
    for (int i = 1; i <= 10; ++i) table.push_back({"saved", 20 - i, 10});
    return facts::TableBytes(table);
}

// The explicit mode makes the result independent of the umask in force.
void WriteAt(const fs::path& path, const std::string& bytes, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

// Runs one SaveCase as one user. It fixes the umask, which the helper inherits, so that the modes
// of created files can be foretold, and adds the listing of the folder that the cases compare.
class SaveCaseTest : public UnprivilegedScoresTest,
                     public ::testing::WithParamInterface<std::tuple<SaveCase, User>> {
protected:
    // A file the save creates gets 0666 less this mask.
    SaveCaseTest() : mask_(umask(022)) {}
    // Runs before the base destructor, so that a mounted tmpfs is gone when the folder beneath it
    // is removed. MNT_DETACH takes it off even while something still uses it.
    ~SaveCaseTest() override {
        if (mounted_) umount2(work_.c_str(), MNT_DETACH);
        umask(mask_);
    }
    // Describes each entry in one line, without following links. A regular file is named "old" or
    // "new" if it equals one of the two tables and by its size otherwise, so a torn file can't
    // pass for either.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        // By default the iterator does not descend through links to folders.
        for (const auto& e : fs::recursive_directory_iterator(work_)) {
            const std::string name = e.path().lexically_relative(work_).string();
            // The status of the link itself: dangling links and loops have no target whose status
            // could be asked.
            const fs::file_status st = e.symlink_status();
            if (fs::is_symlink(st)) {
                out.push_back(name + " -> " + fs::read_symlink(e.path()).string());
            } else if (fs::is_directory(st)) {
                out.push_back(name + ": folder");
            } else if (fs::is_character_file(st)) {
                // Devices and fifos are named but not opened: reading a zero device would never
                // end, and opening a fifo that has no writer would block.
                out.push_back(name + ": device");
            } else if (fs::is_fifo(st)) {
                out.push_back(name + ": fifo");
            } else {
                std::ifstream in(e.path(), std::ios::binary);
                const std::string bytes{std::istreambuf_iterator<char>(in), {}};
                // Permission bits take at most four octal digits, such as 1777, so with the NUL
                // they fit.
                char mode[8];
                std::snprintf(mode, sizeof mode, "%o", unsigned(st.permissions()));
                const std::string what = bytes == kOld ? "old"
                                         : bytes == SavedTable()
                                             ? "new"
                                             : std::to_string(bytes.size()) + " bytes";
                out.push_back(name + " " + mode + ": " + what);
            }
        }
        // Directory order is unspecified. Sorting goes by bytes, which puts "data/real.dat" before
        // "data: folder", as '/' comes before ':'; the expected lists must be written in that
        // order.
        std::sort(out.begin(), out.end());
        return out;
    }
    mode_t mask_;
    bool mounted_ = false;
};

// The order matters: skip what can't run here, mount, build the case, set the folder's mode, save,
// and only then look at the files.
TEST_P(SaveCaseTest, SaysWhatHappenedAndLosesNothing) {
    const auto& [c, user] = GetParam();
    if (user == User::Root && geteuid() != 0) GTEST_SKIP() << "needs the superuser";
    if (std::string(c.name) == "LinkToDevice" && geteuid() != 0)
        GTEST_SKIP() << "only the superuser makes a device";
    if (std::string(c.name) == "FullDisk") {
        // Mounted before make, since the mount hides what the folder held. The size leaves room
        // for one block of 4096 bytes, and the old file takes it.
        mounted_ = mount("tmpfs", work_.c_str(), "tmpfs", 0, "size=4k,mode=0777") == 0;
        if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    c.make(work_);
    // Only after make, which could not create its files in a closed folder as an ordinary user.
    fs::permissions(work_, c.folder);
    const Outcome& expected = user == User::Root ? c.root : c.unprivileged;
    EXPECT_EQ(Run("save", user == User::Unprivileged), expected.message);
    fs::permissions(work_, fs::perms(0777));
    EXPECT_EQ(Files(), expected.files);
}

// kClosed lets files inside be opened but, save for the superuser, none be created, renamed or
// removed.
const fs::perms kOpen = fs::perms(0777), kClosed = fs::perms(0555);
const char* const kSaved = "saved\n";
const char* const kDenied = "error File access denied\n";
// A save over an existing file keeps its mode 0666, whatever the umask.
const std::vector<std::string> kNew = {"hiscores.dat 666: new"};
// A file made by the save itself has 0666 less the mask 022, which is 0644.
const std::vector<std::string> kCreated = {"hiscores.dat 644: new"};

void OldFile(const fs::path& work) {
    WriteAt(work / "hiscores.dat", kOld, fs::perms(0666));
}
void NoFile(const fs::path&) {}
// mode is captured by value, because the lambda is called long after this function has returned.
auto OldFileWithMode(int mode) {
    return [mode](const fs::path& work) { WriteAt(work / "hiscores.dat", kOld, fs::perms(mode)); };
}
// 100 bytes are too few for a table, so the load can't take them for one.
void DamagedFile(const fs::path& work) {
    WriteAt(work / "hiscores.dat", std::string(100, 'd'), fs::perms(0666));
}

// A device of the test's own, so that a save that replaced it would harm nothing.
void LinkToDevice(const fs::path& work) {
    // A failed ASSERT returns from this function only; the test that called make goes on.
    ASSERT_EQ(mknod((work / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0)
        << std::strerror(errno);
    // A relative target is resolved from the link's own folder, so this names the zero made above.
    fs::create_symlink("zero", work / "hiscores.dat");
}

// Every case runs once for each user, and an outcome pair lists the unprivileged one first. The
// two differ where a mode is all that stands in the way: the superuser saves over files of mode
// 0444 and 0222 and creates files in a closed folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveCaseTest,
    ::testing::Combine(
        ::testing::Values(
            SaveCase{"WritableFolder", OldFile, kOpen, {kSaved, kNew}, {kSaved, kNew}},
            SaveCase{"WritableFolderNoFile", NoFile, kOpen, {kSaved, kCreated}, {kSaved, kCreated}},
            SaveCase{"UnwritableFolderWritableFile", OldFile, kClosed, {kSaved, kNew},
                     {kSaved, kNew}},
            SaveCase{"UnwritableFolderNoFile", NoFile, kClosed, {kDenied, {}}, {kSaved, kCreated}},
            SaveCase{"ReadOnlyFile", OldFileWithMode(0444), kOpen,
                     {kDenied, {"hiscores.dat 444: old"}}, {kSaved, {"hiscores.dat 444: new"}}},
            SaveCase{"UnreadableFile", OldFileWithMode(0222), kOpen,
                     {kDenied, {"hiscores.dat 222: old"}}, {kSaved, {"hiscores.dat 222: new"}}},
            SaveCase{"FolderNamedHiscoresDat",
                     [](const fs::path& work) { fs::create_directory(work / "hiscores.dat"); },
                     kOpen, {kDenied, {"hiscores.dat: folder"}}, {kDenied, {"hiscores.dat: folder"}}},
            SaveCase{"LinkToRegularFile",
                     [](const fs::path& work) {
                         fs::create_directory(work / "data");
                         // The file the link leads to lies in a folder of its own, which must be
                         // open to the unprivileged user too.
                         fs::permissions(work / "data", fs::perms(0777));
                         WriteAt(work / "data/real.dat", kOld, fs::perms(0666));
                         fs::create_symlink("data/real.dat", work / "hiscores.dat");
                     },
                     kOpen,
                     {kSaved, {"data/real.dat 666: new", "data: folder", "hiscores.dat -> data/real.dat"}},
                     {kSaved, {"data/real.dat 666: new", "data: folder", "hiscores.dat -> data/real.dat"}}},
            SaveCase{"LinkToDevice", LinkToDevice, kOpen,
                     {kDenied, {"hiscores.dat -> zero", "zero: device"}},
                     {kDenied, {"hiscores.dat -> zero", "zero: device"}}},
            SaveCase{"LinkToFifo",
                     [](const fs::path& work) {
                         // Nobody reads from this fifo, so a save that opened it for writing in
                         // the ordinary way would wait for ever.
                         ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0666), 0);
                         fs::create_symlink("pipe", work / "hiscores.dat");
                     },
                     kOpen, {kDenied, {"hiscores.dat -> pipe", "pipe: fifo"}},
                     {kDenied, {"hiscores.dat -> pipe", "pipe: fifo"}}},
            SaveCase{"DanglingLink",
                     [](const fs::path& work) { fs::create_symlink("gone.dat", work / "hiscores.dat"); },
                     kOpen,
                     {kSaved, {"gone.dat 644: new", "hiscores.dat -> gone.dat"}},
                     {kSaved, {"gone.dat 644: new", "hiscores.dat -> gone.dat"}}},
            SaveCase{"LinkLoop",
                     [](const fs::path& work) {
                         // Each link names the other, so following them never arrives at a file;
                         // the expected outcome is a refusal with both links left in place.
                         fs::create_symlink("loop.dat", work / "hiscores.dat");
                         fs::create_symlink("hiscores.dat", work / "loop.dat");
                     },
                     kOpen, {kDenied, {"hiscores.dat -> loop.dat", "loop.dat -> hiscores.dat"}},
                     {kDenied, {"hiscores.dat -> loop.dat", "loop.dat -> hiscores.dat"}}},
            // No block for a new file: the old one takes the table in its own.
            SaveCase{"FullDisk", OldFile, kOpen, {kSaved, kNew}, {kSaved, kNew}},
            // A damaged file is kept beside the new one, and where it cannot
            // be, it is not saved over.
            SaveCase{"DamagedFileUnwritableFolder", DamagedFile, kClosed,
                     {"error File access denied\n"
                      "reason No copy of hiscores.dat could be kept, so it is not replaced\n",
                      {"hiscores.dat 666: 100 bytes"}},
                     {kSaved,
                      {"hiscores.dat 666: new", "hiscores.dat.damaged 666: 100 bytes"}}}),
        ::testing::Values(User::Unprivileged, User::Root)),
    [](const auto& param) {
        // Test names may hold only letters, digits and underscores, so the case names keep to
        // these and the user is joined on with an underscore.
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == User::Root ? "_Root" : "_Unprivileged");
    });

// In place, a write that fails part-way reports the error and leaves a whole
// file of old and new records that still loads.
class FailingInPlaceTest : public UnprivilegedScoresTest,
                           public ::testing::WithParamInterface<int> {};

// The parameter is the number of the write that fails, counted from 1. The save writes one record
// at a time, from the last up to the first, so each value leaves a different mixture of old and
// new.
TEST_P(FailingInPlaceTest, LeavesAFileThatLoads) {
    WriteScores(kOld, fs::perms(0666));
    // With no new file possible in the folder, the save has to write in place.
    fs::permissions(work_, fs::perms(0555));
    EXPECT_EQ(Run("save", true, GetParam()), "error Disk full\n");
    const std::string file = ReadScores();
    // Must hold before the loop, since substr throws when its start lies beyond the end.
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    // Records 10 down to the failing one's are new, the rest old.
    const int lastNew = 11 - GetParam();
    // If write 2 fails, lastNew is 9: record 10 is new, and 1 to 9 are old. If write 1 fails, it
    // is 10 and no record is new.
    for (int k = 1; k <= 10; ++k) {
        const size_t at = facts::kRecordBytes * size_t(k - 1), n = facts::kRecordBytes;
        const std::string& expected = k > lastNew ? SavedTable() : kOld;
        EXPECT_EQ(file.substr(at, n), expected.substr(at, n)) << "record " << k;
    }
    const std::string listing = Run("load");
    EXPECT_EQ(listing.find("box"), std::string::npos) << listing;
    // Record 1 is written by the tenth write, the latest one made to fail here, so the first entry
    // is the old one in every case.
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "1 Old (M) 2 250");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), {}), 1);
}

// The first and the last write, each with its neighbour.
INSTANTIATE_TEST_SUITE_P(Writes, FailingInPlaceTest, ::testing::Values(1, 2, 9, 10),
                         [](const auto& param) { return "Write" + std::to_string(param.param); });

// A link to the player's own file, planted by a second user in a shared
// sticky folder (as /tmp is), is never followed: neither the load reads
// through it nor the save writes through it. The links the kernel would
// follow there (the player's own, the folder owner's) and a link in the
// player's own folder are followed as before.
enum class LinkOwner { SecondUser, Player, FolderOwner };

// Who owns the link, in what kind of folder, and whether load and save should go through it; the
// answer is the same for both users.
struct PlantedCase {
    const char* name;
    bool sticky;  // the folder is mode 1777, else the player's own (0755)
    LinkOwner owner;
    bool followed;
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

class PlantedLinkTest : public UnprivilegedScoresTest,
                        public ::testing::WithParamInterface<std::tuple<PlantedCase, User>> {};

TEST_P(PlantedLinkTest, IsFollowedOnlyWhereTheKernelWould) {
    // Giving a file or a link to another user takes the superuser.
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser makes a second user's link";
    const auto& [c, user] = GetParam();
    // kNobody must be the uid behind the name nobody that Run switches to, or the player would not
    // own the victim file. The second user needs no account, as chown takes bare numbers.
    constexpr uid_t kNobody = 65534, kSecondUser = 1234;
    const uid_t player = user == User::Root ? 0 : kNobody;
    const fs::path victim = root_ / "victim";
    fs::create_directory(victim);
    const std::string secret = "the player's own file\n";
    // Readable and writable by the player alone, so the player's own rights would suffice if the
    // link were followed.
    WriteAt(victim / "secret", secret, fs::perms(0600));
    ASSERT_EQ(chown(victim.c_str(), player, player), 0);
    ASSERT_EQ(chown((victim / "secret").c_str(), player, player), 0);
    fs::permissions(victim, fs::perms(0700));
    if (c.sticky) {
        // The superuser running the test made this folder and stays its owner, which is why
        // FolderOwner stands for uid 0 below.
        fs::permissions(work_, fs::perms(01777));
    } else {
        ASSERT_EQ(chown(work_.c_str(), player, player), 0);
        fs::permissions(work_, fs::perms(0755));
    }
    // The target is relative to work_: up to root_, then down into victim.
    fs::create_symlink("../victim/secret", File());
    // When the player is the superuser, Player and FolderOwner both come to 0.
    const uid_t owner = c.owner == LinkOwner::SecondUser ? kSecondUser
                        : c.owner == LinkOwner::Player   ? player
                                                         : 0;
    // lchown changes the link itself; chown would follow it and give away the secret instead.
    ASSERT_EQ(lchown(File().c_str(), owner, owner), 0);

    EXPECT_EQ(Run("save", user == User::Unprivileged),
              c.followed ? "saved\n" : "error File access denied\n");
    std::ifstream in(victim / "secret", std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(after, c.followed ? SavedTable() : secret);
    // A save through the link must not open the file to others: 0600 stays, although the contents
    // are replaced.
    EXPECT_EQ(fs::status(victim / "secret").permissions(), fs::perms(0600));
    // The link survives the save and is not replaced by a regular file.
    EXPECT_EQ(fs::read_symlink(File()), "../victim/secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), {}), 1) << "no temporary left";
    // What the link led to is no table: a save over it keeps its bytes first.
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), {}), c.followed ? 2 : 1);
    if (c.followed) {
        // The copy is named after the link's target and lies beside it in victim, not beside the
        // link.
        std::ifstream kept(victim / "secret.damaged", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), secret);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Combine(
        ::testing::Values(
            PlantedCase{"StickyFolderSecondUsersLink", true, LinkOwner::SecondUser, false},
            PlantedCase{"StickyFolderPlayersLink", true, LinkOwner::Player, true},
            PlantedCase{"StickyFolderItsOwnersLink", true, LinkOwner::FolderOwner, true},
            PlantedCase{"OwnFolderPlayersLink", false, LinkOwner::Player, true}),
        ::testing::Values(User::Unprivileged, User::Root)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == User::Root ? "_Root" : "_Unprivileged");
    });

}  // namespace
