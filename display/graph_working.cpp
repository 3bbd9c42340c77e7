/*
 * Keeps a sliding-window time graph fed by "D" reply lines: the field picked by each plot key
 * becomes one point per plot, stored in a ring history that shares one time array. AddPoints
 * stores the time and values, uses FirstPlotted to find where the window starts, then calls
 * UpdateSeries for each plot. UpdateSeries appends the new point to the drawn plot and drops the
 * points that left the window, or redraws the plot whole when it cannot. Init must run after
 * INIT_POINTERS to set the capacity, plots and keys and to allocate the ring. seqBase gives each
 * stored point a sequence number that survives ring wrap-around, and every public entry takes the
 * record's recursive lock, so nested calls such as DrawSeries to SetName can lock again.
 */
#include "display/graph_working.h"

#include "engine/handovers.h"
#include "engine/help_parse.h"
#include "runtime/system.h"
#include "runtime/userint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The program's single record, used when INIT_POINTERS gets none and the only one handed to the
// engine.
GraphRecord theRecord;

// Trace colours by slot: slot j uses entry j % GRAPH_COLOURS, so slots 0 and 10 share a colour.
constexpr std::array<int32_t, GRAPH_COLOURS> kColours = {0xFF0000, 0xFFFFFF, 0xFFFF00, 0x00FF00,
                                                         0x0000FF, 0x00FFFF, 0xFF00FF, 0x800000,
                                                         0x000080, 0x008000};

using Guard = std::lock_guard<std::recursive_mutex>;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// One entry more than capacity: when count equals capacity, the new point is written at logical
// index capacity before head advances, so the ring must hold capacity + 1 entries for a moment.
int RingSize(const GraphRecord* r) {
    return r->capacity + 1;
}

// Maps a logical index to its ring entry with no bounds check; e.g. capacity 4, head 3, logical 2
// gives entry (3 + 2) % 5 = 0. Array 0 holds the time stamps and array j + 1 holds plot j.
double& At(GraphRecord* r, int array, int logical) {
    return r
        ->data[static_cast<size_t>(array)][static_cast<size_t>((r->head + logical) % RingSize(r))];
}

// The field of plot key k: digits from byte 6k + 1 up to the "," at 6k + 6 or the line's end,
// read as an unsigned decimal number (leading blanks skipped, stops at the first non-digit).
// NaN when the line ends before the field: the plot shows a gap there.
double FieldValue(const char* line, int length, int key) {
    const long long start = 1 + 6LL * key;
    // Key 2 reads bytes 13 up to 18; a line of length 10 ends before byte 13 and gives NaN.
    if (start >= length) return std::numeric_limits<double>::quiet_NaN();
    const long long end = std::min<long long>(length, 6LL * key + 6);
    long long i = start;
    while (i < end && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    double v = 0.0;
    // A field with no digits gives 0, not NaN; "  42," read from byte 13 gives 42.
    for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i)
        v = v * 10.0 + (line[i] - '0');
    return v;
}

// Removes the slot's drawn plot if it has a positive handle, then marks the slot as not drawn and
// not a time series, so the next UpdateSeries draws it whole.
void DeleteDrawn(GraphRecord* r, int slot, int refresh) {
    int32_t& handle = r->plotHandles[static_cast<size_t>(slot)];
    if (handle > 0) DeleteGraphPlot(r->graphPanel, r->graphControl, handle, refresh);
    handle = -1;
    r->drawnSeries[static_cast<size_t>(slot)] = 0;
}

// Draws plot j whole from the window's points [first, last].
void DrawSeries(GraphRecord* r, int j, int first, int last) {
    // The window's points are copied into contiguous arrays because the ring may wrap between
    // first and last.
    std::vector<double> t, v;
    t.reserve(static_cast<size_t>(last - first + 1));
    v.reserve(t.capacity());
    for (int i = first; i <= last; ++i) {
        t.push_back(At(r, 0, i));
        v.push_back(At(r, j + 1, i));
    }
    const int handle =
        PlotXY(r->graphPanel, r->graphControl, t.data(), v.data(), static_cast<int>(t.size()),
               VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE, VAL_SOLID, 1,
               r->colours[static_cast<size_t>(j % GRAPH_COLOURS)]);
    // A handle of 0 or below means nothing was drawn; the slot stays -1 and not a series, so the
    // next point tries a whole draw again.
    r->plotHandles[static_cast<size_t>(j)] = handle > 0 ? handle : -1;
    // Remembers the sequence number of the first drawn point, so UpdateSeries can later count how
    // many points have left the window.
    r->drawnFirst[static_cast<size_t>(j)] = r->seqBase + static_cast<uint64_t>(first);
    r->drawnSeries[static_cast<size_t>(j)] = handle > 0 ? 1 : 0;
    // Applies the legend name and colour; SetName locks again, which the recursive lock allows.
    GraphWorking_SetName(r, j);
}

// Brings plot j's drawn plot to the window [first, last] after the point `last` was stored:
// appended and slid when it shows the series already, drawn whole otherwise.
void UpdateSeries(GraphRecord* r, int j, int first, int last) {
    const auto slot = static_cast<size_t>(j);
    const uint64_t firstSeq = r->seqBase + static_cast<uint64_t>(first);
    const int32_t handle = r->plotHandles[slot];
    // Appending is only possible when the slot shows this series and the window start has not
    // moved before the drawn start.
    if (handle > 0 && r->drawnSeries[slot] != 0 && firstSeq >= r->drawnFirst[slot]) {
        const double t = At(r, 0, last), v = At(r, j + 1, last);
        if (AddPlotPoints(r->graphPanel, r->graphControl, handle, &t, &v, 1) >= 0) {
            // E.g. drawnFirst 100 and firstSeq 103: the 3 points that left the window are dropped
            // from the drawn plot.
            const uint64_t gone = firstSeq - r->drawnFirst[slot];
            if (gone > 0)
                DropPlotPoints(r->graphPanel, r->graphControl, handle, static_cast<int>(gone));
            r->drawnFirst[slot] = firstSeq;
            return;
        }
    }
    // Used when the slot is not drawn, shows something else, the append failed, or the window
    // start lies before the drawn start.
    DeleteDrawn(r, j, VAL_DELAYED_DRAW);
    DrawSeries(r, j, first, last);
}

// The first plotted index: 0 while the oldest point is inside the window, else the point just
// before the first one inside it (so the line enters the window from its left edge). The
// search goes on from where the last one ended: the window only moves forward.
int FirstPlotted(GraphRecord* r, double now, int last) {
    // While the oldest stored point is still within the window, the whole history is plotted and
    // firstSeq is set back to logical index 0.
    if (now - At(r, 0, 0) <= r->window) {
        r->firstSeq = r->seqBase;
        return 0;
    }
    // Resumes one past the point stored last time; e.g. seqBase 50 and firstSeq 57 give k = 8. If
    // the ring has already moved past firstSeq, the max starts the search at 1.
    int k = static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(r->firstSeq) -
                                                      static_cast<int64_t>(r->seqBase) + 1));
    // Capping at last keeps the scan on stored points, so the result is at most last - 1.
    k = std::min(k, last);
    while (k < last && now - At(r, 0, k) > r->window)
        ++k;
    // k is the first point inside the window, or last; the point before it is returned and stored
    // as firstSeq.
    r->firstSeq = r->seqBase + static_cast<uint64_t>(k - 1);
    return k - 1;
}

void AllocateData(GraphRecord* r) {
    // Allocates plots + 1 arrays (time plus each plot) of RingSize zeros each; seqBase is not
    // reset here.
    r->data.assign(static_cast<size_t>(r->plots) + 1,
                   std::vector<double>(static_cast<size_t>(RingSize(r)), 0.0));
    r->head = 0;
}

} // namespace

GraphRecord* GraphWorking_Record() {
    return &theRecord;
}

GraphRecord* GraphWorking_INIT_POINTERS(GraphRecord* record) {
    // A null argument selects the program's record.
    GraphRecord* r = record != nullptr ? record : &theRecord;
    {
        Guard guard(r->lock);
        r->graphPanel = r->graphControl = 0;
        r->bound = 0;
        r->running.store(0);
        r->spectrum = 0;
        r->window = 0;
        r->hostPanel = r->hostControl = 0;
        r->startTime = 0.0;
        r->plots = r->capacity = r->count = 0;
        r->plotHandles.clear();
        r->plotKeys.clear();
        r->plotNames.clear();
        r->data.clear();
        r->drawnFirst.clear();
        r->drawnSeries.clear();
        r->head = 0;
        r->seqBase = r->firstSeq = 0;
        // Fields are reset under the lock; the operation pointers below are set after it is
        // released.
        r->colours = kColours;
    }
    r->timeChange = GraphWorking_TimeChange;
    r->clear = GraphWorking_ClearGraph;
    r->init = GraphWorking_Init;
    r->initAndUI = GraphWorking_InitAndUI;
    r->addPoints = GraphWorking_AddPoints;
    r->initName = GraphWorking_InitName;
    r->setName = GraphWorking_SetName;
    r->deleteGraphes = GraphWorking_DeleteGraphes;
    // Only the program's record is handed to the engine, which calls back through these lambdas
    // with the record as void*.
    if (r == &theRecord) {
        EngineHandovers& h = MainWorking_Handovers();
        h.graphRecord = r;
        h.graphIsBound = [](void* rec) {
            auto* g = static_cast<GraphRecord*>(rec);
            Guard guard(g->lock);
            return static_cast<int>(g->bound);
        };
        h.graphInit = [](void* rec, int panel, int control, int a, int capacity, int b,
                         const std::string& name) {
            GraphWorking_Init(static_cast<GraphRecord*>(rec), panel, control, a, capacity, b, name);
        };
        h.graphInitAndUI = [](void* rec, int panel, int control, int a, int b, int c,
                              const std::string& name) {
            GraphWorking_InitAndUI(static_cast<GraphRecord*>(rec), panel, control, a, b, c, name);
        };
        h.graphInitName = [](void* rec, const std::string& label, int key) {
            GraphWorking_InitName(static_cast<GraphRecord*>(rec), label, key);
        };
        h.graphAddPoints = [](void* rec, const char* line, int length) {
            GraphWorking_AddPoints(static_cast<GraphRecord*>(rec), line, length);
        };
        h.graphDeleteGraphes = [](void* rec, int plot) {
            GraphWorking_DeleteGraphes(static_cast<GraphRecord*>(rec), plot);
        };
        h.graphStop = [](void* rec) { GraphWorking_Stop(static_cast<GraphRecord*>(rec)); };
    }
    return r;
}

void GraphWorking_InitData(GraphRecord* r) {
    // The per-slot vectors hold plots + 2 entries, so slots plots and plots + 1 exist too;
    // AddPoints fills only slots 0 to plots - 1.
    const auto slots = static_cast<size_t>(r->plots) + 2;
    r->plotNames.assign(slots, std::string());
    r->plotHandles.assign(slots, -1);
    r->drawnFirst.assign(slots, 0);
    r->drawnSeries.assign(slots, 0);
    r->colours = kColours;
}

void GraphWorking_ParseName(GraphRecord* r, const std::string& name) {
    ParseList list;
    HelpParseBuf(&list, name.c_str());
    // A negative count from the parser yields no keys, and plots becomes 0.
    r->plotKeys.assign(list.items, list.items + std::max(0, list.count));
    FreeHelpParseBuf(&list);
    r->plots = static_cast<int32_t>(r->plotKeys.size());
}

void GraphWorking_Init(GraphRecord* r, int panel, int control, int /*unused1*/, int capacity,
                       int /*unused2*/, const std::string& name) {
    if (r == nullptr) return;
    Guard guard(r->lock);
    r->graphPanel = panel;
    r->graphControl = control;
    // The capacity is clamped to 0..GRAPH_MAX_CAPACITY; 0 gives a one-entry ring in which each
    // point replaces the last.
    r->capacity = std::clamp(capacity, 0, GRAPH_MAX_CAPACITY);
    r->count = 0;
    r->startTime = 0.0;
    r->bound = 1;
    // A startTime of 0.0 makes the next AddPoints start a new series on the fresh ring.
    r->seqBase = r->firstSeq = 0;
    if (Contains(name, "GRAPH_SPC")) {
        r->plots = GRAPH_SPECTRUM_PLOTS;
        r->plotKeys.clear();
        GraphWorking_InitData(r);
        r->spectrum = 1;
        // Spectrum plots get fixed names "Spectrum 1" to "Spectrum 20" and no keys.
        for (int j = 0; j < r->plots; ++j)
            r->plotNames[static_cast<size_t>(j)] = "Spectrum " + std::to_string(j + 1);
        SetCtrlAttribute(panel, control, ATTR_LEGEND_VISIBLE, 1);
        SetCtrlAttribute(panel, control, ATTR_LEGEND_NUM_VISIBLE_ITEMS, 0);
        SetCtrlAttribute(panel, control, ATTR_ENABLE_ZOOM_AND_PAN, 1);
        SetCursorAttribute(panel, control, 1, ATTR_CURSOR_MODE, 0);
    } else {
        r->spectrum = 0;
        GraphWorking_ParseName(r, name);
        GraphWorking_InitData(r);
        SetCtrlAttribute(panel, control, ATTR_LEGEND_NUM_VISIBLE_ITEMS, r->plots);
    }
    // The ring is allocated last because its number of arrays depends on the plots set above.
    AllocateData(r);
}

void GraphWorking_InitName(GraphRecord* r, const std::string& name, int key) {
    if (r == nullptr) return;
    Guard guard(r->lock);
    // The loop is bounded by both vectors and stops at the first matching key; with no match,
    // nothing changes.
    for (size_t j = 0; j < r->plotKeys.size() && j < r->plotNames.size(); ++j) {
        if (r->plotKeys[j] != key) continue;
        r->plotNames[j] = name;
        // Applied at once if the plot is drawn; otherwise DrawSeries applies the stored name when
        // the plot is drawn.
        GraphWorking_SetName(r, static_cast<int>(j));
        return;
    }
}

void GraphWorking_SetName(GraphRecord* r, int plot) {
    if (r == nullptr || plot < 0) return;
    Guard guard(r->lock);
    if (static_cast<size_t>(plot) >= r->plotHandles.size()) return;
    const int32_t handle = r->plotHandles[static_cast<size_t>(plot)];
    // An undrawn plot keeps its stored name until DrawSeries calls here.
    if (handle <= 0) return;
    const std::string& name = r->plotNames[static_cast<size_t>(plot)];
    SetPlotAttribute(r->graphPanel, r->graphControl, handle, ATTR_PLOT_LG_TEXT,
                     name.empty() ? std::string(GRAPH_NO_NAME) : name);
    SetPlotAttribute(r->graphPanel, r->graphControl, handle, ATTR_TRACE_COLOR,
                     r->colours[static_cast<size_t>(plot % GRAPH_COLOURS)]);
}

void GraphWorking_AddPoints(GraphRecord* r, const char* line, int length) {
    if (r == nullptr || line == nullptr || length <= 0 || line[0] != 'D') return;
    // A cheap check before taking the lock; running is read again under the lock because Stop
    // clears it without locking.
    if (r->running.load() == 0) return;
    Guard guard(r->lock);
    // Empty data means Init has not run for this record.
    if (r->bound == 0 || r->running.load() == 0 || r->graphPanel <= 0 || r->graphControl <= 0 ||
        r->data.empty())
        return;
    double now = 0.0;
    GetCurrentDateTime(&now);
    // startTime is 0.0 after Init or ClearGraphFunc, so the first point afterwards starts a
    // series.
    if (r->startTime == 0.0) {
        // A new series: the x axis reads the time elapsed since its first point.
        r->startTime = now;
        SetCtrlAttribute(r->graphPanel, r->graphControl, ATTR_XFORMAT, VAL_ABSOLUTE_TIME_FORMAT);
        SetCtrlAttribute(r->graphPanel, r->graphControl, ATTR_XAXIS_OFFSET, -r->startTime);
        r->count = 0;
        r->head = 0;
        r->seqBase += static_cast<uint64_t>(RingSize(r)); // no earlier point belongs to it
        r->firstSeq = r->seqBase;
        // Plots still showing the old series are removed, so UpdateSeries draws each one whole.
        for (int j = 0; j < r->plots; ++j)
            if (r->drawnSeries[static_cast<size_t>(j)] != 0) DeleteDrawn(r, j, VAL_DELAYED_DRAW);
    }
    // The new point goes at logical index count, which always fits because count is at most
    // capacity and the ring holds capacity + 1 entries.
    const int last = r->count;
    At(r, 0, last) = now;
    // The window is searched after the new time is stored, so the new point counts as inside it.
    const int first = FirstPlotted(r, now, last);
    // Manual x axis over the whole window until the series fills it, then it follows the data.
    if (now - At(r, 0, first) < r->window && last < r->capacity - 3) {
        SetAxisScalingMode(r->graphPanel, r->graphControl, VAL_XAXIS, VAL_MANUAL, r->startTime,
                           r->startTime + r->window);
    } else {
        SetAxisScalingMode(r->graphPanel, r->graphControl, VAL_XAXIS, VAL_AUTOSCALE, 0, 0);
    }
    for (int j = 0; j < r->plots; ++j) {
        const int key = r->plotKeys[static_cast<size_t>(j)];
        // A negative key leaves that plot's array and drawn plot untouched for this point.
        if (key < 0) continue;
        At(r, j + 1, last) = FieldValue(line, length, key);
        UpdateSeries(r, j, first, last);
    }
    // E.g. capacity 3 and count 3: the point is written at index 3, then head advances so the
    // oldest point drops out. count stays 3, and seqBase rises so the remaining points keep their
    // sequence numbers.
    if (r->count >= r->capacity) {
        // Full: the oldest point leaves the history.
        r->head = (r->head + 1) % RingSize(r);
        ++r->seqBase;
    } else {
        ++r->count;
    }
}

void GraphWorking_DeleteGraphes(GraphRecord* r, int plot) {
    if (r == nullptr) return;
    Guard guard(r->lock);
    if (r->graphControl <= 0) return;
    // Zero or a negative value removes every slot, extra slots included, so slot 0 cannot be
    // removed alone; a value past the slots does nothing.
    if (plot <= 0) {
        for (size_t j = 0; j < r->plotHandles.size(); ++j)
            if (r->plotHandles[j] > 0) DeleteDrawn(r, static_cast<int>(j), VAL_DELAYED_DRAW);
    } else if (static_cast<size_t>(plot) < r->plotHandles.size()) {
        DeleteDrawn(r, plot, VAL_DELAYED_DRAW);
    }
    // A single refresh follows the delayed deletions.
    RefreshGraph(r->graphPanel, r->graphControl);
}

void GraphWorking_ClearGraphFunc(GraphRecord* r) {
    if (r == nullptr) return;
    Guard guard(r->lock);
    // Only the drawn plots go; the ring keeps its data, but the next point starts a new series
    // over it.
    r->startTime = 0.0;
    for (size_t j = 0; j < r->plotHandles.size(); ++j)
        if (r->plotHandles[j] > 0) DeleteDrawn(r, static_cast<int>(j), VAL_DELAYED_DRAW);
    // The slot bookkeeping above is cleared even when no graph control is set.
    if (r->graphControl <= 0) return;
    DeleteGraphPlot(r->graphPanel, r->graphControl, -1, VAL_DELAYED_DRAW);
    RefreshGraph(r->graphPanel, r->graphControl);
}

int GraphWorking_AddXYArrayDouble(GraphRecord* r, const double* x, const double* y, int n, int slot,
                                  int colour, int lowerX, int upperX) {
    // n of 0 is allowed and draws an empty plot; a negative n, or missing arrays with points to
    // draw, returns -1.
    if (r == nullptr || n < 0 || (n > 0 && (x == nullptr || y == nullptr))) return -1;
    Guard guard(r->lock);
    if (r->plots <= 0 || r->graphControl <= 0) return -1;
    // Wraps negatives too: slot -1 with 4 plots gives ((-1 % 4) + 4) % 4 = 3.
    slot = ((slot % r->plots) + r->plots) % r->plots;
    if (colour == -1) colour = slot % GRAPH_COLOURS;
    DeleteDrawn(r, slot, VAL_DELAYED_DRAW);
    int first = 0;
    // The scans trim only leading and trailing points outside the bounds, with x taken as
    // ascending. E.g. x 0..9, lowerX 2, upperX 6 gives first 2, end 7 and five points; lowerX
    // below 1 sets no lower bound.
    if (lowerX >= 1) {
        while (first < n && x[first] < lowerX)
            ++first;
    }
    int end = n;
    // The upper bound applies only when it is positive and above lowerX.
    if (upperX > 0 && upperX > lowerX) {
        while (end > first && x[end - 1] > upperX)
            --end;
    }
    const int handle = PlotXY(r->graphPanel, r->graphControl, x + first, y + first, end - first,
                              VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE, VAL_SOLID, 1,
                              r->colours[static_cast<size_t>(std::abs(colour) % GRAPH_COLOURS)]);
    // On failure the slot stays cleared by DeleteDrawn, and the handle is returned as it is.
    if (handle <= 0) return handle;
    // drawnSeries stays 0, so if time-series points arrive later, UpdateSeries redraws this slot
    // whole.
    r->plotHandles[static_cast<size_t>(slot)] = handle;
    const std::string& name = r->plotNames[static_cast<size_t>(slot)];
    SetPlotAttribute(r->graphPanel, r->graphControl, handle, ATTR_PLOT_LG_TEXT,
                     name.empty() ? std::string(GRAPH_NO_NAME) : name);
    return handle;
}

void GraphWorking_Stop(GraphRecord* r) {
    // Stop does not take the lock, so a caller already inside it is never blocked; AddPoints
    // checks running again under the lock.
    if (r != nullptr) r->running.store(0);
}

std::vector<double> GraphWorking_History(GraphRecord* r, int array) {
    std::vector<double> out;
    if (r == nullptr) return out;
    Guard guard(r->lock);
    if (array < 0 || static_cast<size_t>(array) >= r->data.size()) return out;
    // Oldest point first, count entries, read through the ring mapping.
    for (int i = 0; i < r->count; ++i)
        out.push_back(At(r, array, i));
    return out;
}
