// The program while it waits for a lost device: the shipped Arvel7.uir bound to a corvane-sim
// reached through a symbolic link in the "Ports" section (COM6), the simulator hangs up, and the
// link controller watches the link's path. For S seconds the user-interface loop runs (no view,
// as a headless program) and this process's CPU time is measured (getrusage). Then a new
// simulator appears behind the same link and the time until the port is open again and until
// the device has answered is measured.
//
//   bench_link_watch [--seconds S]
#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/link_control.h"
#include "serial/port_work.h"
#include "shell/startup.h"
#include "tests/serial/sim_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using testpty::SimProcess;
constexpr int kPort = 6;

double CpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
           r.ru_stime.tv_usec / 1e6;
}

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool PumpUntil(bool (*done)(), double seconds) {
    return testpty::waitFor(
        [&] {
            ProcessSystemEvents();
            return done();
        },
        seconds);
}

bool PointLink(const std::string& link, const std::string& target) {
    const std::string temp = link + ".new";
    std::remove(temp.c_str());
    return ::symlink(target.c_str(), temp.c_str()) == 0 &&
           std::rename(temp.c_str(), link.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_link_watch [--seconds S]\n");
            return 2;
        }
    }

    testpty::TempDir dir;
    const std::string link = dir.file("corvane-device");
    const std::string config = dir.file("CRV_Config.ini");
    SetSerialMapConfigPath(config);
    StartUp_FillTables();
    InitUserInterface(0, nullptr);
    SetPanelFileFolder(CORVANE_BIN_DIR);
    const int panel = LoadPanel(0, "Arvel7.uir", 1);
    if (panel <= 0) {
        std::fprintf(stderr, "bench_link_watch: cannot load Arvel7.uir\n");
        return 1;
    }

    auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--product", "arvel7"});
    if (!first->ok() || !PointLink(link, first->path())) {
        std::fprintf(stderr, "bench_link_watch: the simulator did not start\n");
        return 1;
    }
    std::ofstream(config) << "[Ports]\nCOM" << kPort << "=" << link << "\n";
    if (Link_OpenAndBind(kPort, panel) != 1 ||
        !PumpUntil([] { return Link_State() == LINK_CONNECTED; }, 15.0)) {
        std::fprintf(stderr, "bench_link_watch: the device did not answer\n");
        return 1;
    }
    ::kill(first->pid(), SIGTERM);
    const auto hungUp = Clock::now();
    if (!PumpUntil([] { return Link_State() == LINK_LOST; }, 10.0)) {
        std::fprintf(stderr, "bench_link_watch: the hang-up was not seen\n");
        return 1;
    }
    const double lostAfter = Since(hungUp);
    first->stop();

    // Watching: the loop runs as in the program, with nothing to do but the watch.
    const double cpuStart = CpuSeconds();
    const auto wallStart = Clock::now();
    PostDelayedCall(static_cast<int>(seconds * 1000), [] { QuitUserInterface(0); });
    RunUserInterface();
    const double wall = Since(wallStart);
    const double cpu = CpuSeconds() - cpuStart;
    const bool stillLost = Link_State() == LINK_LOST;

    SimProcess second({"--product", "arvel7"});
    if (!second.ok() || !PointLink(link, second.path())) return 1;
    const auto back = Clock::now();
    const bool reopened =
        PumpUntil([] { return PortWork_Record()->portNumber.load() == kPort; }, 10.0);
    const double reopenAfter = Since(back);
    const bool answered = PumpUntil([] { return Link_State() == LINK_CONNECTED; }, 10.0);
    const double answerAfter = Since(back);

    std::printf("hang-up shown as lost after  %.3f s\n", lostAfter);
    std::printf("watching: %.1f s wall, %.4f s CPU = %.3f %% of one core%s\n", wall, cpu,
                100.0 * cpu / wall, stillLost ? "" : " (the state changed!)");
    std::printf("device back: port open after %.3f s%s, connected after %.3f s%s\n", reopenAfter,
                reopened ? "" : " (not reopened!)", answerAfter, answered ? "" : " (no answer!)");

    Link_CloseAll();
    TheAppRecord().stopFlag.store(1);
    CloseUserInterface();
    return stillLost && reopened && answered ? 0 : 1;
}
