// Graphs: plots stored in the model, axes and cursors. Every drawn change raises the graph's
// revision and tells the view with CHANGE_PLOTS; a delayed delete waits for RefreshGraph.
#include "runtime/model_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace corvane::model;

namespace {

// The path shared by every graph call: it locks the model, resolves the control, refuses a control
// that is not a graph, then runs fn on the graph's data. fn sets drawn when the view must redraw;
// only then is the revision raised and CHANGE_PLOTS sent, still under the lock. Returns fn's
// result, a handle or 0, or an error code.
template <class Fn> int WithGraph(int panel, int control, Fn fn) {
    auto lock = LockModel();
    Panel* p = nullptr;
    Control* c = nullptr;
    int st = LookupControl(panel, control, &p, &c);
    if (st < 0) return st;
    if (c->kind != KIND_GRAPH) return UIE_WrongControlKind;
    bool drawn = false;
    st = fn(c->graph, &drawn);
    if (drawn) {
        ++c->graph.revision;
        NotifyControlChanged(panel, control, CHANGE_PLOTS);
    }
    return st;
}

// A linear search by handle; null when no plot has it.
PlotData* FindPlot(GraphData& g, int handle) {
    for (auto& plot : g.plots)
        if (plot.handle == handle) return &plot;
    return nullptr;
}

// Only the x axis and the left y axis exist here; any other value gives null, which callers turn
// into UIE_BadArgument.
AxisData* FindAxis(GraphData& g, int axis) {
    if (axis == VAL_XAXIS) return &g.x;
    if (axis == VAL_LEFT_YAXIS) return &g.y;
    return nullptr;
}

// The range of the plotted data along one axis; false when there are no finite points.
bool DataRange(const GraphData& g, bool alongX, double* min, double* max) {
    // lo starts at +infinity and hi at -infinity, so when no plot reports a range they stay
    // crossed and the check below returns false.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& plot : g.plots) {
        double a = 0, b = 0;
        // A plot whose points report no range is skipped and does not widen the result.
        if (!plot.points->range(alongX, &a, &b)) continue;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    if (lo > hi) return false;
    if (lo == hi) { // a flat line still gets a visible range around it
        // Example: every point at 5 gives a range from 4 to 6.
        lo -= 1.0;
        hi += 1.0;
    }
    *min = lo;
    *max = hi;
    return true;
}

// A colour is a 24-bit RGB value from 0 to 0xFFFFFF; negative or larger values are refused.
bool IsColor(int c) {
    return c >= 0 && c <= 0xFFFFFF;
}

} // namespace

int PlotXY(int panel, int control, const double* x, const double* y, int n, int plotStyle,
           int pointStyle, int lineStyle, int pointFrequency, int color) {
    // n may be 0 with null arrays; a point frequency below 1 is refused before any graph lookup.
    if (n < 0 || (n > 0 && (!x || !y)) || pointFrequency < 1) return UIE_BadArgument;
    if (!IsColor(color)) return UIE_BadAttributeValue;
    PlotData plot; // copied before taking the lock
    plot.points = std::make_shared<PlotPoints>(x, y, n);
    plot.plotStyle = plotStyle;
    plot.pointStyle = pointStyle;
    plot.lineStyle = lineStyle;
    plot.pointFrequency = pointFrequency;
    plot.color = color;
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        // Handles come from each graph's own counter, so a handle means something only within its
        // graph; the new handle is returned.
        plot.handle = g.nextPlot++;
        g.plots.push_back(std::move(plot));
        *drawn = true;
        return g.plots.back().handle;
    });
}

// A plot of -1 deletes every plot. With VAL_DELAYED_DRAW the model changes but the revision and
// the view stay as they were until RefreshGraph.
int DeleteGraphPlot(int panel, int control, int plot, int refresh) {
    if (refresh != VAL_IMMEDIATE_DRAW && refresh != VAL_DELAYED_DRAW) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        if (plot == -1) {
            g.plots.clear();
        } else {
            auto it = std::find_if(g.plots.begin(), g.plots.end(),
                                   [&](const PlotData& p) { return p.handle == plot; });
            // The cast gives every return of the lambda the type int, as its deduced return type
            // requires.
            if (it == g.plots.end()) return static_cast<int>(UIE_BadPlotHandle);
            g.plots.erase(it);
        }
        *drawn = refresh == VAL_IMMEDIATE_DRAW;
        return 0;
    });
}

int AddPlotPoints(int panel, int control, int plot, const double* x, const double* y, int n) {
    if (n < 0 || (n > 0 && (!x || !y))) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        p->points->append(x, y, n);
        *drawn = n > 0;
        return 0;
    });
}

int DropPlotPoints(int panel, int control, int plot, int count) {
    if (count < 0) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        p->points->dropFront(count);
        *drawn = count > 0;
        return 0;
    });
}

int GetPlotPointCount(int panel, int control, int plot, int* count) {
    if (!count) return UIE_BadArgument;
    // A read: the drawn flag is ignored, so the revision never changes here.
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        *count = static_cast<int>(p->points->size());
        return 0;
    });
}

int GetPlotPoints(int panel, int control, int plot, std::vector<double>* x,
                  std::vector<double>* y) {
    if (!x || !y) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        *x = p->points->xs();
        *y = p->points->ys();
        return 0;
    });
}

int RefreshGraph(int panel, int control) {
    // Forces drawn, so the revision rises and the view is told even when nothing changed; this is
    // what makes a delayed delete visible.
    return WithGraph(panel, control, [](GraphData&, bool* drawn) {
        *drawn = true;
        return 0;
    });
}

// The int overload serves only the trace colour. Asking it for the legend text, a string
// attribute, is UIE_BadArgument; any other attribute is UIE_BadAttribute.
int SetPlotAttribute(int panel, int control, int plot, int attr, int value) {
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        if (attr == ATTR_PLOT_LG_TEXT) return static_cast<int>(UIE_BadArgument);
        if (attr != ATTR_TRACE_COLOR) return static_cast<int>(UIE_BadAttribute);
        if (!IsColor(value)) return static_cast<int>(UIE_BadAttributeValue);
        *drawn = p->color != value;
        p->color = value;
        return 0;
    });
}

// The string overload serves only the legend text; the trace colour is refused as UIE_BadArgument
// and a redraw is requested only when the text differs.
int SetPlotAttribute(int panel, int control, int plot, int attr, const std::string& value) {
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        if (attr == ATTR_TRACE_COLOR) return static_cast<int>(UIE_BadArgument);
        if (attr != ATTR_PLOT_LG_TEXT) return static_cast<int>(UIE_BadAttribute);
        *drawn = p->legendText != value;
        p->legendText = value;
        return 0;
    });
}

// Same attribute checks as the int setter, without changing anything.
int GetPlotAttribute(int panel, int control, int plot, int attr, int* value) {
    if (!value) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        if (attr == ATTR_PLOT_LG_TEXT) return static_cast<int>(UIE_BadArgument);
        if (attr != ATTR_TRACE_COLOR) return static_cast<int>(UIE_BadAttribute);
        *value = p->color;
        return 0;
    });
}

// Same attribute checks as the string setter, without changing anything.
int GetPlotAttribute(int panel, int control, int plot, int attr, std::string* value) {
    if (!value) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        PlotData* p = FindPlot(g, plot);
        if (!p) return static_cast<int>(UIE_BadPlotHandle);
        if (attr == ATTR_TRACE_COLOR) return static_cast<int>(UIE_BadArgument);
        if (attr != ATTR_PLOT_LG_TEXT) return static_cast<int>(UIE_BadAttribute);
        *value = p->legendText;
        return 0;
    });
}

int GetNumGraphPlots(int panel, int control, int* count) {
    if (!count) return UIE_BadArgument;
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        *count = static_cast<int>(g.plots.size());
        return 0;
    });
}

// mode, min and max are each optional.
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max) {
    return WithGraph(panel, control, [&](GraphData& g, bool*) {
        AxisData* a = FindAxis(g, axis);
        if (!a) return static_cast<int>(UIE_BadArgument);
        double lo = a->min, hi = a->max;
        // An autoscaled axis reports the range it shows: that of the data.
        if (a->mode == VAL_AUTOSCALE) DataRange(g, axis == VAL_XAXIS, &lo, &hi);
        if (mode) *mode = a->mode;
        if (min) *min = lo;
        if (max) *max = hi;
        return 0;
    });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    // A manual range needs finite bounds with min below max: min 0 and max 0 is refused. Autoscale
    // ignores min and max.
    if (mode != VAL_MANUAL && mode != VAL_AUTOSCALE) return UIE_BadArgument;
    if (mode == VAL_MANUAL && !(min < max && std::isfinite(min) && std::isfinite(max)))
        return UIE_BadAttributeValue;
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        AxisData* a = FindAxis(g, axis);
        if (!a) return static_cast<int>(UIE_BadArgument);
        // A copy, so the old and new settings can be compared; autoscale keeps the stored min and
        // max.
        AxisData next = *a;
        next.mode = mode;
        if (mode == VAL_MANUAL) {
            next.min = min;
            next.max = max;
        }
        *drawn = next.mode != a->mode || next.min != a->min || next.max != a->max;
        *a = next;
        return 0;
    });
}

int SetCursorAttribute(int panel, int control, int cursor, int attr, int value) {
    return WithGraph(panel, control, [&](GraphData& g, bool* drawn) {
        // Cursor numbers start at 1; any mode value is stored.
        if (cursor < 1) return static_cast<int>(UIE_BadArgument);
        if (attr != ATTR_CURSOR_MODE) return static_cast<int>(UIE_BadAttribute);
        auto it = g.cursorModes.find(cursor);
        *drawn = it == g.cursorModes.end() || it->second != value;
        g.cursorModes[cursor] = value;
        return 0;
    });
}
