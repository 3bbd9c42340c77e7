// Time graphs and the data log at any window length.
//
//   bench_graph [--part add|redraw|cpu|log|all] [--cpu-seconds S]
//
// add:    the cost of one point added to a graph of 10 plots (GraphWorking_AddPoints, as the
//         reply thread calls it, through the panel model) and of the view taking it in (the
//         flush that copies the new points into the plots, without the redraw), for windows of
//         1 minute, 60 minutes and 24 hours kept full (120, 7,200 and 172,800 points per plot).
// redraw: one full redraw of 10 plots x 172,800 points in the view, offscreen.
// cpu:    the process's CPU while a point arrives every 500 ms on a full 24-hour window of
//         10 plots, with the view redrawing as it does on the screen (offscreen).
// log:    log lines per second, each written to the file before the next.
#include "display/graph_working.h"
#include "display/log_file.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/qt/view.h"
#include "runtime/system.h"
#include "runtime/userint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <qcustomplot.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTenPlots = "GRAPH_0_1_2_3_4_5_6_7_8_9";
constexpr const char* kReply = "D00001,00002,00003,00004,00005,00006,00007,00008,00009,00010";

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void AddReply(GraphRecord* g) {
    g->addPoints(g, kReply, static_cast<int>(std::strlen(kReply)));
}

// A graph of 10 plots with a window of `minutes`, its history full of points half a second
// apart up to now, drawn once.
GraphRecord* FullGraph(int minutes) {
    GraphRecord* g = GraphWorking_INIT_POINTERS();
    const int panel = LoadPanel(0, "GraphUI.uir", 2);
    const int control = GetCtrlIdFromConstantName(panel, "GRAPH1");
    if (panel <= 0 || control <= 0) {
        std::fprintf(stderr, "bench_graph: GraphUI.uir not found beside the program\n");
        std::exit(2);
    }
    SetPanelAttribute(panel, ATTR_WIDTH, 900);
    SetPanelAttribute(panel, ATTR_HEIGHT, 500);
    GraphWorking_Init(g, panel, control, -1, minutes * 120, minutes * 120, kTenPlots);
    g->window = minutes * 60;
    g->running.store(1);
    AddReply(g); // starts the series
    double now = 0;
    GetCurrentDateTime(&now);
    const int points = g->capacity;
    g->startTime = now - g->window;
    SetCtrlAttribute(panel, control, ATTR_XAXIS_OFFSET, -g->startTime);
    for (int i = 0; i < points; ++i) {
        g->data[0][static_cast<size_t>(i)] = g->startTime + 0.5 * i;
        for (int j = 1; j <= g->plots; ++j)
            g->data[static_cast<size_t>(j)][static_cast<size_t>(i)] =
                1000 + 500 * std::sin(i * 0.001 * j);
    }
    g->head = 0;
    g->count = points - 1;
    GraphWorking_DeleteGraphes(g, -1);
    AddReply(g); // draws every plot whole, once
    return g;
}

void PartAdd(bool withView) {
    std::printf("add: one point on 10 plots (median of 2000, microseconds)\n");
    std::printf("  %-8s %12s %14s %12s\n", "window", "points/plot", "reply thread", "view update");
    double first = 0, last = 0;
    for (int minutes : {1, 60, 1440}) {
        GraphRecord* g = FullGraph(minutes);
        if (withView) {
            DisplayPanel(g->graphPanel);
            FlushQtView();
        }
        std::vector<double> add, view;
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = Clock::now();
            AddReply(g);
            const auto t1 = Clock::now();
            if (withView) FlushQtView();
            const auto t2 = Clock::now();
            add.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            view.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
        const double a = Median(add), v = Median(view);
        if (minutes == 1) first = a + v;
        last = a + v;
        std::printf("  %-8s %12d %14.1f %12.1f\n",
                    minutes == 1    ? "1 min"
                    : minutes == 60 ? "60 min"
                                    : "24 h",
                    g->capacity, a, v);
        DiscardPanel(g->graphPanel);
    }
    std::printf("  24 h / 1 min: %.2f\n", first > 0 ? last / first : 0.0);
}

void PartRedraw() {
    GraphRecord* g = FullGraph(1440);
    DisplayPanel(g->graphPanel);
    FlushQtView();
    auto* plot = qobject_cast<QCustomPlot*>(QtControlWidget(g->graphPanel, g->graphControl));
    if (plot == nullptr) return;
    std::vector<double> ms;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        plot->replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("redraw: 10 plots x %d points, %dx%d pixels: median %.1f ms, best %.1f ms\n",
                g->count + 1, plot->width(), plot->height(), Median(ms),
                *std::min_element(ms.begin(), ms.end()));
    DiscardPanel(g->graphPanel);
}

void PartCpu(int seconds) {
    GraphRecord* g = FullGraph(1440);
    DisplayPanel(g->graphPanel);
    FlushQtView();
    auto* plot = qobject_cast<QCustomPlot*>(QtControlWidget(g->graphPanel, g->graphControl));
    int replots = 0;
    if (plot != nullptr) QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    const auto end = wall0 + std::chrono::seconds(seconds);
    // The end comes from the reply thread as a posted event. It is exit(), not quit(): Qt
    // turns quit() into a close request to every window, which the panel windows refuse (their
    // close box is the panel's own event), so quit() would leave the loop running.
    std::thread reply([&] {
        while (Clock::now() < end) {
            AddReply(g);
            for (int i = 0; i < 50 && Clock::now() < end; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    reply.join();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("cpu: a point every 500 ms on a full 24-hour window of 10 plots, with the view: "
                "%.1f %% of one core over %.0f s; %d redraws, the last %.0f ms\n",
                100.0 * cpu / wall, wall, replots, plot != nullptr ? plot->replotTime() : 0.0);
    DiscardPanel(g->graphPanel);
}

void PartLog() {
    char dir[] = "/tmp/corvane-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    const std::string path = std::string(dir) + "/log.csv";
    LogRecord* log = LogFile_INIT_POINTERS();
    LogFile_Init(log, 0, 0, "LGFILD_1_2_0");
    SetPopupProvider(nullptr); // the file dialog answered by the program itself
    ScriptFileSelection(path);
    if (log->begin(log) != 1) return;
    const char* reply = "D00010,00020,00030";
    const int n = 200000;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        log->addPoints(log, reply, 18);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    log->stop(log);
    std::printf("log: %d lines in %.2f s: %.0f lines per second, one write() each\n", n, s, n / s);
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace

int main(int argc, char** argv) {
    std::string part = "all";
    int cpuSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--part") == 0) part = argv[i + 1];
        if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::atoi(argv[i + 1]);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetPanelFileFolder(CORVANE_BIN_DIR);
    static int viewArgc = 1;
    static char name[] = "bench_graph";
    static char* viewArgv[] = {name, nullptr};
    if (InitQtView(viewArgc, viewArgv) != 1 || InitUserInterface(viewArgc, viewArgv) != 1) return 2;
    if (part == "add" || part == "all") PartAdd(true);
    if (part == "redraw" || part == "all") PartRedraw();
    if (part == "cpu" || part == "all") PartCpu(cpuSeconds);
    if (part == "log" || part == "all") PartLog();
    CloseUserInterface();
    CloseQtView();
    return 0;
}
