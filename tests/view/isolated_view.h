// Test helper: the real Qt view on a fresh panel model, for tests that run the program's own
// start-up against simulators. The port map is the program folder's configuration and none of
// the machine's own ports is detected, so a test sees only the devices it started.
#pragma once

#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testview {

// Starts the view; by-id links are looked for in `byIdFolder`.
inline ::testing::AssertionResult BeginIsolatedView(const std::string& byIdFolder) {
    CloseUserInterface();
    CloseQtView();
    ResetUserInterfaceModelForTesting();
    static int argc = 1;
    static char name[] = "corvane-view-test";
    static char* argv[] = {name, nullptr};
    if (InitQtView(argc, argv) != 1) return ::testing::AssertionFailure() << "no view";
    SetSerialMapConfigPath("");
    SetSerialDetectorForTesting([] { return std::vector<DetectedSerialPort>{}; });
    SetSerialByIdFolderForTesting(byIdFolder);
    return ::testing::AssertionSuccess();
}

// Closes the view and gives the machine's ports back.
inline void EndIsolatedView() {
    CloseQtView();
    ResetUserInterfaceModelForTesting();
    SetSerialDetectorForTesting(nullptr);
    SetSerialByIdFolderForTesting("");
}

} // namespace testview
