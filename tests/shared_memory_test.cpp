// Memory shared with a helper process that may have gone wrong: what it
// hands over is mapped only when sealed against shrinking and as large as
// asked for, and what we make for it is sealed against any change of size.
#include "os/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>

#include "tests/case_name.h"

namespace {

using platform::os::SharedMemory;

constexpr size_t kAsked = 640 * 480 * 4;

struct HandedCase {
    const char* what;
    size_t size;  // of the memory file handed over
    unsigned seals;
    bool mapped;
};

void PrintTo(const HandedCase& c, std::ostream* os) {
    *os << c.what;
}

class HandedMemoryTest : public ::testing::TestWithParam<HandedCase> {};

TEST_P(HandedMemoryTest, IsMappedOnlyWhenItCannotBeCutAndHoldsWhatIsAsked) {
    const int fd = memfd_create("handed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(GetParam().size)), 0);
    if (GetParam().seals) {
        ASSERT_EQ(fcntl(fd, F_ADD_SEALS, GetParam().seals), 0);
    }
    const SharedMemory memory = SharedMemory::Map(fd, kAsked, false, true);
    EXPECT_EQ(memory.At() != nullptr, GetParam().mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Handed, HandedMemoryTest,
    ::testing::Values(HandedCase{"sealed and as large", kAsked, F_SEAL_SHRINK, true},
                      HandedCase{"sealed and larger", kAsked + 4096, F_SEAL_SHRINK, true},
                      HandedCase{"not sealed", kAsked, 0, false},
                      HandedCase{"sealed against growing only", kAsked, F_SEAL_GROW, false},
                      HandedCase{"sealed and a row short", kAsked - 640 * 4, F_SEAL_SHRINK, false},
                      HandedCase{"sealed and empty", 0, F_SEAL_SHRINK, false}),
    ByWhat());

TEST(MadeMemoryTest, SealedCanBeNeitherCutNorGrownNorUnsealed) {
    const SharedMemory memory = SharedMemory::Make("made", kAsked, true);
    ASSERT_NE(memory.At(), nullptr);
    EXPECT_EQ(ftruncate(memory.Fd(), 0), -1);
    EXPECT_EQ(ftruncate(memory.Fd(), off_t(kAsked) * 2), -1);
    EXPECT_EQ(fcntl(memory.Fd(), F_ADD_SEALS, 0), -1);
    // What the other side checks before it maps it.
    const int seals = fcntl(memory.Fd(), F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
}

// Past the file-size limit the memory cannot be had, and errno says why.
TEST(MadeMemoryTest, PastTheFileSizeLimitItFailsWithEFBIG) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2400, 2400};
        setrlimit(RLIMIT_FSIZE, &limit);
        const SharedMemory memory = SharedMemory::Make("made", kAsked, true);
        _exit(memory.At() ? 0 : errno == EFBIG ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: made; 2: another error";
}

}  // namespace
