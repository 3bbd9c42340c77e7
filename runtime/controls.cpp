// Creating and discarding controls, their kind and their callbacks.
#include "runtime/model_store.h"

#include <algorithm>

using namespace corvane::model;

// The style is checked before the model lock is taken. The new id comes from the panel's counter,
// which this function only increments. The label and the digital display start at the control's
// left edge. Returns the id, or a negative error code.
int NewCtrl(int panel, int style, const std::string& label, int top, int left) {
    if (!IsKnownStyle(style)) return UIE_BadAttributeValue;
    auto lock = LockModel();
    Panel* p = FindPanel(panel);
    if (!p) return UIE_BadPanelHandle;
    Control c = MakeControl(style);
    c.id = p->nextCtrlId++;
    c.label = label;
    c.top = top;
    c.left = left;
    c.labelLeft = left;
    c.digDispLeft = left;
    p->controls.push_back(std::move(c));
    // The name index is refreshed and the view is told while the lock is still held; the id is
    // read back from the vector because c has been moved into it.
    ControlNamesChanged(p);
    NotifyControlCreated(panel, p->controls.back().id);
    return p->controls.back().id;
}

int DiscardCtrl(int panel, int control) {
    auto lock = LockModel();
    Panel* p = FindPanel(panel);
    if (!p) return UIE_BadPanelHandle;
    // A linear search by id. An unknown id leaves the panel untouched and returns
    // UIE_BadControlId.
    auto it = std::find_if(p->controls.begin(), p->controls.end(),
                           [&](const Control& c) { return c.id == control; });
    if (it == p->controls.end()) return UIE_BadControlId;
    p->controls.erase(it);
    ControlNamesChanged(p);
    NotifyControlDiscarded(panel, control);
    return 0;
}

int GetCtrlIdFromConstantName(int panel, const std::string& constantName) {
    auto lock = LockModel();
    Panel* p = FindPanel(panel);
    if (!p) return UIE_BadPanelHandle;
    return FindControlIdByName(p, constantName);
}

// On a failed lookup this returns KIND_NUMERIC, so only *status (when given) tells a lookup error
// from a real numeric control.
CtrlKind GetCtrlKind(int panel, int control, int* status) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    int st = LookupControl(panel, control, &p, &c);
    if (status) *status = st;
    return st < 0 ? KIND_NUMERIC : c->kind;
}

// Replaces any callback and data installed before; the pair is stored together under the lock.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* callbackData) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    int st = LookupControl(panel, control, &p, &c);
    if (st < 0) return st;
    c->callback = fn;
    c->callbackData = callbackData;
    return 0;
}

// Either output pointer may be null to skip that value.
int GetCtrlCallback(int panel, int control, CtrlCallbackPtr* fn, void** callbackData) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    int st = LookupControl(panel, control, &p, &c);
    if (st < 0) return st;
    if (fn) *fn = c->callback;
    if (callbackData) *callbackData = c->callbackData;
    return 0;
}
