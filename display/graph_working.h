// Time graphs: the device's polled values against time, in a sliding window whose length the
// user sets in minutes, with run/stop, clear, autoscale and plotting of stored x/y files; the
// same graph draws spectra as whole x/y arrays.
//
// The reply thread adds points, the user-interface thread runs the controls and binding, the
// spectrum thread draws spectra: the record's lock makes them exclusive. A point costs the same
// whatever the window: the history is a ring, the drawn plots grow by the new point and lose the
// points that left the window, and the view redraws at most once per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr int GRAPH_COLOURS = 10;
constexpr int GRAPH_DEFAULT_CAPACITY = 500;
constexpr int GRAPH_SPECTRUM_PLOTS = 20;
// The longest history kept: a week of points at two per second.
constexpr int GRAPH_MAX_CAPACITY = 7 * 24 * 3600 * 2;
constexpr const char* GRAPH_NO_NAME = "No_Name";

struct GraphRecord;
using GraphInitFn = void (*)(GraphRecord* record, int panel, int control, int unused1, int capacity,
                             int unused2, const std::string& name);
using GraphAddPointsFn = void (*)(GraphRecord* record, const char* line, int length);
using GraphInitNameFn = void (*)(GraphRecord* record, const std::string& name, int key);
using GraphPlotFn = void (*)(GraphRecord* record, int plot);
using GraphCallbackFn = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

struct GraphRecord {
    int32_t graphPanel = 0;
    int32_t graphControl = 0;
    int32_t bound = 0;
    std::atomic<int32_t> running{0}; // points are added only while non-zero
    int32_t spectrum = 0;
    int32_t window = 0; // seconds
    int32_t hostPanel = 0;
    int32_t hostControl = 0;
    double startTime = 0.0; // time of the first point of the series; 0.0 = no series yet
    int32_t plots = 0;
    int32_t capacity = 0;               // points kept per plot
    int32_t count = 0;                  // points stored, 0..capacity
    std::vector<int32_t> plotHandles;   // plots + 2; -1 = not drawn
    std::vector<int32_t> plotKeys;      // reply field of each plot; empty for a spectrum graph
    std::vector<std::string> plotNames; // plots + 2; "" = none
    GraphCallbackFn timeChange = nullptr, clear = nullptr;
    std::array<int32_t, GRAPH_COLOURS> colours{};
    // The history: data[0] the time stamps, data[j + 1] the values of plot j. A ring of
    // capacity + 1 entries: logical index i is at (head + i) % (capacity + 1).
    std::vector<std::vector<double>> data;
    GraphInitFn init = nullptr, initAndUI = nullptr;
    GraphAddPointsFn addPoints = nullptr;
    GraphInitNameFn initName = nullptr;
    GraphPlotFn setName = nullptr, deleteGraphes = nullptr;

    // Bookkeeping of the ring and of the drawn plots.
    int32_t head = 0;
    uint64_t seqBase = 0;             // sequence number of logical index 0
    uint64_t firstSeq = 0;            // the first point inside the window, as last found
    std::vector<uint64_t> drawnFirst; // per slot: sequence number of the first point drawn
    std::vector<uint8_t> drawnSeries; // per slot: 1 when the drawn plot is the time series
    std::recursive_mutex lock;
};

// The program's one record.
GraphRecord* GraphWorking_Record();
// Prepares the record (or the program's one, given none): operations set, unbound, stopped, no
// data. Fills the engine's graph hand-overs with the program's record.
GraphRecord* GraphWorking_INIT_POINTERS(GraphRecord* record = nullptr);

// Lays the graph panel (GraphUI.uir panel 2, or GraphSpectrum.uir panel 1 for "GRAPH_SPC") over
// the host control, installs the callbacks of its controls, then sets up the graph.
void GraphWorking_InitAndUI(GraphRecord* record, int hostPanel, int hostControl, int unused1,
                            int unused2, int unused3, const std::string& name);
// Sets the record up for the graph control and allocates the history.
void GraphWorking_Init(GraphRecord* record, int panel, int control, int unused1, int capacity,
                       int unused2, const std::string& name);
void GraphWorking_InitData(GraphRecord* record);
// Plots and keys from the numbers of the constant name ("GRAPHUI_0_1": keys 0 and 1).
void GraphWorking_ParseName(GraphRecord* record, const std::string& name);
// Names the first plot whose key equals `key`.
void GraphWorking_InitName(GraphRecord* record, const std::string& name, int key);
// Applies plot j's name ("No_Name" without one) and colour to its drawn plot.
void GraphWorking_SetName(GraphRecord* record, int plot);
// Adds one point per plot for a "D" line while bound and running.
void GraphWorking_AddPoints(GraphRecord* record, const char* line, int length);
// Removes the drawn plots (-1 or 0: all; i >= 1: slot i) and redraws; the history stays.
void GraphWorking_DeleteGraphes(GraphRecord* record, int plot);
// Removes all plots; the next point starts a new series.
void GraphWorking_ClearGraphFunc(GraphRecord* record);
// Draws one x/y plot in slot `slot` (mod plots) with colour index `colour` (-1: from the slot)
// between the x bounds (-1 = none). Returns its plot handle, negative when nothing was drawn.
int GraphWorking_AddXYArrayDouble(GraphRecord* record, const double* x, const double* y, int n,
                                  int slot, int colour, int lowerX, int upperX);
// Draws each selected file (up to the number of plots) in its slot. 1.
int GraphWorking_ReadCSVFileD(GraphRecord* record);
// Stops adding points (the way out of the program).
void GraphWorking_Stop(GraphRecord* record);

// The history in logical order: array 0 the time stamps, array j + 1 plot j's values.
std::vector<double> GraphWorking_History(GraphRecord* record, int array);

// Control callbacks; the callback data is the record.
int GraphWorking_TimeChange(int panel, int control, int event, void* record, int, int);
int GraphWorking_RunGraph(int panel, int control, int event, void* record, int, int);
int GraphWorking_ClearGraph(int panel, int control, int event, void* record, int, int);
int GraphWorking_AutoScal(int panel, int control, int event, void* record, int, int);
int GraphWorking_AddFile(int panel, int control, int event, void* record, int, int);
