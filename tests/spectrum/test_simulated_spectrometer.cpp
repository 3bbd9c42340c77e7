// The simulated spectrometer library, loaded with dlopen as the program loads it: its spectra
// follow the LED powers the device simulator shares, the integration time, dark correction and
// averaging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/dynamic_library.h"
#include "spectrum/speclink_api.h"
#include "tests/runtime/temp_folder.h"

namespace {

// A copy of one spectrum, taken before freeGraph releases the library's buffers.
struct Taken {
    std::vector<double> x, y;
};

// SetUp points the library at an LED state file in the temp folder and sets
// CORVANE_SIM_SPECLINK_SEED. It then loads the library, resolves every entry and calls init and
// open once. Each take then runs spectrumInit, getSpectrum, getScannedGraph and freeGraph in that
// order.
class SimulatedSpectrometer : public ::testing::Test {
  protected:
    TempFolder dir;
    void* library = nullptr;
    SpecLinkEntries e;

    void SetUp() override {
        ::setenv("CORVANE_SIM_LED_STATE", dir.file("leds").c_str(), 1);
        ::setenv("CORVANE_SIM_SPECLINK_SEED", "7", 1);
        std::string error;
        library = LoadSharedLibrary(
            std::string(CORVANE_BIN_DIR) + "/../speclink-sim/" + SPECLINK_FILE_NAME, &error);
        ASSERT_NE(library, nullptr) << error;
        // Casts the untyped symbol to the type of the entry pointer that fn points at. A missing
        // entry fails the test but setup goes on; only close is asserted, since TearDown calls it.
        auto find = [&](const char* name, auto* fn) {
            *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(
                GetSharedLibraryFunction(library, name, &error));
            EXPECT_NE(*fn, nullptr) << error;
        };
        find(SPECLINK_INIT, &e.init);
        find(SPECLINK_OPEN, &e.open);
        find(SPECLINK_SPECTRUM_INIT, &e.spectrumInit);
        find(SPECLINK_GET_SPECTRUM, &e.getSpectrum);
        find(SPECLINK_GET_SCANNED_GRAPH, &e.getScannedGraph);
        find(SPECLINK_FREE_GRAPH, &e.freeGraph);
        find(SPECLINK_CLOSE, &e.close);
        ASSERT_NE(e.close, nullptr) << error;
        e.init();
        e.open();
    }
    void TearDown() override {
        if (e.close) e.close();
        UnloadSharedLibrary(library);
        ::unsetenv("CORVANE_SIM_LED_STATE");
        ::unsetenv("CORVANE_SIM_SPECLINK_SEED");
    }

    // An empty `leds` deletes the state file, so the LEDs are off. Otherwise one "power0,power1"
    // line is written. The integration time goes to spectrumInit times 1000, e.g. 20 ms as 20000.
    Taken take(const std::string& leds, int dark, int scans, int integrationMs) {
        if (leds.empty())
            std::remove(dir.file("leds").c_str());
        else
            TempFolder::write(dir.file("leds"), leds + "\n");
        e.spectrumInit(dark, scans, 1, integrationMs * 1000, 0);
        e.getSpectrum();
        double* x = nullptr;
        double* y = nullptr;
        int n = 0;
        e.getScannedGraph(&x, &y, &n);
        Taken t;
        // Nothing is copied unless both arrays came back and the count is positive, so a failed
        // read gives an empty Taken.
        if (x != nullptr && y != nullptr && n > 0) {
            t.x.assign(x, x + n);
            t.y.assign(y, y + n);
        }
        e.freeGraph();
        return t;
    }
};

// The wavelength of the first largest intensity. `t` must not be empty.
double Peak(const Taken& t) {
    return t.x[static_cast<size_t>(std::max_element(t.y.begin(), t.y.end()) - t.y.begin())];
}
double Max(const Taken& t) {
    return *std::max_element(t.y.begin(), t.y.end());
}
// Mean and standard deviation far from both LEDs (820..900 nm).
void Baseline(const Taken& t, double* mean, double* sd) {
    std::vector<double> v;
    for (size_t i = 0; i < t.x.size(); ++i)
        if (t.x[i] >= 820) v.push_back(t.y[i]);
    double m = 0, q = 0;
    for (double d : v)
        m += d;
    // Divides by the number of points at or above 820 nm; with none, the mean and sd come out NaN.
    // The sd is the population one, divided by n.
    m /= static_cast<double>(v.size());
    for (double d : v)
        q += (d - m) * (d - m);
    *mean = m;
    *sd = std::sqrt(q / static_cast<double>(v.size()));
}

TEST_F(SimulatedSpectrometer, SpectraFollowTheSharedLeds) {
    struct Case {
        const char* leds;
        int dark;
        double peakNm;   // 0: no peak
        double baseline; // mean far from the LEDs
    };
    // "4095,0" lights only LED 0 (peak near 450 nm) and "0,4095" only LED 1 (near 600 nm). Dark
    // correction moves the baseline from about 1000 to 0. "0,0" and a missing file leave noise
    // only.
    const std::vector<Case> cases = {
        {"4095,0", 0, 450, 1000}, {"0,4095", 0, 600, 1000}, {"4095,0", 1, 450, 0},
        {"0,0", 0, 0, 1000},      {"", 0, 0, 1000}, // no state file: the LEDs are off
    };
    for (const auto& c : cases) {
        const Taken t = take(c.leds, c.dark, 1, 20);
        // Every spectrum has 2048 points in ascending wavelength.
        ASSERT_EQ(t.x.size(), 2048u) << c.leds;
        EXPECT_TRUE(std::is_sorted(t.x.begin(), t.x.end()));
        double mean = 0, sd = 0;
        Baseline(t, &mean, &sd);
        EXPECT_NEAR(mean, c.baseline, 20.0) << c.leds << " dark " << c.dark;
        if (c.peakNm > 0) {
            EXPECT_NEAR(Peak(t), c.peakNm, 3.0) << c.leds;
            EXPECT_GT(Max(t) - c.baseline, 1000.0) << c.leds;
        } else {
            // Without a peak, the maximum may stand at most 300 above the mean far from the LEDs.
            EXPECT_LT(Max(t) - mean, 300.0) << "noise only: " << c.leds;
        }
    }
}

// Dark correction is on so the offset of about 1000 does not hide the ratios. Doubling the power
// (2048 to 4095) or the time (20 to 40 ms) must each raise the maximum more than 1.7 times.
TEST_F(SimulatedSpectrometer, SignalGrowsWithPowerAndTimeAndAveragingLowersTheNoise) {
    const double half = Max(take("2048,0", 1, 1, 20));
    const double full = Max(take("4095,0", 1, 1, 20));
    const double longer = Max(take("4095,0", 1, 1, 40));
    EXPECT_GT(full, 1.7 * half);
    EXPECT_GT(longer, 1.7 * full);
    double mean = 0, one = 0, many = 0;
    Baseline(take("0,0", 0, 1, 1), &mean, &one);
    Baseline(take("0,0", 0, 16, 1), &mean, &many);
    // Averaging 16 scans should divide the noise by sqrt(16) = 4. The test asks for at least 2.5.
    EXPECT_LT(many, one / 2.5) << "16 scans: a quarter of the noise";
}

} // namespace
