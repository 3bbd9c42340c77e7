// Time graphs: the history and its window rule, the x axis, plot names and colours, clearing,
// the window control, stored files, and a point that appends to its plot instead of drawing it
// again. The graph panel is the shipped one, laid over the Arvel7 panel's graph area.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "display/graph_working.h"
#include "display/log_file.h"
#include "runtime/model_view.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "tests/runtime/temp_folder.h"

namespace {

// Drives the graph record through the shipped Arvel7 panel. Lay places the graph panel over the
// host's GRAPHUI_0_1 control, Direct initialises the record again on that laid graph control with
// a chosen capacity and window, and Add feeds reply lines to addPoints. Points are taken only
// while running is set and only from lines starting with D, one comma-separated field per plot.
// The history is a ring of capacity + 1 slots per series: series 0 holds the time stamps and
// series 1 the first plot's values. Helpers read back plot points, the plot count and the x axis.
class TimeGraph : public ::testing::Test {
  protected:
    GraphRecord* g = nullptr;
    int host = 0, hostCtrl = 0;

    void SetUp() override {
        ResetUserInterfaceModelForTesting();
        ResetScriptedPopups();
        // Panel files are read from the binary folder, where the shipped Arvel7.uir lies.
        SetPanelFileFolder(CORVANE_BIN_DIR);
        g = GraphWorking_INIT_POINTERS();
        LogFile_INIT_POINTERS();
        host = LoadPanel(0, "Arvel7.uir", 1);
        ASSERT_GT(host, 0);
        hostCtrl = GetCtrlIdFromConstantName(host, "GRAPHUI_0_1");
        ASSERT_GT(hostCtrl, 0);
    }
    void TearDown() override {
        GraphWorking_INIT_POINTERS();
        LogFile_INIT_POINTERS();
        ResetUserInterfaceModelForTesting();
        SetPanelFileFolder("");
    }
    void Lay(const std::string& name = "GRAPHUI_0_1") {
        GraphWorking_InitAndUI(g, host, hostCtrl, -1, 50, 50, name);
        ASSERT_GT(g->graphPanel, 0);
        ASSERT_GT(g->graphControl, 0);
    }
    // The graph control alone, with the given capacity and window.
    void Direct(const std::string& name, int capacity, int window) {
        Lay();
        GraphWorking_Init(g, g->graphPanel, g->graphControl, -1, capacity, capacity, name);
        g->window = window;
    }
    int Ctrl(const char* name) { return GetCtrlIdFromConstantName(g->graphPanel, name); }
    void Add(const std::string& line) {
        g->addPoints(g, line.c_str(), static_cast<int>(line.size()));
    }
    int Plots() {
        int n = -1;
        GetNumGraphPlots(g->graphPanel, g->graphControl, &n);
        return n;
    }
    // plotHandles turns a slot into the handle of the plot drawn for it.
    std::vector<double> PlotX(int slot) {
        std::vector<double> x, y;
        GetPlotPoints(g->graphPanel, g->graphControl, g->plotHandles[slot], &x, &y);
        return x;
    }
    std::vector<double> PlotY(int slot) {
        std::vector<double> x, y;
        GetPlotPoints(g->graphPanel, g->graphControl, g->plotHandles[slot], &x, &y);
        return y;
    }
    // Rewrites the time stamps of the stored points (logical order) as seconds before now.
    void Age(const std::vector<double>& secondsAgo) {
        double now = 0;
        GetCurrentDateTime(&now);
        // The ring starts at head and wraps over capacity + 1 slots; with capacity 4 and head 3,
        // logical points 0 to 3 sit in slots 3, 4, 0 and 1.
        const int size = g->capacity + 1;
        for (size_t i = 0; i < secondsAgo.size(); ++i)
            g->data[0][(static_cast<size_t>(g->head) + i) % static_cast<size_t>(size)] =
                now - secondsAgo[i];
    }
    int XMode() {
        int mode = -1;
        double lo = 0, hi = 0;
        GetAxisScalingMode(g->graphPanel, g->graphControl, VAL_XAXIS, &mode, &lo, &hi);
        return mode;
    }
    double XOffset() {
        double v = 0;
        GetCtrlAttribute(g->graphPanel, g->graphControl, ATTR_XAXIS_OFFSET, &v);
        return v;
    }
};

TEST_F(TimeGraph, LaidOverTheHostWithTheWindowOfItsControl) {
    Lay();
    EXPECT_EQ(g->bound, 1);
    EXPECT_EQ(g->running.load(), 0);
    EXPECT_EQ(g->plots, 2);
    EXPECT_EQ(g->plotKeys, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g->window, 60);    // "X Scale Min." 1
    EXPECT_EQ(g->capacity, 120); // two points a second
    int v = 0;
    GetPanelAttribute(g->graphPanel, ATTR_TOP, &v);
    int hostTop = 0;
    GetCtrlAttribute(host, hostCtrl, ATTR_TOP, &hostTop);
    // The graph panel sits 2 below the top of the host control it covers.
    EXPECT_EQ(v, hostTop + 2);
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetCtrlCallback(g->graphPanel, Ctrl("RUN_STOP_GRAPH"), &fn, &data);
    // The run button's callback gets this record as its callback data.
    EXPECT_EQ(fn, &GraphWorking_RunGraph);
    EXPECT_EQ(data, g);
    GetCtrlCallback(g->graphPanel, Ctrl("TIME_GRAPH"), &fn, &data);
    EXPECT_EQ(fn, &GraphWorking_TimeChange);
}

TEST_F(TimeGraph, PointsOnlyFromDLinesWhileRunning) {
    Lay();
    Add("D00010,00020");
    EXPECT_EQ(g->count, 0); // stopped at start
    FireCtrlEvent(g->graphPanel, Ctrl("RUN_STOP_GRAPH"), EVENT_COMMIT);
    EXPECT_EQ(g->running.load(), 1);
    // Lines not starting with D are ignored even while running.
    Add("B0,1");
    Add("V_1_4");
    EXPECT_EQ(g->count, 0);
    Add("D00010,00020");
    Add("D00011,00021");
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(Plots(), 2);
    // Each field goes to its plot in order: field 0 to plot 0 and field 1 to plot 1.
    EXPECT_EQ(PlotY(0), (std::vector<double>{10, 11}));
    EXPECT_EQ(PlotY(1), (std::vector<double>{20, 21}));
    // The first point started the series: the axis reads the time since then, over the window.
    EXPECT_EQ(XOffset(), -g->startTime);
    int format = 0;
    GetCtrlAttribute(g->graphPanel, g->graphControl, ATTR_XFORMAT, &format);
    EXPECT_EQ(format, VAL_ABSOLUTE_TIME_FORMAT);
    int mode = -1;
    double lo = 0, hi = 0;
    GetAxisScalingMode(g->graphPanel, g->graphControl, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(lo, g->startTime);
    // The manual range spans the 60-second window from the series start.
    EXPECT_EQ(hi, g->startTime + 60);
    FireCtrlEvent(g->graphPanel, Ctrl("RUN_STOP_GRAPH"), EVENT_COMMIT);
    Add("D00012,00022");
    // The second commit stopped the graph, so this point is dropped.
    EXPECT_EQ(g->count, 2);
}

TEST_F(TimeGraph, AtCapacityTheOldestPointLeaves) {
    Direct("GRAPH_0", 4, 1000);
    g->running.store(1);
    // With a window of 1000 seconds nothing leaves by age here, only by capacity.
    for (int i = 1; i <= 5; ++i)
        Add("D0000" + std::to_string(i));
    // Five points into four places: point 1 is the one that left.
    EXPECT_EQ(g->count, 4);
    EXPECT_EQ(GraphWorking_History(g, 1), (std::vector<double>{2, 3, 4, 5}));
    for (int i = 6; i <= 9; ++i)
        Add("D0000" + std::to_string(i));
    EXPECT_EQ(GraphWorking_History(g, 1), (std::vector<double>{6, 7, 8, 9}));
    const std::vector<double> t = GraphWorking_History(g, 0);
    // The time stamps stay in order across the ring's wrap.
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    // The plot shows the window: the point that left the history (5) stays until it leaves it.
    EXPECT_EQ(PlotY(0), (std::vector<double>{5, 6, 7, 8, 9}));
}

TEST_F(TimeGraph, FirstPlottedIndexAndTheXAxis) {
    struct Case {
        const char* what;
        std::vector<double> ages; // seconds before now of the stored points
        int window;
        int capacity;
        size_t plotted; // points drawn after the next point
        int xMode;
    } cases[] = {
        {"all inside the window", {30, 20, 10}, 60, 100, 4, VAL_MANUAL},
        {"the oldest just inside", {59, 20, 10}, 60, 100, 4, VAL_MANUAL},
        {"one point before the window stays", {100, 80, 50, 10}, 60, 100, 4, VAL_AUTOSCALE},
        {"two before: the one nearest stays", {100, 80, 70, 50}, 60, 100, 3, VAL_AUTOSCALE},
        {"only the new point inside", {300, 200, 100}, 60, 100, 2, VAL_AUTOSCALE},
        {"near capacity the axis follows the data", {3, 2, 1}, 60, 6, 4, VAL_AUTOSCALE},
        {"capacity - 4 still manual", {3, 2}, 60, 6, 3, VAL_MANUAL},
    };
    // Each case stores its points, ages them, then adds a new point at age 0. In these cases the
    // drawn points are those inside the window, the nearest one before it, and the new one: {100,
    // 80, 50, 10} with window 60 draws 80, 50, 10 and the new point, 4 in all. The axis autoscales
    // once a point before the window is drawn, or, with capacity 6, once three points are stored.
    for (const auto& c : cases) {
        Direct("GRAPH_0", c.capacity, c.window);
        g->running.store(1);
        for (size_t i = 0; i < c.ages.size(); ++i)
            Add("D00001");
        Age(c.ages);
        Add("D00002");
        EXPECT_EQ(PlotY(0).size(), c.plotted) << c.what;
        EXPECT_EQ(PlotY(0).back(), 2) << c.what;
        EXPECT_EQ(XMode(), c.xMode) << c.what;
        // Cleared, and bound set back to 0, before the next case lays the graph again.
        GraphWorking_ClearGraphFunc(g);
        g->bound = 0;
    }
}

TEST_F(TimeGraph, KeysNamesAndColours) {
    struct Case {
        const char* name;
        int plots;
        int drawn;
    } cases[] = {
        {"GRAPHUI", 0, 0},
        {"GRAPHUI_-1_1", 2, 1},
        {"GRAPH_0_1_0", 3, 3},
    };
    // Plot keys come from the numbers in the name: none gives no plot, with -1 and 1 only one of
    // the two plots is drawn, and 0, 1, 0 gives three.
    for (const auto& c : cases) {
        Direct(c.name, 50, 60);
        g->running.store(1);
        Add("D00001,00002");
        EXPECT_EQ(g->plots, c.plots) << c.name;
        EXPECT_EQ(Plots(), c.drawn) << c.name;
        GraphWorking_ClearGraphFunc(g);
    }
    // Twelve plots: names from the indicators' labels, "No_Name" without one; colours wrap.
    Direct("GRAPH_0_1_2_3_4_5_6_7_8_9_10_11", 50, 60);
    GraphWorking_InitName(g, "Light", 1);
    // Key 42 has no plot, so this name lands nowhere and plot 0 keeps No_Name.
    GraphWorking_InitName(g, "Nobody", 42);
    g->running.store(1);
    Add("D00001,00002,00003");
    std::string text;
    GetPlotAttribute(g->graphPanel, g->graphControl, g->plotHandles[1], ATTR_PLOT_LG_TEXT, &text);
    EXPECT_EQ(text, "Light");
    GetPlotAttribute(g->graphPanel, g->graphControl, g->plotHandles[0], ATTR_PLOT_LG_TEXT, &text);
    EXPECT_EQ(text, "No_Name");
    // Ten colours, then they repeat: plots 10 and 11 take the first two again.
    const int expected[] = {0xFF0000, 0xFFFFFF, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF,
                            0xFF00FF, 0x800000, 0x000080, 0x008000, 0xFF0000, 0xFFFFFF};
    for (int j = 0; j < 12; ++j) {
        int colour = -1;
        GetPlotAttribute(g->graphPanel, g->graphControl, g->plotHandles[j], ATTR_TRACE_COLOR,
                         &colour);
        EXPECT_EQ(colour, expected[j]) << j;
    }
    // Naming a drawn plot later renames it on the screen.
    GraphWorking_InitName(g, "Sensor", 0);
    GetPlotAttribute(g->graphPanel, g->graphControl, g->plotHandles[0], ATTR_PLOT_LG_TEXT, &text);
    EXPECT_EQ(text, "Sensor");
    // A field beyond the line is a gap, not a zero.
    EXPECT_TRUE(std::isnan(PlotY(5).back()));
}

TEST_F(TimeGraph, ANewPointAppendsToItsPlotAndTheOldOnesSlideOut) {
    Direct("GRAPH_0", 1000, 60);
    g->running.store(1);
    Add("D00001");
    ControlSnapshot before;
    ASSERT_TRUE(GetControlSnapshot(g->graphPanel, g->graphControl, &before));
    ASSERT_EQ(before.plots.size(), 1u);
    for (int i = 0; i < 20; ++i)
        Add("D00002");
    Age(std::vector<double>(20, 100.0)); // all but the newest point are now outside the window
    // 21 points are stored and the first 20 aged, so the last 2 is still inside the window. The
    // new 3 joins it, and the 2 just before the window stays, giving {2, 2, 3}.
    Add("D00003");
    ControlSnapshot after;
    ASSERT_TRUE(GetControlSnapshot(g->graphPanel, g->graphControl, &after));
    ASSERT_EQ(after.plots.size(), 1u);
    // Still the same plot: its points were appended and dropped, never drawn again.
    EXPECT_EQ(after.plots[0].handle, before.plots[0].handle);
    // The same point storage, so points were appended to it and dropped from it in place.
    EXPECT_EQ(after.plots[0].points.get(), before.plots[0].points.get());
    EXPECT_EQ(PlotY(0), (std::vector<double>{2, 2, 3}));
    EXPECT_EQ(PlotX(0).back(), GraphWorking_History(g, 0).back());
}

TEST_F(TimeGraph, ClearStartsANewSeriesAndPortChangesRemoveThePlotsOnly) {
    Direct("GRAPH_0_1", 100, 60);
    g->running.store(1);
    Add("D00001,00002");
    const double firstStart = g->startTime;
    GraphWorking_DeleteGraphes(g, -1); // a port change
    EXPECT_EQ(Plots(), 0);
    // Removing the plots keeps the history and the start time, so the next point redraws both
    // plots from it: {1, 3} for plot 0.
    EXPECT_EQ(g->count, 1);
    Add("D00003,00004");
    EXPECT_EQ(Plots(), 2);
    EXPECT_EQ(PlotY(0), (std::vector<double>{1, 3}));
    EXPECT_EQ(g->startTime, firstStart);

    FireCtrlEvent(g->graphPanel, Ctrl("CLEAR_GRAPH"), EVENT_COMMIT);
    EXPECT_EQ(Plots(), 0);
    // Clear sets the start time to 0 and empties the history, so the next point starts a new
    // series of one point.
    EXPECT_EQ(g->startTime, 0.0);
    // The pause makes the new start time strictly later than the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Add("D00005,00006");
    EXPECT_EQ(g->count, 1);
    EXPECT_GT(g->startTime, firstStart);
    EXPECT_EQ(XOffset(), -g->startTime);
    EXPECT_EQ(PlotY(0), (std::vector<double>{5}));
}

TEST_F(TimeGraph, TheWindowControlGrowsTheHistoryAndNeverShrinksIt) {
    Lay();
    g->running.store(1);
    for (int i = 1; i <= 3; ++i)
        Add("D0000" + std::to_string(i) + ",00000");
    const int time = Ctrl("TIME_GRAPH");
    SetCtrlVal(g->graphPanel, time, 30);
    FireCtrlEvent(g->graphPanel, time, EVENT_COMMIT);
    // The control counts minutes: 30 gives a window of 1800 seconds and a capacity of two points a
    // second, 3600. The stored points are kept.
    EXPECT_EQ(g->window, 1800);
    EXPECT_EQ(g->capacity, 3600);
    EXPECT_EQ(GraphWorking_History(g, 1), (std::vector<double>{1, 2, 3}));
    Add("D00004,00000");
    EXPECT_EQ(PlotY(0), (std::vector<double>{1, 2, 3, 4}));
    SetCtrlVal(g->graphPanel, time, 2);
    FireCtrlEvent(g->graphPanel, time, EVENT_COMMIT);
    // Lowering to 2 minutes sets the window to 120 but leaves the capacity and the stored points
    // as they were.
    EXPECT_EQ(g->window, 120);
    EXPECT_EQ(g->capacity, 3600);
    EXPECT_EQ(g->count, 4);
}

// The shipped window control reaches a day, and the history grows to hold it.
TEST_F(TimeGraph, TheWindowControlReachesADay) {
    Lay();
    const int time = Ctrl("TIME_GRAPH");
    double low = 0, high = 0;
    GetCtrlAttribute(g->graphPanel, time, ATTR_MIN_VALUE, &low);
    GetCtrlAttribute(g->graphPanel, time, ATTR_MAX_VALUE, &high);
    EXPECT_EQ(low, 1);
    // 1 to 1440 minutes; 1440 gives a window of 86400 seconds and 172800 places.
    EXPECT_EQ(high, 24 * 60);
    SetCtrlVal(g->graphPanel, time, 24 * 60);
    FireCtrlEvent(g->graphPanel, time, EVENT_COMMIT);
    EXPECT_EQ(g->window, 24 * 3600);
    EXPECT_EQ(g->capacity, 24 * 3600 * 2);
}

TEST_F(TimeGraph, AddFileDrawsOneFilePerPlotAndSkipsUnreadableOnes) {
    TempFolder dir;
    // Each file gives a count line and then that many x,y pairs; b.csv has neither.
    TempFolder::write(dir.file("a.csv"), "2\n1,10\n2,20\n");
    TempFolder::write(dir.file("b.csv"), "x");
    TempFolder::write(dir.file("c.csv"), "1\n3,30\n");
    Lay();
    ScriptMultiFileSelection({dir.file("a.csv"), dir.file("c.csv"), dir.file("b.csv")});
    EXPECT_EQ(GraphWorking_AddFile(0, 0, EVENT_COMMIT, g, 0, 0), 0);
    // Each file's slot is its place in the selection, so a, c and b go to slots 0, 1 and 2, and b,
    // being unreadable, draws nothing.
    EXPECT_EQ(Plots(), 2); // three files, two plots
    EXPECT_EQ(PlotY(0), (std::vector<double>{10, 20}));
    EXPECT_EQ(PlotY(1), (std::vector<double>{30}));
    ScriptMultiFileSelection({dir.file("b.csv"), dir.file("c.csv")});
    GraphWorking_AddFile(0, 0, EVENT_COMMIT, g, 0, 0);
    EXPECT_EQ(PlotY(0), (std::vector<double>{10, 20})); // the unreadable file left slot 0
    EXPECT_EQ(PlotY(1), (std::vector<double>{30}));
}

TEST_F(TimeGraph, XYArraysKeepTheirBounds) {
    Lay("GRAPH_SPC");
    EXPECT_EQ(g->plots, 20);
    EXPECT_EQ(g->spectrum, 1);
    const double x[] = {200, 250, 400, 700, 750};
    const double y[] = {1, 2, 3, 4, 5};
    // Only x from 250 to 700, ends included, is drawn. Slots 21 and 1 both land in slot 1 of the
    // 20 plots, which is named Spectrum 2 and takes the second colour.
    const int h = GraphWorking_AddXYArrayDouble(g, x, y, 5, 21, -1, 250, 700);
    ASSERT_GT(h, 0);
    EXPECT_EQ(g->plotHandles[1], h);
    EXPECT_EQ(PlotX(1), (std::vector<double>{250, 400, 700}));
    std::string name;
    GetPlotAttribute(g->graphPanel, g->graphControl, h, ATTR_PLOT_LG_TEXT, &name);
    EXPECT_EQ(name, "Spectrum 2");
    int colour = 0;
    GetPlotAttribute(g->graphPanel, g->graphControl, h, ATTR_TRACE_COLOR, &colour);
    EXPECT_EQ(colour, 0xFFFFFF);
    GraphWorking_AddXYArrayDouble(g, x, y, 5, 1, 3, -1, -1);
    // Bounds of -1 draw all 5 points, and the plot in slot 1 is replaced, not added beside it.
    EXPECT_EQ(PlotX(1).size(), 5u);
    EXPECT_EQ(Plots(), 1);
}

TEST_F(TimeGraph, TheReplyThreadAddsWhileThePersonClearsAndResizes) {
    Lay();
    g->running.store(1);
    std::atomic<bool> done{false};
    // Points arrive without pause while the main thread changes the window, clears on every 7th
    // pass and removes the plots on every 11th. Afterwards one more point must still give both
    // plots with its value last.
    std::thread reply([&] {
        while (!done.load())
            Add("D00010,00020");
    });
    const int time = Ctrl("TIME_GRAPH");
    for (int i = 0; i < 50; ++i) {
        SetCtrlVal(g->graphPanel, time, 1 + i % 5);
        FireCtrlEvent(g->graphPanel, time, EVENT_COMMIT);
        if (i % 7 == 0) FireCtrlEvent(g->graphPanel, Ctrl("CLEAR_GRAPH"), EVENT_COMMIT);
        if (i % 11 == 0) GraphWorking_DeleteGraphes(g, -1);
    }
    done.store(true);
    reply.join();
    Add("D00010,00020");
    EXPECT_EQ(Plots(), 2);
    EXPECT_EQ(PlotY(0).back(), 10);
}

} // namespace
