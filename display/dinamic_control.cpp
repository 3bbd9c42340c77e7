/*
 * Builds a group of LED channel controls on a panel: for each channel, a vertical slide labelled
 * "Power" and an on/off button below it, placed from a marker control's position. Rows are built
 * through the LedGroupRecord's function pointers (AddDinamicGroup builds a row, BuildOne builds
 * one control), and this file's functions are used whenever a pointer is null. Each created id is
 * appended to record->created, and count is the index of the next free slot. Before building, the
 * controls lying beyond the panel's edge are noted so they, and a graph panel laid over one of
 * them, can be moved right by however far the group reaches past that edge. FreeAll discards the
 * recorded controls and resets count.
 */
#include "display/dinamic_control.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "display/graph_working.h"
#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/popups.h"
#include "serial/port_combo.h"

namespace {

// This is the file's single record, with all five pointers set to this file's functions, created
// zeroed and count at 0.
LedGroupRecord theRecord{{},
                         0,
                         DinamicControl_AddGroupLeds,
                         DinamicControl_FreeAll,
                         DinamicControl_BuildOne,
                         DinamicControl_AddDinamicGroup,
                         DinamicControl_AddButtons};

constexpr int kSlideStyle = CTRL_NUMERIC_VSLIDE;
constexpr int kButtonStyle = CTRL_SQUARE_BUTTON;
constexpr int kSlideColor = 0xFF0000;
constexpr int kButtonOnColor = 0x64FF00;
constexpr int kButtonOffColor = 0xBFBFBF;
constexpr const char* kButtonText = "OFF/ON";

int CtrlInt(int panel, int control, int attr) {
    // Returns 0 unless GetCtrlAttribute stores a value.
    int v = 0;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

// "<base>" for a row of one, "<base>_<k>" otherwise.
std::string RowName(const char* base, int k, int count) {
    // Example: base "Power" with count 3 gives "Power_0", "Power_1" and "Power_2"; with count 1 it
    // gives "Power".
    return count == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(k);
}

int SetUpSlide(int panel, int control) {
    SetCtrlAttribute(panel, control, ATTR_MIN_VALUE, 0.0);
    SetCtrlAttribute(panel, control, ATTR_MAX_VALUE, 100.0);
    SetCtrlAttribute(panel, control, ATTR_DFLT_VALUE, 0.0);
    SetCtrlAttribute(panel, control, ATTR_PRECISION, 3);
    // The value shows beside the slide: a person must see the power set without hovering.
    SetCtrlAttribute(panel, control, ATTR_SHOW_DIGITAL_DISPLAY, 1);
    SetCtrlAttribute(panel, control, ATTR_FILL_COLOR, kSlideColor);
    SetCtrlAttribute(panel, control, ATTR_TEXT_POINT_SIZE, 13);
    // The digital display sits 35 pixels left of the slide. Only this call's result is returned to
    // the caller.
    const int result = SetCtrlAttribute(panel, control, ATTR_DIG_DISP_LEFT,
                                        CtrlInt(panel, control, ATTR_LEFT) - 35);
    DefaultCtrl(panel, control);
    return result;
}

int SetUpButton(int panel, int control) {
    SetCtrlAttribute(panel, control, ATTR_ON_COLOR, kButtonOnColor);
    SetCtrlAttribute(panel, control, ATTR_OFF_COLOR, kButtonOffColor);
    // The same text is used for both states, so the button shows "OFF/ON" whether it is on or off.
    SetCtrlAttribute(panel, control, ATTR_ON_TEXT, std::string(kButtonText));
    SetCtrlAttribute(panel, control, ATTR_OFF_TEXT, std::string(kButtonText));
    SetCtrlAttribute(panel, control, ATTR_ON_OFF_TEXT_POINT_SIZE, 12);
    return SetCtrlAttribute(panel, control, ATTR_TEXT_POINT_SIZE, 12);
}

// The right edge of the panel's full layout before the group widens it.
int PanelEdge(int panel) {
    const int stored = PortCombo_Record()->parentWidth.load();
    // A positive stored parent width is taken as the edge; otherwise the panel's current width is
    // used.
    if (stored > 0) return stored;
    int width = 0;
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    return width;
}

// The controls that start at or beyond `edge`: shown only when the panel grows past its width
// (the time graph's frame, shown by "Show Graph >>").
std::vector<int> ControlsBeyond(int panel, int edge) {
    std::vector<int> beyond;
    for (const PanelControl& c : MainWorking_ListControls(panel)) {
        // Only the left position is tested, so a control that starts before the edge but reaches
        // past it is not moved.
        if (CtrlInt(panel, c.id, ATTR_LEFT) >= edge) beyond.push_back(c.id);
    }
    return beyond;
}

// Moves those controls `by` to the right, and the graph panel laid over one of them with it.
void MoveRight(int panel, const std::vector<int>& controls, int by) {
    GraphRecord* graph = GraphWorking_Record();
    // The graph lock is held across the loop so the host fields read below do not change while the
    // panels move.
    std::lock_guard<std::recursive_mutex> guard(graph->lock);
    for (int id : controls) {
        const int left = CtrlInt(panel, id, ATTR_LEFT) + by;
        SetCtrlAttribute(panel, id, ATTR_LEFT, left);
        // Only the graph panel whose host is exactly this control moves, and it moves to the same
        // left position.
        if (graph->graphPanel > 0 && graph->hostPanel == panel && graph->hostControl == id)
            SetPanelAttribute(graph->graphPanel, ATTR_LEFT, left);
    }
}

// The right edge of the created controls plus the margin the panel keeps right of them.
int GroupEdge(int panel, const LedGroupRecord* record, int from) {
    int edge = 0;
    // Only created[from..count) is measured, which covers the controls built by the current call.
    for (int i = from; i < record->count; ++i) {
        const int id = record->created[i];
        edge = std::max(edge, CtrlInt(panel, id, ATTR_LEFT) + CtrlInt(panel, id, ATTR_WIDTH));
    }
    return edge + LEDGROUP_EDGE_MARGIN;
}

} // namespace

LedGroupRecord* DinamicControl_Record() {
    return &theRecord;
}

LedGroupRecord* DinamicControl_INIT_POINTERS(LedGroupRecord* record) {
    LedGroupRecord* r = record != nullptr ? record : &theRecord;
    r->AddGroupLeds = DinamicControl_AddGroupLeds;
    r->FreeAll = DinamicControl_FreeAll;
    r->BuildOne = DinamicControl_BuildOne;
    r->AddDinamicGroup = DinamicControl_AddDinamicGroup;
    r->AddButtons = DinamicControl_AddButtons;
    for (int32_t& id : r->created)
        id = 0;
    r->count = 0;
    return r;
}

int DinamicControl_AddGroupLeds(LedGroupRecord* record, int panel, int channels) {
    const int marker = TheAppRecord().ledLeftPixCtrl.load();
    // Without a positive marker control nothing is built, and the count is returned unchanged.
    if (marker <= 0) return record->count;
    // A new answer replaces the group of an earlier one.
    if (record->count != 0) DinamicControl_FreeAll(record, panel);
    if (channels < 1) {
        MessagePopup(LEDGROUP_ERROR_TITLE, LEDGROUP_NO_DAC_TEXT);
        return 0;
    }
    if (channels > LEDGROUP_MAX_CHANNELS) {
        char text[96];
        std::snprintf(text, sizeof text, "Too many LED channels: %d (at most %d)", channels,
                      LEDGROUP_MAX_CHANNELS);
        MessagePopup(LEDGROUP_ERROR_TITLE, text);
        return 0;
    }

    const int width = CtrlInt(panel, marker, ATTR_WIDTH);
    const int left = CtrlInt(panel, marker, ATTR_LEFT);
    const int top = CtrlInt(panel, marker, ATTR_TOP);
    // 100 pixels per channel plus 100 for every two channels. Example: 4 channels need 600 pixels;
    // with a 800-pixel marker, x0 = left + 100. With 3 channels, integer division gives 400. When
    // the group does not fit, it starts at left + LEDGROUP_SINGLE_SHIFT.
    const int needed = (channels + channels / 2) * 100;
    int x0 = left + LEDGROUP_SINGLE_SHIFT;
    if (needed < width)
        x0 = left + (width - needed) / 2 + (channels == 1 ? LEDGROUP_SINGLE_SHIFT : 0);

    // What lies beyond the panel's edge keeps its distance from the edge as the group widens
    // the panel: the time graph moves right of the group instead of lying over it.
    const int edge = PanelEdge(panel);
    // This list is taken before building so the new controls, which may start beyond the edge, are
    // not moved.
    const std::vector<int> beyond = ControlsBeyond(panel, edge);

    auto addRow =
        record->AddDinamicGroup ? record->AddDinamicGroup : DinamicControl_AddDinamicGroup;
    int result = 0;
    const int firstSlide = record->count;
    addRow(record, panel, kSlideStyle, LEDGROUP_SLIDE_WIDTH, LEDGROUP_SLIDE_HEIGHT, "P_F_INW",
           "Power", nullptr, nullptr, LEDGROUP_SLIDE_GAP, 0, channels, x0, top);
    for (int i = firstSlide; i < record->count; ++i)
        result = SetUpSlide(panel, record->created[i]);

    const int firstButton = record->count;
    // The button row is moved left by LEDGROUP_BUTTON_SHIFT and down by LEDGROUP_BUTTON_TOP. Its
    // names follow the same _k scheme.
    addRow(record, panel, kButtonStyle, LEDGROUP_BUTTON_WIDTH, LEDGROUP_BUTTON_HEIGHT, "1_P_F_INW",
           nullptr, nullptr, nullptr, LEDGROUP_BUTTON_GAP, 0, channels, x0 - LEDGROUP_BUTTON_SHIFT,
           top + LEDGROUP_BUTTON_TOP);
    for (int i = firstButton; i < record->count; ++i)
        result = SetUpButton(panel, record->created[i]);
    // Example: with the edge at 900 and the group's right edge plus margin at 950, the noted
    // controls move 50 to the right. A group that ends within the edge moves nothing.
    if (const int grown = GroupEdge(panel, record, firstSlide) - edge; grown > 0)
        MoveRight(panel, beyond, grown);
    return result;
}

int DinamicControl_AddDinamicGroup(LedGroupRecord* record, int panel, int style, int width,
                                   int height, const char* nameBase, const char* labelBase,
                                   CtrlCallbackPtr callback, void* callbackData, int gap,
                                   int /*unused*/, int count, int left, int top) {
    // The count must fit in the free slots. Writing the test as MAX minus count avoids adding to
    // record->count. When it fails, nothing is built and 0 is returned.
    if (count < 0 || count > LEDGROUP_MAX_CONTROLS - record->count) return 0;
    auto buildOne = record->BuildOne ? record->BuildOne : DinamicControl_BuildOne;
    int x = left;
    for (int k = 0; k < count; ++k) {
        const std::string name = RowName(nameBase, k, count);
        // A null labelBase gives empty labels, which BuildOne turns into hidden labels of zero
        // width.
        const std::string label = labelBase != nullptr ? RowName(labelBase, k, count) : "";
        buildOne(record, panel, style, x, top, width, height, label.c_str(), name.c_str(), callback,
                 callbackData);
        // Example: left 100, width 40, gap 20 and count 3 place the controls at x = 100, 160 and
        // 220.
        x += width + gap;
    }
    PortComboRecord* ports = PortCombo_Record();
    if (ports->initParentSize != nullptr) {
        // The requested width is the last control's right edge plus the margin: in the example,
        // 100 + 3*60 - 20 = 260, plus LEDGROUP_EDGE_MARGIN. It is computed from the width
        // parameter, not from the controls' sized widths.
        ports->initParentSize(ports, left + count * (width + gap) - gap + LEDGROUP_EDGE_MARGIN, 0,
                              PORTCOMBO_APPLY_FULL_LAYOUT | PORTCOMBO_ONLY_GROW);
    }
    return 1;
}

int DinamicControl_BuildOne(LedGroupRecord* record, int panel, int style, int left, int top,
                            int width, int height, const char* label, const char* name,
                            CtrlCallbackPtr callback, void* callbackData) {
    // When the array is full, or when NewCtrl fails, 0 is returned and count is left unchanged.
    if (record->count >= LEDGROUP_MAX_CONTROLS) return 0;
    const std::string labelText = label != nullptr ? label : "";
    const int id = NewCtrl(panel, style, labelText, top, left);
    if (id <= 0) return 0;
    // The id is recorded before its attributes are set, so FreeAll discards the control even if a
    // later setting fails.
    record->created[record->count++] = id;
    SetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, std::string(name != nullptr ? name : ""));
    SetCtrlAttribute(panel, id, ATTR_SIZE_TO_TEXT, 1);
    if (!labelText.empty()) {
        SetCtrlAttribute(panel, id, ATTR_LABEL_VISIBLE, 1);
        SetCtrlAttribute(panel, id, ATTR_LABEL_LEFT, VAL_AUTO_CENTER);
    } else {
        SetCtrlAttribute(panel, id, ATTR_LABEL_VISIBLE, 0);
        SetCtrlAttribute(panel, id, ATTR_LABEL_WIDTH, 0);
    }
    SetCtrlAttribute(panel, id, ATTR_WIDTH, width);
    SetCtrlAttribute(panel, id, ATTR_HEIGHT, height);
    if (callback != nullptr) InstallCtrlCallback(panel, id, callback, callbackData);
    return 1;
}

int DinamicControl_AddButtons(LedGroupRecord* record, int panel) {
    (record->AddGroupLeds ? record->AddGroupLeds : DinamicControl_AddGroupLeds)(record, panel, 8);
    return 1;
}

void DinamicControl_FreeAll(LedGroupRecord* record, int panel) {
    for (int i = 0; i < record->count; ++i) {
        DiscardCtrl(panel, record->created[i]);
        // Slots are zeroed as they are discarded, so no stale id remains past the new count.
        record->created[i] = 0;
    }
    record->count = 0;
}
