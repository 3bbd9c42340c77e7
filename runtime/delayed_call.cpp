// Delayed calls: one timer thread hands each call to the user-interface thread when it is due;
// it exists only while a call waits.
#include "runtime/events.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Timers {
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<Clock::time_point, std::pair<int, std::function<void()>>> due;
    int nextId = 1;
    bool running = false;
};

// Never destroyed: the timer thread waits on it until the process ends.
Timers& timers() {
    static Timers* t = new Timers;
    return *t;
}

void TimerThread() {
    Timers& t = timers();
    std::unique_lock lock(t.mutex);
    for (;;) {
        if (t.due.empty()) {
            // No thread is left behind while nothing waits; the next call starts one again.
            t.running = false;
            return;
        }
        const auto first = t.due.begin();
        const Clock::time_point when = first->first; // a copy: a cancel may erase the entry
        if (Clock::now() < when) {
            t.changed.wait_until(lock, when);
            continue;
        }
        std::function<void()> fn = std::move(first->second.second);
        t.due.erase(first);
        lock.unlock();
        PostDeferredCall(std::move(fn)); // dropped when no user interface runs
        lock.lock();
    }
}

} // namespace

int PostDelayedCall(int delayMs, std::function<void()> fn) {
    if (!fn || delayMs < 0) return -1;
    Timers& t = timers();
    int id = 0;
    {
        std::lock_guard lock(t.mutex);
        if (!t.running) {
            std::thread(TimerThread).detach();
            t.running = true;
        }
        id = t.nextId++;
        if (t.nextId <= 0) t.nextId = 1;
        t.due.emplace(Clock::now() + std::chrono::milliseconds(delayMs),
                      std::make_pair(id, std::move(fn)));
    }
    t.changed.notify_one();
    return id;
}

bool CancelDelayedCall(int id) {
    Timers& t = timers();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.due.begin();
        while (it != t.due.end() && it->second.first != id)
            ++it;
        if (it == t.due.end()) return false;
        t.due.erase(it);
    }
    t.changed.notify_one(); // the timer thread ends when nothing is left
    return true;
}
