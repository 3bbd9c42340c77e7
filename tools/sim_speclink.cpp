// The simulated spectrometer library (libSpecLink.so): the seven entry points of the
// spectrometer interface, with plausible spectra of the two LEDs of the simulated device.
//
// The light comes from the LED powers that the device simulator shares (tools/sim_led_state.h):
// LED 0 is a blue LED (peak 450 nm), LED 1 an amber one (600 nm); the signal grows with the
// power and the integration time and saturates at 65535. Every spectrum carries a dark offset
// (1000 counts) that dark correction removes, noise that averaging over scans reduces, a
// detector non-linearity that its correction removes, and a box-car smoothing of the box width.
//
// Environment:
//   CORVANE_SIM_LED_STATE      the device simulator's LED state file (default: see
//                              SimLedState_DefaultPath)
//   CORVANE_SIM_SPECLINK_FAULT "hang": an acquisition never answers (until SpectrumWork_Close)
//   CORVANE_SIM_SPECLINK_SEED  seed of the noise
//   CORVANE_SIM_SPECLINK_LOG   a file to which every call is appended, one line each
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "spectrum/speclink_api.h"
#include "tools/sim_led_state.h"

namespace {

constexpr int kPixels = 2048;
constexpr double kFirstNm = 200.0;
constexpr double kLastNm = 900.0;
constexpr double kDarkOffset = 1000.0;
constexpr double kNoise = 40.0;
constexpr double kFullScale = 65535.0;
constexpr double kMaxCounts = 4095.0;
// Counts at the peak for full power and 100 ms.
constexpr double kPeakCounts[2] = {40000.0, 30000.0};
constexpr double kPeakNm[2] = {450.0, 600.0};
constexpr double kWidthNm[2] = {20.0, 28.0};
constexpr double kReferenceUs = 100000.0;
// The longest an acquisition takes (integration time x scans), so that a test is not slowed.
constexpr int kMaxAcquisitionMs = 2000;

struct Settings {
    int dark = 0, scans = 1, detector = 0, integrationUs = 100000, boxWidth = 0;
};

struct Library {
    std::mutex lock;
    std::condition_variable wake;
    bool initialised = false, open = false, closing = false;
    Settings settings;
    std::vector<double> x, y;       // the spectrum taken last
    std::vector<double> outX, outY; // what GetScannedGraph handed out
    std::mt19937 random{[] {
        const char* seed = std::getenv("CORVANE_SIM_SPECLINK_SEED");
        return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10))
                               : std::random_device{}();
    }()};
};

Library& Lib() {
    static Library lib;
    return lib;
}

void Log(const std::string& text) {
    const char* path = std::getenv("CORVANE_SIM_SPECLINK_LOG");
    if (path == nullptr || *path == 0) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

bool Hangs() {
    const char* fault = std::getenv("CORVANE_SIM_SPECLINK_FAULT");
    return fault != nullptr && std::strcmp(fault, "hang") == 0;
}

// One spectrum with the LEDs as the device has them now.
void Take(Library& lib) {
    const Settings s = lib.settings;
    const std::vector<long> powers = SimLedState_Read(SimLedState_DefaultPath());
    const double time = std::max(0, s.integrationUs) / kReferenceUs;
    const int scans = std::max(1, s.scans);
    std::normal_distribution<double> noise(0.0, kNoise / std::sqrt(static_cast<double>(scans)));
    std::vector<double> x(kPixels), y(kPixels);
    for (int i = 0; i < kPixels; ++i) {
        x[i] = kFirstNm + (kLastNm - kFirstNm) * i / (kPixels - 1);
        double light = 0.0;
        for (int led = 0; led < 2; ++led) {
            const double power = led < static_cast<int>(powers.size())
                                     ? std::clamp(powers[led] / kMaxCounts, 0.0, 1.0)
                                     : 0.0;
            const double d = (x[i] - kPeakNm[led]) / kWidthNm[led];
            light += power * kPeakCounts[led] * time * std::exp(-0.5 * d * d);
        }
        // The detector reads a little low at high signal unless corrected.
        if (s.detector == 0) light *= 1.0 - light / (4.0 * kFullScale);
        double v = light + kDarkOffset + noise(lib.random);
        v = std::clamp(v, 0.0, kFullScale);
        if (s.dark != 0) v -= kDarkOffset;
        y[i] = v;
    }
    if (s.boxWidth > 0) {
        std::vector<double> smooth(kPixels);
        for (int i = 0; i < kPixels; ++i) {
            const int a = std::max(0, i - s.boxWidth), b = std::min(kPixels - 1, i + s.boxWidth);
            double sum = 0.0;
            for (int j = a; j <= b; ++j)
                sum += y[j];
            smooth[i] = sum / (b - a + 1);
        }
        y.swap(smooth);
    }
    lib.x.swap(x);
    lib.y.swap(y);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int SpectrumWork_INIT() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.initialised = true;
    lib.closing = false;
    Log("INIT");
    return 1;
}

__attribute__((visibility("default"))) int SpectrumWork_Open() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.initialised) return 0;
    lib.open = true;
    lib.closing = false;
    Log("Open");
    return 1;
}

__attribute__((visibility("default"))) int
SpectrumWork_SpectrumInit(int dark, int scans, int detector, int integrationUs, int boxWidth) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.settings = Settings{dark, scans, detector, integrationUs, boxWidth};
    Log("SpectrumInit " + std::to_string(dark) + "," + std::to_string(scans) + "," +
        std::to_string(detector) + "," + std::to_string(integrationUs) + "," +
        std::to_string(boxWidth));
    return 1;
}

__attribute__((visibility("default"))) int SpectrumWork_GetSpectrum() {
    Library& lib = Lib();
    std::unique_lock<std::mutex> guard(lib.lock);
    Log("GetSpectrum " + [] {
        std::string text;
        for (long p : SimLedState_Read(SimLedState_DefaultPath()))
            text += (text.empty() ? "" : ",") + std::to_string(p);
        return text;
    }());
    if (!lib.open) return 0;
    if (Hangs()) {
        // The spectrometer never answers; only closing the library ends the wait.
        lib.wake.wait(guard, [&] { return lib.closing; });
        return 0;
    }
    // The exposure takes its time: integration time times scans (bounded for the tests).
    const long long ms =
        std::min<long long>(kMaxAcquisitionMs, static_cast<long long>(lib.settings.integrationUs) *
                                                   std::max(1, lib.settings.scans) / 1000);
    lib.wake.wait_for(guard, std::chrono::milliseconds(std::max(0LL, ms)),
                      [&] { return lib.closing; });
    if (lib.closing) return 0;
    Take(lib);
    return 1;
}

__attribute__((visibility("default"))) int SpectrumWork_GetScannedGraph(double** x, double** y,
                                                                        int* n) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.outX = lib.x;
    lib.outY = lib.y;
    if (x != nullptr) *x = lib.outX.empty() ? nullptr : lib.outX.data();
    if (y != nullptr) *y = lib.outY.empty() ? nullptr : lib.outY.data();
    if (n != nullptr) *n = static_cast<int>(lib.outX.size());
    Log("GetScannedGraph " + std::to_string(lib.outX.size()));
    return 1;
}

__attribute__((visibility("default"))) int SpectrumWork_FreeGraph() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.outX.clear();
    lib.outY.clear();
    Log("FreeGraph");
    return 1;
}

__attribute__((visibility("default"))) int SpectrumWork_Close() {
    Library& lib = Lib();
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        lib.closing = true;
        lib.open = false;
        Log("Close");
    }
    lib.wake.notify_all();
    return 1;
}

} // extern "C"
