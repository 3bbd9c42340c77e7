// One open serial device: its file descriptor, input queue, reader thread and event thread. Used
// by the serial operations of runtime/serial.h, which keep the open ports by number.
#pragma once

#include "runtime/serial.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

struct ComLineSettings {
    long baudRate = 57600;
    int parity = COM_PARITY_NONE;
    int dataBits = 8;
    int stopBits = 1;
};

class ComPort : public std::enable_shared_from_this<ComPort> {
  public:
    // Opens and configures the device. On failure returns a ComError and the reason in words.
    // The input queue holds inputQueueSize bytes, and never less than COM_RESERVE_SECONDS of the
    // line at its settings.
    static int open(int portNumber, const std::string& device, const ComLineSettings& settings,
                    int inputQueueSize, std::shared_ptr<ComPort>* port, std::string* reason);
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Starts the reader and event threads. 0 or COM_ERR_THREAD.
    int start();
    // Stops both threads and closes the device (see runtime/serial.h for the threads).
    void close();

    int read(char* buffer, int maxCount, int terminationByte);
    int write(const char* buffer, int count);
    int inQueueLength();
    int outQueueLength();
    int flushIn();
    int discardLeading(int byte);
    int flushOut();
    int setXMode(int mode);
    void setReadTimeout(double seconds);
    int installCallback(int eventMask, int notifyCount, int eventCharacter, ComCallbackPtr callback,
                        void* callbackData);
    int takeDroppedLines();

  private:
    ComPort(int portNumber, int fd, int inputQueueSize);

    // Results of fill() besides the number of bytes added.
    static constexpr int kStopped = -1;
    static constexpr int kGone = -2;
    static constexpr int kNothingRead = -3; // readable, but the read found no byte

    void readerLoop();
    // Writes the whole buffer unless the device gone, the close of the port or the deadline
    // stops it; *done counts the bytes written. Returns count or the error.
    int writeAll(const char* buffer, int count, std::chrono::steady_clock::time_point deadline,
                 int* done);
    // A write that timed out after `done` of `count` bytes: discards the queued output, owes the
    // device a line end before the next line, and says so.
    void dropUnsentFragment(int done, int count);
    void eventLoop();
    // Waits for the device and moves what it has into the queue. Returns the bytes read,
    // kStopped, kGone or kNothingRead.
    int fill();
    // Queues bytes read from the device; with a full queue drops whole lines (see above).
    // Under queueMutex_.
    void accept(const unsigned char* bytes, size_t n);
    // The events to raise now, taken from the pending ones. Under queueMutex_.
    int takeEvents();
    void wake();

    // Ring of the input queue; guarded by queueMutex_.
    void push(unsigned char c);
    unsigned char pop();
    // Gives up the unfinished line at the end of the queue (not the one a read has begun).
    void dropUnfinishedLine();

    const int portNumber_;
    int fd_;            // -1 once closed; closed under fdLife_ (exclusive)
    int wakeRead_ = -1; // self-pipe: readable once the port is being closed
    int wakeWrite_ = -1;

    std::shared_mutex fdLife_; // shared: any use of fd_ outside the reader thread
    std::mutex writeMutex_;    // one ComWrt at a time
    bool lineEndOwed_ = false; // under writeMutex_: a fragment went out, end it before the next

    std::mutex queueMutex_;
    std::condition_variable queueChanged_; // bytes added or removed, events, or stopping
    std::vector<unsigned char> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    size_t linesQueued_ = 0;    // event characters in the queue
    bool droppingLine_ = false; // the queue was full: the rest of this line is dropped
    int droppedLines_ = 0;      // lines dropped since takeDroppedLines()
    bool stopping_ = false;
    bool gone_ = false; // the device vanished; nothing more is read
    bool goneReported_ = false;
    int pendingEvents_ = 0;
    int eventMask_ = 0;
    int notifyCount_ = 0;
    int eventCharacter_ = -1;
    ComCallbackPtr callback_ = nullptr;
    void* callbackData_ = nullptr;

    std::atomic<double> readTimeout_{COM_DEFAULT_READ_TIMEOUT_S};
    std::thread reader_;
    std::thread events_;
    std::mutex threadMutex_; // guards reader_ and events_ between start() and close()
};
