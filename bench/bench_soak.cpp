// A long run of the program as a lab leaves it running: the real start-up sequence with the real
// view (on Qt's offscreen platform unless a display is set), the shipped Arvel7.uir connected to
// a simulated device that streams data replies at the full line rate (corvane-sim --stream 1000
// --line-rate), the time graph shown and running, the data log writing into a file and the
// debug panel open with the traffic scrolling. Every few minutes the device hangs up (the
// simulator ends) and comes back a second later on a new pseudo-terminal under the same port
// number, as a replugged USB adapter does.
//
//   bench_soak [--minutes M] [--replug-minutes R] [--sample-seconds S] [--settle-minutes W]
//              [--series FILE] [--keep FOLDER]
//
// It samples the process's resident memory and CPU time while it runs (the bench's own driver
// thread sleeps between samples) and at the end compares every data reply the simulators sent
// (their logs) with the data log's lines, in order: a reply missing between two that arrived
// from the same device is lost while connected. Replies sent before the device's version answer
// or in the moment of a hang-up are counted apart. Exit status 1 when a reply was lost while
// connected, a logged line was never sent, or a re-plug did not reconnect. --keep copies the
// simulators' logs and the data log into FOLDER.
#include "bench/bench_load.h"
#include "display/graph_working.h"
#include "display/log_file.h"
#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/link_control.h"
#include "serial/port_combo.h"
#include "serial/receive_drops.h"
#include "shell/startup.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using testpty::SimProcess;

constexpr int kPort = 3;

struct Options {
    double minutes = 60.0;
    double replugMinutes = 5.0;
    double sampleSeconds = 10.0;
    double settleMinutes = 10.0; // the traffic window is full by then
    std::string seriesFile;
    std::string keepFolder; // where the logs are copied at the end
};

struct Sample {
    double t = 0;   // seconds since the panel was set up
    long rssKb = 0; // VmRSS
    double cpu = 0; // process CPU seconds since the panel was set up
    int linkState = 0;
    long logBytes = 0;
};

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs fn on the user-interface thread and waits for its result.
template <class T> T OnUiThread(std::function<T()> fn) {
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    PostDeferredCall([fn, done] { done->set_value(fn()); });
    return result.get();
}

QWidget* Widget(int panel, const char* constantName) {
    const int id = GetCtrlIdFromConstantName(panel, constantName);
    return id > 0 ? QtControlWidget(panel, id) : nullptr;
}

// What a person does once the device is connected: "Show Graph >>", "Graph" on, the data log
// into `logPath`, F1 on the port ring for the debug panel. "" or what failed.
std::string OpenEverything(int productPanel, const std::string& logPath) {
    FlushQtView();
    auto* show = qobject_cast<QPushButton*>(Widget(productPanel, "RESIZE_V_920"));
    if (show == nullptr) return "no \"Show Graph >>\" button";
    if (!show->isChecked()) QTest::mouseClick(show, Qt::LeftButton);
    FlushQtView();
    GraphRecord* graph = GraphWorking_Record();
    auto* run = qobject_cast<QPushButton*>(Widget(graph->graphPanel, "RUN_STOP_GRAPH"));
    if (run == nullptr) return "no graph run button";
    QTest::mouseClick(run, Qt::LeftButton);
    if (graph->running.load() != 1) return "the graph does not run";

    SetPopupProvider(nullptr); // the file dialog is answered by the bench
    ResetScriptedPopups();
    ScriptFileSelection(logPath);
    auto* log = qobject_cast<QPushButton*>(Widget(productPanel, "LGFILD_1_2_0"));
    if (log == nullptr) return "no data log switch";
    QTest::mouseClick(log, Qt::LeftButton);
    if (LogFile_Record()->logging != 1) return "the data log did not start";

    const PortComboRecord* ports = PortCombo_Record();
    QWidget* ring = QtControlWidget(ports->connectionPanel.load(), ports->portRing.load());
    if (ring == nullptr) return "no port ring";
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_F1);
    FlushQtView();
    if (TheAppRecord().otherPanel.panel.load() == 0) return "F1 opened no debug panel";
    return "";
}

std::unique_ptr<SimProcess> StartDevice(const ProgramFolder& folder, int n) {
    auto sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--product", "arvel7", "--config", folder.config(), "--port",
                                 std::to_string(kPort), "--stream", "1000", "--line-rate", "--log",
                                 folder.file("sim" + std::to_string(n) + ".log")});
    if (sim->ok()) bench::RaiseDevicePriority(sim->pid());
    return sim;
}

// A data reply as the device sent it (without "D"), from the simulator's log line
// "<seconds> TX D<fields>\r".
bool SentReply(const std::string& row, std::string* fields) {
    const size_t tx = row.find(" TX D");
    if (tx == std::string::npos) return false;
    std::string text = row.substr(tx + 5);
    const size_t end = text.find('\\');
    if (end != std::string::npos) text.erase(end);
    *fields = text;
    return true;
}

// A data log line "<seconds>,<f1>,<f2>,<f0>" back as the reply's fields "<f0>,<f1>,<f2>".
bool LoggedReply(std::string row, std::string* fields) {
    while (!row.empty() && (row.back() == '\r' || row.back() == '\n'))
        row.pop_back();
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = row.find(',', start);
        parts.push_back(row.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 4) return false;
    *fields = parts[3] + "," + parts[1] + "," + parts[2];
    return true;
}

struct Delivery {
    long sent = 0, received = 0;
    long lostWhileConnected = 0, beforeAnswer = 0, atHangUp = 0;
    long neverSent = 0, outOfOrder = 0;
    std::vector<std::string> lostExamples; // the first few lost while connected
};

// Walks the data log along the replies sent (device by device, in order).
Delivery CompareReplies(const ProgramFolder& folder, int devices, const std::string& logPath) {
    struct Sent {
        std::string fields;
        int device;
    };
    std::vector<Sent> sent;
    for (int d = 0; d < devices; ++d) {
        std::ifstream in(folder.file("sim" + std::to_string(d) + ".log"));
        std::string row, fields;
        while (std::getline(in, row))
            if (SentReply(row, &fields)) sent.push_back({fields, d});
    }
    std::unordered_map<std::string, std::vector<size_t>> where;
    for (size_t i = 0; i < sent.size(); ++i)
        where[sent[i].fields].push_back(i);

    Delivery r;
    r.sent = static_cast<long>(sent.size());
    std::vector<char> got(sent.size(), 0);
    std::ifstream in(logPath, std::ios::binary);
    std::string row, fields;
    size_t next = 0; // the first sent reply not yet matched
    while (std::getline(in, row)) {
        if (!LoggedReply(row, &fields)) {
            ++r.neverSent;
            continue;
        }
        ++r.received;
        auto it = where.find(fields);
        if (it == where.end()) {
            ++r.neverSent;
            continue;
        }
        const auto at = std::lower_bound(it->second.begin(), it->second.end(), next);
        if (at == it->second.end()) {
            ++r.outOfOrder;
            continue;
        }
        got[*at] = 1;
        next = *at + 1;
    }
    // A missing reply between two received ones of the same device was lost while connected.
    std::vector<long> first(static_cast<size_t>(devices), -1),
        last(static_cast<size_t>(devices), -1);
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!got[i]) continue;
        auto d = static_cast<size_t>(sent[i].device);
        if (first[d] < 0) first[d] = static_cast<long>(i);
        last[d] = static_cast<long>(i);
    }
    for (size_t i = 0; i < sent.size(); ++i) {
        if (got[i]) continue;
        auto d = static_cast<size_t>(sent[i].device);
        const auto at = static_cast<long>(i);
        if (first[d] < 0 || at < first[d])
            ++r.beforeAnswer;
        else if (at > last[d])
            ++r.atHangUp;
        else {
            ++r.lostWhileConnected;
            if (r.lostExamples.size() < 5) {
                size_t k = i;
                while (k > 0 && sent[k - 1].device == sent[i].device)
                    --k;
                r.lostExamples.push_back("device " + std::to_string(d) + ", its reply " +
                                         std::to_string(i - k) + ": D" + sent[i].fields);
            }
        }
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--minutes" && value)
            o.minutes = std::atof(argv[++i]);
        else if (a == "--replug-minutes" && value)
            o.replugMinutes = std::atof(argv[++i]);
        else if (a == "--sample-seconds" && value)
            o.sampleSeconds = std::atof(argv[++i]);
        else if (a == "--series" && value)
            o.seriesFile = argv[++i];
        else if (a == "--keep" && value)
            o.keepFolder = argv[++i];
        else if (a == "--settle-minutes" && value)
            o.settleMinutes = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_soak [--minutes M] [--replug-minutes R] "
                                 "[--sample-seconds S] [--settle-minutes W] [--series FILE] "
                                 "[--keep FOLDER]\n");
            return 2;
        }
    }
    if (o.minutes <= 0 || o.replugMinutes <= 0 || o.sampleSeconds <= 0) return 2;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ProgramFolder folder;
    if (!folder.ok()) return 2;
    const std::string logPath = folder.file("soak-log.csv");
    // The port map is the program folder's configuration; the machine's own ports stay out.
    SetSerialMapConfigPath("");
    SetSerialDetectorForTesting([] { return std::vector<DetectedSerialPort>{}; });
    SetSerialByIdFolderForTesting(folder.file("by-id"));

    int devices = 0;
    std::unique_ptr<SimProcess> sim = StartDevice(folder, devices++);
    if (!sim->ok()) {
        std::fprintf(stderr, "bench_soak: the simulator did not start\n");
        return 2;
    }
    std::ofstream(folder.config(), std::ios::app)
        << "[Section]\nKey=Arvel7.uir\nPower=" << kPort << "\n";

    RuntimeHooks hooks;
    hooks.init = [](int& c, char** v) {
        return InitQtView(c, v) == 1 ? InitUserInterface(c, v) : 0;
    };
    hooks.release = [] {
        CloseUserInterface();
        CloseQtView();
    };
    StartupState state;
    state.hooks = hooks;
    static char name[] = "corvane-control";
    char* programArgv[] = {name, nullptr};
    int programArgc = 1;
    if (StartUp_Begin(programArgc, programArgv, &state) != STARTUP_RUN_LOOP) {
        std::fprintf(stderr, "bench_soak: the program did not start\n");
        StartUp_End(&state);
        return 2;
    }

    // The driver: a person's clicks (on the user-interface thread), the re-plugs, the samples.
    std::vector<Sample> samples;
    std::vector<double> reconnectSeconds;
    int replugs = 0, failedReplugs = 0;
    std::string failure;
    double cpuAtStart = 0;
    std::thread driver([&] {
        auto quit = [&] { PostDeferredCall([] { QuitUserInterface(0); }); };
        if (!WaitUntil([] { return Link_State() == LINK_CONNECTED; }, 30.0)) {
            failure = "the device never connected";
            return quit();
        }
        const int panel = state.panel;
        failure = OnUiThread<std::string>([&] { return OpenEverything(panel, logPath); });
        if (!failure.empty()) return quit();

        const auto start = Clock::now();
        cpuAtStart = CpuSeconds();
        const double total = o.minutes * 60.0;
        double nextReplug = o.replugMinutes * 60.0;
        double nextSample = 0.0;
        for (;;) {
            const double t = Since(start);
            if (t >= nextSample) {
                samples.push_back(
                    {t, ResidentKb(), CpuSeconds() - cpuAtStart, Link_State(), FileBytes(logPath)});
                nextSample += o.sampleSeconds;
            }
            if (t >= total) break;
            if (t >= nextReplug && nextReplug < total) {
                nextReplug += o.replugMinutes * 60.0;
                ++replugs;
                sim->stop(); // the device hangs up
                const bool lost = WaitUntil([] { return Link_State() == LINK_LOST; }, 15.0);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                sim = StartDevice(folder, devices++);
                const auto back = Clock::now();
                const bool connected =
                    sim->ok() && WaitUntil([] { return Link_State() == LINK_CONNECTED; }, 30.0);
                if (lost && connected)
                    reconnectSeconds.push_back(Since(back));
                else
                    ++failedReplugs;
                if (LogFile_Record()->logging != 1) failure = "the data log stopped";
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        quit();
    });

    StartUp_RunLoop(&state);
    driver.join();
    StartUp_End(&state);
    sim->stop();

    if (!failure.empty()) {
        std::fprintf(stderr, "bench_soak: %s\n", failure.c_str());
        return 1;
    }
    const Delivery d = CompareReplies(folder, devices, logPath);
    if (!o.keepFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.keepFolder, ec);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ec)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("sim", 0) == 0 || file == "soak-log.csv")
                std::filesystem::copy_file(entry.path(), o.keepFolder + "/" + file,
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
    }

    if (!o.seriesFile.empty()) {
        std::ofstream series(o.seriesFile);
        series << "seconds,rss_kb,cpu_seconds,link_state,log_bytes\n";
        for (const Sample& s : samples)
            series << s.t << "," << s.rssKb << "," << s.cpu << "," << s.linkState << ","
                   << s.logBytes << "\n";
    }

    const Sample& end = samples.back();
    long rssMax = 0;
    for (const Sample& s : samples)
        rssMax = std::max(rssMax, s.rssKb);
    std::printf("soak: %.1f min, a re-plug every %.1f min, %.0f s between samples\n", end.t / 60.0,
                o.replugMinutes, o.sampleSeconds);
    std::printf("  %8s %10s %12s %6s %12s\n", "minute", "RSS kB", "CPU s", "link", "log bytes");
    for (const Sample& s : samples) {
        if (std::fmod(s.t + 0.5 * o.sampleSeconds, 300.0) >= o.sampleSeconds &&
            &s != &samples.front() && &s != &end)
            continue;
        std::printf("  %8.1f %10ld %12.1f %6d %12ld\n", s.t / 60.0, s.rssKb, s.cpu, s.linkState,
                    s.logBytes);
    }
    std::printf("resident memory: %ld kB at the start, %ld kB at the end, %ld kB at most\n",
                samples.front().rssKb, end.rssKb, rssMax);
    // Growth from a minute on, and from when the debug panel's traffic window has reached its
    // line limit (at the line rate that takes minutes): the end against the sample at that
    // minute, and the least-squares slope of all samples after it.
    for (double from : {1.0, o.settleMinutes}) {
        if (from * 60.0 >= end.t) continue;
        const Sample* at = &samples.front();
        double n = 0, st = 0, sr = 0, stt = 0, str = 0;
        for (const Sample& s : samples) {
            if (s.t <= from * 60.0) {
                at = &s;
                continue;
            }
            const double h = s.t / 3600.0, r = static_cast<double>(s.rssKb);
            n += 1;
            st += h;
            sr += r;
            stt += h * h;
            str += h * r;
        }
        const double hours = (end.t - at->t) / 3600.0;
        const double slope = n > 1 ? (n * str - st * sr) / (n * stt - st * st) : 0.0;
        std::printf("  after minute %.0f: %ld kB then, %+.0f kB per hour (end against then), "
                    "%+.0f kB per hour (slope of the samples)\n",
                    from, at->rssKb, hours > 0 ? (end.rssKb - at->rssKb) / hours : 0.0, slope);
    }
    std::printf("CPU: %.1f s in %.1f min = %.2f %% of one core\n", end.cpu, end.t / 60.0,
                end.t > 0 ? 100.0 * end.cpu / end.t : 0.0);
    double worst = 0;
    for (double s : reconnectSeconds)
        worst = std::max(worst, s);
    std::printf("re-plugs: %d, reconnected %zu (slowest %.2f s after the device was back), "
                "failed %d\n",
                replugs, reconnectSeconds.size(), worst, failedReplugs);
    std::printf("data replies: %ld sent by %d devices, %ld logged; lost while connected %ld; not "
                "logged before the version answer %ld, in the moment of a hang-up %ld; logged "
                "but never sent %ld, out of order %ld\n",
                d.sent, devices, d.received, d.lostWhileConnected, d.beforeAnswer, d.atHangUp,
                d.neverSent, d.outOfOrder);
    std::printf("  dropped by the receive side (the program fell behind its whole reserve): %ld\n",
                PortWork_DroppedReplies());
    for (const std::string& lost : d.lostExamples)
        std::printf("  lost: %s\n", lost.c_str());
    const bool ok = d.lostWhileConnected == 0 && d.neverSent == 0 && d.outOfOrder == 0 &&
                    failedReplugs == 0 && static_cast<int>(reconnectSeconds.size()) == replugs;
    return ok ? 0 : 1;
}
