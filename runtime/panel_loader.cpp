// Panels from panel files (Designer XML). The whole panel is built aside and joins the model
// in one step, so a refused file never leaves a half-loaded panel behind.
#include "runtime/ui_build.h"
#include "runtime/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace corvane::model {
namespace {

// Pairs a Designer class name with the control style it yields. BuildControl compares the widget's
// class with each name exactly and takes that entry's style, so a class missing from the table
// leaves the style 0 and is refused.
struct ControlClass {
    const char* name;
    int style;
};

// Widget classes and the style they give (QSlider and QPushButton are refined below).
constexpr ControlClass kClasses[] = {
    {"QSpinBox", CTRL_NUMERIC},        {"QDoubleSpinBox", CTRL_NUMERIC},
    {"QSlider", CTRL_NUMERIC_VSLIDE},  {"QLineEdit", CTRL_STRING},
    {"QPlainTextEdit", CTRL_TEXT_BOX}, {"QPushButton", CTRL_COMMAND_BUTTON},
    {"QCheckBox", CTRL_CHECK_BOX},     {"QComboBox", CTRL_RING},
    {"QLabel", CTRL_TEXT_MSG},         {"QFrame", CTRL_DECORATION},
    {"QCustomPlot", CTRL_GRAPH},
};

// Kinds that hold an on/off state. They take the two-state reading path, show their text as label,
// and may swap styles among themselves through the `style` property.
bool IsTwoStateKind(CtrlKind k) {
    return k == KIND_TOGGLE_BUTTON || k == KIND_BINARY_SWITCH || k == KIND_CHECK_BOX;
}
// Kinds read through ReadNumeric; any data type but string fits them.
bool IsNumericKind(CtrlKind k) {
    return k == KIND_NUMERIC || k == KIND_NUMERIC_SLIDE;
}

// Whether a style from the `style` property fits the class's own kind of value.
bool StyleFits(CtrlKind classKind, CtrlKind styleKind) {
    // A numeric class takes any numeric style, so a QSpinBox may take a style of the slide kind,
    // and a two-state class takes any two-state style; every other class must keep exactly its own
    // kind.
    if (IsNumericKind(classKind)) return IsNumericKind(styleKind);
    if (IsTwoStateKind(classKind)) return IsTwoStateKind(styleKind);
    return classKind == styleKind;
}

// Records where and why the load was refused and returns false, so callers can end with `return
// Fail(...)`. Throughout the file a non-empty problem->reason marks a refusal, while a false
// return with the reason still empty means a property was merely absent.
bool Fail(LoadProblem* problem, int line, const std::string& reason) {
    problem->line = line;
    problem->reason = reason;
    return false;
}

bool ParseDataType(const std::string& text, int* out) {
    // Only these four lowercase spellings are accepted; on anything else *out is left untouched
    // and the caller reports the text.
    if (text == "int")
        *out = VAL_INTEGER;
    else if (text == "float")
        *out = VAL_FLOAT;
    else if (text == "double")
        *out = VAL_DOUBLE;
    else if (text == "string")
        *out = VAL_STRING;
    else
        return false;
    return true;
}

bool ParseColor(const std::string& text, int* out) {
    unsigned value = 0;
    int used = 0;
    // The text must be exactly eight characters, the literal 0x followed by six hex digits, and %n
    // must show all eight were consumed: 0xFF8000 gives 0xFF8000, while 0x12345g stops after seven
    // characters and is refused.
    if (text.size() != 8 || std::sscanf(text.c_str(), "0x%6x%n", &value, &used) != 1 || used != 8)
        return false;
    *out = static_cast<int>(value);
    return true;
}

bool ReadGeometry(const UiWidget& w, int* left, int* top, int* width, int* height,
                  LoadProblem* problem) {
    const UiProperty* g = w.property("geometry");
    // Without a geometry property the outputs keep whatever the caller set before, such as the
    // style's default size.
    if (!g) return true;
    const char* keys[] = {"x", "y", "width", "height"};
    int* outs[] = {left, top, width, height};
    // Each field is written as soon as it passes, so a refusal can leave earlier outputs changed;
    // callers discard the whole control or panel on false.
    for (int i = 0; i < 4; ++i) {
        auto it = g->fields.find(keys[i]);
        double v = 0.0;
        // A field must exist in a rect, be a whole number within ±1e6, and for width and height
        // not be negative: x 10.5 or width -3 refuses the whole rectangle.
        if (g->type != "rect" || it == g->fields.end() || !ParseNumber(it->second, &v) ||
            v != std::floor(v) || std::fabs(v) > 1e6 || (i >= 2 && v < 0))
            return Fail(problem, g->line,
                        "property 'geometry' of '" + w.name + "' is not a valid rectangle");
        *outs[i] = static_cast<int>(v);
    }
    return true;
}

// A value given in a file, in the control's data type.
bool ReadValue(const UiWidget& w, const std::string& name, int dataType, Value* out,
               LoadProblem* problem) {
    if (dataType == VAL_STRING) {
        const UiProperty* p = w.property(name);
        // An absent property leaves the value as it was.
        if (!p) return true;
        out->text = p->text; // a number given for a text value is taken as its text
        return true;
    }
    double v = 0.0;
    // NumberProperty returns false both when the property is absent and when it is malformed.
    // Returning whether the reason is still empty turns absence into success with the old value
    // kept, and turns a bad number into a refusal.
    if (!NumberProperty(w.properties, name, &v, problem)) return problem->reason.empty();
    // The number is fitted to the data type by CoerceToDataType before it is stored.
    out->num = CoerceToDataType(v, dataType);
    return true;
}

// Splits "a;b;c" (one trailing ";" allowed).
std::vector<std::string> SplitValues(const std::string& text) {
    // Each ';' closes a part and empty parts are kept, but the last part is added only when it is
    // non-empty or nothing was split yet: "a;b;" and "a;b" give two parts, "a;;b" gives three, and
    // both "" and ";" give one empty part.
    std::vector<std::string> parts;
    std::string current;
    for (char ch : text) {
        if (ch == ';') {
            parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty() || parts.empty()) parts.push_back(current);
    return parts;
}

bool ReadRing(const UiWidget& w, Control* c, LoadProblem* problem) {
    // Each item's value starts as its index, both as a number and as text, and its label comes
    // from the item's own text property.
    for (size_t i = 0; i < w.items.size(); ++i) {
        RingItem item;
        TextProperty(w.items[i], "text", &item.label);
        item.value.num = static_cast<double>(i);
        item.value.text = std::to_string(i);
        c->items.push_back(std::move(item));
    }
    std::string values;
    // itemValues, when present, replaces those index values, one part per item in order.
    if (TextProperty(w.properties, "itemValues", &values)) {
        const UiProperty* p = w.property("itemValues");
        std::vector<std::string> parts = SplitValues(values);
        // A mismatch is refused rather than padded: three items with "1;2" fail.
        if (parts.size() != c->items.size())
            return Fail(problem, p->line,
                        "ring '" + w.name + "' has " + std::to_string(c->items.size()) +
                            " items but " + std::to_string(parts.size()) + " itemValues");
        for (size_t i = 0; i < parts.size(); ++i) {
            Value& v = c->items[i].value;
            // String rings take each part verbatim and keep the index as their number; other data
            // types need every part to parse as a number.
            if (c->dataType == VAL_STRING) {
                v.text = parts[i];
            } else if (!ParseNumber(parts[i], &v.num)) {
                return Fail(problem, p->line,
                            "item value '" + parts[i] + "' of ring '" + w.name +
                                "' is not a number");
            }
        }
    }
    // Coercion runs after both sources, so index values are fitted to the data type just as values
    // from the file are.
    for (auto& item : c->items)
        if (c->dataType != VAL_STRING)
            item.value.num = CoerceToDataType(item.value.num, c->dataType);
    int count = static_cast<int>(c->items.size());
    // An empty ring selects -1, otherwise the first item.
    c->selected = count ? 0 : -1;
    double index = 0.0;
    if (NumberProperty(w.properties, "currentIndex", &index, problem)) {
        // With three items only 0, 1 and 2 pass; with none only -1 passes, since any index of 0 or
        // more reaches the count.
        if (index != std::floor(index) || index < (count ? 0 : -1) || index >= count)
            return Fail(problem, w.property("currentIndex")->line,
                        "currentIndex of ring '" + w.name + "' is outside its items");
        c->selected = static_cast<int>(index);
    } else if (!problem->reason.empty()) {
        return false;
    }
    // The file's selection also becomes the default index.
    c->defaultIndex = c->selected;
    return true;
}

bool ReadNumeric(const UiWidget& w, Control* c, LoadProblem* problem) {
    // Designer leaves out values equal to Qt's defaults, so those are the defaults here.
    bool isDouble = w.className == "QDoubleSpinBox";
    // QSlider also comes here and gets the integer range 0 to 99 with no decimals.
    c->minValue = 0.0;
    c->maxValue = isDouble ? 99.99 : 99.0;
    c->precision = isDouble ? 2 : 0;
    double v = 0.0;
    // A malformed minimum or maximum leaves a reason without stopping the reads; the reason is
    // checked once, after decimals has been read.
    if (NumberProperty(w.properties, "minimum", &v, problem)) c->minValue = v;
    if (NumberProperty(w.properties, "maximum", &v, problem)) c->maxValue = v;
    if (isDouble && NumberProperty(w.properties, "decimals", &v, problem)) {
        // decimals is read only for QDoubleSpinBox and must be a whole number from 0 to 15.
        if (v < 0 || v > 15 || v != std::floor(v))
            return Fail(problem, w.property("decimals")->line,
                        "decimals of '" + w.name + "' must be 0 to 15");
        c->precision = static_cast<int>(v);
    }
    if (!problem->reason.empty()) return false;
    // Both limits are coerced before they are compared, so they are compared as the control will
    // store them.
    c->minValue = CoerceToDataType(c->minValue, c->dataType);
    c->maxValue = CoerceToDataType(c->maxValue, c->dataType);
    if (c->minValue > c->maxValue)
        return Fail(problem, w.line, "minimum of '" + w.name + "' is above its maximum");
    // An absent value keeps the value MakeControl gave. Whatever results is then clamped, so value
    // 150 with maximum 99 loads as 99, and that also becomes the default value.
    if (!ReadValue(w, "value", c->dataType, &c->value, problem)) return false;
    c->value.num = std::clamp(c->value.num, c->minValue, c->maxValue);
    c->defaultValue = c->value;
    return true;
}

bool ReadTwoState(const UiWidget& w, Control* c, LoadProblem* problem) {
    bool checked = false;
    // An absent checked means off; only a malformed one refuses the control.
    if (!BoolProperty(w.properties, "checked", &checked, problem) && !problem->reason.empty())
        return false;
    // The on and off values follow the control's data type and the texts are optional; absent ones
    // keep MakeControl's defaults.
    c->on = c->defaultOn = checked;
    if (!ReadValue(w, "onValue", c->dataType, &c->onValue, problem)) return false;
    if (!ReadValue(w, "offValue", c->dataType, &c->offValue, problem)) return false;
    TextProperty(w.properties, "onText", &c->onText);
    TextProperty(w.properties, "offText", &c->offText);
    return true;
}

// Turns one child widget into a Control. It picks the style from the class, refines it and applies
// an optional `style` override. It then reads data type, name, geometry, label, kind-specific
// values, common flags, colours, font, graph axis names and callback. Every refusal sets problem
// and returns before *out is written, so the caller never receives a partly read control.
bool BuildControl(const UiWidget& w, Control* out, const std::string& file, LoadProblem* problem) {
    int style = 0;
    for (const auto& cls : kClasses)
        if (w.className == cls.name) style = cls.style;
    // style stays 0 only when no table entry matched.
    if (!style)
        return Fail(problem, w.line,
                    "unknown widget class '" + w.className + "' of control '" + w.name + "'");
    // Controls must be leaves; the line of the first nested widget is reported.
    if (!w.children.empty())
        return Fail(problem, w.children.front().line,
                    "control '" + w.name +
                        "' contains widgets; controls must be direct children of the panel");
    // A non-zero layoutLine marks a layout and gives the line to report.
    if (w.layoutLine) return Fail(problem, w.layoutLine, "control '" + w.name + "' has a layout");

    // flag is reused by several boolean reads below; each read that succeeds overwrites it.
    bool flag = false;
    if (w.className == "QSlider") {
        const UiProperty* o = w.property("orientation");
        // A slider is vertical unless its orientation is exactly Qt::Horizontal.
        if (o && o->text == "Qt::Horizontal") style = CTRL_NUMERIC_SLIDE;
    } else if (w.className == "QPushButton") {
        // Only a checkable push button becomes a toggle button; a malformed checkable refuses the
        // control.
        if (BoolProperty(w.properties, "checkable", &flag, problem) && flag)
            style = CTRL_TOGGLE_BUTTON;
        if (!problem->reason.empty()) return false;
    }
    // The class kind is taken after refinement, so for a checkable push button the override is
    // checked against the toggle button's kind rather than the command button's.
    const CtrlKind classKind = KindOfStyle(style);
    double styleOverride = 0.0;
    if (NumberProperty(w.properties, "style", &styleOverride, problem)) {
        // The override must be a whole, known style whose kind fits the class kind: 3.5 truncates
        // to 3, differs from 3.5 and is refused.
        int s = static_cast<int>(styleOverride);
        if (s != styleOverride || !IsKnownStyle(s) || !StyleFits(classKind, KindOfStyle(s)))
            return Fail(problem, w.property("style")->line,
                        "style " + std::to_string(s) + " does not fit class '" + w.className + "'");
        style = s;
    } else if (!problem->reason.empty()) {
        return false;
    }

    // The control is created here, so every read below starts from the style's defaults.
    Control c = MakeControl(style);
    // Numeric kinds default to double for QDoubleSpinBox and to integer for any other class; other
    // kinds keep MakeControl's data type.
    if (c.kind == KIND_NUMERIC || c.kind == KIND_NUMERIC_SLIDE)
        c.dataType = w.className == "QDoubleSpinBox" ? VAL_DOUBLE : VAL_INTEGER;
    std::string text;
    if (TextProperty(w.properties, "dataType", &text)) {
        int dataType = 0;
        const int line = w.property("dataType")->line;
        if (!ParseDataType(text, &dataType))
            return Fail(problem, line,
                        "dataType '" + text + "' is not int, float, double or string");
        // Numeric kinds take any type but string, string-like kinds take only string, and every
        // other kind, such as a ring or a two-state control, takes any of the four.
        bool fits = IsNumericKind(c.kind) ? dataType != VAL_STRING
                    : (c.kind == KIND_STRING || c.kind == KIND_TEXT_BOX || c.kind == KIND_TEXT_MSG)
                        ? dataType == VAL_STRING
                        : true;
        if (!fits)
            return Fail(problem, line,
                        "dataType '" + text + "' does not fit class '" + w.className + "'");
        c.dataType = dataType;
    }

    // The name comes from ConstantNameOf with the object name and is then checked; a bad name
    // refuses the control.
    c.constantName = ConstantNameOf(w.properties, w.name);
    if (!IsValidConstantName(c.constantName))
        return Fail(problem, w.line,
                    "'" + c.constantName +
                        "' is not a valid constant name (letters, digits and _)");
    // Geometry is read after MakeControl, so a widget without one keeps the style's default
    // position and size. The label and digital display are then aligned with the control's left
    // edge.
    if (!ReadGeometry(w, &c.left, &c.top, &c.width, &c.height, problem)) return false;
    c.labelLeft = c.left;
    c.digDispLeft = c.left;

    // The label: the `label` property, else what the class shows as its text.
    std::string shown;
    TextProperty(w.properties, "text", &shown);
    // Buttons, two-state controls and text messages show their text as label. String and
    // text-message kinds also take it as their value below, and other kinds ignore it.
    if (c.kind == KIND_COMMAND_BUTTON || IsTwoStateKind(c.kind) || c.kind == KIND_TEXT_MSG)
        c.label = shown;
    TextProperty(w.properties, "label", &c.label);

    // Each kind reads its own value properties; a refusal in any of them ends the whole control.
    switch (c.kind) {
    case KIND_NUMERIC:
    case KIND_NUMERIC_SLIDE:
        if (!ReadNumeric(w, &c, problem)) return false;
        break;
    case KIND_STRING:
    case KIND_TEXT_MSG:
        // The shown text becomes both the value and the default value.
        c.value.text = shown;
        c.defaultValue = c.value;
        break;
    case KIND_TEXT_BOX:
        // A text box takes its value from plainText instead.
        TextProperty(w.properties, "plainText", &c.value.text);
        c.defaultValue = c.value;
        break;
    case KIND_RING:
        if (!ReadRing(w, &c, problem)) return false;
        break;
    case KIND_TOGGLE_BUTTON:
    case KIND_BINARY_SWITCH:
    case KIND_CHECK_BOX:
        if (!ReadTwoState(w, &c, problem)) return false;
        break;
    // The remaining kinds, such as decorations and graphs, take no value from the file.
    default:
        break;
    }

    // All four flags are read before a single check of the reason, so any malformed flag refuses
    // the control; enabled false dims it.
    if (BoolProperty(w.properties, "enabled", &flag, problem)) c.dimmed = !flag;
    if (BoolProperty(w.properties, "visible", &flag, problem)) c.visible = flag;
    if (BoolProperty(w.properties, "labelVisible", &flag, problem)) c.labelVisible = flag;
    // Designer's readOnly marks a display: the control becomes an indicator.
    if (BoolProperty(w.properties, "readOnly", &flag, problem)) c.indicator = flag;
    if (!problem->reason.empty()) return false;
    // Both colours are optional, and each one given must pass ParseColor.
    for (const char* name : {"textColor", "ctrlColor"}) {
        if (!TextProperty(w.properties, name, &text)) continue;
        int color = 0;
        if (!ParseColor(text, &color))
            return Fail(problem, w.property(name)->line,
                        std::string(name) + " '" + text + "' is not a colour 0xRRGGBB");
        (std::string(name) == "textColor" ? c.textColor : c.ctrlColor) = color;
    }
    // The font's pointsize is taken only when it parses and lies strictly between 0 and 1000,
    // truncated, so 12.7 gives 12. Anything else is ignored without a refusal.
    if (const UiProperty* font = w.property("font")) {
        auto it = font->fields.find("pointsize");
        double size = 0.0;
        if (it != font->fields.end() && ParseNumber(it->second, &size) && size > 0 && size < 1000)
            c.pointSize = static_cast<int>(size);
    }
    // Only graphs read axis names.
    if (c.kind == KIND_GRAPH) {
        TextProperty(w.properties, "xName", &c.graph.xName);
        TextProperty(w.properties, "yName", &c.graph.yName);
    }
    // An empty callbackFunction means no callback. An unregistered name is only a warning reported
    // against the file: loading goes on and the callback stays unset.
    if (TextProperty(w.properties, "callbackFunction", &text) && !text.empty()) {
        c.callback = LookupCallbackName(text);
        if (!c.callback)
            ReportLoadProblem(file, {w.property("callbackFunction")->line,
                                     "warning: callback function '" + text + "' of control '" +
                                         c.constantName +
                                         "' is not registered; the control has no callback"});
    }
    *out = std::move(c);
    return true;
}

// Builds one panel into out, and any menu bar into bar, from a QWidget, QDialog or QMainWindow.
// For a main window the first QWidget child holds the controls and the first QMenuBar becomes the
// bar. Further menu bars, status bars and tool bars are skipped, and anything else, a second
// QWidget included, is refused. Each control child is built and checked for a unique constant name
// before it gets the next id.
bool BuildPanel(const UiDocument& doc, const UiWidget& w, const std::string& file, Panel* out,
                std::unique_ptr<MenuBar>* bar, LoadProblem* problem) {
    const bool mainWindow = w.className == "QMainWindow";
    if (!mainWindow && w.className != "QWidget" && w.className != "QDialog")
        return Fail(problem, w.line,
                    "panel '" + w.name + "' must be a QWidget or a QMainWindow, not '" +
                        w.className + "'");
    out->constantName = ConstantNameOf(w.properties, w.name);
    if (!IsValidConstantName(out->constantName))
        return Fail(problem, w.line,
                    "'" + out->constantName +
                        "' is not a valid constant name (letters, digits and _)");
    TextProperty(w.properties, "windowTitle", &out->title);
    // An absent geometry keeps the Panel's own defaults.
    if (!ReadGeometry(w, &out->left, &out->top, &out->width, &out->height, problem)) return false;
    bool enabled = true;
    // enabled false dims the panel; a malformed value refuses it.
    if (BoolProperty(w.properties, "enabled", &enabled, problem)) out->dimmed = !enabled;
    if (!problem->reason.empty()) return false;

    const UiWidget* holder = &w; // the widget whose children are the controls
    if (mainWindow) {
        holder = nullptr;
        for (const auto& child : w.children) {
            if (child.className == "QWidget" && !holder) {
                holder = &child;
            } else if (child.className == "QMenuBar" && !*bar) {
                *bar = std::make_unique<MenuBar>();
                // The bar is created before it is filled, so a refused menu bar stays in *bar;
                // LoadPanel then drops it together with the panel.
                if (!BuildMenuBar(doc, child, bar->get(), problem)) return false;
            } else if (child.className != "QStatusBar" && child.className != "QToolBar" &&
                       child.className != "QMenuBar") {
                return Fail(problem, child.line,
                            "unexpected '" + child.className + "' in main window '" + w.name + "'");
            }
        }
        // A main window without a central QWidget loads with no controls, keeping any menu bar it
        // built.
        if (!holder) return true; // a window with a menu bar and no controls
    }
    // Controls are placed by absolute geometry, so a layout on the holder is refused.
    if (holder->layoutLine)
        return Fail(problem, holder->layoutLine,
                    "panel '" + w.name + "' has a layout; controls need absolute geometry");
    // Names need to be unique only within one panel.
    std::set<std::string> names;
    for (const auto& child : holder->children) {
        // In a plain widget or dialog, menu bars and status bars among the children are skipped
        // rather than built as controls.
        if (!mainWindow && (child.className == "QMenuBar" || child.className == "QStatusBar"))
            continue;
        Control c;
        if (!BuildControl(child, &c, file, problem)) return false;
        if (!names.insert(c.constantName).second)
            return Fail(problem, child.line,
                        "constant name '" + c.constantName + "' is used twice in panel '" +
                            out->constantName + "'");
        // Ids follow file order, taken from the panel's counter.
        c.id = out->nextCtrlId++;
        out->controls.push_back(std::move(c));
    }
    return true;
}

// The panels of a document in panel order; false (reported) when the file's panel set is bad.
bool PanelsOfDocument(const UiDocument& doc, const std::string& path,
                      std::vector<const UiWidget*>* panelsOut) {
    // A root with panelSet true lists its panels as children, apart from menu, status and tool
    // bars; otherwise the root itself is the only panel. Problems are reported here, since the
    // caller receives only a bool.
    LoadProblem problem;
    bool isSet = false;
    if (!BoolProperty(doc.root.properties, "panelSet", &isSet, &problem) &&
        !problem.reason.empty()) {
        ReportLoadProblem(path, problem);
        return false;
    }
    if (isSet) {
        std::set<std::string> names;
        for (const auto& child : doc.root.children) {
            if (child.className == "QMenuBar" || child.className == "QStatusBar" ||
                child.className == "QToolBar")
                continue; // not panels: a set may carry its menu bars beside the panels
            // Panel names must differ within the file. They are compared as constant names but
            // validated only when a panel is built.
            std::string name = ConstantNameOf(child.properties, child.name);
            if (!names.insert(name).second) {
                ReportLoadProblem(
                    path, {child.line, "panel name '" + name + "' is used twice in the file"});
                return false;
            }
            panelsOut->push_back(&child);
        }
    } else {
        panelsOut->push_back(&doc.root);
    }
    return true;
}

} // namespace
} // namespace corvane::model

using namespace corvane::model;

// Returns a negative status from OpenUiDocument unchanged and UIE_BadFileFormat for a bad panel
// set. Otherwise it returns the panel count: one for a plain file, and possibly zero for an empty
// set.
int GetPanelCountInFile(const std::string& file) {
    UiDocument doc;
    std::string path;
    const int st = OpenUiDocument(file, &doc, &path);
    if (st < 0) return st;
    std::vector<const UiWidget*> panels;
    if (!PanelsOfDocument(doc, path, &panels)) return UIE_BadFileFormat;
    return static_cast<int>(panels.size());
}

// Loads one panel, chosen by panelNumber through NumberedPart. It becomes a top-level panel when
// parentPanel is 0 and a child of that panel otherwise. The parent is checked before the file is
// opened, yet the outcome of AddPanel is still checked, because the parent can go away while the
// file loads.
int LoadPanel(int parentPanel, const std::string& file, int panelNumber) {
    if (parentPanel != 0 && !PanelExists(parentPanel)) {
        ReportProblem(file, "cannot load a panel into panel " + std::to_string(parentPanel) +
                                ", which does not exist");
        return UIE_BadPanelHandle;
    }
    UiDocument doc;
    std::string path;
    int st = OpenUiDocument(file, &doc, &path);
    if (st < 0) return st;

    std::vector<const UiWidget*> panels;
    if (!PanelsOfDocument(doc, path, &panels)) return UIE_BadFileFormat;
    const UiWidget* chosen = NumberedPart(doc, path, panels, panelNumber, "panel");
    if (chosen == nullptr) return UIE_PanelNotFound;
    // The panel and any bar stay owned here until AddPanel takes them; each early return frees
    // both.
    auto panel = std::make_unique<Panel>();
    std::unique_ptr<MenuBar> bar;
    LoadProblem problem;
    if (!BuildPanel(doc, *chosen, path, panel.get(), &bar, &problem)) {
        ReportLoadProblem(path, problem);
        return UIE_BadFileFormat;
    }
    // A negative result from AddPanel is reported against the file; in every case the result is
    // returned unchanged.
    st = AddPanel(std::move(panel), parentPanel, std::move(bar));
    if (st < 0) ReportProblem(path, "the parent panel was discarded while the panel was loading");
    return st;
}
