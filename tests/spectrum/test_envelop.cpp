// Evaluation of stored spectra: window sums, the relation to the largest sum, the choice of the
// files by source and LED.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/data_files.h"
#include "display/log_file.h"
#include "spectrum/envelop.h"
#include "spectrum/spectrum_state.h"
#include "tests/runtime/temp_folder.h"

namespace {

// One window-sum case: a label, the x/y points, the window centre and half width, and the expected
// sum.
struct SumCase {
    const char* what;
    std::vector<double> x, y;
    int centre, half;
    double sum;
};

// A point is summed when centre-half <= x <= centre+half, and the scan stops at the first point
// above the window, so only ascending x gives the whole sum. First case: the window is 495..505,
// so 495, 500 and 505 give 2+4+8 = 14, while 494 and 506 stay out. Third case: 495 adds 1, then
// 506 ends the scan before 500 is reached.
TEST(EnvelopSum, WindowIsInclusiveAndTheScanStopsAboveIt) {
    const std::vector<SumCase> cases = {
        {"both bounds inclusive", {494, 495, 500, 505, 506}, {1, 2, 4, 8, 16}, 500, 5, 14},
        {"fractional x inside", {494.5, 495.5, 504.9, 505.1}, {1, 2, 4, 8}, 500, 5, 6},
        {"a point in the window after one above it is not summed",
         {495, 506, 500},
         {1, 2, 4},
         500,
         5,
         1},
        {"half 0: the centre only", {499, 500, 501}, {1, 2, 4}, 500, 0, 2},
        {"half 0 and fractional x: nothing", {499.5, 500.5}, {1, 2}, 500, 0, 0},
        {"negative half: empty window", {495, 500, 505}, {1, 2, 4}, 500, -1, 0},
        {"negative intensities are summed", {495, 500}, {-3, 1}, 500, 5, -2},
        {"no points", {}, {}, 500, 5, 0},
    };
    // The point count is the size of x. With the empty vectors of "no points", data() may be null,
    // and the result must still be 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Envelop_CalculateSumYFromTo(c.x.data(), c.y.data(), c.centre, c.half,
                                                     static_cast<int>(c.x.size())),
                         c.sum)
            << c.what;
}

// Each test gets fresh spectrum state pointers and an empty log-file record. TearDown frees the
// log file list so that selected files cannot reach the next test.
class EnvelopPower : public ::testing::Test {
  protected:
    TempFolder dir;
    SpectrumState* state = nullptr;

    void SetUp() override {
        state = SpectrumWork_INIT_POINTERS();
        LogFile_INIT_POINTERS(nullptr);
    }
    void TearDown() override {
        SpectrumWork_INIT_POINTERS();
        LogFile_FreeList(LogFile_Record());
    }

    // An x/y file with one point at 500 nm carrying `sum` and one outside any window.
    std::string SpectrumFile(const std::string& name, double sum) {
        const std::string path = dir.file(name);
        // Only the point at 500 nm lies inside the 490..510 window the tests use, so a file's
        // window sum is exactly `sum`.
        const double x[] = {300.0, 500.0, 650.0};
        const double y[] = {1000.0, sum, 1000.0};
        EXPECT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 3, path, 250, 700), 1);
        return path;
    }
    // Fills the state's last-run list as a run would: it is sized to exactly the number of files,
    // then each name is added in order.
    void LastRun(const std::vector<std::string>& files) {
        HelpFilesName_initTotalFiles(&state->lastRunFiles, static_cast<int>(files.size()));
        for (const auto& f : files)
            HelpFilesName_AddFile(&state->lastRunFiles, f.c_str());
    }
};

// The window sums are 40, 80 and 60, and the largest is 80, so the powers are 0.5, 1.0 and 0.75.
// The file numbers are the 1-based positions in the list.
TEST_F(EnvelopPower, SumsRelateToTheLargest) {
    LastRun({SpectrumFile("R_00001_7_0_0.csv", 40), SpectrumFile("R_00001_7_2_0.csv", 80),
             SpectrumFile("R_00001_7_4_0.csv", 60)});
    // The arguments are centre 500, half width 10, source 1 (the last run) and group 0.
    const EnvelopResult r = Envelop_CalculatePower(state, 500, 10, 1, 0);
    EXPECT_EQ(r.fileNumbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r.powers, (std::vector<double>{0.5, 1.0, 0.75}));
}

// The last field of a name is its LED. With source 1, the group picks the last-run files of that
// LED plus "other.csv", which has no LED. For group 0 this is a0 = 10, b0 = 40 and other = 5,
// divided by 40. With source 0, the selected a0, a1 and b0 (10, 20, 40) are used whatever the
// group.
TEST_F(EnvelopPower, LastRunFilesAreTakenByTheirLedSelectedFilesByBoth) {
    const std::string a0 = SpectrumFile("R_1_7_0_0.csv", 10),
                      a1 = SpectrumFile("R_1_7_1_1.csv", 20),
                      b0 = SpectrumFile("R_1_7_2_0.csv", 40),
                      b1 = SpectrumFile("R_1_7_3_1.csv", 80), other = SpectrumFile("other.csv", 5);
    LastRun({a0, a1, b0, b1, other});
    LogFile_Record()->selectedFiles = {a0, a1, b0};
    struct Case {
        int source, group;
        std::vector<double> powers;
    };
    const std::vector<Case> cases = {
        {1, 0, {10.0 / 40, 1.0, 5.0 / 40}}, // LED 0 files and the one of neither LED
        {1, 1, {20.0 / 80, 1.0, 5.0 / 80}},
        {0, 0, {10.0 / 40, 20.0 / 40, 1.0}}, // the selection, whatever the LED
        {0, 1, {10.0 / 40, 20.0 / 40, 1.0}},
    };
    for (const auto& c : cases) {
        const EnvelopResult r = Envelop_CalculatePower(state, 500, 10, c.source, c.group);
        EXPECT_EQ(r.powers, c.powers) << "source " << c.source << " group " << c.group;
        ASSERT_EQ(r.fileNumbers.size(), c.powers.size());
        // The numbers run from 1 to the count, so the last one equals the number of powers.
        EXPECT_EQ(r.fileNumbers.back(), static_cast<double>(c.powers.size()));
    }
}

// The largest sum is 25, so the -50 file gets -50/25 = -2.
TEST_F(EnvelopPower, NegativeSumsNeverBecomeTheLargest) {
    LastRun({SpectrumFile("R_0_0.csv", -50), SpectrumFile("R_2_0.csv", 25)});
    EXPECT_EQ(Envelop_CalculatePower(state, 500, 10, 1, 0).powers,
              (std::vector<double>{-2.0, 1.0}));
}

// With no positive sum the raw sums -50 and 0 are returned undivided, so no power is infinite or
// NaN.
TEST_F(EnvelopPower, WithoutAPositiveSumNothingIsDivided) {
    LastRun({SpectrumFile("R_0_0.csv", -50), SpectrumFile("R_2_0.csv", 0)});
    const EnvelopResult r = Envelop_CalculatePower(state, 500, 10, 1, 0);
    EXPECT_EQ(r.powers, (std::vector<double>{-50.0, 0.0}));
    for (double p : r.powers)
        EXPECT_TRUE(std::isfinite(p));
}

// The missing file sums to 0 but still takes number 2. The others relate to 80: 40/80 = 0.5.
TEST_F(EnvelopPower, UnreadableFileCountsAsZeroAndKeepsItsNumber) {
    LastRun({SpectrumFile("R_0_0.csv", 40), dir.file("missing_2_0.csv"),
             SpectrumFile("R_4_0.csv", 80)});
    const EnvelopResult r = Envelop_CalculatePower(state, 500, 10, 1, 0);
    EXPECT_EQ(r.fileNumbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r.powers, (std::vector<double>{0.5, 0.0, 1.0}));
}

// An empty last-run list and an empty selection both give no powers.
TEST_F(EnvelopPower, NoFilesGiveAnEmptyResult) {
    EXPECT_TRUE(Envelop_CalculatePower(state, 500, 10, 1, 0).powers.empty());
    EXPECT_TRUE(Envelop_CalculatePower(state, 500, 10, 0, 1).powers.empty());
}

} // namespace
