// The exit button and the orderly shut-down of the link (run by the link controller, once).
#include "runtime/events.h"
#include "runtime/userint.h"
#include "serial/link_control.h"
#include "serial/port_combo.h"

bool PortCombo_ShutDownDone() {
    return Link_CloseAllDone();
}

void PortCombo_CloseAll() {
    Link_CloseAll();
}

int PortCombo_ExitCallBak(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                          int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    PortCombo_CloseAll();
    QuitUserInterface(0);
    return 0;
}
