// The first start end to end: the product-selection panel connected to the simulated device, the
// product flag switched off and "Save Configuration and Reload" pressed run in this test's own
// start-up; the program then starts itself anew — the real program, under a private X display —
// with the dynamic-LED panel, and connects to the same device while this instance still closes
// the port.
#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "shell/startup.h"
#include "tests/app/x_display.h"
#include "tests/serial/isolated_ports.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testpty::ReadWholeText;
using testpty::ReceivedLines;
using testpty::SimProcess;
using testpty::waitFor;

const std::string kBareTitle = "^ - " + std::to_string(CORVANE_VERSION_MAJOR) + "\\." +
                               std::to_string(CORVANE_VERSION_MINOR) + "\\." +
                               std::to_string(CORVANE_VERSION_PATCH) + "\\." +
                               std::to_string(CORVANE_VERSION_TWEAK) + "$";

// The environment of the program this test starts: the private display instead of the
// offscreen platform of the tests.
class DisplayEnvironment {
  public:
    explicit DisplayEnvironment(const std::string& display) {
        keep("DISPLAY");
        keep("QT_QPA_PLATFORM");
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
    }
    ~DisplayEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

  private:
    void keep(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v != nullptr ? v : "");
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(FirstStart, SaveConfigurationAndReloadStartsTheChosenProductConnected) {
    if (FindProgram("Xvfb").empty() || FindProgram("xdotool").empty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const std::string program = std::string(CORVANE_BIN_DIR) + "/corvane-control";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "the program is not built (a build without the view)";
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    // The program folder's executable is the real program, which the reload starts.
    namespace fs = std::filesystem;
    fs::remove(folder.file("corvane-control"));
    ASSERT_TRUE(fs::copy_file(program, folder.file("corvane-control")));
    XDisplay display(folder.file("xvfb.log"));
    ASSERT_TRUE(display.ok()) << ReadWholeText(folder.file("xvfb.log"));
    DisplayEnvironment environment(display.name());

    ResetUserInterfaceModelForTesting();
    testpty::IsolateSerialPorts(folder.file("by-id"));
    SimProcess device(
        {"--config", folder.config(), "--port", "3", "--log", folder.file("sim.log")});
    ASSERT_TRUE(device.ok());
    WritePrivateProfileString("Section", "Power", "3", folder.config().c_str());

    // This instance: the product selection, connected.
    StartupState state;
    char name[] = "corvane-control";
    char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_EQ(StartUp_Begin(argc, argv, &state), STARTUP_RUN_LOOP);
    EXPECT_EQ(state.config.panelFile, "GetProduct.uir");
    const int panel = state.panel;
    bool connected = false;
    PostDeferredCall([&] {
        connected = waitFor(
            [] {
                ProcessSystemEvents();
                return TheAppRecord().versionFlag.load() == 1;
            },
            20.0);
        const int flag = GetCtrlIdFromConstantName(panel, "V_D_OUO_2");
        SetCtrlVal(panel, flag, 0);
        FireCtrlEvent(panel, flag, EVENT_COMMIT);
        FireCtrlEvent(panel, GetCtrlIdFromConstantName(panel, "SAVE_LOAD"), EVENT_COMMIT);
    });
    EXPECT_EQ(StartUp_RunLoop(&state), 0);
    StartUp_End(&state);
    ResetUserInterfaceModelForTesting();
    testpty::RestoreSerialPorts();
    EXPECT_TRUE(connected);

    char value[100];
    GetPrivateProfileString("Section", "Key", "", value, sizeof value, folder.config().c_str());
    EXPECT_EQ(std::string(value), "DINAMIC_LEDS.uir");
    EXPECT_EQ(GetPrivateProfileInt("Section", "Power", -1, folder.config().c_str()), 3);

    // The new instance: its window grows to the dynamic-LED panel once the device has answered.
    const unsigned long window = display.waitForWindow(kBareTitle, 60.0);
    ASSERT_NE(window, 0u) << ReadWholeText(folder.file("sim.log"));
    int width = 0, height = 0;
    waitFor(
        [&] {
            display.windowSize(window, &width, &height);
            return width >= 900;
        },
        60.0);
    EXPECT_GE(width, 900) << ReadWholeText(folder.file("sim.log"));

    // On the wire: this instance's goodbye, then the new instance's version query answered.
    const std::vector<std::string> lines = ReceivedLines(folder.file("sim.log"));
    std::size_t goodbye = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "O:0") goodbye = i;
    ASSERT_LT(goodbye, lines.size());
    bool queried = false, exposure = false;
    for (std::size_t i = goodbye; i < lines.size(); ++i) {
        queried = queried || lines[i] == "V:0";
        exposure = exposure || (queried && lines[i] == "E:15");
    }
    EXPECT_TRUE(exposure) << ReadWholeText(folder.file("sim.log"));

    ASSERT_TRUE(display.requestClose(window));
    EXPECT_TRUE(waitFor([&] { return display.searchTitle(kBareTitle).empty(); }, 20.0));
}

} // namespace
