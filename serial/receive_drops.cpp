#include "serial/receive_drops.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct DropNotices {
    std::mutex mutex;
    ReceiveDropNoticeFn notice = nullptr;
    int unsaid = 0;
    bool saidOnce = false;
    Clock::time_point lastSaid{};
    std::atomic<long> total{0};
};

DropNotices& notices() {
    static DropNotices* d = new DropNotices; // reader threads may still end while the program exits
    return *d;
}

// Says the unsaid drops. Under the mutex.
void say(DropNotices& d) {
    if (d.unsaid <= 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "%d replies dropped: the program fell behind", d.unsaid);
    std::fprintf(stderr, "%s\n", text);
    if (d.notice != nullptr) d.notice(text);
    d.unsaid = 0;
    d.saidOnce = true;
    d.lastSaid = Clock::now();
}

} // namespace

void PortWork_SetDropNotice(ReceiveDropNoticeFn notice) {
    DropNotices& d = notices();
    std::lock_guard lock(d.mutex);
    d.notice = notice;
}

void PortWork_NoteDroppedReplies(int count) {
    DropNotices& d = notices();
    std::lock_guard lock(d.mutex);
    if (count > 0) {
        d.unsaid += count;
        d.total += count;
    }
    if (d.unsaid > 0 && (!d.saidOnce || Clock::now() - d.lastSaid >= std::chrono::seconds(1)))
        say(d);
}

int PortWork_FlushDropNotice() {
    DropNotices& d = notices();
    std::lock_guard lock(d.mutex);
    const int n = d.unsaid;
    say(d);
    return n;
}

long PortWork_DroppedReplies() {
    return notices().total.load();
}
