// Test helpers: the real Qt view on a fresh panel model. StartFreshView is the one way the view
// tests start the view; BeginIsolatedView adds what tests that run the program's own start-up
// against simulators need: the port map is the program folder's configuration and none of the
// machine's own ports is detected, so a test sees only the devices it started.
#pragma once

#include "runtime/events.h"
#include "runtime/qt/view.h"
#include "runtime/userint.h"
#include "tests/serial/isolated_ports.h"

#include <gtest/gtest.h>

#include <string>

namespace testview {

// The command line the view and the run-time are started with.
inline int& ViewArgc() {
    static int argc = 1;
    return argc;
}
inline char** ViewArgv() {
    static char name[] = "corvane-view-test";
    static char* argv[] = {name, nullptr};
    return argv;
}

// Closes what an earlier test left open and starts the view on a fresh panel model.
inline ::testing::AssertionResult StartFreshView() {
    CloseUserInterface();
    CloseQtView();
    ResetUserInterfaceModelForTesting();
    if (InitQtView(ViewArgc(), ViewArgv()) != 1) return ::testing::AssertionFailure() << "no view";
    return ::testing::AssertionSuccess();
}

// Starts the view with the machine's ports kept out; by-id links are looked for in `byIdFolder`.
inline ::testing::AssertionResult BeginIsolatedView(const std::string& byIdFolder) {
    ::testing::AssertionResult started = StartFreshView();
    if (!started) return started;
    testpty::IsolateSerialPorts(byIdFolder);
    return ::testing::AssertionSuccess();
}

// Closes the view and gives the machine's ports back.
inline void EndIsolatedView() {
    CloseQtView();
    ResetUserInterfaceModelForTesting();
    testpty::RestoreSerialPorts();
}

} // namespace testview
