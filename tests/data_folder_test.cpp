// The data folder the menu's entry starts the game in: where the desktop's
// rules put it, how it is made, and the box when it cannot be had.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "framework/rtl/folder_trust.h"
#include "machine_interface/system/system.h"
#include "shell/data_folder.h"
#include "shell/program.h"
#include "tests/case_name.h"
#include "tests/game_facts.h"
#include "tests/sim_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Sets (or, with nullopt, unsets) a variable for as long as it lives.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The current folder, back as it was when it goes.
class KeepCurrentFolder {
public:
    ~KeepCurrentFolder() { fs::current_path(was_); }

private:
    fs::path was_ = fs::current_path();
};

std::string PasswordHome() {
    return getpwuid(getuid())->pw_dir;
}

struct RuleCase {
    const char* name;
    std::optional<std::string> xdgDataHome, home;
    std::string expected;  // "<passwd>" for the password database's home
};
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class DataFolderRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DataFolderRule, FollowsTheDesktopsRules) {
    const RuleCase& c = GetParam();
    EnvVar xdg("XDG_DATA_HOME", c.xdgDataHome), home("HOME", c.home);
    std::string expected = c.expected;
    if (expected.starts_with("<passwd>")) expected = PasswordHome() + expected.substr(8);
    EXPECT_EQ(shell::DataFolder(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DataFolderRule,
    ::testing::Values(
        RuleCase{"AbsoluteXdgDataHome", "/x/data", "/h", "/x/data/morvane"},
        RuleCase{"RelativeXdgDataHomeIsIgnored", "x/data", "/h", "/h/.local/share/morvane"},
        RuleCase{"EmptyXdgDataHome", "", "/h", "/h/.local/share/morvane"},
        RuleCase{"NoXdgDataHome", std::nullopt, "/h", "/h/.local/share/morvane"},
        RuleCase{"HomeUnsetTakesThePasswordDatabase", std::nullopt, std::nullopt,
                 "<passwd>/.local/share/morvane"},
        RuleCase{"EmptyHomeTakesThePasswordDatabase", "", "", "<passwd>/.local/share/morvane"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DataFolder, MissingPartsAreMadePrivateAndTheFolderIsEntered) {
    ScratchFolder scratch("data_folder");
    EnvVar xdg("XDG_DATA_HOME", (scratch.Path() / "a/b").string());
    KeepCurrentFolder keep;
    shell::EnterDataFolder();
    EXPECT_EQ(fs::current_path(), scratch.Path() / "a/b/morvane");
    for (const char* part : {"a", "a/b", "a/b/morvane"}) {
        struct stat st {};
        ASSERT_EQ(stat((scratch.Path() / part).c_str(), &st), 0) << part;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << part;
    }
}

// Who besides the player may change a folder: its owner when that is
// another user, every user through the other-write bit, a group with others
// in it through the group-write bit; a sticky folder's write bits let nobody
// change what the player made in it.
struct WritersCase {
    const char* what;
    platform::rtl::FolderFacts folder;
    uint32_t uid;
    bool groupIsPlayers;
    platform::rtl::FolderWriters expected;
};
void PrintTo(const WritersCase& c, std::ostream* os) {
    *os << c.what;
}

class FolderWritersRule : public ::testing::TestWithParam<WritersCase> {};

TEST_P(FolderWritersRule, AsOpenSshChecksAFolder) {
    const WritersCase& c = GetParam();
    EXPECT_EQ(platform::rtl::WritersOf(c.folder, c.uid, c.groupIsPlayers), c.expected);
}

using W = platform::rtl::FolderWriters;
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderWritersRule,
    ::testing::Values(
        WritersCase{"a private folder of the player", {1000, 1000, 040700}, 1000, false, W::None},
        WritersCase{"a folder of root", {0, 0, 040755}, 1000, false, W::None},
        WritersCase{"executable by others only", {1000, 1000, 040711}, 1000, false, W::None},
        WritersCase{"a folder of another user", {1001, 1001, 040700}, 1000, false, W::OtherOwner},
        WritersCase{
            "a folder of another user seen by root", {1000, 1000, 040700}, 0, true, W::OtherOwner},
        WritersCase{
            "a sticky folder of another user", {1001, 1001, 041777}, 1000, false, W::OtherOwner},
        WritersCase{"world writable owned by root", {0, 0, 040777}, 1000, false, W::Everyone},
        WritersCase{
            "world writable owned by the player", {1000, 1000, 040757}, 1000, true, W::Everyone},
        WritersCase{"world writable and sticky as tmp is", {0, 0, 041777}, 1000, false, W::None},
        WritersCase{"group writable for a shared group", {0, 50, 040775}, 1000, false, W::Group},
        WritersCase{"group writable owned by the player for a shared group",
                    {1000, 50, 040770},
                    1000,
                    false,
                    W::Group},
        WritersCase{"group writable for the players own group under umask 002",
                    {1000, 1000, 040775},
                    1000,
                    true,
                    W::None},
        WritersCase{"group writable and sticky", {0, 50, 041770}, 1000, false, W::None}),
    ByWhat());

class DataFolderBox : public SimTest {};

// A file where a folder should be: the error box with the folder on its first
// line and the reason on its second, and after OK the program ends.
TEST_F(DataFolderBox, AFolderThatCannotBeMadeIsShownThenTheProgramEnds) {
    ScratchFolder scratch("data_folder_box");
    std::ofstream(scratch.Path() / "file") << "not a folder";
    EnvVar xdg("XDG_DATA_HOME", (scratch.Path() / "file").string());
    KeepCurrentFolder keep;
    const fs::path before = fs::current_path();
    EXPECT_EQ(shell::RunProgram(true), 1);
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "The data folder " +
                                            (scratch.Path() / "file/morvane").string() +
                                            " can't be made.\nNot a directory.");
    EXPECT_EQ(sim.messageBoxes[0].caption, "morvane_tests") << "the program file's title";
    EXPECT_EQ(sim.messageBoxes[0].flags, platform::kMbIconError | platform::kMbOk);
    EXPECT_EQ(Find(facts::kIntroWindow), -1) << "no intro, no game";
    EXPECT_EQ(fs::current_path(), before);
}

// A data folder, or one above it, that another user may change: the box names
// the folder and its owner, nothing is made or entered, and nothing is
// written through what that user put there. Folders of another uid need the
// superuser to make.
struct SharedCase {
    const char* what;
    // Makes the folders under scratch; XDG_DATA_HOME is scratch/data.
    std::function<void(const fs::path& scratch)> make;
    const char* shared;  // under scratch, the folder the box names; "" when entered
    const char* reason;  // after the folder's path
};
void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.what;
}

class SharedDataFolder : public SimTest, public ::testing::WithParamInterface<SharedCase> {};

constexpr uid_t kNobody = 65534;

void MakeFolder(const fs::path& path, mode_t mode, uid_t owner, gid_t group) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST_P(SharedDataFolder, IsRefusedNamingTheFolderAndItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser makes another user's folder";
    const SharedCase& c = GetParam();
    ScratchFolder scratch("data_folder_shared");
    chmod(scratch.Path().c_str(), 0755);
    std::ofstream(scratch.Path() / "big.txt") << "the player's own file";
    c.make(scratch.Path());
    EnvVar xdg("XDG_DATA_HOME", (scratch.Path() / "data").string());
    KeepCurrentFolder keep;
    const fs::path before = fs::current_path();
    const std::string folder = (scratch.Path() / "data/morvane").string();
    if (*c.shared == '\0') {
        EXPECT_NO_THROW(shell::EnterDataFolder());
        EXPECT_EQ(fs::current_path(), folder);
        return;
    }
    EXPECT_EQ(shell::RunProgram(true), 1);
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "The data folder " + folder + " can't be entered.\n" +
                                            (scratch.Path() / c.shared).string() + c.reason);
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(Find(facts::kIntroWindow), -1) << "no intro, no game";
    std::ifstream in(scratch.Path() / "big.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's own file");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SharedDataFolder,
    ::testing::Values(
        SharedCase{"another users open folder with a link in it",
                   [](const fs::path& s) {
                       MakeFolder(s / "data", 0755, 0, 0);
                       MakeFolder(s / "data/morvane", 0777, kNobody, kNobody);
                       fs::create_symlink(s / "big.txt", s / "data/morvane/hiscores.dat");
                   },
                   "data/morvane", " belongs to nobody, not to you."},
        SharedCase{"the players folder under another users",
                   [](const fs::path& s) {
                       MakeFolder(s / "data", 0755, kNobody, kNobody);
                       MakeFolder(s / "data/morvane", 0700, 0, 0);
                   },
                   "data", " belongs to nobody, not to you."},
        SharedCase{"a missing folder under another users",
                   [](const fs::path& s) { MakeFolder(s / "data", 0755, kNobody, kNobody); },
                   "data", " belongs to nobody, not to you."},
        SharedCase{"a world writable folder above",
                   [](const fs::path& s) { MakeFolder(s / "data", 0777, 0, 0); }, "data",
                   " (owner root) may be changed by every user."},
        SharedCase{"a folder of a group with no member of its own",
                   [](const fs::path& s) { MakeFolder(s / "data", 0775, 0, 50); }, "data",
                   " (owner root) may be changed by the group staff, not by you alone."},
        SharedCase{"a group writable folder of the players own group",
                   [](const fs::path& s) { MakeFolder(s / "data", 0775, 0, 0); }, "", ""},
        SharedCase{"a sticky world writable folder",
                   [](const fs::path& s) { MakeFolder(s / "data", 01777, 0, 0); }, "", ""}),
    ByWhat());

}  // namespace
