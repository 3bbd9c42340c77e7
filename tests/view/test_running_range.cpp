// The running range of a streamed plot: at every step of a sliding window it must equal the
// smallest and largest value of the points the window holds, read the slow way.
#include "runtime/qt/running_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A NaN value stands for a gap in the stream; the slow reference below skips NaN points, so the
// running range must leave them out too, and a window holding only gaps has no range at all.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

struct WindowCase {
    std::string name;
    std::vector<double> values;
    // The name becomes the suffix of each instantiated test, through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    size_t window; // points kept; the older ones are dropped after each append
};

class RunningRangeWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RunningRangeWindows, EqualsTheRangeOfThePointsHeld) {
    const WindowCase& c = GetParam();
    RunningRange range;
    for (size_t i = 0; i < c.values.size(); ++i) {
        range.append(i, c.values[i]);
        // Index of the oldest point still held: with window 5 at i = 6, first = 7 - 5 = 2, so
        // points 2 to 6 remain; until the window has filled, first stays 0.
        const size_t first = i + 1 > c.window ? i + 1 - c.window : 0;
        range.dropBefore(first);
        // Starting at +infinity and -infinity means any held value replaces both; if every held
        // point is a gap, lo > hi remains and the range must then report nothing found.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (size_t k = first; k <= i; ++k) {
            if (std::isnan(c.values[k])) continue;
            lo = std::min(lo, c.values[k]);
            hi = std::max(hi, c.values[k]);
        }
        double gotLo = 0, gotHi = 0;
        const bool found = range.range(&gotLo, &gotHi);
        // ASSERT stops the case at the first step where the running range and the reference
        // disagree on whether any point is held.
        ASSERT_EQ(found, lo <= hi) << "step " << i;
        if (!found) continue;
        EXPECT_EQ(gotLo, lo) << "step " << i;
        EXPECT_EQ(gotHi, hi) << "step " << i;
    }
}

std::vector<double> Rising(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

std::vector<double> Falling(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(-i);
    return v;
}

// A sine of amplitude 100 plus a repeating step of 0 to 6, so the extremes move irregularly rather
// than at every step.
std::vector<double> Wave(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(std::sin(i * 0.37) * 100.0 + (i % 7));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunningRangeWindows,
    ::testing::Values(
        // The smallest point is always the oldest: it leaves the window at every step.
        WindowCase{"RisingTheMinimumLeavesEachStep", Rising(50), 5},
        WindowCase{"FallingTheMaximumLeavesEachStep", Falling(50), 5},
        WindowCase{"Wave", Wave(300), 17},
        WindowCase{"EqualValuesRepeated", {3, 3, 3, 1, 1, 3, 3, 3, 3, 3}, 3},
        WindowCase{"GapsTakeNoPart", {kGap, 5, kGap, kGap, 2, kGap, kGap, kGap, 9}, 3},
        WindowCase{"OnlyGaps", {kGap, kGap, kGap}, 2},
        WindowCase{"NegativeAndInfinite",
                   {-1e300, 4, -std::numeric_limits<double>::infinity(), 7, 1e-300},
                   2},
        WindowCase{"WindowOfOne", Wave(40), 1}),
    [](const ::testing::TestParamInfo<WindowCase>& c) { return c.param.name; });

// After points 0 to 9, dropBefore(10) removes all of them; a later append must then stand alone as
// its own range, and clear() must empty it again.
TEST(RunningRange, DroppingEverythingAndClearingLeaveNoRange) {
    RunningRange range;
    for (uint64_t i = 0; i < 10; ++i)
        range.append(i, static_cast<double>(i));
    range.dropBefore(10);
    double lo = 0, hi = 0;
    EXPECT_FALSE(range.range(&lo, &hi));
    range.append(10, 42.0);
    ASSERT_TRUE(range.range(&lo, &hi));
    EXPECT_EQ(lo, 42.0);
    EXPECT_EQ(hi, 42.0);
    range.clear();
    EXPECT_FALSE(range.range(&lo, &hi));
}

} // namespace
