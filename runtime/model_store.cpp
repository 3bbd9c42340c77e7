// The model's records, its lock, look-ups and observer notifications.
#include "runtime/model_store.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace corvane::model {

// A function-local static: built on the first call, and that first construction is thread-safe.
Model& TheModel() {
    static Model model;
    return model;
}

// The single mutex for every record. The caller keeps the returned lock for as long as it uses
// pointers from the look-ups.
std::unique_lock<std::mutex> LockModel() {
    return std::unique_lock<std::mutex>(TheModel().mutex);
}

// nullptr for a handle never given or already discarded; the pointer stays valid only while the
// lock is held and the panel is kept.
Panel* FindPanel(int handle) {
    auto& panels = TheModel().panels;
    auto it = panels.find(handle);
    return it == panels.end() ? nullptr : it->second.get();
}

Control* FindControl(Panel* panel, int id) {
    if (!panel) return nullptr;
    // Controls stay in the order of their ids (new ones get the next id and go at the end), so
    // a look-up is a binary search: walking a panel of N controls costs N log N, not N squared.
    auto& controls = panel->controls;
    auto it = std::lower_bound(controls.begin(), controls.end(), id,
                               [](const Control& c, int wanted) { return c.id < wanted; });
    // lower_bound gives the first id not below the wanted one, so the exact match is checked: with
    // ids 1, 2, 4, a look-up of 3 lands on 4 and gives nullptr.
    return it != controls.end() && it->id == id ? &*it : nullptr;
}

int FindControlIdByName(Panel* panel, const std::string& constantName) {
    if (!panel) return 0;
    // Rebuilt in one pass over the controls on the first look-up after a change; later look-ups
    // are hash look-ups until ControlNamesChanged.
    if (!panel->nameIndexValid) {
        panel->nameIndex.clear();
        for (const Control& c : panel->controls)
            panel->nameIndex.emplace(c.constantName, c.id); // keeps the first of a name
        panel->nameIndexValid = true;
    }
    auto it = panel->nameIndex.find(constantName);
    return it == panel->nameIndex.end() ? 0 : it->second;
}

// Clearing also frees the old map; the next FindControlIdByName rebuilds it.
void ControlNamesChanged(Panel* panel) {
    panel->nameIndexValid = false;
    panel->nameIndex.clear();
}

MenuBar* FindMenuBar(int handle) {
    auto& bars = TheModel().menuBars;
    auto it = bars.find(handle);
    return it == bars.end() ? nullptr : it->second.get();
}

// Ids start at 1, so 0 (as in an item's `submenu` meaning none) and out-of-range ids give nullptr.
MenuNode* FindMenuNode(MenuBar* bar, int id) {
    if (!bar || id < 1 || id > static_cast<int>(bar->nodes.size())) return nullptr;
    return &bar->nodes[static_cast<size_t>(id - 1)];
}

// On a bad panel `*c` is not written.
int LookupControl(int panel, int control, Panel** p, Control** c) {
    *p = FindPanel(panel);
    if (!*p) return UIE_BadPanelHandle;
    *c = FindControl(*p, control);
    if (!*c) return UIE_BadControlId;
    return 0;
}

void NotifyPanelCreated(int panel) {
    if (auto* o = TheModel().observer) o->panelCreated(panel);
}
void NotifyPanelChanged(int panel, uint32_t what) {
    // A change mask of 0 sends nothing, so an operation that changed nothing stays silent; with no
    // observer every notification is skipped.
    if (auto* o = TheModel().observer; o && what) o->panelChanged(panel, what);
}
void NotifyPanelDiscarded(int panel) {
    if (auto* o = TheModel().observer) o->panelDiscarded(panel);
}
void NotifyControlCreated(int panel, int control) {
    if (auto* o = TheModel().observer) o->controlCreated(panel, control);
}
void NotifyControlChanged(int panel, int control, uint32_t what) {
    if (auto* o = TheModel().observer; o && what) o->controlChanged(panel, control, what);
}
void NotifyControlDiscarded(int panel, int control) {
    if (auto* o = TheModel().observer) o->controlDiscarded(panel, control);
}

// Handles come from counters that only grow, so a discarded panel's handle is not given again. The
// menu bar is attached before the panel enters the map and before the notification, so the
// observer's first snapshot already shows the bar.
int AddPanel(std::unique_ptr<Panel> panel, int parent, std::unique_ptr<MenuBar> bar) {
    auto lock = LockModel();
    Model& m = TheModel();
    Panel* parentPanel = nullptr;
    if (parent != 0) {
        parentPanel = FindPanel(parent);
        if (!parentPanel) return UIE_BadPanelHandle;
    }
    int handle = m.nextPanel++;
    panel->handle = handle;
    panel->parent = parent;
    if (parentPanel)
        parentPanel->children.push_back(handle);
    else
        m.topLevel.push_back(handle);
    if (bar) {
        int barHandle = m.nextMenuBar++;
        bar->handle = barHandle;
        bar->panel = handle;
        panel->menuBar = barHandle;
        m.menuBars.emplace(barHandle, std::move(bar));
    }
    m.panels.emplace(handle, std::move(panel));
    NotifyPanelCreated(handle);
    return handle;
}

void RemoveMenuBarLocked(int handle) {
    Model& m = TheModel();
    MenuBar* bar = FindMenuBar(handle);
    if (!bar) return;
    // The panel is cleared only if it still points at this bar, so removing an old bar never
    // detaches a newer one.
    if (Panel* p = FindPanel(bar->panel); p && p->menuBar == handle) {
        p->menuBar = 0;
        NotifyPanelChanged(p->handle, CHANGE_ITEMS);
    }
    m.menuBars.erase(handle);
}

// With panel 0 the bar is stored unattached. A replaced bar is removed first, which sends one
// CHANGE_ITEMS, and attaching sends another. Returns the new handle or UIE_BadPanelHandle.
int AddMenuBar(std::unique_ptr<MenuBar> bar, int panel) {
    auto lock = LockModel();
    Model& m = TheModel();
    Panel* p = nullptr;
    if (panel != 0) {
        p = FindPanel(panel);
        if (!p) return UIE_BadPanelHandle;
        if (p->menuBar) RemoveMenuBarLocked(p->menuBar);
    }
    int handle = m.nextMenuBar++;
    bar->handle = handle;
    bar->panel = panel;
    m.menuBars.emplace(handle, std::move(bar));
    if (p) {
        p->menuBar = handle;
        NotifyPanelChanged(panel, CHANGE_ITEMS);
    }
    return handle;
}

void ReportProblem(const std::string& where, const std::string& reason) {
    std::fprintf(stderr, "corvane: %s: %s\n", where.c_str(), reason.c_str());
}

// Besides the listed styles, any style from 280 to 289 counts as known.
bool IsKnownStyle(int style) {
    switch (style) {
    case CTRL_NUMERIC:
    case CTRL_STRING:
    case CTRL_TEXT_BOX:
    case CTRL_COMMAND_BUTTON:
    case CTRL_RING:
    case CTRL_TEXT_MSG:
    case CTRL_DECORATION:
    case CTRL_GRAPH:
    case CTRL_NUMERIC_SLIDE:
    case CTRL_NUMERIC_VSLIDE:
    case CTRL_SQUARE_BUTTON:
        return true;
    default:
        return style >= 280 && style <= 289;
    }
}

// Fields a kind does not set keep Control's defaults (range 0 to 0, precision 0). A vertical slide
// swaps the horizontal size: 40 by 150 instead of 150 by 40.
Control MakeControl(int style) {
    Control c;
    c.style = style;
    c.kind = KindOfStyle(style);
    switch (c.kind) {
    case KIND_NUMERIC:
        c.dataType = VAL_DOUBLE;
        // Numerics start with no practical bound: the whole double range.
        c.minValue = -DBL_MAX;
        c.maxValue = DBL_MAX;
        c.precision = 2;
        c.width = 80;
        c.height = 20;
        break;
    case KIND_NUMERIC_SLIDE:
        c.dataType = VAL_DOUBLE;
        c.minValue = 0.0;
        c.maxValue = 10.0;
        c.precision = 2;
        c.width = style == CTRL_NUMERIC_VSLIDE ? 40 : 150;
        c.height = style == CTRL_NUMERIC_VSLIDE ? 150 : 40;
        break;
    case KIND_STRING:
        c.dataType = VAL_STRING;
        c.width = 120;
        c.height = 20;
        break;
    case KIND_TEXT_BOX:
        c.dataType = VAL_STRING;
        c.width = 200;
        c.height = 100;
        break;
    case KIND_TEXT_MSG:
        c.dataType = VAL_STRING;
        c.width = 100;
        c.height = 16;
        break;
    case KIND_COMMAND_BUTTON:
        c.dataType = VAL_INTEGER;
        c.width = 80;
        c.height = 24;
        break;
    case KIND_TOGGLE_BUTTON:
    case KIND_BINARY_SWITCH:
    case KIND_CHECK_BOX:
        c.dataType = VAL_INTEGER;
        c.width = 60;
        c.height = 24;
        break;
    case KIND_RING:
        c.dataType = VAL_INTEGER;
        c.width = 120;
        c.height = 20;
        break;
    case KIND_DECORATION:
        c.dataType = VAL_INTEGER;
        c.width = 100;
        c.height = 100;
        break;
    case KIND_GRAPH:
        c.dataType = VAL_DOUBLE;
        c.width = 300;
        c.height = 200;
        break;
    }
    return c;
}

} // namespace corvane::model

using namespace corvane::model;

// Unlisted styles above CTRL_CHECK_BOX up to 289 become toggle buttons; every other unknown style
// falls back to a numeric.
CtrlKind KindOfStyle(int style) {
    switch (style) {
    case CTRL_NUMERIC:
        return KIND_NUMERIC;
    case CTRL_STRING:
        return KIND_STRING;
    case CTRL_TEXT_BOX:
        return KIND_TEXT_BOX;
    case CTRL_COMMAND_BUTTON:
        return KIND_COMMAND_BUTTON;
    case CTRL_RING:
        return KIND_RING;
    case CTRL_TEXT_MSG:
        return KIND_TEXT_MSG;
    case CTRL_DECORATION:
        return KIND_DECORATION;
    case CTRL_GRAPH:
        return KIND_GRAPH;
    case CTRL_NUMERIC_SLIDE:
    case CTRL_NUMERIC_VSLIDE:
        return KIND_NUMERIC_SLIDE;
    case CTRL_SQUARE_BUTTON:
    case CTRL_TOGGLE_BUTTON:
        return KIND_TOGGLE_BUTTON;
    case CTRL_BINARY_SWITCH:
        return KIND_BINARY_SWITCH;
    case CTRL_CHECK_BOX:
        return KIND_CHECK_BOX;
    default:
        return style > CTRL_CHECK_BOX && style <= 289 ? KIND_TOGGLE_BUTTON : KIND_NUMERIC;
    }
}

// Swapped under the lock, so a notification being sent on another thread finishes with the old
// observer first.
void SetModelObserver(ModelObserver* observer) {
    auto lock = LockModel();
    TheModel().observer = observer;
}

// Keeps nextPanel and nextMenuBar, so handles from before the reset are not handed out again.
void ResetUserInterfaceModelForTesting() {
    auto lock = LockModel();
    Model& m = TheModel();
    m.panels.clear();
    m.menuBars.clear();
    m.topLevel.clear();
    m.activePanel = 0;
    m.observer = nullptr;
}
