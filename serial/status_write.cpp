/*
 * Keeps the write handshake's record in one run-time thread-safe variable whose handle sits in an
 * atomic. Each accessor locks the variable through lockRecord, reads or changes the record, and
 * releases it; once the handle is 0, those accessors do nothing. SetWaitCom claims the handshake
 * for a writer, and FinishWaitCom frees it when data arrives. InitializeStatusWrite and
 * UninitializeStatusWrite create and discard the variable. GetPointerToStatusWrite and
 * ReleasePointerToStatusWrite must be paired on the same thread, which keeps the locked handle in
 * thread-local storage.
 */
#include "serial/status_write.h"

#include "runtime/system.h"
#include "runtime/threads.h"

#include <atomic>
#include <new>

namespace {

// Handle of the thread-safe variable; 0 = none (the run-time's handles start at 1).
std::atomic<int> g_handle{0};
// Handle locked by GetPointerToStatusWrite on this thread, released by
// ReleasePointerToStatusWrite even when the variable was discarded in between.
thread_local int t_lockedHandle = 0;
thread_local int t_lockDepth = 0;

// Locks the variable. Returns its record and the handle that must be released, or nullptr.
StatusWrite* lockRecord(int* handle) {
    *handle = g_handle.load(std::memory_order_acquire);
    // A handle of 0 means no variable exists, so there is no record to lock.
    if (*handle <= 0) return nullptr;
    void* block = nullptr;
    if (CmtGetTSVPtr(*handle, &block) < 0 || block == nullptr) return nullptr;
    return static_cast<StatusWrite*>(block);
}

// Both times start at the claim; a take-over later moves only claimTime.
void claim(StatusWrite* record, double now) {
    record->waiting = 1;
    record->claimTime = now;
    record->claimedSince = now;
}

} // namespace

int SetWaitCom(int32_t mode) {
    int handle = 0;
    StatusWrite* record = lockRecord(&handle);
    if (record == nullptr) return 0;
    // A free handshake is claimed at once, whatever the mode.
    if (record->waiting == 0) {
        claim(record, MonotonicSeconds());
        CmtReleaseTSVPtr(handle);
        return 1;
    }
    CmtReleaseTSVPtr(handle);
    // Only WAIT_MODE_IF_FREE refuses here; every other mode, WAIT_MODE_NONE included, enters the
    // wait loop.
    if (mode == WAIT_MODE_IF_FREE) return 0;

    // Each round locks again because the lock is released before sleeping. Example: claim at 10.0
    // and polls every 10 ms; at 11.01 the difference 1.01 exceeds 1.0, so the writer takes over.
    for (;;) {
        record = lockRecord(&handle);
        if (record == nullptr) return 0; // discarded while waiting
        const double now = MonotonicSeconds();
        if (now - record->claimTime > STATUS_WRITE_TIMEOUT_S) {
            // Take-over: the flag stays 1, so the late answer frees the next writer.
            record->claimTime = now;
            CmtReleaseTSVPtr(handle);
            return 1;
        }
        bool claimed = false;
        if (record->waiting == 0) {
            claim(record, now);
            claimed = true;
        }
        CmtReleaseTSVPtr(handle);
        SleepMs(STATUS_WRITE_POLL_MS);
        // A writer that claimed still sleeps one poll interval, after releasing the lock, before
        // it returns 1.
        if (claimed) return 1;
    }
}

void StatusWriteFinish() {
    // WAIT_MODE_NONE is not WAIT_MODE_IF_FREE, so this waits like a mode-1 write; the claim it
    // makes is discarded with the variable.
    SetWaitCom(WAIT_MODE_NONE);
    UninitializeStatusWrite();
}

void FinishWaitCom() {
    int handle = 0;
    StatusWrite* record = lockRecord(&handle);
    if (record == nullptr) return;
    record->waiting = 0;
    CmtReleaseTSVPtr(handle);
}

void InitializeStatusWrite() {
    UninitializeStatusWrite();
    int handle = 0;
    // When creation fails, g_handle stays 0 and every accessor finds no variable.
    if (CmtNewTSV(sizeof(StatusWrite), &handle) < 0) return;
    void* block = nullptr;
    if (CmtGetTSVPtr(handle, &block) == 0) {
        new (block) StatusWrite{};
        CmtReleaseTSVPtr(handle);
    }
    // The release store publishes the handle only after the record is built; it pairs with the
    // acquire load in lockRecord.
    g_handle.store(handle, std::memory_order_release);
}

void UninitializeStatusWrite() {
    // The exchange means only one caller gets a given handle to discard, even when two calls race.
    const int handle = g_handle.exchange(0, std::memory_order_acq_rel);
    if (handle > 0) CmtDiscardTSV(handle);
}

StatusWrite* GetPointerToStatusWrite() {
    int handle = 0;
    StatusWrite* record = lockRecord(&handle);
    if (record != nullptr) {
        t_lockedHandle = handle;
        // The depth counts nested locks on this thread; a nested call overwrites the handle with
        // the latest one.
        ++t_lockDepth;
    }
    return record;
}

void ReleasePointerToStatusWrite() {
    // A release without a matching lock does nothing.
    if (t_lockDepth == 0) return;
    CmtReleaseTSVPtr(t_lockedHandle);
    if (--t_lockDepth == 0) t_lockedHandle = 0;
}

void SetStatusWrite(int32_t waiting, double claimTime) {
    int handle = 0;
    StatusWrite* record = lockRecord(&handle);
    if (record == nullptr) return;
    record->waiting = waiting;
    record->claimTime = claimTime;
    record->claimedSince = claimTime;
    CmtReleaseTSVPtr(handle);
}

StatusWrite GetStatusWrite() {
    int handle = 0;
    StatusWrite* record = lockRecord(&handle);
    // With no variable, the default record is returned, so every field is 0.
    if (record == nullptr) return StatusWrite{};
    StatusWrite copy = *record;
    CmtReleaseTSVPtr(handle);
    return copy;
}
