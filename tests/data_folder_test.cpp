// The data folder the menu's entry starts the game in: where the desktop's
// rules put it, how it is made, and the box when it cannot be had.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "machine_interface/system/system.h"
#include "shell/data_folder.h"
#include "shell/program.h"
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
    EXPECT_EQ(Find("window create Video Intro 640x480 borderless"), -1) << "no intro, no game";
    EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
