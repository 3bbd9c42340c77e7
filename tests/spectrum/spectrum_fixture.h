// Test fixture of spectrum runs: the real start-up of the spectrum panel in a program folder of
// its own, the device simulator (spectrum product) on a pseudo-terminal and the simulated
// spectrometer library loaded with dlopen from the program folder. Both simulators share the
// LED powers through a state file in the program folder.
#pragma once

#include "tests/serial/port_selection_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/conversion.h"
#include "engine/handovers.h"
#include "runtime/threads.h"
#include "spectrum/spectrum_params.h"
#include "spectrum/spectrum_state.h"

namespace spectest {

using portsel::ReceivedLines;
using testpty::ReadWholeText;

inline std::string SimulatedLibrary() {
    return std::string(CORVANE_BIN_DIR) + "/../speclink-sim/libSpecLink.so";
}

// Messages the program appended to the debug panel's traffic window.
inline std::mutex gDebugLock;
inline std::vector<std::string> gDebugLines;
inline void RecordDebug(const char* text, int, int) {
    std::lock_guard<std::mutex> guard(gDebugLock);
    gDebugLines.emplace_back(text);
}
inline bool DebugSaid(const std::string& part) {
    std::lock_guard<std::mutex> guard(gDebugLock);
    for (const auto& l : gDebugLines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// The device's counts for a power control value in percent (the "P" command's conversion).
inline int Counts(int percent) {
    return conversion::TruncateToInt(conversion::PercentToCounts('P', percent));
}

class SpectrumRun : public portsel::PortSelection {
  protected:
    void SetUp() override {
        PortSelection::SetUp();
        ::setenv("CORVANE_SIM_LED_STATE", folder.file("leds").c_str(), 1);
        ::setenv("CORVANE_SIM_SPECLINK_LOG", folder.file("speclink.log").c_str(), 1);
        ::unsetenv("CORVANE_SIM_SPECLINK_FAULT");
        {
            std::lock_guard<std::mutex> guard(gDebugLock);
            gDebugLines.clear();
        }
    }
    void TearDown() override {
        PortSelection::TearDown();
        ::unsetenv("CORVANE_SIM_LED_STATE");
        ::unsetenv("CORVANE_SIM_SPECLINK_LOG");
        ::unsetenv("CORVANE_SIM_SPECLINK_FAULT");
    }

    // Puts the simulated library into the program folder.
    void installLibrary() {
        std::error_code ec;
        std::filesystem::create_symlink(SimulatedLibrary(), folder.file("libSpecLink.so"), ec);
        ASSERT_FALSE(ec) << ec.message();
        libraryInstalled = true;
    }

    // Starts the program on the spectrum panel connected to a simulated device on COM3, and
    // waits until the device has answered and the panel has been bound again after the answer.
    void start() {
        sim(3, "spectrum");
        setKey("Key", "MAINUISPECTRA.UIR");
        setKey("Power", "3");
        begin();
        MainWorking_Handovers().debugAddText = RecordDebug;
        panel = TheAppRecord().mainPanel.panel.load();
        ASSERT_GT(panel, 0);
        ASSERT_TRUE(pump([&] { return TheAppRecord().versionFlag.load() == 1; }, 10.0));
        // Each binding opens the spectrometer once per measurement start button ("SPC_1" and
        // "SPC_1SAVE_FILE"): the binding at the open and the one after the version answer.
        if (libraryInstalled)
            ASSERT_TRUE(pump([&] { return speclinkCalls("INIT") >= 4; }, 10.0));
        else
            pumpFor(0.5);
    }

    template <typename Pred> bool pump(Pred pred, double seconds) {
        return testpty::waitFor(
            [&] {
                ProcessSystemEvents();
                return pred();
            },
            seconds);
    }
    void pumpFor(double seconds) {
        pump([] { return false; }, seconds);
    }

    int ctrl(const std::string& name) const { return portsel::ControlNamed(panel, name); }
    void set(const std::string& name, int value) { SetCtrlVal(panel, ctrl(name), value); }
    void setText(const std::string& name, const std::string& value) {
        SetCtrlVal(panel, ctrl(name), value);
    }
    int value(const std::string& name) const {
        int v = -1;
        GetCtrlVal(panel, ctrl(name), &v);
        return v;
    }
    int dimmed(const std::string& name) const {
        return portsel::CtrlInt(panel, ctrl(name), ATTR_DIMMED);
    }

    // The settings of a run: powers in percent, integration times in ms. The integration time
    // is also the time the device simulator has to switch its LEDs after the "P" command went
    // out, which on a busy machine can take tens of milliseconds.
    void settings(const std::string& prefix, int power0, int power1, int cycles, int waitMs = 0,
                  int integrationMs = 100) {
        setText("SPC_PREF", prefix);
        set("P_D_INQ_0", power0);
        set("P_D_INQ_1", power1);
        set("SPC_SYCL", cycles);
        set("SPC_TIMEBT", waitMs);
        set("SPC_INT_TIM0", integrationMs);
        set("SPC_INT_TIM1", integrationMs);
    }

    // Presses a start button and waits until the run it started has ended.
    bool press(const std::string& button, double seconds = 30.0) {
        const int before = Spectrum_RunCounter();
        FireCtrlEvent(panel, ctrl(button), EVENT_COMMIT);
        return pump(
            [&] {
                return Spectrum_RunCounter() > before &&
                       Spectrum_Record()->state.load() == SPECTRUM_READY;
            },
            seconds);
    }

    // The "P" commands the device received.
    std::vector<std::string> ledCommands() const {
        std::vector<std::string> lines;
        for (const auto& r : ReceivedLines(simLog(3)))
            if (r.line.rfind("P:", 0) == 0) lines.push_back(r.line);
        return lines;
    }

    // The "P" commands once the device has received `count` of them (or 5 s have passed): a
    // line the send thread has written reaches the simulator's log a moment later.
    std::vector<std::string> ledCommands(size_t count) {
        pump([&] { return ledCommands().size() >= count; }, 5.0);
        return ledCommands();
    }

    int speclinkCalls(const std::string& call) const {
        std::istringstream in(ReadWholeText(folder.file("speclink.log")));
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.rfind(call, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> filesIn(const std::string& sub) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder.file(sub), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    int panel = 0;
    bool libraryInstalled = false;
};

} // namespace spectest
