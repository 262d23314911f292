// The high-score file where permissions refuse something. Run as an
// unprivileged user, since the superuser's access ignores permission bits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Records(const std::string& name, uint8_t level) {
    std::string record(261, '\0');
    record[0] = static_cast<char>(name.size());
    record.replace(1, name.size(), name);
    record[256] = static_cast<char>(level);
    record[257] = static_cast<char>(250);
    std::string file;
    for (int k = 0; k < 10; ++k) file += record;
    return file;
}

std::string DefaultsListing() {
    std::string out;
    for (int i = 1; i <= 10; ++i) out += std::to_string(i) + " xxx 0 250\n";
    return out;
}

class UnprivilegedScoresTest : public ::testing::Test {
protected:
    UnprivilegedScoresTest() {
        char dir[] = "/tmp/morvane-perm-XXXXXX";
        root_ = mkdtemp(dir);
        fs::permissions(root_, fs::perms(0755));
        // The build tree need not be open to the unprivileged user: a copy is.
        helper_ = root_ / "helper";
        fs::copy_file(MORVANE_SCORES_HELPER, helper_);
        fs::permissions(helper_, fs::perms(0755));
        work_ = root_ / "work";
        fs::create_directory(work_);
        fs::permissions(work_, fs::perms(0777));
    }
    ~UnprivilegedScoresTest() override {
        fs::permissions(work_, fs::perms(0755));
        fs::remove_all(root_);
    }

    // The helper's output for "load" or "save" in the work folder.
    std::string Run(const std::string& command) const {
        const std::string drop =
            geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
        FILE* p =
            popen((drop + helper_.string() + " " + command + " " + work_.string()).c_str(), "r");
        if (!p) return "no helper";
        std::string out;
        char buffer[512];
        while (const size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        const int status = pclose(p);
        return status == 0 ? out : out + "exit " + std::to_string(status);
    }
    void WriteScores(const std::string& bytes, fs::perms mode) const {
        std::ofstream(File(), std::ios::binary) << bytes;
        fs::permissions(File(), mode);
    }
    std::string ReadScores() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path File() const { return work_ / "hiscores.dat"; }

    fs::path root_, helper_, work_;
};

TEST_F(UnprivilegedScoresTest, AReadOnlyFileShowsItsScoresButIsNotReplaced) {
    const std::string old = Records("Stored (S)", 8);
    WriteScores(old, fs::perms(0444));
    const std::string listing = Run("load");
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "1 Stored (S) 8 250");
    EXPECT_EQ(listing.find("box"), std::string::npos);
    EXPECT_EQ(Run("save"), "error File access denied\n");
    EXPECT_EQ(ReadScores(), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), {}), 1);
}

TEST_F(UnprivilegedScoresTest, AnUnreadableFileGivesTheDefaultsSilently) {
    WriteScores(Records("Hidden (F)", 9), fs::perms::none);
    EXPECT_EQ(Run("load"), DefaultsListing());
}

struct FolderCase {
    const char* what;
    bool fileExists;
    fs::perms folder;
    const char* result;
};

class FolderTest : public UnprivilegedScoresTest,
                   public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTest, SavesWhereverItSavedBefore) {
    const FolderCase& c = GetParam();
    if (c.fileExists) WriteScores(Records("Old (M)", 2), fs::perms(0666));
    fs::permissions(work_, c.folder);
    EXPECT_EQ(Run("save"), c.result);
    const bool saved = std::string(c.result) == "saved\n";
    if (saved) {
        const std::string file = ReadScores();
        ASSERT_EQ(file.size(), 2610u);
        EXPECT_EQ(file.substr(0, 6), "\x05saved");
        if (c.fileExists) {
            EXPECT_EQ(fs::status(File()).permissions(), fs::perms(0666));
        }
    } else {
        EXPECT_EQ(fs::exists(File()), c.fileExists);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderTest,
    ::testing::Values(
        FolderCase{"open folder: replaced", true, fs::perms(0777), "saved\n"},
        FolderCase{"open folder, no file: created", false, fs::perms(0777), "saved\n"},
        FolderCase{"closed folder: written in place", true, fs::perms(0555), "saved\n"},
        FolderCase{"closed folder, no file: refused", false, fs::perms(0555),
                   "error File access denied\n"}));

}  // namespace
