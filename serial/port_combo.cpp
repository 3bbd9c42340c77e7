// The connection panel: attaching it to the product panel, its controls, the status display and
// the two layouts of the product panel.
#include "serial/port_combo.h"

#include <algorithm>

#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/handovers.h"
#include "runtime/userint.h"
#include "serial/port_work.h"

namespace {

// The record that PortCombo_Record hands out and that PortCombo_INIT_POINTERS falls back to when
// it is given none.
PortComboRecord theRecord;

constexpr int kSmallTop = 20; // room for a menu bar above the connection panel
constexpr int kInset = 2;     // the connection panel inside the placeholder's frame

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

int PanelInt(int panel, int attr) {
    int v = 0;
    GetPanelAttribute(panel, attr, &v);
    return v;
}

int CtrlInt(int panel, int control, int attr) {
    int v = 0;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

void Centre(int panel) {
    SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
}

// Notes what the panel has grown by since the full layout was applied.
void NoteGrowth(PortComboRecord* record, int parent) {
    // Growth is measured only while a full layout is shown, because the small layout is smaller
    // than the full size. Example: full 800x600 applied, then the graph toggle makes it 800x900,
    // so grownHeight becomes 300. A size below the full one clamps to 0.
    if (!record->fullShown) return;
    record->grownWidth = std::max(0, PanelInt(parent, ATTR_WIDTH) - record->fullWidth);
    record->grownHeight = std::max(0, PanelInt(parent, ATTR_HEIGHT) - record->fullHeight);
}

} // namespace

PortComboRecord* PortCombo_Record() {
    return &theRecord;
}

PortComboRecord* PortCombo_INIT_POINTERS(PortComboRecord* record) {
    PortComboRecord* r = record != nullptr ? record : &theRecord;
    // The handles, sizes and status id go back to 0, and setColor stays null until
    // PortCombo_InitPanelUI installs it.
    for (std::atomic<int32_t>* field :
         {&r->placeholder, &r->connectionPanel, &r->parentPanel, &r->portRing, &r->ownWidth,
          &r->ownHeight, &r->parentWidth, &r->parentHeight, &r->status}) {
        field->store(0);
    }
    r->fullShown = false;
    r->fullWidth = r->fullHeight = r->grownWidth = r->grownHeight = 0;
    r->setColor = nullptr;
    r->initParentSize = PortCombo_InitParentSize;
    r->restoreAll = PortCombo_RestoreAll;
    // This also resets the link controller and the product-panel ring's layout. It routes the
    // engine's ring filling and "COM_POWER" commits to this module.
    Link_Reset();
    PortCombo_ResetProductRing();
    EngineHandovers& h = MainWorking_Handovers();
    h.portFillRing = PortCombo_InputComboValues;
    h.comSelectOnly = MainWorking_COMSELECT_ONLY;
    return r;
}

int PortCombo_InitPanelUI(PortComboRecord* record, int productPanel, int placeholder,
                          int savedPort) {
    record->setColor = PortCombo_SetColorPort;
    // The parent is stored before the panel loads because PortCombo_MoveComboSmall returns early
    // while either handle is 0.
    record->parentPanel.store(productPanel);
    record->placeholder.store(placeholder);

    const int panel = LoadPanel(productPanel, PORTCOMBO_PANEL_FILE, 1);
    if (panel > 0) {
        record->connectionPanel.store(panel);
        SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 1);
        // The product panel's size is captured before the small layout shrinks it, since it
        // becomes the full size PortCombo_RestoreAll brings back. The connection panel's own size
        // is what the small layout fits to.
        record->parentWidth.store(PanelInt(productPanel, ATTR_WIDTH));
        record->parentHeight.store(PanelInt(productPanel, ATTR_HEIGHT));
        record->ownWidth.store(PanelInt(panel, ATTR_WIDTH));
        record->ownHeight.store(PanelInt(panel, ATTR_HEIGHT));
        // The panel is laid out small, then shown, then its controls are wired.
        // PortCombo_InitControl repeats the small layout when it finds the ring.
        PortCombo_MoveComboSmall(record);
        DisplayPanel(panel);
        PortCombo_InitControl(record, panel);
    }
    // Without its connection panel the product panel keeps its full size; the saved port is
    // still opened so that the product works.

    if (savedPort <= 0) return 0;
    // At start the port may still be held by the instance that restarted this one.
    return Link_OpenAndBind(savedPort, productPanel, false, PORTCOMBO_SAVED_PORT_BUSY_S);
}

void PortCombo_InitControl(PortComboRecord* record, int connectionPanel) {
    int id = 0;
    GetPanelAttribute(connectionPanel, ATTR_PANEL_FIRST_CTRL, &id);
    // Walks the control chain from the first control and matches constant names by substring. It
    // ends at id 0 or when reading the next control fails. A name containing "PORTCOMBO" takes the
    // ring branch even if it also contains another key.
    while (id > 0) {
        std::string name;
        GetCtrlAttribute(connectionPanel, id, ATTR_CONSTANT_NAME, &name);
        if (Contains(name, "PORTCOMBO")) {
            // The record is the callback data, so the ring's callback acts on this record.
            InstallCtrlCallback(connectionPanel, id, PortCombo__COMSELECT, record);
            PortCombo_MoveComboSmall(record);
            record->portRing.store(id);
            PortCombo_InputComboValues(connectionPanel, id);
        } else if (Contains(name, "EXIT_BUTTON")) {
            InstallCtrlCallback(connectionPanel, id, PortCombo_ExitCallBak, record);
        } else if (Contains(name, "CONNECT_STATUS")) {
            record->status.store(id);
        }
        if (GetCtrlAttribute(connectionPanel, id, ATTR_NEXT_CTRL, &id) < 0) break;
    }
}

int PortCombo_SetColorPort(PortComboRecord* record, int32_t color) {
    // Only atomic fields are read here, because the reply thread calls this too.
    const int panel = record->connectionPanel.load();
    if (panel <= 0) return 1;
    // While the link is lost any colour except red is dropped, so a failure can still be shown.
    if (color != PORTCOMBO_RED && Link_State() == LINK_LOST) return 1;
    const int status = record->status.load();
    SetCtrlAttribute(panel, status, ATTR_TEXT_COLOR, static_cast<int>(color));
    if (color == PORTCOMBO_RED) {
        SetCtrlVal(panel, status, PORTCOMBO_FAIL_TEXT);
        return 1;
    }
    SetCtrlVal(panel, status, PORTCOMBO_CONNECTED_TEXT);
    SetCtrlAttribute(panel, status, ATTR_TOOLTIP_TEXT, std::string());
    // The ring shows the port the port record has open; with port 5 it is set to "COM5".
    const int open = PortWork_Record()->portNumber.load();
    SetCtrlVal(panel, record->portRing.load(), "COM" + std::to_string(open));
    return 1;
}

std::string PortCombo_SilentTip(int port) {
    return "COM" + std::to_string(port) +
           ": the device answered before, but has sent nothing for more than " +
           std::to_string(LINK_NO_ANSWER_MS / 1000) +
           " seconds. The readings are not being updated. Choose the port again (or Refresh, "
           "then the port) to reconnect.";
}

void PortCombo_ShowLinkState(PortComboRecord* record, const LinkShown& shown) {
    const int panel = record->connectionPanel.load();
    const int status = record->status.load();
    if (panel <= 0) return;
    const std::string port = "COM" + std::to_string(shown.port);
    // The defaults are red, the fail text and an empty tooltip. LINK_NO_PORT keeps all three, so
    // it also clears an earlier tooltip.
    int32_t color = PORTCOMBO_RED;
    std::string text = PORTCOMBO_FAIL_TEXT;
    std::string tip;
    switch (shown.state) {
    case LINK_NO_PORT:
        break;
    case LINK_FAILED:
        if (!shown.brief.empty()) text += ": " + shown.brief;
        tip = shown.reason;
        break;
    case LINK_CONNECTING:
        color = PORTCOMBO_AMBER;
        text = PORTCOMBO_CONNECTING_TEXT;
        tip = port + " is open; waiting for the device to answer.";
        break;
    case LINK_NO_ANSWER:
        color = PORTCOMBO_ORANGE;
        text = PORTCOMBO_NO_ANSWER_TEXT;
        tip = port + " is open, but no device answers on it. Is the device switched on, and is "
                     "this its port?";
        break;
    case LINK_SILENT:
        color = PORTCOMBO_ORANGE;
        text = PORTCOMBO_NO_ANSWER_TEXT;
        tip = PortCombo_SilentTip(shown.port);
        break;
    case LINK_CONNECTED:
        // Returns before the common tail, so the connected text, the cleared tooltip and the ring
        // value all come from PortCombo_SetColorPort.
        PortCombo_SetColorPort(record, PORTCOMBO_GREEN);
        return;
    case LINK_LOST:
        // The red default is kept, and a reason, when one is given, goes on its own tooltip line.
        text = PORTCOMBO_LOST_TEXT;
        tip = port + ": the device went away. It is connected again as soon as it is back; "
                     "choose another port or Refresh to stop waiting.";
        if (!shown.reason.empty()) tip += "\n" + shown.reason;
        break;
    }
    SetCtrlAttribute(panel, status, ATTR_TEXT_COLOR, static_cast<int>(color));
    SetCtrlVal(panel, status, text);
    SetCtrlAttribute(panel, status, ATTR_TOOLTIP_TEXT, tip);
}

void PortCombo_MoveComboSmall(PortComboRecord* record) {
    const int parent = record->parentPanel.load();
    const int panel = record->connectionPanel.load();
    if (parent <= 0 || panel <= 0) return;
    const int w = record->ownWidth.load();
    const int h = record->ownHeight.load();
    // Growth is noted before fullShown is cleared, so what was added in the full layout survives
    // the shrink.
    NoteGrowth(record, parent);
    record->fullShown = false;
    // Example: an own size of 300x80 gives a product panel of 300x100, with the connection panel
    // at left 0, top 20.
    SetPanelAttribute(parent, ATTR_HEIGHT, h + kSmallTop);
    SetPanelAttribute(parent, ATTR_WIDTH, w);
    Centre(parent);
    SetPanelAttribute(panel, ATTR_HEIGHT, h);
    SetPanelAttribute(panel, ATTR_WIDTH, w);
    SetPanelAttribute(panel, ATTR_LEFT, 0);
    SetPanelAttribute(panel, ATTR_TOP, kSmallTop);
}

void PortCombo_RestoreAll(PortComboRecord* record) {
    const int parent = record->parentPanel.load();
    const int panel = record->connectionPanel.load();
    if (parent <= 0 || panel <= 0) return;
    // Growth is measured against the previous full size before the stored parent size replaces it,
    // so a second call in a row measures the same growth again.
    NoteGrowth(record, parent);
    record->fullWidth = record->parentWidth.load();
    record->fullHeight = record->parentHeight.load();
    record->fullShown = true;
    // Example: full 800x600 with 300 of grown height gives 800x900.
    SetPanelAttribute(parent, ATTR_WIDTH, record->fullWidth + record->grownWidth);
    SetPanelAttribute(parent, ATTR_HEIGHT, record->fullHeight + record->grownHeight);
    Centre(parent);
    const int place = record->placeholder.load();
    // The placeholder is read after the resize, and the panel fills it less the inset on each
    // side. A placeholder at top 40, left 10, 304x84 gives top 42, left 12, 300x80.
    SetPanelAttribute(panel, ATTR_TOP, CtrlInt(parent, place, ATTR_TOP) + kInset);
    SetPanelAttribute(panel, ATTR_LEFT, CtrlInt(parent, place, ATTR_LEFT) + kInset);
    SetPanelAttribute(panel, ATTR_WIDTH, CtrlInt(parent, place, ATTR_WIDTH) - 2 * kInset);
    SetPanelAttribute(panel, ATTR_HEIGHT, CtrlInt(parent, place, ATTR_HEIGHT) - 2 * kInset);
    SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 1);
}

void PortCombo_InitParentSize(PortComboRecord* record, int32_t width, int32_t height,
                              int32_t flags) {
    bool changed = true;
    // With ONLY_GROW, each extent keeps the larger value. Stored 800x600 and given 700x650 keeps
    // width 800, takes height 650 and counts as changed. Given 700x500, nothing changes and no
    // layout is applied.
    if ((flags & PORTCOMBO_ONLY_GROW) != 0) {
        changed = false;
        if (width > record->parentWidth.load()) {
            record->parentWidth.store(width);
            changed = true;
        }
        if (height > record->parentHeight.load()) {
            record->parentHeight.store(height);
            changed = true;
        }
    } else {
        // Without ONLY_GROW the size counts as changed even when it equals the stored one.
        record->parentWidth.store(width);
        record->parentHeight.store(height);
    }
    if (changed && (flags & PORTCOMBO_APPLY_FULL_LAYOUT) != 0) PortCombo_RestoreAll(record);
}

void PortCombo_InitPanelSize(PortComboRecord* record, int32_t height, int32_t width) {
    // The parameters come height first, then width.
    record->ownWidth.store(width);
    record->ownHeight.store(height);
}
