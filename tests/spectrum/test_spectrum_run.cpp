// Spectrum runs end to end: the program's start-up on the spectrum panel, the device simulator
// on a pseudo-terminal (its "P" commands light the simulated LEDs) and the simulated
// spectrometer library loaded from the program folder.
#include "tests/spectrum/spectrum_fixture.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sys/stat.h>

#include "display/data_files.h"
#include "display/graph_working.h"
#include "runtime/popups.h"
#include "spectrum/envelop.h"

namespace {

using namespace spectest;

// count stays -1 unless the read sets it.
struct Spectrum {
    std::vector<double> x, y;
    int count = -1;
};

Spectrum ReadSpectrum(const std::string& path) {
    Spectrum s;
    // The 250 and 700 bound the wavelengths that are read; the run test checks its points lie
    // inside them.
    LogFile_ReadBufToDouble(nullptr, path, &s.x, &s.y, &s.count, 250, 700);
    return s;
}

double PeakNm(const Spectrum& s) {
    const auto top = std::max_element(s.y.begin(), s.y.end());
    // An empty spectrum gives 0 nm.
    return top == s.y.end() ? 0.0 : s.x[static_cast<size_t>(top - s.y.begin())];
}

// Mean intensity between two wavelengths.
double MeanBetween(const Spectrum& s, double from, double to) {
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < s.x.size(); ++i)
        if (s.x[i] >= from && s.x[i] <= to) {
            sum += s.y[i];
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

int FirstLineNumber(const std::string& path) {
    // atoi takes the leading integer of the first line; the run test expects 2048, the point count
    // the library gave.
    return std::atoi(ReadWholeText(path).c_str());
}

// Every run test starts with the library installed and the program started and answered by the
// device.
class SpectrumRuns : public SpectrumRun {
  protected:
    void SetUp() override {
        SpectrumRun::SetUp();
        installLibrary();
        start();
    }
};

TEST_F(SpectrumRuns, MeasurementWithBothLedsWritesItsFilesAndSwitchesTheLeds) {
    settings("RunA", 30, 20, 3);
    int sawDimmed = 0;
    const int before = Spectrum_RunCounter();
    FireCtrlEvent(panel, ctrl("SPC_1"), EVENT_COMMIT);
    ASSERT_TRUE(pump(
        [&] {
            // Checked on each pump pass, so it stays 1 once both buttons were seen dimmed
            // together.
            sawDimmed |= dimmed("SPC_1") == 1 && dimmed("SPC_2") == 1 ? 1 : 0;
            return Spectrum_RunCounter() > before &&
                   Spectrum_Record()->state.load() == SPECTRUM_READY;
        },
        30.0));
    const int counter = Spectrum_RunCounter();
    EXPECT_EQ(sawDimmed, 1) << "the start buttons are dimmed while the run goes";
    EXPECT_EQ(dimmed("SPC_1"), 0);
    EXPECT_EQ(dimmed("6_P_D_INQ_0"), 0);

    // Each cycle lights LED 0 alone, switches both off, then lights LED 1 alone. One final "P:0,0"
    // follows the three cycles, making 10 commands.
    const std::string a = "P:" + std::to_string(Counts(30)) + ",0";
    const std::string b = "P:0," + std::to_string(Counts(20));
    std::vector<std::string> expected;
    for (int c = 0; c < 3; ++c)
        expected.insert(expected.end(), {a, "P:0,0", b});
    expected.push_back("P:0,0");
    EXPECT_EQ(ledCommands(expected.size()), expected);

    // The files share the stem (the prefix twice), the run counter and the start time.
    const auto files = filesIn("DATA/RunA");
    // One parameter .txt plus 3 cycles x 2 LEDs = 6 spectra.
    ASSERT_EQ(files.size(), 7u) << testing::PrintToString(files);
    char stem[64];
    // The run counter is padded to five digits, e.g. counter 12 gives "RunARunA_00012_".
    std::snprintf(stem, sizeof stem, "RunARunA_%05d_", counter);
    const std::string params = files.front(); // "." sorts before "_"

    ASSERT_EQ(params.rfind(stem, 0), 0u) << params;
    ASSERT_EQ(params.substr(params.size() - 4), ".txt");
    // The start time is what lies between the stem and ".txt".
    const std::string time =
        params.substr(std::string(stem).size(), params.size() - 4 - std::string(stem).size());
    EXPECT_EQ(ReadWholeText(folder.file("DATA/RunA/" + params)),
              "Dark_0=0\nScanAvg_0=1\nDetect_0=0\nIntegration Time_0=100\nBox Width_0=0\n"
              "POWER_0=30\n"
              "Dark_1=0\nScanAvg_1=1\nDetect_1=0\nIntegration Time_1=100\nBox Width_1=0\n"
              "POWER_1=20\n");
    // Plot numbers 0..5 alternate the LEDs, even for LED 0 and odd for LED 1. For example, plot 3
    // is LED 1 of the second cycle.
    for (int plot = 0; plot < 6; ++plot) {
        const int led = plot % 2;
        const std::string name = std::string(stem) + time + "_" + std::to_string(plot) + "_" +
                                 std::to_string(led) + ".csv";
        ASSERT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
        const std::string path = folder.file("DATA/RunA/" + name);
        EXPECT_EQ(FirstLineNumber(path), 2048) << "the count the library delivered";
        const Spectrum s = ReadSpectrum(path);
        ASSERT_GT(s.x.size(), 1000u);
        EXPECT_GE(s.x.front(), 250.0);
        EXPECT_LE(s.x.back(), 700.0);
        // The spectrum shows the LED that the "P" command lit: blue 450 nm, amber 600 nm.
        EXPECT_NEAR(PeakNm(s), led == 0 ? 450.0 : 600.0, 10.0) << name;
        EXPECT_TRUE(DebugSaid("LedNum=" + std::to_string(led) + ",File=" + folder.path() +
                              "/DATA/RunA/" + name));
    }
    EXPECT_TRUE(DebugSaid("*** Begin Loop"));
    EXPECT_TRUE(DebugSaid("*** End Loop"));

    // The power controls show the user's values again; the spectra are plotted in slots 0..5.
    EXPECT_EQ(value("P_D_INQ_0"), 30);
    EXPECT_EQ(value("P_D_INQ_1"), 20);
    // Slots 0..5 hold the six spectra and slot 6 stays -1.
    GraphRecord* graph = GraphWorking_Record();
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_GT(graph->plotHandles[static_cast<size_t>(slot)], 0) << slot;
    EXPECT_EQ(graph->plotHandles[6], -1);

    // "Calculate" of each block: the run's files of its LED, numbered 1..3, relative to the
    // largest, replacing the block's plot slot (the first cycle's spectrum of that LED).
    for (int g = 0; g < 2; ++g) {
        const std::string n = std::to_string(g);
        set("SPC_WORKON_" + n, 1);
        set("SPC_WAVELENGTH_" + n, g == 0 ? 450 : 600);
        set("SPC_WIDTHW_" + n, 20);
        FireCtrlEvent(panel, ctrl("SPC_CALCULATE_" + n), EVENT_COMMIT);
        std::vector<double> x, y;
        ASSERT_GE(GetPlotPoints(graph->graphPanel, graph->graphControl,
                                graph->plotHandles[static_cast<size_t>(g)], &x, &y),
                  0);
        // Each block relates its LED's three files to the largest, numbered 1..3.
        EXPECT_EQ(x, (std::vector<double>{1, 2, 3})) << "block " << g;
        ASSERT_EQ(y.size(), 3u);
        for (double p : y)
            EXPECT_GT(p, 0.9) << "the same power in every cycle";
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), 1.0);
    }
}

// With LED 0 at 0 % its step is skipped, so the two cycles send only LED 1's command, then the off
// command. The files keep the plot numbers 1 and 3 they would have in a run with both LEDs.
TEST_F(SpectrumRuns, OnlyLed1RecordsLed1AndNoCycleOrNoPowerRecordsNothing) {
    settings("Only1", 0, 25, 2);
    ASSERT_TRUE(press("SPC_1"));
    const std::string b = "P:0," + std::to_string(Counts(25));
    EXPECT_EQ(ledCommands(3), (std::vector<std::string>{b, b, "P:0,0"}));
    const auto files = filesIn("DATA/Only1");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(files[0].find(".txt"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("_1_1.csv"), std::string::npos) << files[1];
    EXPECT_NE(files[2].find("_3_1.csv"), std::string::npos) << files[2];

    // With zero cycles only the off command goes out, as the fourth so far, and the parameter file
    // is the only file.
    settings("NoCycle", 30, 20, 0);
    ASSERT_TRUE(press("SPC_1"));
    EXPECT_EQ(ledCommands(4).back(), "P:0,0") << "no acquisition, the LEDs-off command";
    EXPECT_EQ(filesIn("DATA/NoCycle").size(), 1u);
    auto said = TakeShownPopups(); // the person learns why nothing was drawn
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].text.find("the number of cycles is 0"), std::string::npos) << said[0].text;

    // With both powers at zero only the off command is sent. The 0.2 s wait shows no further
    // command follows, leaving 5 in all.
    settings("Zero", 0, 0, 2);
    ASSERT_TRUE(press("SPC_1"));
    EXPECT_EQ(ledCommands(5).back(), "P:0,0");
    pumpFor(0.2);
    EXPECT_EQ(ledCommands().size(), 5u) << "only the LEDs-off command";
    const auto zero = filesIn("DATA/Zero");
    ASSERT_EQ(zero.size(), 1u) << "the parameter file only";
    EXPECT_NE(zero[0].find(".txt"), std::string::npos);
    said = TakeShownPopups();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].text.find("no LED has a power"), std::string::npos) << said[0].text;
}

TEST_F(SpectrumRuns, BackgroundIsTakenDarkAndSubtractedPointByPoint) {
    settings("Plain", 30, 20, 1);
    ASSERT_TRUE(press("SPC_1"));
    const auto plain = filesIn("DATA/Plain");
    ASSERT_EQ(plain.size(), 3u);
    const Spectrum withDark = ReadSpectrum(folder.file("DATA/Plain/" + plain[1])); // LED 0
    // The plain run is not dark corrected, so the region far from the LEDs shows an offset of
    // about 1000.
    EXPECT_NEAR(MeanBetween(withDark, 660, 700), 1000.0, 100.0) << "the dark offset";

    // The plain run sent four commands: LED 0, off, LED 1, off.
    const size_t commandsBefore = ledCommands(4).size();
    settings("Bg", 30, 20, 5);
    ASSERT_TRUE(press("SPC_2"));
    // Waits for the background's two commands, then 0.3 s more, so an extra command would show up.
    ledCommands(commandsBefore + 2);
    pumpFor(0.3);
    const auto background = ledCommands();
    EXPECT_EQ(std::vector<std::string>(background.begin() + static_cast<long>(commandsBefore),
                                       background.end()),
              (std::vector<std::string>{"P:0,0", "P:0,0"}))
        << "one spectrum per LED, both off, no end command";
    EXPECT_TRUE(filesIn("DATA/Bg").empty()) << "a background run writes no file";
    EXPECT_EQ(value("P_D_INQ_0"), 30);
    EXPECT_EQ(value("P_D_INQ_1"), 20);
    const SpectrumState* s = Spectrum_Record();
    EXPECT_EQ(s->background[0].y.size(), 2048u);
    EXPECT_EQ(s->background[1].y.size(), 2048u);

    settings("Sub", 30, 20, 1);
    ASSERT_TRUE(press("SPC_1"));
    const auto sub = filesIn("DATA/Sub");
    ASSERT_EQ(sub.size(), 3u);
    const Spectrum led0 = ReadSpectrum(folder.file("DATA/Sub/" + sub[1]));
    // With the background subtracted point by point, the offset falls to about 0 while the LED 0
    // peak stays at 450 nm.
    EXPECT_NEAR(MeanBetween(led0, 660, 700), 0.0, 40.0) << "the dark offset is gone";
    EXPECT_NEAR(PeakNm(led0), 450.0, 10.0);
}

// DATA/Old exists beforehand. Empty or blank prefixes are refused with a message, and "Old" asks
// whether to continue. Answer 0 cancels. "Old  " with trailing blanks writes into DATA/Old once
// answered 1: the parameter file and one spectrum, since only LED 0 is lit in a single cycle.
TEST_F(SpectrumRuns, StartRefusalsAndTheExistingFolderQuestion) {
    ASSERT_EQ(::mkdir(folder.file("DATA").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.file("DATA/Old").c_str(), 0777), 0);
    struct Case {
        const char* prefix;
        int answer; // -1: no question expected
        std::string popupKind, popupText;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"", -1, "message", "You must give PrefixFileName ", false},
        {"   ", -1, "message", "You must give PrefixFileName ", false},
        {"Old", 0, "confirm", "Directory is exist. To continue?", false},
        {"Old  ", 1, "confirm", "Directory is exist. To continue?", true},
    };
    for (const auto& c : cases) {
        settings(c.prefix, 30, 0, 1);
        TakeShownPopups();
        if (c.answer >= 0) ScriptPopupAnswer(c.answer);
        const size_t commands = ledCommands().size();
        const int counter = Spectrum_RunCounter();
        ASSERT_TRUE(press("SPC_1")) << c.prefix;
        // The counter rises even when a start is refused, which is also what lets press() return.
        EXPECT_EQ(Spectrum_RunCounter(), counter + 1) << "every request counts";
        const auto shown = TakeShownPopups();
        ASSERT_EQ(shown.size(), 1u) << c.prefix;
        EXPECT_EQ(shown[0].kind, c.popupKind);
        EXPECT_EQ(shown[0].title, "Spectrum");
        EXPECT_EQ(shown[0].text, c.popupText);
        EXPECT_EQ(ledCommands().size() > commands, c.runs) << "'" << c.prefix << "'";
        EXPECT_EQ(filesIn("DATA/Old").size(), c.runs ? 2u : 0u) << "'" << c.prefix << "'";
        EXPECT_EQ(dimmed("SPC_1"), 0);
    }
}

TEST_F(SpectrumRuns, DeviceLostMidRunEndsTheRun) {
    // The run has 1000 cycles with 300 ms waits, and the simulator is stopped after two commands.
    // The run must come back to ready, restore the power controls and undim both start buttons.
    settings("Lost", 30, 20, 1000, 300);
    FireCtrlEvent(panel, ctrl("SPC_1"), EVENT_COMMIT);
    ASSERT_TRUE(pump([&] { return ledCommands().size() >= 2; }, 15.0));
    sims.back()->stop(); // the device is unplugged
    ASSERT_TRUE(pump([&] { return Spectrum_Record()->state.load() == SPECTRUM_READY; }, 15.0))
        << "the run does not wait for ever";
    EXPECT_TRUE(DebugSaid("Run abandoned"));
    EXPECT_EQ(value("P_D_INQ_0"), 30);
    EXPECT_EQ(value("P_D_INQ_1"), 20);
    EXPECT_EQ(dimmed("SPC_1"), 0);
    EXPECT_EQ(dimmed("SPC_2"), 0);
}

TEST_F(SpectrumRuns, ShutDownDuringALongRunDoesNotWaitForIt) {
    // The run waits 60 s between cycles, so it is mid-run when the program ends. Ending must
    // finish within 5 s, close the spectrometer once and leave no pool function running.
    settings("Long", 30, 20, 1000, 60000);
    FireCtrlEvent(panel, ctrl("SPC_1"), EVENT_COMMIT);
    ASSERT_TRUE(pump([&] { return ledCommands().size() >= 3; }, 15.0));
    const auto t0 = portsel::Clock::now();
    StartUp_End(&state);
    begun = false;
    EXPECT_LT(portsel::SecondsSince(t0), 5.0);
    EXPECT_EQ(speclinkCalls("Close"), 1);
    EXPECT_EQ(CmtRunningThreadPoolFunctions(), 0);
}

class HangingSpectrometer : public SpectrumRun {};

TEST_F(HangingSpectrometer, ShutDownEndsAnAcquisitionThatNeverAnswers) {
    ::setenv("CORVANE_SIM_SPECLINK_FAULT", "hang", 1);
    installLibrary();
    start();
    settings("Hang", 30, 0, 1);
    FireCtrlEvent(panel, ctrl("SPC_1"), EVENT_COMMIT);
    ASSERT_TRUE(pump([&] { return speclinkCalls("GetSpectrum") >= 1; }, 15.0));
    pumpFor(0.3);
    EXPECT_EQ(Spectrum_Record()->state.load(), SPECTRUM_RUNNING);
    const auto t0 = portsel::Clock::now();
    StartUp_End(&state);
    begun = false;
    EXPECT_LT(portsel::SecondsSince(t0), 8.0);
    EXPECT_EQ(CmtRunningThreadPoolFunctions(), 0);
}

} // namespace
