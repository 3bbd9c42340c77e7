// The graph panels laid over the declaring control, and the callbacks of their controls.
#include "display/data_files.h"
#include "display/graph_working.h"
#include "display/log_file.h"
#include "runtime/userint.h"

#include <algorithm>
#include <climits>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool BeginsWith(const std::string& text, const char* part) {
    // rfind from position 0 can match only at the start. Example: "AUTO_SCALE_2" matches
    // "AUTO_SCAL".
    return text.rfind(part, 0) == 0;
}

int CtrlInt(int panel, int control, int attr) {
    int v = 0;
    GetCtrlAttribute(panel, control, attr, &v);
    return v;
}

// The window length of the "TIME_GRAPH" control in minutes, as seconds and as points (two a
// second), within what the history can hold.
void WindowOf(int panel, int control, int* seconds, int* points) {
    int minutes = 0;
    GetCtrlVal(panel, control, &minutes);
    // The clamp keeps m * 120 within GRAPH_MAX_CAPACITY and turns a negative value into 0.
    // Example: 5 minutes gives 300 seconds and 600 points.
    const long long m = std::clamp<long long>(minutes, 0, GRAPH_MAX_CAPACITY / 120);
    *seconds = static_cast<int>(m * 60);
    *points = static_cast<int>(m * 120);
}

GraphRecord* RecordOf(void* data) {
    return static_cast<GraphRecord*>(data);
}

// Enlarges the history to `capacity` points, keeping its contents in order.
void Enlarge(GraphRecord* r, int capacity) {
    // Each buffer gets capacity + 1 entries, and the ordered history is copied to its start. This
    // relies on the caller asking only for a larger capacity than the current one.
    std::vector<std::vector<double>> data(r->data.size(),
                                          std::vector<double>(static_cast<size_t>(capacity) + 1));
    for (size_t a = 0; a < data.size(); ++a) {
        const std::vector<double> kept = GraphWorking_History(r, static_cast<int>(a));
        std::copy(kept.begin(), kept.end(), data[a].begin());
    }
    r->data = std::move(data);
    r->head = 0;
    r->capacity = capacity;
}

} // namespace

void GraphWorking_InitAndUI(GraphRecord* r, int hostPanel, int hostControl, int /*unused1*/,
                            int /*unused2*/, int /*unused3*/, const std::string& name) {
    if (r == nullptr) return;
    Guard guard(r->lock);
    r->hostPanel = hostPanel;
    r->hostControl = hostControl;
    // A name containing "GRAPH_SPC" loads the spectrum panel; any other name loads the time graph
    // panel.
    const bool spectrum = Contains(name, "GRAPH_SPC");
    const int panel = spectrum ? LoadPanel(hostPanel, "GraphSpectrum.uir", 1)
                               : LoadPanel(hostPanel, "GraphUI.uir", 2);
    // When the load fails, graphPanel keeps its earlier value and GraphWorking_Init is not called.
    if (panel <= 0) return;
    r->graphPanel = panel;
    int capacity = GRAPH_DEFAULT_CAPACITY;
    int graph = 0;
    int id = 0;
    GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id);
    while (id > 0) {
        std::string constant;
        GetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, &constant);
        if (constant.size() > 100) constant.resize(100);
        if (constant == "GRAPH1") {
            SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 1);
            graph = id;
            // The graph panel is made 4 pixels narrower and shorter than the host control and
            // placed 2 pixels lower, so it lies within the host's frame.
            SetPanelAttribute(panel, ATTR_HEIGHT, CtrlInt(hostPanel, hostControl, ATTR_HEIGHT) - 4);
            SetPanelAttribute(panel, ATTR_LEFT, CtrlInt(hostPanel, hostControl, ATTR_LEFT));
            SetPanelAttribute(panel, ATTR_TOP, CtrlInt(hostPanel, hostControl, ATTR_TOP) + 2);
            SetPanelAttribute(panel, ATTR_WIDTH, CtrlInt(hostPanel, hostControl, ATTR_WIDTH) - 4);
        } else if (BeginsWith(constant, "GRAPH_ADD_FILE")) {
            InstallCtrlCallback(panel, id, GraphWorking_AddFile, r);
        } else if (BeginsWith(constant, "AUTO_SCAL")) {
            InstallCtrlCallback(panel, id, GraphWorking_AutoScal, r);
        } else if (BeginsWith(constant, "CLEAR_GRAPH")) {
            InstallCtrlCallback(panel, id, GraphWorking_ClearGraph, r);
        } else if (BeginsWith(constant, "RUN_STOP_GRAPH")) {
            InstallCtrlCallback(panel, id, GraphWorking_RunGraph, r);
        } else if (BeginsWith(constant, "TIME_GRAPH")) {
            InstallCtrlCallback(panel, id, GraphWorking_TimeChange, r);
            // The TIME_GRAPH value sets the window and the first capacity. Without such a control,
            // the capacity stays at GRAPH_DEFAULT_CAPACITY and the window is left as it was.
            WindowOf(panel, id, &r->window, &capacity);
        }
        int next = 0;
        // The walk ends at an id of 0 or at a failed read of the next control.
        if (GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &next) < 0) break;
        id = next;
    }
    DisplayPanel(panel);
    GraphWorking_Init(r, panel, graph, -1, capacity, capacity, name);
}

int GraphWorking_TimeChange(int panel, int control, int event, void* data, int, int) {
    GraphRecord* r = RecordOf(data);
    if (event != EVENT_COMMIT || r == nullptr) return 0;
    Guard guard(r->lock);
    int points = 0;
    WindowOf(panel, control, &r->window, &points);
    // The history only grows, never shrinks. Before it has any buffers, nothing is enlarged and
    // the capacity stays as it is.
    if (points > r->capacity && !r->data.empty()) Enlarge(r, points);
    r->firstSeq = r->seqBase; // the window may have grown: look for its start again
    return 0;
}

int GraphWorking_RunGraph(int, int, int event, void* data, int, int) {
    GraphRecord* r = RecordOf(data);
    // fetch_xor flips the flag between 0 and 1 atomically, without taking the lock.
    if (event == EVENT_COMMIT && r != nullptr) r->running.fetch_xor(1);
    return 0;
}

int GraphWorking_ClearGraph(int, int, int event, void* data, int, int) {
    if (event == EVENT_COMMIT) GraphWorking_ClearGraphFunc(RecordOf(data));
    return 0;
}

int GraphWorking_AutoScal(int panel, int control, int event, void* data, int, int) {
    GraphRecord* r = RecordOf(data);
    if (event != EVENT_COMMIT || r == nullptr) return 0;
    int v = 0;
    GetCtrlVal(panel, control, &v);
    Guard guard(r->lock);
    // A control value of 1 means autoscale; any other value means manual.
    const int mode = v == 1 ? VAL_AUTOSCALE : VAL_MANUAL;
    int current = 0;
    double min = 0, max = 0;
    if (GetAxisScalingMode(r->graphPanel, r->graphControl, VAL_LEFT_YAXIS, &current, &min, &max) >=
        0) {
        // A positive minimum is pulled down to 0. Example: a range of 12..80 becomes 0..80.
        if (min > 0) min = 0;
        SetAxisScalingMode(r->graphPanel, r->graphControl, VAL_LEFT_YAXIS, mode, min, max);
    }
    // The x axis is rescaled only on spectrum graphs.
    if (r->spectrum != 0 &&
        GetAxisScalingMode(r->graphPanel, r->graphControl, VAL_XAXIS, &current, &min, &max) >= 0)
        SetAxisScalingMode(r->graphPanel, r->graphControl, VAL_XAXIS, mode, min, max);
    return 0;
}

int GraphWorking_AddFile(int, int, int event, void* data, int, int) {
    GraphRecord* r = RecordOf(data);
    if (event != EVENT_COMMIT || r == nullptr) return 0;
    // A cancelled dialog leaves the list empty, so nothing new is plotted and the graph is only
    // refreshed.
    LogFile_OpenMUltipleFiles(LogFile_Record());
    GraphWorking_ReadCSVFileD(r);
    return 0;
}

int GraphWorking_ReadCSVFileD(GraphRecord* r) {
    if (r == nullptr) return 1;
    const LogRecord* files = LogFile_Record();
    Guard guard(r->lock);
    // At most r->plots files are read, file i going to plot i. An unreadable file is skipped and
    // its plot is left as it was.
    for (int i = 0; i < files->selectedCount && i < r->plots; ++i) {
        std::vector<double> x, y;
        int n = 0;
        // Bounds of 0 take every point in the file.
        if (LogFile_ReadBufToDouble(nullptr, files->selectedFiles[static_cast<size_t>(i)], &x, &y,
                                    &n, 0, 0) != 1)
            continue;
        GraphWorking_AddXYArrayDouble(r, x.data(), y.data(), n, i, i, -1, -1);
    }
    RefreshGraph(r->graphPanel, r->graphControl);
    return 1;
}
