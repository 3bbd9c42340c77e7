/*
 * Opens a COM port through the port record and reports how it went. Both entry points end in
 * Report, which prints a failed open's reason on stderr and puts the reason, or an empty text
 * after success, into the link-state control's tooltip. The saved-port variant retries only while
 * the open fails as busy.
 */
#include "serial/port_open.h"

#include "runtime/serial.h"
#include "runtime/system.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_work.h"

#include <iostream>
#include <string>

namespace {

// With the 3.0 s window of the saved port this allows about 30 attempts.
constexpr int kBusyRetryMs = 100;

int Report(int opened, int portNumber, int panel, int control) {
    std::string reason;
    if (opened != 1) {
        reason = GetComOpenErrorText();
        // The runtime may give no error text; a generic reason is used instead.
        if (reason.empty()) reason = "COM" + std::to_string(portNumber) + ": cannot be opened";
        std::cerr << "corvane-control: " << reason << "\n";
    }
    // After a success the reason is empty, so this clears any earlier failure tooltip.
    if (panel > 0 && control > 0) SetCtrlAttribute(panel, control, ATTR_TOOLTIP_TEXT, reason);
    return opened;
}

} // namespace

int PortCombo_OpenPort(int portNumber, int panel, int control) {
    return Report(PortWork_Init(PortWork_Record(), portNumber), portNumber, panel, control);
}

int PortCombo_OpenSavedPort(int portNumber, int panel, int control, double busySeconds) {
    // The deadline is fixed before the first attempt. The loop stops on success, on any error
    // other than busy, or once the window has passed.
    const double until = MonotonicSeconds() + busySeconds;
    int opened = PortWork_Init(PortWork_Record(), portNumber);
    while (opened != 1 && GetComOpenErrorCode() == COM_ERR_BUSY && MonotonicSeconds() < until) {
        SleepMs(kBusyRetryMs);
        opened = PortWork_Init(PortWork_Record(), portNumber);
    }
    return Report(opened, portNumber, panel, control);
}
