// What a person does, reported by the view (or a test): callbacks run outside the model lock
// on the calling thread, the user-interface thread.
#include "runtime/model_store.h"
#include "runtime/value_text.h"

using namespace corvane::model;

namespace {

// Strings compare exactly; numbers compare after parsing and coercing to the control's data type,
// so the text is judged by the value the control would hold, and text that does not parse matches
// nothing.
bool SameValue(const Control& c, const Value& v, const std::string& text) {
    if (c.dataType == VAL_STRING) return v.text == text;
    double n = 0.0;
    return ParseNumber(text, &n) && CoerceToDataType(n, c.dataType) == v.num;
}

// Sets the value as the person chose it; a text that names no state or item is refused.
int UserWrite(Control& c, const std::string& text, uint32_t* changed) {
    switch (c.kind) {
    // A button has no value: success with no change, and UserSetCtrlVal still commits it.
    case KIND_COMMAND_BUTTON:
        return 0;
    case KIND_DECORATION:
    case KIND_GRAPH:
    case KIND_TEXT_MSG:
        return UIE_WrongControlKind;
    // A person's text replaces a text box's text, whereas SetCtrlVal appends.
    case KIND_TEXT_BOX:
        ReplaceText(c, text, changed);
        return 0;
    case KIND_TOGGLE_BUTTON:
    case KIND_BINARY_SWITCH:
    case KIND_CHECK_BOX: {
        bool on;
        // Values are tried before texts and the on state before the off state, so a text matching
        // both selects on; an empty on or off text never matches.
        if (SameValue(c, c.onValue, text) || (!c.onText.empty() && text == c.onText))
            on = true;
        else if (SameValue(c, c.offValue, text) || (!c.offText.empty() && text == c.offText))
            on = false;
        else
            return UIE_BadAttributeValue;
        // Choosing the current state again leaves changed at 0, which gives no commit.
        if (on != c.on) {
            c.on = on;
            *changed |= CHANGE_VALUE;
        }
        return 0;
    }
    case KIND_RING:
        for (size_t i = 0; i < c.items.size(); ++i) {
            // The first item whose value or label matches wins: with items A=1 and B=1, text "1"
            // selects A.
            if (SameValue(c, c.items[i].value, text) || c.items[i].label == text) {
                if (c.selected != static_cast<int>(i)) {
                    c.selected = static_cast<int>(i);
                    *changed |= CHANGE_VALUE;
                }
                return 0;
            }
        }
        return UIE_BadAttributeValue;
    default:
        return WriteText(c, text, changed);
    }
}

} // namespace

// The callback and its data are copied under the lock and called after it is released, so the
// callback runs without the model lock held.
int FireCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    {
        auto lock = LockModel();
        Panel* p = nullptr;
        Control* c = nullptr;
        int st = LookupControl(panel, control, &p, &c);
        if (st < 0) return st;
        fn = c->callback;
        data = c->callbackData;
    }
    // Only the handles reach the callback; p and c are not used once the lock is gone.
    return fn ? fn(panel, control, event, data, eventData1, eventData2) : 0;
}

int FirePanelEvent(int panel, int event, int eventData1, int eventData2) {
    PanelCallbackPtr fn = nullptr;
    void* data = nullptr;
    {
        auto lock = LockModel();
        Panel* p = FindPanel(panel);
        if (!p) return UIE_BadPanelHandle;
        fn = p->callback;
        data = p->callbackData;
    }
    return fn ? fn(panel, event, data, eventData1, eventData2) : 0;
}

int FireMenuItem(int menuBar, int menuItem) {
    MenuCallbackPtr fn = nullptr;
    void* data = nullptr;
    int panel = 0;
    {
        auto lock = LockModel();
        MenuBar* bar = FindMenuBar(menuBar);
        if (!bar) return UIE_BadMenuHandle;
        MenuNode* node = FindMenuNode(bar, menuItem);
        // A node that is a menu rather than an item is refused like a bad handle.
        if (!node || node->isMenu) return UIE_BadMenuHandle;
        fn = node->callback;
        data = node->callbackData;
        panel = bar->panel;
    }
    // Menu callbacks return nothing, so success is reported whether or not one is installed.
    if (fn) fn(menuBar, menuItem, data, panel);
    return 0;
}

int UserSetCtrlVal(int panel, int control, const std::string& valueText) {
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    bool commit = false;
    {
        auto lock = LockModel();
        Panel* p = nullptr;
        Control* c = nullptr;
        int st = LookupControl(panel, control, &p, &c);
        if (st < 0) return st;
        // A person cannot operate a control that is dimmed, hidden or only an indicator.
        if (c->dimmed || p->dimmed || !c->visible || c->indicator) return UIE_BadArgument;
        uint32_t changed = 0;
        st = UserWrite(*c, valueText, &changed);
        if (st < 0) return st;
        // Called even when changed is 0.
        NotifyControlChanged(panel, control, changed);
        // Example: writing the selected ring label again leaves changed 0, so no EVENT_COMMIT
        // follows; a command button commits on every write.
        commit = changed != 0 || c->kind == KIND_COMMAND_BUTTON;
        fn = c->callback;
        data = c->callbackData;
    }
    if (commit && fn) fn(panel, control, EVENT_COMMIT, data, 0, 0);
    return 0;
}
