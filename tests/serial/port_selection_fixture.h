// Test fixture of port selection: the real start-up, panel model and termios ports against
// device simulators on pseudo-terminals, in a program folder of its own, with helpers that read
// the connection panel and the simulators' logs.
#pragma once

#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/main_callbacks.h"
#include "shell/startup.h"
#include "tests/serial/isolated_ports.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/program_startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace portsel {

using testpty::SimProcess;
using testpty::waitFor;
using Clock = std::chrono::steady_clock;

// Elapsed seconds as a double, on the same footing as the simulators' log time stamps.
inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines the simulator received, with their time stamps, from its log.
using Received = testpty::SimLogLine;
// Only the "RX" lines, i.e. what the simulator received from the program, each with its time
// stamp.
inline std::vector<Received> ReceivedLines(const std::string& logFile) {
    return testpty::ReadSimLog(logFile, "RX");
}
using testpty::CountReceived;

// Return codes are ignored here and in the helpers below; the tests judge the values read.
inline std::string CtrlText(int panel, int control) {
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}
inline std::string Tooltip(int panel, int control) {
    std::string s;
    GetCtrlAttribute(panel, control, ATTR_TOOLTIP_TEXT, &s);
    return s;
}
// v starts at -12345, so a read that writes nothing yields that marker rather than an
// uninitialised int.
inline int CtrlInt(int panel, int control, int attr) {
    int v = -12345;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}
inline int PanelInt(int panel, int attr) {
    int v = -12345;
    GetPanelAttribute(panel, attr, &v);
    return v;
}

struct Item {
    std::string label, value;
};
// Label and value of every item, in index order; n starts at zero, so a count that is not written
// gives an empty list.
inline std::vector<Item> Items(int panel, int ring) {
    std::vector<Item> items;
    int n = 0;
    GetNumListItems(panel, ring, &n);
    for (int i = 0; i < n; ++i) {
        Item it;
        GetLabelFromIndex(panel, ring, i, &it.label);
        GetValueFromIndex(panel, ring, i, &it.value);
        items.push_back(it);
    }
    return items;
}
// Index of the first item with a matching value, or -1 when none matches.
inline int IndexOfValue(int panel, int ring, const std::string& value) {
    const auto items = Items(panel, ring);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value) return static_cast<int>(i);
    return -1;
}

// A negative id from the lookup is clamped to 0.
inline int ControlNamed(int panel, const std::string& name) {
    return std::max(GetCtrlIdFromConstantName(panel, name), 0);
}

// Each test gets a ProgramFolder of its own; the fields below hold simulators and control ids
// shared by SetUp, begin and TearDown.
class PortSelection : public ::testing::Test, protected ProgramStartup {
  protected:
    // The assertion checks that, after isolation, the port map is read from this test's folder's
    // configuration, the same file the simulators write into.
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ResetUserInterfaceModelForTesting();
        testpty::IsolateSerialPorts(folder.file("by-id"));
        ASSERT_EQ(SerialMapConfigPath(), folder.config());
    }
    // Ends the program before destroying the simulators, then resets the shared UI model and gives
    // the serial ports back, so no state crosses into the next test.
    void TearDown() override {
        EndProgram();
        sims.clear();
        ResetUserInterfaceModelForTesting();
        testpty::RestoreSerialPorts();
    }

    // A simulator that puts itself into the program folder's configuration as COM`port`.
    SimProcess& sim(int port, const std::string& product = "arvel7") {
        // sims owns each simulator until TearDown; the returned reference stays valid as the
        // vector grows because it holds pointers. The log name matches simLog.
        sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{
            "--product", product, "--config", folder.config(), "--port", std::to_string(port),
            "--log", folder.file("sim" + std::to_string(port) + ".log")}));
        EXPECT_TRUE(sims.back()->ok());
        return *sims.back();
    }
    std::string simLog(int port) const {
        return folder.file("sim" + std::to_string(port) + ".log");
    }

    // Writes into [Section] of the configuration file the simulators also register in.
    void setKey(const char* key, const std::string& value) {
        WritePrivateProfileString("Section", key, value.c_str(), folder.config().c_str());
    }

    // Asserts start-up reached the run loop, then caches the connection panel, port ring and
    // status control ids from the port combo record.
    void begin() {
        ASSERT_EQ(BeginProgram(), STARTUP_RUN_LOOP);
        record = PortCombo_Record();
        combo = record->connectionPanel.load();
        ring = record->portRing.load();
        status = record->status.load();
    }

    // Selects the item with this value on a ring and commits, as a person does.
    void choose(int panel, int control, const std::string& value) {
        // A missing value fails the test with the value printed, rather than selecting index -1.
        const int index = IndexOfValue(panel, control, value);
        ASSERT_GE(index, 0) << value;
        SetCtrlIndex(panel, control, index);
        FireCtrlEvent(panel, control, EVENT_COMMIT);
    }

    int openPort() const { return PortWork_Record()->portNumber.load(); }
    AppRecord& app() const { return TheAppRecord(); }

    ProgramFolder folder;
    std::vector<std::unique_ptr<SimProcess>> sims;
    // Set by begin(); null and zeros before it is called.
    PortComboRecord* record = nullptr;
    int combo = 0, ring = 0, status = 0;
};

} // namespace portsel
