// Graphs: the model's plots, axes and captions on a QCustomPlot, redrawn at most once a frame.
#include "tests/view/view_fixture.h"

#include "runtime/qt/view.h"
#include "runtime/userint.h"

#include <qcustomplot.h>

#include "runtime/qt/graph_extras.h"

#include <QFile>

#include <atomic>
#include <thread>

namespace {

// Fixture for the graph tests. It opens a 400x300 panel holding one QCustomPlot control named
// GRAPH and keeps the panel handle, the control id and the plot widget. Each test drives the
// runtime calls and then inspects this widget. The ASSERTs in SetUp end the test at the first step
// that fails.
class GraphTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The xName and yName texts are the labels later read back from the x and y axes as "Time"
        // and "Value".
        const std::string controls = UiControl("QCustomPlot", "GRAPH", 10, 30, 380, 250,
                                               UiText("xName", "Time") + UiText("yName", "Value") +
                                                   UiText("label", "Chart"));
        panel_ = showPanel(writePanel("graph.uir", controls, 400, 300));
        ASSERT_GT(panel_, 0);
        graph_ = ctrl(panel_, "GRAPH");
        ASSERT_GT(graph_, 0);
        // qobject_cast gives null if the control's widget is not a QCustomPlot, so the next check
        // catches a wrong widget type as well as a missing one.
        plot_ = qobject_cast<QCustomPlot*>(QtControlWidget(panel_, graph_));
        ASSERT_NE(plot_, nullptr);
    }

    // Plots whose x values never go back are graphs; the others curves.
    QCPGraph* graph(int i) { return qobject_cast<QCPGraph*>(plot_->plottable(i)); }
    // Both helpers give null when plottable i is of the other kind, so a test can tell whether the
    // view made a QCPGraph or a QCPCurve.
    QCPCurve* curve(int i) { return qobject_cast<QCPCurve*>(plot_->plottable(i)); }

    // Set in SetUp; the ASSERT_GT checks there mean a test never runs with a zero id.
    int panel_ = 0;
    int graph_ = 0;
    QCustomPlot* plot_ = nullptr;
};

// The plots and attributes are set on a worker thread, while the widget is changed on the
// user-interface thread. The test therefore joins the worker and then waits for the widget to
// catch up.
TEST_F(GraphTest, PlotsFromAnotherThreadAppearWithTheirStyles) {
    std::thread worker([&] {
        const double x[] = {0, 1, 2};
        const double y[] = {1, 4, 9};
        // h1 is the handle of the first plot; the legend text below goes to it alone. VAL_RED
        // arrives as QColor(255, 0, 0), and connected points as lsLine with square marks.
        const int h1 = PlotXY(panel_, graph_, x, y, 3, VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE,
                              VAL_SOLID, 1, VAL_RED);
        // A raw 0x00FFFF color is read as red 0, green 255, blue 255, as checked on the second
        // plot.
        PlotXY(panel_, graph_, x, x, 3, VAL_THIN_LINE, VAL_SOLID_SQUARE, VAL_DASH, 1, 0x00FFFF);
        SetPlotAttribute(panel_, graph_, h1, ATTR_PLOT_LG_TEXT, std::string("Sensor"));
        SetCtrlAttribute(panel_, graph_, ATTR_LEGEND_VISIBLE, 1);
    });
    // After the join, every call has been made, but the view may not have applied them yet, hence
    // the waitFor.
    worker.join();
    ASSERT_TRUE(
        waitFor([&] { return plot_->plottableCount() == 2 && plot_->legend->visible(); }, 3000));
    QCPGraph* sensor = graph(0);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->name(), "Sensor");
    EXPECT_EQ(sensor->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(sensor->lineStyle(), QCPGraph::lsLine);
    EXPECT_EQ(sensor->scatterStyle().shape(), QCPScatterStyle::ssSquare);
    ASSERT_EQ(sensor->data()->size(), 3);
    // The third point, index 2, holds y[2] = 9.
    EXPECT_DOUBLE_EQ((sensor->data()->constBegin() + 2)->value, 9.0);
    QCPGraph* line = graph(1);
    EXPECT_EQ(line->pen().color(), QColor(0, 255, 255));
    EXPECT_EQ(line->pen().style(), Qt::DashLine);
    EXPECT_TRUE(line->scatterStyle().isNone()); // a thin line has no point marks
    EXPECT_EQ(plot_->xAxis->label(), "Time");
    EXPECT_EQ(plot_->yAxis->label(), "Value");

    // A plot handle of -1 deletes every plot, as the count of 0 after the refresh shows.
    DeleteGraphPlot(panel_, graph_, -1, VAL_DELAYED_DRAW);
    // Flushing alone leaves a delayed delete pending; only RefreshGraph applies it.
    FlushQtView();
    EXPECT_EQ(plot_->plottableCount(), 2); // a delayed delete waits for the redraw
    RefreshGraph(panel_, graph_);
    FlushQtView();
    EXPECT_EQ(plot_->plottableCount(), 0);
}

// Shows that an x offset turns absolute values into elapsed seconds, and that each axis can switch
// between manual and automatic scaling.
TEST_F(GraphTest, ElapsedTimeAxisWithManualAndAutomaticScaling) {
    const double start = 1000.0;
    SetCtrlAttribute(panel_, graph_, ATTR_XFORMAT, VAL_ABSOLUTE_TIME_FORMAT);
    // With an offset of -1000, x = 1000 is drawn at 0. The manual range 1000..1060 therefore
    // becomes 0..60, and the point at 1030 is stored with key 30.
    SetCtrlAttribute(panel_, graph_, ATTR_XAXIS_OFFSET, -start);
    SetAxisScalingMode(panel_, graph_, VAL_XAXIS, VAL_MANUAL, start, start + 60.0);
    SetAxisScalingMode(panel_, graph_, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0);
    const double x[] = {start, start + 30.0};
    const double y[] = {120.0, 480.0};
    PlotXY(panel_, graph_, x, y, 2, VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE, VAL_SOLID, 1,
           VAL_GREEN);
    FlushQtView();

    // The time format installs a QCPAxisTickerTime. dynamicCast gives null for any other ticker,
    // as checked after the format is reset.
    EXPECT_NE(plot_->xAxis->ticker().dynamicCast<QCPAxisTickerTime>(), nullptr);
    // The axis reads the seconds since the first point.
    EXPECT_DOUBLE_EQ(plot_->xAxis->range().lower, 0.0);
    EXPECT_DOUBLE_EQ(plot_->xAxis->range().upper, 60.0);
    ASSERT_EQ(plot_->plottableCount(), 1);
    EXPECT_DOUBLE_EQ((graph(0)->data()->constBegin() + 1)->key, 30.0);
    // The autoscaled y range covers 120..480 but is narrower than 1000, so it follows the data.
    EXPECT_LE(plot_->yAxis->range().lower, 120.0);
    EXPECT_GE(plot_->yAxis->range().upper, 480.0);
    EXPECT_LT(plot_->yAxis->range().size(), 1000.0);

    // Now x is autoscaled and y is fixed at 0..1023. Format 0 goes back to plain numbers, while
    // the offset still holds the keys at 0 and 30.
    SetAxisScalingMode(panel_, graph_, VAL_XAXIS, VAL_AUTOSCALE, 0, 0);
    SetAxisScalingMode(panel_, graph_, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 1023.0);
    SetCtrlAttribute(panel_, graph_, ATTR_XFORMAT, 0);
    FlushQtView();
    EXPECT_DOUBLE_EQ(plot_->yAxis->range().upper, 1023.0);
    EXPECT_LE(plot_->xAxis->range().lower, 0.0);
    EXPECT_GE(plot_->xAxis->range().upper, 30.0);
    EXPECT_EQ(plot_->xAxis->ticker().dynamicCast<QCPAxisTickerTime>(), nullptr);
}

// Counts afterReplot signals while a worker redraws a growing plot 2000 times, to show that bursts
// of drawing are merged into a few redraws.
TEST_F(GraphTest, AThreadDrawingFastCausesFewRedraws) {
    constexpr int kDraws = 2000;
    std::atomic<int> replots{0};
    // The slot runs on the plot's thread. The counter is atomic because the test thread reads it.
    QObject::connect(plot_, &QCustomPlot::afterReplot, plot_, [&] { ++replots; });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::vector<double> x, y;
        for (int i = 0; i < kDraws; ++i) {
            x.push_back(i);
            y.push_back(i % 100);
            // Each step deletes every plot and plots the arrays again, one point longer. After
            // step i the plot has i + 1 points, so the last one has 2000.
            DeleteGraphPlot(panel_, graph_, -1, VAL_DELAYED_DRAW);
            PlotXY(panel_, graph_, x.data(), y.data(), static_cast<int>(x.size()),
                   VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE, VAL_SOLID, 1, VAL_RED);
        }
        done = true;
    });
    // Up to 30 s for the worker to finish and for the single plot left to show all 2000 points.
    const bool finished = waitFor(
        [&] {
            return done.load() && plot_->plottableCount() == 1 &&
                   graph(0)->data()->size() == kDraws;
        },
        30000);
    worker.join();
    EXPECT_TRUE(finished);
    // Lets any redraw still queued take place before the count is read.
    spin(50);
    EXPECT_GE(replots.load(), 1);
    // At least one redraw shows the final data; fewer than 2000 / 10 = 200 shows the merging.
    EXPECT_LT(replots.load(), kDraws / 10) << replots.load() << " redraws";
}

TEST_F(GraphTest, AStreamedPlotTakesOnlyItsNewPointsAndAnUnsortedOneIsACurve) {
    const double x[] = {1, 2, 3}, y[] = {10, 20, 30};
    const int h = PlotXY(panel_, graph_, x, y, 3, VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE,
                         VAL_SOLID, 1, VAL_RED);
    FlushQtView();
    QCPGraph* shown = graph(0);
    ASSERT_NE(shown, nullptr);
    // From i = 4 to 200, each step adds one point and drops the oldest, so three points are held.
    // Flushing at every 37th step (37, 74, ... 185) makes the view take partial batches.
    for (int i = 4; i <= 200; ++i) {
        const double xi = i, yi = 10.0 * i;
        ASSERT_EQ(AddPlotPoints(panel_, graph_, h, &xi, &yi, 1), 0);
        ASSERT_EQ(DropPlotPoints(panel_, graph_, h, 1), 0);
        if (i % 37 == 0) FlushQtView();
    }
    FlushQtView();
    ASSERT_EQ(plot_->plottableCount(), 1);
    // The widget keeps the same QCPGraph and updates its data rather than replacing it.
    EXPECT_EQ(graph(0), shown); // the same plot on the screen, slid along
    ASSERT_EQ(shown->data()->size(), 3);
    // After i = 200 the points held are x = 198, 199, 200, and the last y is 10 * 200 = 2000.
    EXPECT_DOUBLE_EQ(shown->data()->constBegin()->key, 198.0);
    EXPECT_DOUBLE_EQ((shown->data()->constEnd() - 1)->value, 2000.0);
    // Everything dropped, then new points.
    DropPlotPoints(panel_, graph_, h, 3);
    const double xs[] = {500, 501}, ys[] = {1, 2};
    AddPlotPoints(panel_, graph_, h, xs, ys, 2);
    FlushQtView();
    ASSERT_EQ(shown->data()->size(), 2);
    EXPECT_DOUBLE_EQ(shown->data()->constBegin()->key, 500.0);

    // The autoscaled value axis follows the points held: the largest leaves the window.
    SetAxisScalingMode(panel_, graph_, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0);
    // This leaves five points: 500, 501 and then 502 with the peak 900, plus 503 and 504.
    const double peakX[] = {502, 503, 504}, peakY[] = {900, 5, 6};
    AddPlotPoints(panel_, graph_, h, peakX, peakY, 3);
    FlushQtView();
    EXPECT_GE(plot_->yAxis->range().upper, 900.0);
    DropPlotPoints(panel_, graph_, h, 3); // 500, 501 and the peak at 502
    FlushQtView();
    // With 5 and 6 the only y values left, the autoscaled range is exactly 5..6.
    EXPECT_DOUBLE_EQ(plot_->yAxis->range().lower, 5.0);
    EXPECT_DOUBLE_EQ(plot_->yAxis->range().upper, 6.0);

    // x values that go back: joined in the order plotted.
    const double ux[] = {3, 1, 2}, uy[] = {1, 2, 3};
    // The x values 3, 1, 2 go back, so the plot becomes a QCPCurve at index 1. A first key of 3
    // shows the points were not sorted.
    PlotXY(panel_, graph_, ux, uy, 3, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, VAL_GREEN);
    FlushQtView();
    ASSERT_EQ(plot_->plottableCount(), 2);
    QCPCurve* c = curve(1);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->data()->constBegin()->key, 3.0);
}

// Covers the CSV export and the tooltip text for the point under the mouse, on an elapsed-time
// axis.
TEST_F(GraphTest, TheDataSavedAsCsvAndThePointUnderTheMouse) {
    SetCtrlAttribute(panel_, graph_, ATTR_XFORMAT, VAL_ABSOLUTE_TIME_FORMAT);
    // With an offset of -100, x = 100, 160 and 3825 become 0, 60 and 3725, as the CSV rows show.
    SetCtrlAttribute(panel_, graph_, ATTR_XAXIS_OFFSET, -100.0);
    SetAxisScalingMode(panel_, graph_, VAL_XAXIS, VAL_MANUAL, 100.0, 4000.0);
    SetAxisScalingMode(panel_, graph_, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 100.0);
    const double x[] = {100, 160, 3825}, y[] = {5, 50, 75};
    const int h = PlotXY(panel_, graph_, x, y, 3, VAL_CONNECTED_POINTS, VAL_SMALL_SOLID_SQUARE,
                         VAL_SOLID, 1, VAL_RED);
    // The comma in this name cannot stay in a CSV field: it is written as a space, giving "Light
    // Sensor" with two spaces.
    SetPlotAttribute(panel_, graph_, h, ATTR_PLOT_LG_TEXT, std::string("Light, Sensor"));
    FlushQtView();
    // A replot lays out the axes, so coordToPixel below gives the positions the tooltip code sees.
    plot_->replot();
    const QString path = QString::fromStdString(dir_ + "/points.csv");
    ASSERT_TRUE(SaveGraphCsv(plot_, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "plot,x,y\nLight  Sensor,0,5\nLight  Sensor,60,50\nLight  Sensor,3725,75\n");
    // The test directory cannot be opened as a file, so the save fails.
    EXPECT_FALSE(SaveGraphCsv(plot_, QString::fromStdString(dir_)));

    // A cursor 2 px from the point at (60, 50) finds it; one 40 px away finds nothing and gives an
    // empty string.
    const double px = plot_->xAxis->coordToPixel(60), py = plot_->yAxis->coordToPixel(50);
    EXPECT_EQ(GraphPointTip(plot_, px + 2, py - 2, true).toStdString(), "Light, Sensor\n1:00  50");
    EXPECT_EQ(GraphPointTip(plot_, px + 40, py - 40, true).toStdString(), "");
    const double qx = plot_->xAxis->coordToPixel(3725), qy = plot_->yAxis->coordToPixel(75);
    // With elapsed text, 3725 s reads 1:02:05 (1 h, 2 min, 5 s); with false it is the raw 3725.
    EXPECT_EQ(GraphPointTip(plot_, qx, qy, true).toStdString(), "Light, Sensor\n1:02:05  75");
    EXPECT_EQ(GraphPointTip(plot_, qx, qy, false).toStdString(), "Light, Sensor\n3725  75");
    EXPECT_EQ(ElapsedText(-61).toStdString(), "-1:01");
    // The axis reads h:mm:ss once it passes an hour.
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerTime>();
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->timeFormat().toStdString(), "%h:%m:%s");
}

} // namespace
