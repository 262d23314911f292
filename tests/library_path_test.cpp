// The loader's search path as the program lets it stand: only the entries
// that name a folder whatever the current one is.
#include "os/library_path.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

namespace {

// Hands loader search paths to the filter and compares the string it returns, one row for each
// kind of entry it has to drop or keep.
struct PathCase {
    const char* what;
    const char* searchPath;
    const char* kept;
};

class LibraryPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LibraryPathTest, KeepsTheAbsoluteEntriesOnly) {
    // For "lib:/opt/a:../lib" the result is "/opt/a", with no separator left over from the dropped
    // neighbours. A semicolon splits entries like a colon but comes back as one: "/opt/a;;/opt/b"
    // gives "/opt/a:/opt/b". If nothing is kept, the result is empty.
    EXPECT_EQ(platform::os::AbsoluteEntries(GetParam().searchPath), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LibraryPathTest,
    ::testing::Values(PathCase{"an empty entry at the end", "/usr/local/lib:", "/usr/local/lib"},
                      PathCase{"an empty entry at the start", ":/usr/local/lib", "/usr/local/lib"},
                      PathCase{"an empty entry between", "/opt/a::/opt/b", "/opt/a:/opt/b"},
                      PathCase{"nothing but an empty entry", ":", ""},
                      PathCase{"the current folder by name", ".:/opt/a", "/opt/a"},
                      PathCase{"a relative folder", "lib:/opt/a:../lib", "/opt/a"},
                      PathCase{"a semicolon separates too", "/opt/a;;/opt/b", "/opt/a:/opt/b"},
                      PathCase{"the program's folder token", "$ORIGIN/lib:/opt/a", "/opt/a"},
                      PathCase{"absolute entries unchanged", "/opt/a:/opt/b", "/opt/a:/opt/b"}),
    ByWhat());

}  // namespace
