// --load N of the benchmarks: N threads that keep a core busy for the whole run, as other
// programs on a lab PC do (a browser, an analysis). Their CPU time can be told apart from the
// program's own.
#pragma once

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

namespace bench {

class BusyLoad {
  public:
    explicit BusyLoad(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~BusyLoad() {
        stop_.store(true);
        for (auto& t : threads_)
            t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }
    // CPU seconds used by the busy threads so far.
    double cpuSeconds() {
        double total = 0.0;
        for (auto& t : threads_) {
            clockid_t clock;
            timespec ts{};
            if (pthread_getcpuclockid(t.native_handle(), &clock) == 0 &&
                clock_gettime(clock, &ts) == 0) {
                total += static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
            }
        }
        return total;
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The simulator plays a device, whose line does not share this machine's processors: it runs
// at a higher priority, so that a busy machine slows the program, not the device. Returns
// false when that is not allowed (then it runs at the normal priority).
inline bool RaiseDevicePriority(pid_t simulator) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(simulator), -10) == 0;
}

// The stream's sequence numbers have 5 digits: the number that follows `last`, given the
// 5-digit `field` (a stream of more than 100,000 replies wraps).
inline long UnwrapSequence(long field, long last) {
    if (last < 0) return field;
    long sequence = last - last % 100000 + field;
    if (sequence < last - 50000) sequence += 100000;
    return sequence;
}

// The value of "--load N" among the arguments; 0 without it.
inline int LoadThreadsFrom(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--load") return std::max(0, std::atoi(argv[i + 1]));
    return 0;
}

} // namespace bench
