// The connection panel's port ring and the configuration dialog's "COM_POWER" rings: choosing
// a port, refreshing the list.
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/handovers.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/link_control.h"
#include "serial/port_work.h"
#include "serial/status_write.h"

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The value text of the ring's selected item; false when nothing is selected.
bool SelectedValue(int panel, int ring, std::string* text) {
    int index = -1;
    if (GetCtrlIndex(panel, ring, &index) < 0 || index < 0) return false;
    return GetValueFromIndex(panel, ring, index, text) >= 0;
}

} // namespace

// Enter on the ring acts as a commit.
bool PortCombo_IsCommit(int event, int eventData1) {
    return event == EVENT_COMMIT ||
           (event == EVENT_KEYPRESS && (eventData1 & VAL_VKEY_MASK) == VAL_ENTER_VKEY);
}

bool PortCombo_OpensDebugPanel(int event, int eventData1) {
    if (event != EVENT_KEYPRESS || eventData1 != VAL_F1_VKEY) return false;
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.openDebugPanel) h.openDebugPanel();
    return true;
}

int PortCombo__COMSELECT(int panel, int control, int event, void* callbackData, int eventData1,
                         int /*eventData2*/) {
    if (PortCombo_OpensDebugPanel(event, eventData1)) return 0;
    if (!PortCombo_IsCommit(event, eventData1)) return 0;
    auto* record =
        callbackData != nullptr ? static_cast<PortComboRecord*>(callbackData) : PortCombo_Record();
    std::string text;
    if (!SelectedValue(panel, control, &text)) return 0;
    if (Contains(text, "COM")) {
        Link_Choose(PortCombo_PortNumber(text), record->parentPanel.load(),
                    PORTCOMBO_REOPEN_PAUSE_MS);
    } else if (Contains(text, "Refresh")) {
        Link_Refresh(true, [&] {
            PortCombo_MoveComboSmall(record);
            PortCombo_InputComboValues(panel, control);
        });
    }
    return 0;
}

int MainWorking_COMSELECT_ONLY(int panel, int control, int event, void* /*callbackData*/,
                               int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    std::string text;
    if (!SelectedValue(panel, control, &text)) return 0;
    // A port is only read when the configuration is saved.
    if (!Contains(text, "COM") && Contains(text, "Refresh"))
        PortCombo_InputComboValues(panel, control);
    return 0;
}
