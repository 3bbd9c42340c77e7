// Control values: reading and writing in the caller's type, text boxes, default values.
#include "runtime/model_store.h"
#include "runtime/text_box.h"
#include "runtime/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane::model {
namespace {

bool IsTwoState(CtrlKind k) {
    return k == KIND_TOGGLE_BUTTON || k == KIND_BINARY_SWITCH || k == KIND_CHECK_BOX;
}

// These are the kinds without a value: reads and writes on them give UIE_WrongControlKind, and
// DefaultCtrl leaves them alone.
bool HasNoValue(CtrlKind k) {
    return k == KIND_COMMAND_BUTTON || k == KIND_DECORATION || k == KIND_GRAPH;
}

bool IsNumericKind(CtrlKind k) {
    return k == KIND_NUMERIC || k == KIND_NUMERIC_SLIDE;
}

// A ring's value is its selected item's, so no selection (-1) or an index past the items gives
// UIE_IndexOutOfRange; a two-state control yields onValue or offValue by its state; other kinds
// give the stored value.
int CurrentValue(const Control& c, Value* v) {
    if (HasNoValue(c.kind)) return UIE_WrongControlKind;
    if (c.kind == KIND_RING) {
        if (c.selected < 0 || c.selected >= static_cast<int>(c.items.size()))
            return UIE_IndexOutOfRange;
        *v = c.items[static_cast<size_t>(c.selected)].value;
        return 0;
    }
    if (IsTwoState(c.kind)) {
        *v = c.on ? c.onValue : c.offValue;
        return 0;
    }
    *v = c.value;
    return 0;
}

double Clamp(const Control& c, double v) {
    // Only numeric kinds clamp; a NaN value, or an inverted or NaN range, passes through
    // unchanged.
    if (!IsNumericKind(c.kind) || std::isnan(v) || !(c.minValue <= c.maxValue)) return v;
    return std::clamp(v, c.minValue, c.maxValue);
}

// A text box with a line limit drops its oldest lines once it holds a tenth more than the
// limit, down to the limit: the cost of counting and cutting is spread over many appends.
void TrimOldestLines(Control& c, std::size_t appendedBreaks) {
    if (c.maxLines <= 0) return;
    const std::size_t limit = static_cast<std::size_t>(c.maxLines);
    c.breaksSinceTrim += appendedBreaks;
    // With a limit of 100, the line count is checked only after 11 new line breaks, and lines are
    // cut only when there are more than 110.
    if (c.breaksSinceTrim < limit / 10 + 1) return;
    c.breaksSinceTrim = 0;
    const std::string& text = c.value.text;
    const auto lines = static_cast<std::size_t>(LineCount(c));
    if (lines <= limit + limit / 10) return;
    // Example: 112 lines drop 12, and cut becomes the offset just past the 12th newline.
    std::size_t drop = lines - limit;
    std::size_t cut = 0;
    for (std::size_t n = 0; n < drop; ++n)
        cut = text.find('\n', cut) + 1;
    c.value.text.erase(0, cut);
    // cutLines and cutBytes record what was removed, so LineCount's cached count, kept in offsets
    // from the uncut start, stays valid.
    c.cutLines += drop;
    c.cutBytes += cut;
    // A fixed scroll position moves up with the text, by 12 in the example, never below 0.
    if (c.firstVisibleLine >= 0)
        c.firstVisibleLine = std::max(0, c.firstVisibleLine - static_cast<int>(drop));
}

void AppendText(Control& c, const std::string& s, uint32_t* changed) {
    // An empty append changes neither the text nor the scroll position.
    if (s.empty()) return;
    c.value.text += s;
    c.firstVisibleLine = -1; // an append shows the end of the text
    TrimOldestLines(c, static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')));
    *changed |= CHANGE_VALUE | CHANGE_SCROLL;
}

void SetNumber(Control& c, double v, uint32_t* changed) {
    // The value is coerced first, then clamped; a NaN replacing a NaN counts as unchanged, since
    // NaN never equals itself and would otherwise mark a change every time.
    double n = Clamp(c, CoerceToDataType(v, c.dataType));
    bool same = n == c.value.num || (std::isnan(n) && std::isnan(c.value.num));
    if (!same) {
        c.value.num = n;
        *changed |= CHANGE_VALUE;
    }
}

void Select(Control& c, int index, uint32_t* changed) {
    // Select and SetState mark a change only when the state differs.
    if (index != c.selected) {
        c.selected = index;
        *changed |= CHANGE_VALUE;
    }
}

void SetState(Control& c, bool on, uint32_t* changed) {
    if (on != c.on) {
        c.on = on;
        *changed |= CHANGE_VALUE;
    }
}

} // namespace

int ReadNumber(const Control& c, double* out) {
    Value v;
    int st = CurrentValue(c, &v);
    if (st < 0) return st;
    if (c.dataType != VAL_STRING) {
        *out = v.num;
        return 0;
    }
    if (!ParseNumber(v.text, out)) return UIE_BadAttributeValue;
    return 0;
}

// Numbers are formatted with FormatNumber, without the control's precision, which DisplayText
// applies.
int ReadText(const Control& c, std::string* out) {
    Value v;
    int st = CurrentValue(c, &v);
    if (st < 0) return st;
    *out = c.dataType == VAL_STRING ? v.text : FormatNumber(v.num, c.dataType);
    return 0;
}

int WriteNumber(Control& c, double v, int srcType, uint32_t* changed) {
    if (HasNoValue(c.kind)) return UIE_WrongControlKind;
    // NaN is refused for integer controls before any kind is handled, so it cannot reach a text
    // box either.
    if (c.dataType == VAL_INTEGER && std::isnan(v)) return UIE_BadAttributeValue;
    // The text form uses the caller's type: text boxes append it, and string rings and string
    // two-state controls compare against it.
    const std::string asText = FormatNumber(v, srcType);
    if (c.kind == KIND_TEXT_BOX) {
        AppendText(c, asText, changed);
        return 0;
    }
    if (c.kind == KIND_RING) {
        double n = CoerceToDataType(v, c.dataType);
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Value& iv = c.items[i].value;
            // String rings match on the formatted text and numeric rings on the coerced number; no
            // match returns an error and keeps the selection.
            if (c.dataType == VAL_STRING ? iv.text == asText : iv.num == n) {
                Select(c, static_cast<int>(i), changed);
                return 0;
            }
        }
        return UIE_BadAttributeValue;
    }
    if (IsTwoState(c.kind)) {
        // Any value other than the on value turns the control off: with on 1 and off 0, writing 5
        // turns it off.
        bool on = c.dataType == VAL_STRING ? asText == c.onValue.text
                                           : CoerceToDataType(v, c.dataType) == c.onValue.num;
        SetState(c, on, changed);
        return 0;
    }
    if (c.dataType == VAL_STRING)
        ReplaceText(c, asText, changed);
    else
        SetNumber(c, v, changed);
    return 0;
}

int WriteText(Control& c, const std::string& text, uint32_t* changed) {
    if (HasNoValue(c.kind)) return UIE_WrongControlKind;
    // A text box appends the text whatever its data type.
    if (c.kind == KIND_TEXT_BOX) {
        AppendText(c, text, changed);
        return 0;
    }
    if (c.dataType == VAL_STRING) {
        if (c.kind == KIND_RING) {
            for (size_t i = 0; i < c.items.size(); ++i) {
                if (c.items[i].value.text == text) {
                    Select(c, static_cast<int>(i), changed);
                    return 0;
                }
            }
            return UIE_BadAttributeValue;
        }
        if (IsTwoState(c.kind)) {
            SetState(c, text == c.onValue.text, changed);
            return 0;
        }
        ReplaceText(c, text, changed);
        return 0;
    }
    // Numeric controls parse the text and write it as a double.
    double v = 0.0;
    if (!ParseNumber(text, &v)) return UIE_BadAttributeValue;
    return WriteNumber(c, v, VAL_DOUBLE, changed);
}

// Any error gives empty text; numeric kinds use their precision, and other numeric data types use
// the plain format.
std::string DisplayText(const Control& c) {
    Value v;
    if (CurrentValue(c, &v) < 0) return {};
    if (c.dataType == VAL_STRING) return v.text;
    if (IsNumericKind(c.kind)) return FormatWithPrecision(v.num, c.dataType, c.precision);
    return FormatNumber(v.num, c.dataType);
}

void ReplaceText(Control& c, const std::string& text, uint32_t* changed) {
    // Identical text is no change at all, so the generation and the cut counters stay as they are.
    if (text == c.value.text) return;
    c.value.text = text;
    // The new generation invalidates LineCount's cache, and the cut counters restart because
    // nothing has been removed from the new text.
    ++c.textGeneration;
    c.cutLines = 0;
    c.cutBytes = 0;
    *changed |= CHANGE_VALUE;
}

// The count is kept incrementally: countedEnd is an offset from the uncut start, so the cache
// holds while the generation is the same and countedEnd lies between cutBytes and the current end,
// and only newlines past it are counted. Lines are breaks plus one, so empty text has 1 line.
int LineCount(const Control& c) {
    const std::string& text = c.value.text;
    const uint64_t end = c.cutBytes + text.size();
    const bool counted = c.countedGeneration == c.textGeneration && c.countedEnd >= c.cutBytes &&
                         c.countedEnd <= end;
    const std::size_t from = counted ? static_cast<std::size_t>(c.countedEnd - c.cutBytes) : 0;
    const auto added = static_cast<uint64_t>(std::count(text.begin() + from, text.end(), '\n'));
    // A fresh count starts from cutLines, so the subtraction leaves just the breaks in the text.
    // Example: "a\nb" counted to 3 with 1 break, then "\nc" appended adds 1 break for 3 lines; a
    // trim of the first line (cutLines 1, cutBytes 2) keeps countedEnd 5 in range, giving 1 + 2 -
    // 1 = 2 lines.
    c.countedBreaks = (counted ? c.countedBreaks : c.cutLines) + added;
    c.countedGeneration = c.textGeneration;
    c.countedEnd = end;
    return 1 + static_cast<int>(c.countedBreaks - c.cutLines);
}

int ReportedFirstVisibleLine(const Control& c) {
    if (c.firstVisibleLine >= 0) return c.firstVisibleLine;
    // Following the end: the first line of the last screenful, estimated from the height of
    // the box and its font, so that putting the position back keeps the view where it is.
    int pointSize = c.pointSize > 0 ? c.pointSize : 10;
    int lineHeight = std::max(1, static_cast<int>(std::lround(pointSize * 1.6)));
    int visibleLines = std::max(1, (c.height - 4) / lineHeight);
    return std::max(0, LineCount(c) - visibleLines);
}

} // namespace corvane::model

using namespace corvane::model;

namespace {

// The model lock covers lookup, action and notification. Unlike Access, this sends the notice even
// when fn fails, with whatever flags fn set, possibly none.
template <class Fn> int WithControl(int panel, int control, Fn fn) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    int st = LookupControl(panel, control, &p, &c);
    if (st < 0) return st;
    uint32_t changed = 0;
    st = fn(*c, &changed);
    NotifyControlChanged(panel, control, changed);
    return st;
}

} // namespace

// Each numeric getter reads through ReadNumber, stores 0 on error and converts to the caller's
// type last.
int GetCtrlVal(int panel, int control, int* value) {
    if (!value) return UIE_BadArgument;
    return WithControl(panel, control, [&](Control& c, uint32_t*) {
        double v = 0.0;
        int st = ReadNumber(c, &v);
        *value = st < 0 ? 0 : ToInt(v);
        return st;
    });
}

int GetCtrlVal(int panel, int control, float* value) {
    if (!value) return UIE_BadArgument;
    return WithControl(panel, control, [&](Control& c, uint32_t*) {
        double v = 0.0;
        int st = ReadNumber(c, &v);
        *value = st < 0 ? 0.0f : ToFloat(v);
        return st;
    });
}

int GetCtrlVal(int panel, int control, double* value) {
    if (!value) return UIE_BadArgument;
    return WithControl(panel, control, [&](Control& c, uint32_t*) {
        double v = 0.0;
        int st = ReadNumber(c, &v);
        *value = st < 0 ? 0.0 : v;
        return st;
    });
}

int GetCtrlVal(int panel, int control, std::string* value) {
    if (!value) return UIE_BadArgument;
    return WithControl(panel, control, [&](Control& c, uint32_t*) {
        std::string text;
        int st = ReadText(c, &text);
        *value = std::move(text);
        return st;
    });
}

int GetCtrlValText(int panel, int control, char* buffer, int size) {
    if (!buffer || size < 1) return UIE_BadArgument;
    std::string text;
    int st = GetCtrlVal(panel, control, &text);
    // The text is truncated to size - 1 bytes and always terminated, so size 4 and "hello" give
    // "hel"; a failed read leaves the text empty, so the buffer then holds an empty string.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return st;
}

// Each setter passes its own type as the source type, which decides how the number is formatted
// for text boxes and string controls.
int SetCtrlVal(int panel, int control, int value) {
    return WithControl(panel, control, [&](Control& c, uint32_t* changed) {
        return WriteNumber(c, value, VAL_INTEGER, changed);
    });
}

int SetCtrlVal(int panel, int control, float value) {
    return WithControl(panel, control, [&](Control& c, uint32_t* changed) {
        return WriteNumber(c, value, VAL_FLOAT, changed);
    });
}

int SetCtrlVal(int panel, int control, double value) {
    return WithControl(panel, control, [&](Control& c, uint32_t* changed) {
        return WriteNumber(c, value, VAL_DOUBLE, changed);
    });
}

int SetCtrlVal(int panel, int control, const std::string& value) {
    return WithControl(panel, control,
                       [&](Control& c, uint32_t* changed) { return WriteText(c, value, changed); });
}

int SetCtrlVal(int panel, int control, const char* value) {
    if (!value) return UIE_BadArgument;
    return SetCtrlVal(panel, control, std::string(value));
}

// Unlike SetCtrlVal on a text box, this replaces the text instead of appending, then returns the
// view to following the end.
int ResetTextBox(int panel, int control, const std::string& text) {
    return WithControl(panel, control, [&](Control& c, uint32_t* changed) {
        if (c.kind != KIND_TEXT_BOX) return static_cast<int>(UIE_WrongControlKind);
        ReplaceText(c, text, changed);
        if (c.firstVisibleLine != -1) {
            c.firstVisibleLine = -1;
            *changed |= CHANGE_SCROLL;
        }
        return 0;
    });
}

int DefaultCtrl(int panel, int control) {
    return WithControl(panel, control, [&](Control& c, uint32_t* changed) {
        switch (c.kind) {
        case KIND_RING: {
            int n = static_cast<int>(c.items.size());
            // A default index outside the items falls back to the first item, or to no selection
            // (-1) when there are no items.
            int index = c.defaultIndex >= 0 && c.defaultIndex < n ? c.defaultIndex : (n ? 0 : -1);
            Select(c, index, changed);
            break;
        }
        case KIND_TOGGLE_BUTTON:
        case KIND_BINARY_SWITCH:
        case KIND_CHECK_BOX:
            SetState(c, c.defaultOn, changed);
            break;
        case KIND_COMMAND_BUTTON:
        case KIND_DECORATION:
        case KIND_GRAPH:
            break;
        case KIND_TEXT_BOX:
            ReplaceText(c, c.defaultValue.text, changed);
            if (c.firstVisibleLine != -1) {
                c.firstVisibleLine = -1;
                *changed |= CHANGE_SCROLL;
            }
            break;
        default:
            // Numeric defaults go through SetNumber, so they are coerced and clamped like any
            // written value.
            if (c.dataType == VAL_STRING)
                ReplaceText(c, c.defaultValue.text, changed);
            else
                SetNumber(c, c.defaultValue.num, changed);
            break;
        }
        return 0;
    });
}

int SetTextBoxLineLimit(int panel, int control, int lines) {
    return WithControl(panel, control, [&](Control& c, uint32_t* /*changed*/) {
        if (c.kind != KIND_TEXT_BOX) return static_cast<int>(UIE_WrongControlKind);
        // A limit of 0 turns trimming off; the trim counter restarts, and no change is flagged
        // because nothing is cut until the next append.
        if (lines < 0) return static_cast<int>(UIE_BadAttributeValue);
        c.maxLines = lines;
        c.breaksSinceTrim = 0;
        return 0;
    });
}

int GetTextBoxLineLimit(int panel, int control, int* lines) {
    if (lines == nullptr) return UIE_BadArgument;
    return WithControl(panel, control, [&](Control& c, uint32_t* /*changed*/) {
        if (c.kind != KIND_TEXT_BOX) return static_cast<int>(UIE_WrongControlKind);
        *lines = c.maxLines;
        return 0;
    });
}
