// Serial ports on pseudo-terminals: line settings, reads with terminator and time-out, whole
// writes from several threads, receive events on the reader thread, hang-up, closing (also
// from inside the callback), busy and missing devices.
#include "runtime/serial.h"
#include "tests/serial/pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using testpty::PtyPair;
using testpty::waitFor;
using Clock = std::chrono::steady_clock;

// Elapsed seconds on the monotonic steady clock, so a change to the wall clock cannot skew timing
// checks.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fixture's port number. The busy test opens the next one and expects "COM42" in the error
// text.
constexpr int kPort = 41;

// Every test here opens at 57600 baud, no parity, 8 data bits and 1 stop bit.
int openPort(int number, const std::string& device, int queueSize = 512) {
    return OpenComConfig(number, device, 57600, COM_PARITY_NONE, 8, 1, queueSize, 512);
}

// Each test starts with kPort open on the pseudo-terminal's slave. TearDown closes it and ignores
// the result, because some tests have already closed it.
class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_EQ(openPort(kPort, pty.slavePath()), 0) << GetComOpenErrorText();
    }
    void TearDown() override { CloseCom(kPort); }

    // A negative result is turned into "<error n>" text, so a failed read shows up in the string
    // comparison. max must stay within the 512-byte buffer.
    std::string readPiece(int terminator = '\r', int max = 100) {
        char buf[512];
        int n = ComRdTerm(kPort, buf, max, terminator);
        return n >= 0 ? std::string(buf, static_cast<size_t>(n))
                      : "<error " + std::to_string(n) + ">";
    }

    PtyPair pty;
};

// The settings are read back through the held slave descriptor. This checks raw mode: no canonical
// input, echo, signals, output processing or CR/NL translation, 8 bits with no parity, and one
// stop bit.
TEST_F(SerialPortTest, TheLineIsRaw57600EightNoneOneWithoutFlowControl) {
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.heldSlave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B57600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    // XON/XOFF mode 1 turns on IXON, and mode 0 clears both IXON and IXOFF again.
    ASSERT_EQ(SetXMode(kPort, 1), 0);
    ASSERT_EQ(tcgetattr(pty.heldSlave(), &tio), 0);
    EXPECT_NE(tio.c_iflag & IXON, 0u);
    ASSERT_EQ(SetXMode(kPort, 0), 0);
    ASSERT_EQ(tcgetattr(pty.heldSlave(), &tio), 0);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(SerialPortTest, ReadsEndAtTheTerminatorWhichIsConsumedNotStored) {
    // Two pieces arrive in one send. Each read takes one piece and consumes its CR, so the queue
    // ends up empty.
    ASSERT_TRUE(pty.send("D01234,00567\rV_1_4\r"));
    EXPECT_EQ(readPiece(), "D01234,00567");
    EXPECT_EQ(readPiece(), "V_1_4");
    EXPECT_EQ(GetInQLen(kPort), 0);
}

TEST_F(SerialPortTest, AReadStopsAtItsCountAndLeavesTheRest) {
    ASSERT_TRUE(pty.send("ABCDEFGH\r"));
    // A count of 5 stops before the terminator. The next read gets the remaining "FGH" and
    // consumes the CR.
    EXPECT_EQ(readPiece('\r', 5), "ABCDE");
    EXPECT_EQ(readPiece('\r', 5), "FGH");
}

TEST_F(SerialPortTest, BytesWithTheHighBitAndZeroBytesPassUnchanged) {
    // NUL, 0xFF, LF and DEL pass through unchanged, because raw mode turns off stripping and
    // translation.
    const std::string bytes("\xC4\x00\xFF\n\x7F", 5);
    ASSERT_TRUE(pty.send(bytes + "\r"));
    EXPECT_EQ(readPiece(), bytes);
}

TEST_F(SerialPortTest, APieceWithoutItsTerminatorReturnsAfterTheReadTimeOut) {
    // The test waits until all four bytes are queued, so the timing covers only the time-out. The
    // bounds allow 20 ms early and 2 s late.
    ASSERT_TRUE(pty.send("D012"));
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 4; }, 2.0));
    auto start = Clock::now();
    EXPECT_EQ(readPiece(), "D012") << "after the default time-out";
    double waited = secondsSince(start);
    EXPECT_GE(waited, COM_DEFAULT_READ_TIMEOUT_S - 0.02);
    EXPECT_LT(waited, COM_DEFAULT_READ_TIMEOUT_S + 2.0);

    // With 0.4 s set and nothing pending, the read returns an empty piece after about that long.
    ASSERT_EQ(SetComTime(kPort, 0.4), 0);
    start = Clock::now();
    EXPECT_EQ(readPiece(), "") << "nothing arrived: an empty read after the time-out";
    waited = secondsSince(start);
    EXPECT_GE(waited, 0.38);
    EXPECT_LT(waited, 1.2);
}

TEST_F(SerialPortTest, AReadWaitsForTheRestOfAPiece) {
    // The piece arrives in two sends 30 ms apart, and a single read must return it whole.
    ASSERT_EQ(SetComTime(kPort, 3.0), 0); // a loaded machine may delay the device's bytes
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.send("D01");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.send("234\r");
    });
    EXPECT_EQ(readPiece(), "D01234");
    device.join();
}

TEST_F(SerialPortTest, WritesReachTheDeviceExactly) {
    const std::string line("G:40,0\n\x01\xFF", 9);
    // A write returns the number of bytes taken. Zero bytes gives 0; a null buffer or a negative
    // count gives an error code.
    ASSERT_EQ(ComWrt(kPort, line.data(), static_cast<int>(line.size())), 9);
    EXPECT_EQ(pty.receive(9, 2.0), line);
    EXPECT_EQ(ComWrt(kPort, "x", 0), 0);
    EXPECT_EQ(ComWrt(kPort, nullptr, 3), COM_ERR_NULL_POINTER);
    EXPECT_EQ(ComWrt(kPort, "x", -1), COM_ERR_BAD_PARAMETER);
    EXPECT_GE(GetOutQLen(kPort), 0);
}

// A device that stops taking bytes part-way through a line: the write gives up after its
// time-out, discards what is still queued and ends the fragment the device has, so the next
// line arrives as a line of its own.
TEST_F(SerialPortTest, AWriteThatTimesOutPartWayLeavesNoFragmentForTheNextLine) {
    // Nobody reads the master side until the write has failed, so the terminal fills and the write
    // times out.
    const std::string big(256 * 1024, 'x'); // far more than the terminal holds
    const auto start = Clock::now();
    EXPECT_EQ(ComWrt(kPort, big.data(), static_cast<int>(big.size())), COM_ERR_TIMEOUT);
    EXPECT_GE(secondsSince(start), COM_WRITE_TIMEOUT_S - 0.1);
    // The next short write is taken in full.
    ASSERT_EQ(ComWrt(kPort, "D\r\n", 3), 3);
    // The device reads what it had taken, then the next line on a line of its own.
    std::string got;
    // Bytes are read one at a time until the received data ends in "D\r\n". A read that times out
    // fails the test.
    while (got.size() < 4 || got.compare(got.size() - 3, 3, "D\r\n") != 0) {
        const std::string more = pty.receive(1, 2.0);
        ASSERT_FALSE(more.empty()) << "the line did not arrive after " << got.size() << " bytes";
        got += more;
    }
    EXPECT_LT(got.size(), big.size());
    // The fragment is closed with "\n", so "D\r\n" stands on a line of its own.
    EXPECT_EQ(got.substr(got.size() - 4), "\nD\r\n");
    // Every byte before that "\n" is an 'x' from the discarded write.
    EXPECT_EQ(got.find_first_not_of('x'), got.size() - 4) << "only the fragment comes before it";
    ASSERT_EQ(ComWrt(kPort, "E\n", 2), 2);
    EXPECT_EQ(pty.receive(2, 2.0), "E\n") << "the line end is owed once";
}

// Lines far longer than the pseudo-terminal's buffer force partial writes; the write lock must
// still keep each line whole.
TEST_F(SerialPortTest, WritesFromThreeThreadsAtOnceArriveAsWholeLines) {
    // Three threads write 12 lines each. A line's payload is 3000 + 97·i characters (3000 up to
    // 4067), so each write needs several partial writes.
    constexpr int kThreads = 3;
    constexpr int kLines = 12;
    auto lineOf = [](int thread, int i) {
        std::string s = "T" + std::to_string(thread) + "-" + std::to_string(i) + ":";
        s.append(3000 + static_cast<size_t>(i) * 97, static_cast<char>('a' + thread));
        return s + "\n";
    };
    size_t total = 0;
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert(lineOf(t, i));
            total += lineOf(t, i).size();
        }
    }

    std::string received;
    // The device side drains concurrently so writers do not time out. It has 20 s to collect every
    // byte.
    std::thread device([&] { received = pty.receive(total, 20.0); });
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string l = lineOf(t, i);
                if (ComWrt(kPort, l.data(), static_cast<int>(l.size())) !=
                    static_cast<int>(l.size())) {
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers)
        w.join();
    device.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(received.size(), total);

    std::istringstream lines(received);
    std::string line;
    int whole = 0;
    // A line mixed from two writers would match no expected line. The count at the end rules out
    // lines that were lost or split.
    while (std::getline(lines, line)) {
        EXPECT_EQ(expected.count(line + "\n"), 1u) << "mixed line starting " << line.substr(0, 40);
        ++whole;
    }
    EXPECT_EQ(whole, kThreads * kLines);
}

TEST_F(SerialPortTest, WithoutAnEventCharacterAFullQueueHoldsTheDeviceBackWithoutLosingBytes) {
    // The queue holds at least ten seconds of the line, 57,600 bytes at 57600 baud; what does
    // not fit waits in the kernel until the queue has room.
    std::string sent;
    // 70,000 bytes, more than the 57,600 the queue holds. The 64-character cycle makes a
    // reordering visible.
    for (int i = 0; i < 70000; ++i)
        sent += static_cast<char>('0' + i % 64);
    ASSERT_TRUE(pty.send(sent));
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) >= 57600; }, 5.0)) << GetInQLen(kPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int full = GetInQLen(kPort);
    // 50 ms apart the queue length stays the same: it stopped below the full amount and dropped
    // nothing, since no event character is set.
    EXPECT_LT(full, 70000) << "the queue grew beyond its size";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(GetInQLen(kPort), full);
    EXPECT_EQ(ComTakeDroppedLines(kPort), 0);

    std::string got;
    char buf[100];
    while (got.size() < sent.size()) {
        // The loop asserts that each read returns data until all 70,000 bytes are back, in order.
        int n = ComRdTerm(kPort, buf, 100, -1);
        ASSERT_GT(n, 0) << "after " << got.size() << " bytes";
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, sent);
}

TEST_F(SerialPortTest, FlushInQDiscardsWhatWasReceived) {
    ASSERT_TRUE(pty.send("old data\r"));
    // The test waits until all 9 bytes are queued, so the flush cannot race their arrival.
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 9; }, 2.0));
    ASSERT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(GetInQLen(kPort), 0);
    ASSERT_TRUE(pty.send("new\r"));
    EXPECT_EQ(readPiece(), "new");
    EXPECT_EQ(FlushOutQ(kPort), 0);
}

// --- receive events ------------------------------------------------------------------------

struct EventLog {
    // The mutex guards the three containers. calls is atomic, so waitFor can poll it without the
    // lock.
    std::mutex mutex;
    std::vector<int> events;
    std::vector<std::string> pieces;
    std::set<std::thread::id> threads;
    std::atomic<int> calls{0};
    bool readPieces = false;

    // The port's event thread may still be in the callback when a test ends: close the port
    // before the log it writes into goes away (no callback runs after CloseCom returns).
    ~EventLog() { CloseCom(kPort); }

    // Records the event mask and the calling thread under the lock. When readPieces is set and the
    // event character was seen, it drains the queue piece by piece. calls is raised last, so a
    // test that sees calls reach n finds those entries already recorded.
    static void callback(int port, int events, void* data) {
        auto* self = static_cast<EventLog*>(data);
        std::lock_guard lock(self->mutex);
        self->events.push_back(events);
        self->threads.insert(std::this_thread::get_id());
        if (self->readPieces && (events & COM_EVENT_CHAR) != 0) {
            while (GetInQLen(port) > 0) {
                char buf[101];
                int n = ComRdTerm(port, buf, 100, '\r');
                // A failed read, for example after the port was closed, ends the drain.
                if (n < 0) break;
                self->pieces.emplace_back(buf, static_cast<size_t>(n));
            }
        }
        ++self->calls;
    }
};

// Logs the events of the event character and a line error, and reads the pieces of each.
void InstallReadingLog(EventLog* log) {
    // readPieces is set before the callback is installed, so the very first event already reads.
    log->readPieces = true;
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR | COM_EVENT_LINE_ERROR, 0, '\r',
                                 &EventLog::callback, log),
              0);
}

TEST_F(SerialPortTest, TheEventCharacterRaisesTheCallbackOnThePortsEventThread) {
    EventLog log;
    log.readPieces = true;
    // The mask holds the event character alone, with notify count 0 and CR as the event character.
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', &EventLog::callback, &log), 0);
    ASSERT_TRUE(pty.send("D00001,00002\r"));
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 1; }, 2.0));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events.front(), COM_EVENT_CHAR);
    ASSERT_EQ(log.pieces.size(), 1u);
    EXPECT_EQ(log.pieces[0], "D00001,00002");
    // The callback's thread must differ from the test thread.
    EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 0u) << "ran on the caller's thread";
}

TEST_F(SerialPortTest, BytesWithoutTheEventCharacterRaiseNoEvent) {
    EventLog log;
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', &EventLog::callback, &log), 0);
    ASSERT_TRUE(pty.send("no line end"));
    // After all 11 bytes are queued, 100 ms more gives a late callback time to show up.
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 11; }, 2.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.calls.load(), 0);
}

TEST_F(SerialPortTest, TheNotifyCountRaisesItsEventOnceEnoughBytesWait) {
    EventLog log;
    ASSERT_EQ(
        InstallComCallback(kPort, COM_EVENT_NOTIFY_COUNT, 10, '\r', &EventLog::callback, &log), 0);
    ASSERT_TRUE(pty.send("12345"));
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 5; }, 2.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.calls.load(), 0);
    ASSERT_TRUE(pty.send("67890\r"));
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 1; }, 2.0));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events.front(), COM_EVENT_NOTIFY_COUNT) << "the CR is not in the event mask";
}

TEST_F(SerialPortTest, EventsThatArriveTogetherComeInOneCall) {
    EventLog log;
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR | COM_EVENT_NOTIFY_COUNT, 4, '\r',
                                 &EventLog::callback, &log),
              0);
    // Eight bytes pass the count of 4 and include the CR, so one call carries both bits.
    ASSERT_TRUE(pty.send("ABCDEFG\r"));
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 1; }, 2.0));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.events.front(), COM_EVENT_CHAR | COM_EVENT_NOTIFY_COUNT);
}

TEST_F(SerialPortTest, AHangUpIsReportedOnceAndNothingSpins) {
    EventLog log;
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR | COM_EVENT_LINE_ERROR, 0, '\r',
                                 &EventLog::callback, &log),
              0);
    pty.hangUp();
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 1; }, 2.0));

    // std::clock measures the process's CPU time. Less than 0.2 s spent during 500 ms of sleep
    // shows that no thread is polling in a loop on the hung-up terminal.
    const std::clock_t cpuBefore = std::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(cpu, 0.2) << "a thread keeps running after the hang-up";
    {
        std::lock_guard lock(log.mutex);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0], COM_EVENT_LINE_ERROR);
    }
    // After a hang-up, writes fail and reads report COM_ERR_DEVICE_GONE, yet closing still
    // succeeds.
    EXPECT_LT(ComWrt(kPort, "V:0\n", 4), 0);
    char buf[10];
    EXPECT_EQ(ComRdTerm(kPort, buf, 10, '\r'), COM_ERR_DEVICE_GONE);
    EXPECT_EQ(CloseCom(kPort), 0);
}

TEST_F(SerialPortTest, AHangUpAfterDataComesAsItsOwnEventAfterTheData) {
    EventLog log;
    InstallReadingLog(&log);
    ASSERT_TRUE(pty.send("LAST\r"));
    // The kernel discards what a hung-up pseudo-terminal still holds, so unplug only after the
    // bytes have been taken in.
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 1; }, 2.0));
    // The second call is the hang-up alone, after the call that delivered "LAST".
    pty.hangUp();
    ASSERT_TRUE(waitFor([&] { return log.calls.load() >= 2; }, 2.0));
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.pieces.size(), 1u);
    EXPECT_EQ(log.pieces[0], "LAST");
    EXPECT_EQ(log.events.back(), COM_EVENT_LINE_ERROR);
}

TEST_F(SerialPortTest, AReadThatFindsNoByteIsNotAHangUp) {
    EventLog log;
    InstallReadingLog(&log);
    // A second reader of the same terminal takes bytes away: the port's reader is woken for
    // bytes that are gone when it reads, so its read finds nothing, over and over.
    std::atomic<bool> stealing{true};
    std::atomic<int> stolen{0};
    std::thread thief([&] {
        while (stealing.load()) {
            pollfd p{pty.heldSlave(), POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            char c;
            if (::read(pty.heldSlave(), &c, 1) == 1) ++stolen;
        }
    });
    // 300 bytes, 0.5 ms apart, so the two readers keep competing for them.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(pty.send("x"));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stealing.store(false);
    thief.join();
    ASSERT_GT(stolen.load(), 0) << "the second reader never won a byte";

    ComDiscardLeading(kPort, 'x');
    ASSERT_TRUE(pty.send("ALIVE\r"));
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(log.mutex);
            return !log.pieces.empty() && log.pieces.back().find("ALIVE") != std::string::npos;
        },
        3.0))
        << "the reader stopped reading";
    std::lock_guard lock(log.mutex);
    // No event may carry a line error, and the port must still write.
    for (int events : log.events)
        EXPECT_EQ(events & COM_EVENT_LINE_ERROR, 0) << "an empty read was reported as a hang-up";
    EXPECT_EQ(ComWrt(kPort, "V:0\n", 4), 4);
}

// The reader does not wait for the callback: while a callback takes its time, the device's
// bytes go on into the queue, and none is lost.
TEST_F(SerialPortTest, TheReaderGoesOnWhileACallbackTakesItsTime) {
    // The first call blocks until release is set; later calls do not. Each call drains the queue
    // and appends the CR back after every piece, which rebuilds the sent stream exactly.
    struct Slow {
        std::atomic<bool> release{false};
        std::atomic<int> calls{0};
        std::mutex mutex;
        std::string got;
        static void callback(int port, int, void* data) {
            auto* self = static_cast<Slow*>(data);
            if (self->calls++ == 0) {
                while (!self->release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            char buf[101];
            int n;
            while (GetInQLen(port) > 0 && (n = ComRdTerm(port, buf, 100, '\r')) >= 0) {
                std::lock_guard lock(self->mutex);
                self->got.append(buf, static_cast<size_t>(n));
                self->got += '\r';
            }
        }
    } slow;
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', &Slow::callback, &slow), 0);
    ASSERT_TRUE(pty.send("first\r"));
    ASSERT_TRUE(waitFor([&] { return slow.calls.load() == 1; }, 2.0));
    // More than the kernel holds for a terminal that nobody reads.
    std::string sent = "first\r";
    std::string more;
    // Lines of 8 bytes ("L" plus six digits plus CR) until the total passes 40,000 bytes.
    for (int i = 0; more.size() < 40000; ++i)
        more += "L" + std::to_string(100000 + i) + "\r";
    ASSERT_TRUE(pty.send(more));
    sent += more;
    // All of it must reach the queue while the first callback is still blocked. This shows that
    // reading does not wait on the callback.
    ASSERT_TRUE(waitFor([&] { return GetInQLen(kPort) >= static_cast<int>(more.size()); }, 5.0))
        << "the reader stopped while the callback ran: " << GetInQLen(kPort) << " bytes queued";
    slow.release = true;
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(slow.mutex);
            return slow.got.size() >= sent.size();
        },
        5.0));
    std::lock_guard lock(slow.mutex);
    EXPECT_EQ(slow.got, sent);
    EXPECT_EQ(ComTakeDroppedLines(kPort), 0);
}

// The queue holds at least ten seconds of the line. Once all of it waits to be read, the lines
// that arrive are dropped whole and counted; the queue keeps whole lines, in order.
TEST_F(SerialPortTest, AFullReserveDropsWholeLinesAndCountsThem) {
    // Without readPieces this log reads nothing, so the queue only grows.
    EventLog log; // takes nothing: the queue fills
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', &EventLog::callback, &log), 0);
    constexpr int kLines = 4000;
    constexpr size_t kLineBytes = 16; // 15 characters and the CR
    auto line = [](int i) {
        char text[32];
        // "L" plus 14 digits is 15 characters; with the CR each line is 16 bytes.
        std::snprintf(text, sizeof text, "L%014d", i);
        return std::string(text);
    };
    std::string all;
    for (int i = 0; i < kLines; ++i)
        all += line(i) + "\r";
    ASSERT_TRUE(pty.send(all));
    int dropped = 0;
    // Each call to ComTakeDroppedLines hands over the count and resets it, so the counts are
    // summed. The wait ends once the queued bytes plus 16 bytes per dropped line cover all 64,000
    // bytes sent.
    ASSERT_TRUE(waitFor(
        [&] {
            dropped += ComTakeDroppedLines(kPort);
            return GetInQLen(kPort) + dropped * static_cast<int>(kLineBytes) >=
                   static_cast<int>(all.size());
        },
        5.0))
        << GetInQLen(kPort) << " bytes queued, " << dropped << " lines dropped";
    const int queued = GetInQLen(kPort);
    // 57,600 / 16 = 3,600 lines fit exactly. One line less is allowed.
    EXPECT_GE(queued, 57600 - static_cast<int>(kLineBytes)) << "ten seconds at 57600 baud";
    EXPECT_GT(dropped, 0);
    // A queue length that is a multiple of 16 shows that only whole lines were kept.
    EXPECT_EQ(queued % static_cast<int>(kLineBytes), 0) << "an unfinished line was kept";
    EXPECT_EQ(ComTakeDroppedLines(kPort), 0) << "each drop is counted once";

    const int kept = queued / static_cast<int>(kLineBytes);
    // The kept lines are the first ones, in order, so the drops fell on later lines.
    EXPECT_EQ(kept + dropped, kLines);
    for (int i = 0; i < kept; ++i) {
        const std::string got = readPiece('\r', 100);
        ASSERT_EQ(got, line(i));
    }
    EXPECT_EQ(GetInQLen(kPort), 0);
    ASSERT_TRUE(pty.send("after\r"));
    EXPECT_EQ(readPiece(), "after") << "with room again, lines are taken again";
}

// --- closing --------------------------------------------------------------------------------

TEST_F(SerialPortTest, ClosingAndReopeningThePortWorks) {
    // Three rounds: close, close again for COM_ERR_NOT_OPEN, reopen, then read and write once.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(CloseCom(kPort), 0);
        EXPECT_EQ(CloseCom(kPort), COM_ERR_NOT_OPEN);
        EXPECT_EQ(GetInQLen(kPort), COM_ERR_NOT_OPEN);
        ASSERT_EQ(openPort(kPort, pty.slavePath()), 0) << GetComOpenErrorText();
        const std::string line = "round " + std::to_string(round) + "\r";
        ASSERT_TRUE(pty.send(line));
        EXPECT_EQ(readPiece(), line.substr(0, line.size() - 1));
        ASSERT_EQ(ComWrt(kPort, "ok\n", 3), 3);
        EXPECT_EQ(pty.receive(3, 2.0), "ok\n");
    }
}

TEST_F(SerialPortTest, NoCallbackRunsAfterCloseComReturns) {
    std::atomic<int> calls{0};
    std::atomic<bool> closed{false};
    std::atomic<int> lateCalls{0};
    struct Data {
        std::atomic<int>* calls;
        std::atomic<bool>* closed;
        std::atomic<int>* late;
    } data{&calls, &closed, &lateCalls};
    // Each call sleeps 20 ms, so the close is likely to land during a callback.
    auto cb = [](int port, int, void* d) {
        auto* x = static_cast<Data*>(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a slow callback
        char buf[64];
        while (GetInQLen(port) > 0 && ComRdTerm(port, buf, 63, '\r') >= 0) {
        }
        if (x->closed->load()) ++*x->late;
        ++*x->calls;
    };
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', cb, &data), 0);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            pty.send("D1\r");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(waitFor([&] { return calls.load() >= 3; }, 3.0));
    ASSERT_EQ(CloseCom(kPort), 0);
    // closed is set only after CloseCom returns, so any callback that sees it ran too late.
    closed = true;
    // The device keeps sending for another 100 ms, which gives a stray callback the chance to
    // show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    device.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST_F(SerialPortTest, CloseComFromInsideTheCallbackDoesNotDeadlock) {
    // Static, because the lambda captures nothing so it can convert to a function pointer. The
    // values are reset on each run.
    static std::atomic<int> result{1};
    static std::atomic<bool> done{false};
    result = 1;
    done = false;
    // The callback closes its own port. It must finish, and the device must be free to open again.
    auto cb = [](int port, int, void*) {
        result = CloseCom(port);
        done = true;
    };
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', cb, nullptr), 0);
    ASSERT_TRUE(pty.send("bye\r"));
    ASSERT_TRUE(waitFor([] { return done.load(); }, 3.0));
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(GetInQLen(kPort), COM_ERR_NOT_OPEN);
    ASSERT_EQ(openPort(kPort, pty.slavePath()), 0)
        << "the device stayed locked: " << GetComOpenErrorText();
}

TEST_F(SerialPortTest, CloseComWakesACallbackThatWaitsForItsTerminator) {
    // With a 30 s time-out, only CloseCom can end the waiting read within the 2 s bound.
    ASSERT_EQ(SetComTime(kPort, 30.0), 0);
    static std::atomic<bool> inRead{false};
    static std::atomic<int> readResult{0};
    inRead = false;
    readResult = 0;
    auto cb = [](int port, int, void*) {
        char buf[101];
        ComRdTerm(port, buf, 100, '\r'); // takes "A"
        inRead = true;
        readResult = ComRdTerm(port, buf, 100, '\r'); // waits for a CR that never comes
    };
    ASSERT_EQ(InstallComCallback(kPort, COM_EVENT_CHAR, 0, '\r', cb, nullptr), 0);
    ASSERT_TRUE(pty.send("A\r"));
    ASSERT_TRUE(waitFor([] { return inRead.load(); }, 3.0));
    // The 50 ms pause lets the second read start waiting before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    EXPECT_EQ(CloseCom(kPort), 0);
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(readResult.load(), COM_ERR_NOT_OPEN);
}

TEST_F(SerialPortTest, CloseComWakesAReaderOnAnotherThread) {
    ASSERT_EQ(SetComTime(kPort, 30.0), 0);
    std::atomic<int> result{1};
    // This read has nothing to return; after 100 ms it is waiting when the close comes.
    std::thread reader([&] {
        char buf[10];
        result = ComRdTerm(kPort, buf, 10, '\r');
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    EXPECT_EQ(CloseCom(kPort), 0);
    reader.join();
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(result.load(), COM_ERR_NOT_OPEN);
}

// --- failures to open -------------------------------------------------------------------------

TEST_F(SerialPortTest, ABusyDeviceIsRefusedWithItsReason) {
    // A second number on the same device fails with COM_ERR_BUSY, and the text names "busy" and
    // COM42. The same number twice also fails, and the failed port stays closed.
    EXPECT_EQ(openPort(kPort + 1, pty.slavePath()), COM_ERR_BUSY);
    EXPECT_NE(GetComOpenErrorText().find("busy"), std::string::npos) << GetComOpenErrorText();
    EXPECT_NE(GetComOpenErrorText().find("COM42"), std::string::npos) << GetComOpenErrorText();
    EXPECT_EQ(openPort(kPort, pty.slavePath()), COM_ERR_BUSY) << "the same number twice";
    EXPECT_EQ(GetInQLen(kPort + 1), COM_ERR_NOT_OPEN);
}

// One failing open: name is the test name's suffix, expected is the error code, and reasonPart
// must appear in the error text.
struct OpenFailure {
    const char* name;
    int port;
    const char* device;
    long baud;
    int parity, dataBits, stopBits;
    int expected;
    const char* reasonPart;
};

class SerialOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(SerialOpenFailureTest, FailsWithTheRightCodeAndReason) {
    const OpenFailure& f = GetParam();
    EXPECT_EQ(OpenComConfig(f.port, f.device, f.baud, f.parity, f.dataBits, f.stopBits, 512, 512),
              f.expected);
    EXPECT_NE(GetComOpenErrorText().find(f.reasonPart), std::string::npos) << GetComOpenErrorText();
    // Each expected code has its own text, not the fallback string.
    EXPECT_STRNE(GetRS232ErrorString(f.expected), "Unknown serial error");
    EXPECT_EQ(GetInQLen(f.port), COM_ERR_NOT_OPEN);
}

// Rows: a missing path, /dev/null (not a terminal), ports 0 and 1000 (out of range), parity 9, 9
// data bits and 3 stop bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialOpenFailureTest,
    ::testing::Values(
        OpenFailure{"MissingDevice", 43, "/dev/corvane-no-such-device", 57600, 0, 8, 1,
                    COM_ERR_NO_DEVICE, "not present"},
        OpenFailure{"NotATerminal", 43, "/dev/null", 57600, 0, 8, 1, COM_ERR_NOT_SERIAL,
                    "not a serial device"},
        OpenFailure{"PortZero", 0, "/dev/null", 57600, 0, 8, 1, COM_ERR_INVALID_PORT, "COM0"},
        OpenFailure{"PortTooHigh", 1000, "/dev/null", 57600, 0, 8, 1, COM_ERR_INVALID_PORT,
                    "port numbers"},
        OpenFailure{"BadParity", 43, "/dev/null", 57600, 9, 8, 1, COM_ERR_BAD_PARAMETER, "line"},
        OpenFailure{"BadDataBits", 43, "/dev/null", 57600, 0, 9, 1, COM_ERR_BAD_PARAMETER, "line"},
        OpenFailure{"BadStopBits", 43, "/dev/null", 57600, 0, 8, 3, COM_ERR_BAD_PARAMETER, "line"}),
    [](const ::testing::TestParamInfo<OpenFailure>& p) { return std::string(p.param.name); });

TEST(SerialPortBaud, AnUnsupportedBaudRateIsRefused) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // 12345 baud is refused with a reason that mentions baud. 115200 baud with even parity, 7 data
    // bits and 2 stop bits is accepted.
    EXPECT_EQ(OpenComConfig(44, pty.slavePath(), 12345, 0, 8, 1, 512, 512), COM_ERR_BAD_PARAMETER);
    EXPECT_NE(GetComOpenErrorText().find("baud"), std::string::npos);
    ASSERT_EQ(OpenComConfig(44, pty.slavePath(), 115200, COM_PARITY_EVEN, 7, 2, 512, 512), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.heldSlave(), &tio), 0);
    // A pseudo-terminal keeps 8 data bits without parity whatever is asked; speed and stop
    // bits show that the settings were applied.
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(GetComOpenErrorText(), "") << "a successful open clears the reason";
    CloseCom(44);
}

// Port 45 is never opened. Every call on it returns COM_ERR_NOT_OPEN, even InstallComCallback with
// a null callback.
TEST(SerialPortClosed, OperationsOnAPortThatIsNotOpenFail) {
    char buf[4];
    EXPECT_EQ(ComWrt(45, "x", 1), COM_ERR_NOT_OPEN);
    EXPECT_EQ(ComRdTerm(45, buf, 4, '\r'), COM_ERR_NOT_OPEN);
    EXPECT_EQ(GetInQLen(45), COM_ERR_NOT_OPEN);
    EXPECT_EQ(GetOutQLen(45), COM_ERR_NOT_OPEN);
    EXPECT_EQ(FlushInQ(45), COM_ERR_NOT_OPEN);
    EXPECT_EQ(FlushOutQ(45), COM_ERR_NOT_OPEN);
    EXPECT_EQ(SetXMode(45, 0), COM_ERR_NOT_OPEN);
    EXPECT_EQ(SetComTime(45, 1.0), COM_ERR_NOT_OPEN);
    EXPECT_EQ(InstallComCallback(45, COM_EVENT_CHAR, 0, 13, nullptr, nullptr), COM_ERR_NOT_OPEN);
    EXPECT_EQ(CloseCom(45), COM_ERR_NOT_OPEN);
}

} // namespace
