// Test helper: the program's start-up run headless in a temporary program folder (see
// program_folder.h), with the machine's own serial ports kept out of the port list and, when a
// test starts one, a simulated device that enters itself into the folder's configuration as
// COM<port>.
#pragma once

#include "runtime/popups.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "shell/startup.h"
#include "tests/serial/isolated_ports.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/program_startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class StartedProgram : public ::testing::Test, protected ProgramStartup {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ResetUserInterfaceModelForTesting();
        ResetScriptedPopups();
        testpty::IsolateSerialPorts(folder.file("by-id"));
    }
    void TearDown() override {
        EndProgram();
        device.reset();
        ResetUserInterfaceModelForTesting();
        testpty::RestoreSerialPorts();
    }

    // The simulator of `product` as COM<port>, logging into simLog(); `more` are further
    // simulator options ("--channels", "4").
    void startDevice(int port, const std::string& product = "arvel7",
                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"--product",     product,  "--config",
                                      folder.config(), "--port", std::to_string(port),
                                      "--log",         simLog()};
        args.insert(args.end(), more.begin(), more.end());
        device = std::make_unique<testpty::SimProcess>(args);
        ASSERT_TRUE(device->ok());
    }
    std::string simLog() const { return folder.file("sim.log"); }

    // Start-up up to the user-interface loop.
    void begin() { ASSERT_EQ(BeginProgram(), STARTUP_RUN_LOOP); }

    ProgramFolder folder;
    std::unique_ptr<testpty::SimProcess> device;
};
