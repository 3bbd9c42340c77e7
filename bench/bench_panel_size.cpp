// Loading and binding a product panel of many controls: the panel file is read by the loader
// (LoadPanel) and bound as the main panel (MainWorking_InitAllControls), headless, for each
// count of controls given. Prints the time of each step (the best of the runs) and the CPU time
// per control, which stays flat when both grow linearly.
//
//   bench_panel_size [--runs R] [COUNT...]        (default counts 5000 10000 20000 30000)
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/handovers.h"
#include "runtime/userint.h"
#include "tests/engine/large_panel.h"
#include "tests/runtime/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double CpuSeconds() { // of this thread: what the steps cost, whatever else the machine runs
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    double load = 0.0, bind = 0.0, cpu = 0.0;
};

Figures Measure(const TempFolder& dir, int count) {
    const std::string file = "large" + std::to_string(count) + ".uir";
    TempFolder::write(dir.file(file), LargePanelDoc(count));
    ResetUserInterfaceModelForTesting();
    MainWorking_Handovers() = EngineHandovers{};
    MainWorking_INIT_POINTERS(&TheAppRecord());
    Figures f;
    const double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    const int panel = LoadPanel(0, file, 1);
    f.load = Seconds(t0);
    if (panel <= 0) {
        std::fprintf(stderr, "the panel of %d controls did not load\n", count);
        std::exit(1);
    }
    PanelContext& ctx = TheAppRecord().mainPanel;
    ctx.panel.store(panel);
    t0 = Clock::now();
    MainWorking_InitAllControls(&ctx, panel, nullptr);
    f.bind = Seconds(t0);
    f.cpu = CpuSeconds() - cpu0;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // one line per count, as it is measured
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) counts = {5000, 10000, 20000, 30000};
    TempFolder dir;
    SetPanelFileFolder(dir.path());
    std::printf("%8s %10s %10s %10s %10s %16s\n", "controls", "load s", "bind s", "total s",
                "CPU s", "CPU us/control");
    for (int count : counts) {
        Figures best{1e9, 1e9, 1e9};
        for (int r = 0; r < runs; ++r) { // the best of the runs: the least disturbed by others
            const Figures f = Measure(dir, count);
            best.load = std::min(best.load, f.load);
            best.bind = std::min(best.bind, f.bind);
            best.cpu = std::min(best.cpu, f.cpu);
        }
        std::printf("%8d %10.3f %10.3f %10.3f %10.3f %16.1f\n", count, best.load, best.bind,
                    best.load + best.bind, best.cpu, best.cpu / count * 1e6);
    }
    ResetUserInterfaceModelForTesting();
    return 0;
}
