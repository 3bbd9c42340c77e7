// Consistent copies of panels and controls for the view, and the person's scrolls.
#include "runtime/model_store.h"
#include "runtime/value_text.h"

using namespace corvane::model;

namespace {

// Menu items are stored as ids and looked up at position id - 1 in bar.nodes, so item id 3 reads
// nodes[2]. Each item records whether a callback is set rather than the callback itself.
MenuSnapshot SnapshotMenu(const MenuBar& bar, const MenuNode& menu) {
    MenuSnapshot s;
    s.id = menu.id;
    s.constantName = menu.constantName;
    s.label = menu.label;
    for (int id : menu.items) {
        const MenuNode& item = bar.nodes[static_cast<size_t>(id - 1)];
        s.items.push_back({item.id, item.constantName, item.label, item.callback != nullptr});
    }
    return s;
}

// String values are passed through as they are; numeric values are formatted by FormatNumber for
// the control's data type.
std::string ValueText(const Value& v, int dataType) {
    return dataType == VAL_STRING ? v.text : FormatNumber(v.num, dataType);
}

} // namespace

// Copies the panel's fields into a local snapshot under the model lock and writes *out only at the
// end, so *out is left unchanged when it returns false for a null out or an unknown panel. It also
// clears centerOnScreen on the panel, so only the first snapshot after it is set carries true.
// Menus are listed only when the panel's menu bar is found.
bool GetPanelSnapshot(int panel, PanelSnapshot* out) {
    if (!out) return false;
    auto lock = LockModel();
    Panel* p = FindPanel(panel);
    if (!p) return false;
    PanelSnapshot s;
    s.handle = p->handle;
    s.parent = p->parent;
    s.constantName = p->constantName;
    s.title = p->title;
    s.left = p->left;
    s.top = p->top;
    s.width = p->width;
    s.height = p->height;
    s.visible = p->visible;
    s.dimmed = p->dimmed;
    s.scaleContents = p->scaleContents;
    s.centerOnScreen = p->centerOnScreen;
    p->centerOnScreen = false; // reported once
    s.active = TheModel().activePanel == p->handle;
    s.menuBar = p->menuBar;
    if (MenuBar* bar = FindMenuBar(p->menuBar)) {
        for (int id : bar->menus)
            s.menus.push_back(SnapshotMenu(*bar, *FindMenuNode(bar, id)));
    }
    for (const auto& c : p->controls)
        s.controls.push_back(c.id);
    s.childPanels = p->children;
    *out = std::move(s);
    return true;
}

// Fails without touching *out when out is null or the panel and control are not found. The value
// text of a text box is copied only when withTextBoxText is set; GetTextBoxUpdate hands that text
// over in pieces instead.
bool GetControlSnapshot(int panel, int control, ControlSnapshot* out, bool withTextBoxText) {
    if (!out) return false;
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* cp = nullptr;
    if (LookupControl(panel, control, &p, &cp) < 0) return false;
    const Control& c = *cp;
    ControlSnapshot s;
    s.id = c.id;
    s.constantName = c.constantName;
    s.style = c.style;
    s.kind = c.kind;
    s.dataType = c.dataType;
    s.label = c.label;
    s.tooltip = c.tooltip;
    s.labelVisible = c.labelVisible;
    s.labelLeft = c.labelLeft;
    s.labelWidth = c.labelWidth;
    s.sizeToText = c.sizeToText;
    s.left = c.left;
    s.top = c.top;
    s.width = c.width;
    s.height = c.height;
    s.visible = c.visible;
    s.dimmed = c.dimmed;
    s.stale = c.stale;
    s.indicator = c.indicator;
    s.textColor = c.textColor;
    s.ctrlColor = c.ctrlColor;
    s.pointSize = c.pointSize;
    s.onOffPointSize = c.onOffPointSize;
    if (withTextBoxText || c.kind != KIND_TEXT_BOX) s.valueText = DisplayText(c);
    double n = 0.0;
    // numericValue is set only when ReadNumber returns 0; otherwise it keeps the value
    // ControlSnapshot starts with.
    if (ReadNumber(c, &n) == 0) s.numericValue = n;
    s.minValue = c.minValue;
    s.maxValue = c.maxValue;
    s.precision = c.precision;
    s.showDigitalDisplay = c.showDigitalDisplay;
    s.digDispLeft = c.digDispLeft;
    s.fillColor = c.fillColor;
    // String controls report 0.0 for their on and off values, since those values are held as text.
    s.onValue = c.dataType == VAL_STRING ? 0.0 : c.onValue.num;
    s.offValue = c.dataType == VAL_STRING ? 0.0 : c.offValue.num;
    s.on = c.on;
    s.onText = c.onText;
    s.offText = c.offText;
    s.onColor = c.onColor;
    s.offColor = c.offColor;
    for (const auto& item : c.items)
        s.items.push_back({item.label, ValueText(item.value, c.dataType)});
    s.selectedIndex = c.selected;
    s.firstVisibleLine = c.firstVisibleLine;
    const GraphData& g = c.graph;
    for (const auto& plot : g.plots) {
        PlotSnapshot ps;
        ps.handle = plot.handle;
        ps.points = plot.points;
        ps.plotStyle = plot.plotStyle;
        ps.pointStyle = plot.pointStyle;
        ps.lineStyle = plot.lineStyle;
        ps.pointFrequency = plot.pointFrequency;
        ps.color = plot.color;
        ps.legendText = plot.legendText;
        s.plots.push_back(std::move(ps));
    }
    s.xAxis = {g.x.mode, g.x.min, g.x.max};
    s.yAxis = {g.y.mode, g.y.min, g.y.max};
    s.xFormat = g.xFormat;
    s.xOffset = g.xOffset;
    s.legendVisible = g.legendVisible;
    s.legendVisibleItems = g.legendVisibleItems;
    s.zoomAndPan = g.zoomAndPan;
    s.cursorModes = g.cursorModes;
    s.xName = g.xName;
    s.yName = g.yName;
    s.plotsRevision = g.revision;
    *out = std::move(s);
    return true;
}

std::vector<int> GetTopLevelPanels() {
    auto lock = LockModel();
    return TheModel().topLevel;
}

// Offsets count bytes from the start of the text, including the cutBytes already removed from its
// front. Example: cutBytes 100 and 50 bytes of text give end 150. With shownEnd 120 and a matching
// generation, the 30 bytes from offset 20 are sent. With shownEnd 90, the range is already cut, so
// the whole text is sent.
bool GetTextBoxUpdate(int panel, int control, uint64_t generation, uint64_t shownEnd,
                      TextBoxUpdate* out) {
    if (!out) return false;
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    if (LookupControl(panel, control, &p, &c) < 0 || c->kind != KIND_TEXT_BOX) return false;
    const std::string& text = c->value.text;
    out->generation = c->textGeneration;
    out->cutLines = c->cutLines;
    out->end = c->cutBytes + text.size();
    out->whole = generation != c->textGeneration || shownEnd < c->cutBytes || shownEnd > out->end;
    if (out->whole)
        out->text = text;
    else
        out->text.assign(text, static_cast<std::size_t>(shownEnd - c->cutBytes));
    return true;
}

// Does nothing for unknown controls, for controls that are not text boxes, or for a line below -1;
// -1 itself is stored.
void NoteUserScroll(int panel, int control, int firstVisibleLine) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    if (LookupControl(panel, control, &p, &c) < 0 || c->kind != KIND_TEXT_BOX) return;
    if (firstVisibleLine < -1) return;
    c->firstVisibleLine = firstVisibleLine;
}
