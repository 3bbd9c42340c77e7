/*
 * Tests GetThisPath, which writes the folder of the executable into a caller's buffer and returns
 * that buffer, or null when it refuses. Tests fake the executable through
 * SetExecutablePathForTesting, and the fixture overwrites that setting after each test so it is
 * not carried into the next one. Parameterised cases check where the path is cut. The remaining
 * tests check buffer limits and the real test program's folder.
 */
#include "runtime/system.h"
#include "runtime/this_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ThisPath : public ::testing::Test {
  protected:
    // Runs after every test of the fixture, so a path faked by one test is replaced before the
    // next test starts.
    void TearDown() override { SetExecutablePathForTesting(""); }
};

// One case: the faked executable path and the exact text GetThisPath must write for it.
struct PathCase {
    const char* executable;
    const char* folder;
};

// Lets gtest name a failing case by its executable path instead of printing the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const PathCase& c) {
    return out << '"' << c.executable << '"';
}

class ThisPathCases : public ThisPath, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ThisPathCases, CutsAtTheLastSeparator) {
    SetExecutablePathForTesting(GetParam().executable);
    char buffer[260];
    // 260 bytes is the smallest size accepted, as RefusesSmallOrNullBuffers shows; a null return
    // stops the case before the buffer is compared.
    ASSERT_EQ(GetThisPath(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, GetParam().folder);
}

// The cut falls at whichever of '/' and '\\' comes last, so "/opt/mixed\\dir/run" keeps
// "/opt/mixed\\dir" and "/opt/a\\run" keeps "/opt/a". A separator at index 0 is never cut, so
// "/run" comes back whole instead of empty.
INSTANTIATE_TEST_SUITE_P(Separators, ThisPathCases,
                         ::testing::Values(PathCase{"/opt/corvane/CorvaneControl", "/opt/corvane"},
                                           PathCase{"C:\\Prog\\run.exe", "C:\\Prog"},
                                           PathCase{"/opt/mixed\\dir/run", "/opt/mixed\\dir"},
                                           PathCase{"/opt/a\\run", "/opt/a"},
                                           // The first character is never the cut.
                                           PathCase{"/run", "/run"},
                                           PathCase{"\\run.exe", "\\run.exe"},
                                           // No separator at all: the path as it stands.
                                           PathCase{"run", "run"},
                                           // A separator at the very end is the last one.
                                           PathCase{"/opt/dir/", "/opt/dir"},
                                           PathCase{"ab/", "ab"}));

// 259 bytes is refused even though "/opt/corvane" would fit, so the limit is on capacity and not
// on the result; the refused call leaves the buffer as it was.
TEST_F(ThisPath, RefusesSmallOrNullBuffers) {
    SetExecutablePathForTesting("/opt/corvane/run");
    std::vector<char> small(259, 'x');
    EXPECT_EQ(GetThisPath(small.data(), 259), nullptr);
    EXPECT_EQ(small[0], 'x'); // untouched
    EXPECT_EQ(GetThisPath(nullptr, 500), nullptr);
    EXPECT_EQ(GetThisPath(small.data(), -1), nullptr);
    std::vector<char> exact(260);
    EXPECT_EQ(GetThisPath(exact.data(), 260), exact.data());
    EXPECT_STREQ(exact.data(), "/opt/corvane");
}

// A folder of 301 characters gives null in 260 bytes but fits in 600, so passing the minimum size
// is not enough on its own.
TEST_F(ThisPath, PathThatDoesNotFitGivesNull) {
    std::string longPath = "/" + std::string(300, 'd') + "/run";
    SetExecutablePathForTesting(longPath);
    std::vector<char> buffer(260);
    EXPECT_EQ(GetThisPath(buffer.data(), 260), nullptr);
    std::vector<char> large(600);
    ASSERT_EQ(GetThisPath(large.data(), 600), large.data());
    EXPECT_EQ(std::string(large.data()), "/" + std::string(300, 'd'));
}

// No faked path is set here, so GetThisPath reads the running test program.
TEST_F(ThisPath, RealExecutableGivesTheTestProgramsFolder) {
    char buffer[1024];
    ASSERT_EQ(GetThisPath(buffer, sizeof buffer), buffer);
    std::string executable = GetExecutablePath();
    ASSERT_FALSE(executable.empty());
    // Cuts at the last '/', so this comparison holds only for a path written with '/' separators.
    EXPECT_EQ(executable.substr(0, executable.rfind('/')), buffer);
    EXPECT_NE(executable.find("test_this_path"), std::string::npos);
}

} // namespace
