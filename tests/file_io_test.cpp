// The run-time's binary files: messages by cause, short reads, the write seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "framework/rtl/file_io.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::rtl::EInOutError;
using platform::rtl::TFile;

// Checks how TFile reports trouble: an error code becomes an EInOutError, whose text the tests
// compare. The parameterised cases build the exception straight from a code, while the FileTest
// cases provoke real failures in a scratch folder and catch them through Failure(). Disk-full
// errors are injected through the process-wide write fault, and the file-size limit is tried in a
// child process.
struct MessageCase {
    int code;
    const char* message;
};

class InOutMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(InOutMessageTest, NamesTheCause) {
    const EInOutError e(GetParam().code);
    EXPECT_STREQ(e.what(), GetParam().message);
    EXPECT_EQ(e.ErrorCode, GetParam().code);
}

// The last two cases show the fallback for codes without a text of their own: EIO is 5, so the
// message is "I/O error 5".
INSTANTIATE_TEST_SUITE_P(
    ByErrno, InOutMessageTest,
    ::testing::Values(MessageCase{ENOENT, "File not found"}, MessageCase{ENOTDIR, "Path not found"},
                      MessageCase{EMFILE, "Too many open files"},
                      MessageCase{EACCES, "File access denied"},
                      MessageCase{EPERM, "File access denied"},
                      MessageCase{EROFS, "File access denied"}, MessageCase{ENOSPC, "Disk full"},
                      MessageCase{EDQUOT, "Disk full"},
                      MessageCase{platform::rtl::kReadBeyondEof, "Read beyond end of file"},
                      MessageCase{EIO, "I/O error 5"}, MessageCase{EISDIR, "I/O error 21"}),
    [](const auto& param_info) {
        // strerrorname_np knows errno values only, so this code gets its test name by hand.
        return param_info.param.code == platform::rtl::kReadBeyondEof
                   ? std::string("ReadBeyondEof")
                   : std::string(strerrorname_np(param_info.param.code));
    });

class FileTest : public ::testing::Test {
protected:
    // The fault outlives the test unless cleared, and the one set below refers to a local counter.
    ~FileTest() override { platform::rtl::SetWriteFault(nullptr); }
    std::string Path(const char* name) const { return (scratch_.Path() / name).string(); }

    ScratchFolder scratch_{"rtl"};
};

// The message a failing call raises, or "" when it does not fail.
template <class F>
std::string Failure(F f) {
    try {
        f();
    } catch (const EInOutError& e) {
        return e.what();
    }
    return "";
}

TEST_F(FileTest, OpeningReportsMissingFilesAndFolders) {
    TFile f;
    EXPECT_EQ(Failure([&] { f.Reset(Path("none"), TFile::Access::ReadOnly); }), "File not found");
    // The system answers ENOENT here as it does for a missing file, yet a missing folder must be
    // told apart.
    EXPECT_EQ(Failure([&] { f.Rewrite(Path("no/such/folder")); }), "Path not found");
    std::ofstream(Path("plain")) << "x";
    EXPECT_EQ(Failure([&] { f.Reset(Path("plain") + "/below", TFile::Access::ReadWrite); }),
              "Path not found");
}

TEST_F(FileTest, AReadPastTheEndRaisesReadBeyondEndOfFile) {
    std::ofstream(Path("short"), std::ios::binary) << "abc";
    TFile f;
    f.Reset(Path("short"), TFile::Access::ReadOnly);
    char two[2];
    // Takes two of the three bytes, so the next read of two finds only one and must raise instead
    // of returning short.
    f.BlockRead(two, 2);
    EXPECT_EQ(std::string(two, 2), "ab");
    char more[2];
    EXPECT_EQ(Failure([&] { f.BlockRead(more, 2); }), "Read beyond end of file");
}

TEST_F(FileTest, WritesGoThroughAndTheSeamFailsTheChosenOne) {
    TFile f;
    f.Rewrite(Path("out"));
    int writes = 0;
    // Returning 0 lets a write through; an errno value makes it fail with that error. Here the
    // second write fails.
    platform::rtl::SetWriteFault([&](int, size_t) { return ++writes == 2 ? ENOSPC : 0; });
    f.BlockWrite("abc", 3);
    EXPECT_EQ(Failure([&] { f.BlockWrite("def", 3); }), "Disk full");
    f.Flush();
    f.Close();
    EXPECT_EQ(fs::file_size(Path("out")), 3u);
}

TEST_F(FileTest, ReadingAFolderIsAnIoErrorByNumber) {
    TFile f;
    // Linux lets a folder be opened for reading; only the read fails, with EISDIR, which is 21.
    f.Reset(scratch_.Path().string(), TFile::Access::ReadOnly);
    char c;
    EXPECT_EQ(Failure([&] { f.BlockRead(&c, 1); }), "I/O error 21");
}

// Past the file-size limit a write fails with EFBIG, as the program has the
// system's signal for it ignored, and the process goes on.
TEST_F(FileTest, AWritePastTheFileSizeLimitFailsAndTheProcessLives) {
    // The limit and the ignored signal hold for a whole process, so a child takes them on. It
    // leaves by _exit, which skips the test runner's own clean-up.
    const pid_t pid = fork();
    if (pid == 0) {
        platform::rtl::IgnoreFileSizeSignal();
        const rlimit limit{10, 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        TFile f;
        f.Rewrite(Path("limited"));
        // Of the 16 bytes the first 10 fit; writing the other 6 fails with EFBIG, which is 27.
        // Exit code 1 means another outcome, 3 that the limit could not be set.
        _exit(Failure([&] { f.BlockWrite("0123456789abcdef", 16); }) == "I/O error 27" ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with I/O error 27";
    EXPECT_EQ(fs::file_size(Path("limited")), 10u);
}

}  // namespace
