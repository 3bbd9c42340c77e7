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

// Takes the unsaid drops for a notice: its text, and the hand-over to give it to. Under the
// mutex; the notice itself is given outside it, so that the debug panel may take its own lock.
bool takeNotice(DropNotices& d, char (&text)[96], ReceiveDropNoticeFn* notice) {
    if (d.unsaid <= 0) return false;
    std::snprintf(text, sizeof text, "%d replies dropped: the program fell behind", d.unsaid);
    *notice = d.notice;
    d.unsaid = 0;
    d.saidOnce = true;
    d.lastSaid = Clock::now();
    return true;
}

void say(const char* text, ReceiveDropNoticeFn notice) {
    std::fprintf(stderr, "%s\n", text);
    if (notice != nullptr) notice(text);
}

} // namespace

void PortWork_SetDropNotice(ReceiveDropNoticeFn notice) {
    DropNotices& d = notices();
    std::lock_guard lock(d.mutex);
    d.notice = notice;
}

void PortWork_NoteDroppedReplies(int count) {
    DropNotices& d = notices();
    char text[96];
    ReceiveDropNoticeFn notice = nullptr;
    {
        std::lock_guard lock(d.mutex);
        if (count > 0) {
            d.unsaid += count;
            d.total += count;
        }
        const bool due = !d.saidOnce || Clock::now() - d.lastSaid >= std::chrono::seconds(1);
        if (!due || !takeNotice(d, text, &notice)) return;
    }
    say(text, notice);
}

int PortWork_FlushDropNotice() {
    DropNotices& d = notices();
    char text[96];
    ReceiveDropNoticeFn notice = nullptr;
    int n = 0;
    {
        std::lock_guard lock(d.mutex);
        n = d.unsaid;
        if (!takeNotice(d, text, &notice)) return 0;
    }
    say(text, notice);
    return n;
}

long PortWork_DroppedReplies() {
    return notices().total.load();
}
