// corvane-sim: a Corvane device on a pseudo-terminal, for tests, benchmarks and the demo.
#include "runtime/serial_map.h"
#include "tools/sim_device.h"
#include "tools/sim_led_state.h"
#include "tools/sim_log.h"
#include "tools/sim_options.h"
#include "tools/sim_pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxLine = 512;               // longer command lines are discarded
// Worked: a 19-byte reply occupies the line for 19 / 5760 s, about 3.3 ms.
constexpr double kLineBytesPerSecond = 5760.0; // 57600 baud, 10 bits per byte
constexpr size_t kMaxPendingReplies = 256;     // a reader that stopped reading: drop beyond this

// Set only by the signal handler and read by the run loop; sig_atomic_t keeps that write a single
// access.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

// A reply waiting to be sent; stream replies are queued with empty text, which is filled in when
// they are sent.
struct Reply {
    Clock::time_point due;
    std::string text;    // without CR
    long streamSequence; // >= 0: a stream reply, formatted with its send time
};

// Microseconds since the steady clock's epoch, used as a stream reply's send time.
long long monotonicMicros(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// Time from now until t, at least 0 and at most a minute.
Clock::duration until(Clock::time_point t, Clock::time_point now) {
    if (t <= now) return Clock::duration::zero();
    // A minute is the longest single wait, so the loop runs again at least once a minute.
    return std::min<Clock::duration>(t - now, std::chrono::minutes(1));
}

// Stores the terminal's path plus a newline in file; on failure it puts the reason in error and
// returns false.
bool writePathFile(const std::string& file, const std::string& path, std::string* error) {
    // Written aside and renamed, so that a reader never sees half a path.
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << path << "\n";
        if (!out.good()) {
            *error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        *error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Runs the device on the terminal's master side. received() splits incoming bytes into lines;
// command() asks the device and queues its answers with a due time; tickStream() adds stream
// replies; sendNext() writes one reply at a time, paced to the line rate if asked. run() loops
// over these until a signal, a hang-up or an error.
class Simulator {
  public:
    // The device's seed is the given one when set, else one drawn from std::random_device. An
    // explicit state file applies to any product, and noLedState turns sharing off entirely.
    Simulator(const SimOptions& options, SimPty& pty, SimLog& log)
        : options_(options), pty_(pty), log_(log),
          device_(options.product, options.channels,
                  options.seeded ? options.seed : std::random_device{}()) {
        // The spectrum product shares its LEDs by default, the LED product when asked.
        if (!options.noLedState && !options.ledStateFile.empty())
            device_.shareLedState(options.ledStateFile);
        else if (!options.noLedState && options.product == SimProduct::Spectrum)
            device_.shareLedState(SimLedState_DefaultPath());
    }

    int run();

  private:
    void received(const char* bytes, size_t n);
    void command(const std::string& line);
    void queue(const std::vector<std::string>& answers, Clock::time_point now);
    void tickStream(Clock::time_point now);
    bool sendNext(Clock::time_point now); // false on a fatal error
    Clock::duration timeout(Clock::time_point now) const;

    // References to objects that main creates before the simulator and keeps until run returns.
    const SimOptions& options_;
    SimPty& pty_;
    SimLog& log_;
    SimDevice device_;

    // Bytes of the current command line since the last newline.
    std::string line_;
    size_t discarding_ = 0; // bytes of an overlong line being dropped

    // Pending replies in send order, each with its due time.
    std::deque<Reply> replies_;
    // A partly written reply stays here with its offset until its last byte is out; only then is
    // the next one taken from the queue.
    std::string sending_; // the reply being written, with its CR
    size_t sendingOffset_ = 0;
    // When the simulated line finishes its previous reply; used only with the line-rate option.
    Clock::time_point lineFree_{};

    // Stream state: whether it runs, the next tick, the period and how many replies have been
    // queued.
    bool streaming_ = false;
    Clock::time_point nextTick_{};
    Clock::duration tickPeriod_{};
    long streamed_ = 0;

    // The busy time after the first version answer, and the last line heard in it.
    bool busy_ = false;
    // busyDone_ lets the busy time happen only once per run.
    bool busyDone_ = false;
    Clock::time_point busyUntil_{};
    std::string heardWhileBusy_;

    // Counters for the summary written at exit.
    long linesReceived_ = 0;
    long linesSent_ = 0;

    // The program's side of the terminal was full: the line waits, as a device's would.
    bool waitingForRoom_ = false;
    Clock::time_point waitingSince_{};
    // How many times the simulator waited for room, and the longest wait, for the summary.
    long roomWaits_ = 0;
    double longestRoomWaitMs_ = 0.0;
};

// Splits bytes into lines at LF and drops trailing CRs, so CRLF and LF lines are treated alike;
// each line goes to command(). State carries over between calls, so a line may arrive in pieces.
void Simulator::received(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            if (discarding_ > 0) {
                log_.note("discarded an overlong line of " + std::to_string(discarding_) +
                          " bytes");
                discarding_ = 0;
            } else {
                std::string line = line_;
                while (!line.empty() && line.back() == '\r')
                    line.pop_back();
                command(line);
            }
            line_.clear();
        } else if (discarding_ > 0) {
            ++discarding_;
        } else if (line_.size() >= kMaxLine) {
            discarding_ = line_.size() + 1;
            line_.clear();
        } else {
            line_ += c;
        }
    }
}

void Simulator::command(const std::string& line) {
    // Every line counts, including empty ones.
    ++linesReceived_;
    log_.line("RX", line);
    if (busy_) {
        // Busy: the line is heard but answered only when the busy time is over.
        heardWhileBusy_ = line;
        return;
    }
    std::vector<std::string> answers = device_.answer(line);
    // The first line starting with V that gets an answer starts the busy time, once per run. Its
    // own answer is still queued; only the lines after it are held.
    if (!answers.empty() && !line.empty() && line[0] == 'V' && options_.busyAfterVersionS > 0.0 &&
        !busyDone_) {
        busy_ = busyDone_ = true;
        busyUntil_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options_.busyAfterVersionS));
        log_.note("busy after the version answer");
    }
    // Faults act on every line outside the busy time: Silence drops the answers, and Garbage
    // replaces them even when the device would not answer.
    if (options_.fault == SimFault::Silence) answers.clear();
    if (options_.fault == SimFault::Garbage) answers = device_.garbage();
    queue(answers, Clock::now());
}

void Simulator::queue(const std::vector<std::string>& answers, Clock::time_point now) {
    for (const std::string& a : answers) {
        // Answers beyond 256 pending replies are dropped with a note, so the queue cannot grow
        // without bound.
        if (replies_.size() >= kMaxPendingReplies) {
            log_.note("nobody reads: dropped " + SimLog::escaped(a));
            continue;
        }
        // Due after the slow option's delay in milliseconds; -1 marks a plain reply.
        replies_.push_back({now + std::chrono::milliseconds(options_.slowMs), a, -1});
    }
}

void Simulator::tickStream(Clock::time_point now) {
    if (!streaming_) return;
    // Catches up every tick due by now. A tick queues a reply only while fewer than two wait, and
    // only queued replies count, so a limit of 5 means 5 replies queued.
    while (nextTick_ <= now) {
        // A negative count streams without end.
        if (options_.streamCount >= 0 && streamed_ >= options_.streamCount) {
            streaming_ = false;
            log_.note("stream ended after " + std::to_string(streamed_) + " replies");
            return;
        }
        // A device cannot send faster than its line: while replies wait, the tick is skipped.
        if (replies_.size() < 2) replies_.push_back({now, "", streamed_++});
        nextTick_ += tickPeriod_;
        if (nextTick_ + std::chrono::seconds(1) < now) nextTick_ = now; // no burst after a stall
    }
}

bool Simulator::sendNext(Clock::time_point now) {
    if (sending_.empty()) {
        // Nothing to send yet: the front reply is not due, or the line is still busy with the
        // previous reply.
        if (replies_.empty() || replies_.front().due > now) return true;
        if (options_.lineRate && lineFree_ > now) return true;
        Reply r = std::move(replies_.front());
        replies_.pop_front();
        // The send time is taken when the reply leaves the queue, not when it was queued.
        if (r.streamSequence >= 0)
            r.text = SimDevice::streamReply(r.streamSequence, monotonicMicros(Clock::now()));
        sending_ = r.text + "\r";
        sendingOffset_ = 0;
        log_.line("TX", sending_);
    }
    // Writes until the whole reply is out; partial writes advance the offset and EINTR retries.
    while (sendingOffset_ < sending_.size()) {
        const ssize_t n = ::write(pty_.master(), sending_.data() + sendingOffset_,
                                  sending_.size() - sendingOffset_);
        if (n > 0) {
            sendingOffset_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // On EAGAIN the reply keeps its offset, and the loop polls for POLLOUT and goes on from
        // there.
        if (n < 0 && errno == EAGAIN) {
            // The program reads slowly: wait for room, never give up on it.
            if (!waitingForRoom_) {
                waitingForRoom_ = true;
                waitingSince_ = now;
                ++roomWaits_;
                log_.note("the program reads slowly: waiting for room on the line");
            }
            return true;
        }
        // Any other outcome, a zero return included, ends the run with result 1.
        log_.note(std::string("cannot write to the terminal: ") + std::strerror(errno));
        return false;
    }
    // The wait for room is timed from the first EAGAIN to the reply's last byte.
    if (waitingForRoom_) {
        waitingForRoom_ = false;
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - waitingSince_).count();
        longestRoomWaitMs_ = std::max(longestRoomWaitMs_, ms);
        char text[80];
        std::snprintf(text, sizeof text, "room again after %.1f ms", ms);
        log_.note(text);
    }
    if (options_.lineRate) {
        const auto duration = std::chrono::duration<double>(static_cast<double>(sending_.size()) /
                                                            kLineBytesPerSecond);
        // A line that stayed busy goes on from where it was free, so that late wake-ups (a
        // busy machine) do not slow it down below its rate; an idle line starts now.
        const Clock::time_point from =
            lineFree_ + std::chrono::milliseconds(50) >= now ? lineFree_ : now;
        // Worked: if the line was free 20 ms ago, timing goes on from then, so a late wake-up is
        // made up; if it was free 200 ms ago, timing starts now.
        lineFree_ = from + std::chrono::duration_cast<Clock::duration>(duration);
    }
    ++linesSent_;
    sending_.clear();
    return true;
}

Clock::duration Simulator::timeout(Clock::time_point now) const {
    Clock::duration wait = std::chrono::minutes(1);
    // Sleeps until the next reply may go, but only when nothing is being written; a reply being
    // written is woken by POLLOUT instead.
    if (sending_.empty() && !replies_.empty()) {
        Clock::time_point next = replies_.front().due;
        if (options_.lineRate) next = std::max(next, lineFree_);
        wait = std::min(wait, until(next, now));
    }
    // Also wakes for the next stream tick.
    if (streaming_) wait = std::min(wait, until(nextTick_, now));
    return wait;
}

int Simulator::run() {
    const Clock::time_point start = Clock::now();
    // A negative hang-up time means never.
    const bool hangup = options_.hangupAfterS >= 0.0;
    const Clock::time_point hangupAt =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(std::max(0.0, options_.hangupAfterS)));
    if (options_.streamHz > 0.0) {
        streaming_ = true;
        tickPeriod_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / options_.streamHz));
        // The first stream tick is due at once.
        nextTick_ = start;
    }

    sigset_t blocked, original;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    // The signals stay blocked outside ppoll, which unblocks them through the original mask only
    // while it waits. A signal arriving between the g_stop check and the wait therefore ends ppoll
    // with EINTR and is not lost.
    sigprocmask(SIG_BLOCK, &blocked, &original);

    int result = 0;
    while (g_stop == 0) {
        Clock::time_point now = Clock::now();
        if (hangup && now >= hangupAt) {
            log_.note("hang-up: the terminal is closed");
            pty_.close();
            break;
        }
        if (busy_ && now >= busyUntil_) {
            busy_ = false;
            log_.note("no longer busy");
            // The line held during the busy time is answered now that the busy time is over.
            if (!heardWhileBusy_.empty()) queue(device_.answer(heardWhileBusy_), now);
        }
        tickStream(now);
        if (!sendNext(now)) {
            result = 1;
            break;
        }
        Clock::duration wait = timeout(now);
        // The wait also ends at the hang-up time and at the end of the busy time.
        if (hangup) wait = std::min(wait, until(hangupAt, now));
        if (busy_) wait = std::min(wait, until(busyUntil_, now));

        // POLLOUT is asked for only while a reply is partly written.
        pollfd p{pty_.master(), static_cast<short>(POLLIN | (sending_.empty() ? 0 : POLLOUT)), 0};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        // ppoll takes the wait as whole seconds plus nanoseconds.
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        const int ready = ::ppoll(&p, 1, &ts, &original);
        if (ready < 0) {
            // EINTR from a signal loops back to the g_stop check.
            if (errno == EINTR) continue;
            log_.note(std::string("poll failed: ") + std::strerror(errno));
            result = 1;
            break;
        }
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            char bytes[4096];
            // A zero-byte read, EAGAIN or EINTR is ignored; any other read error ends the run with
            // result 1.
            const ssize_t n = ::read(pty_.master(), bytes, sizeof bytes);
            if (n > 0) {
                received(bytes, static_cast<size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                log_.note(std::string("cannot read the terminal: ") + std::strerror(errno));
                result = 1;
                break;
            }
        }
    }
    // The summary is written on every way out of the loop.
    log_.note("received " + std::to_string(linesReceived_) + " lines, sent " +
              std::to_string(linesSent_) + " lines");
    char waits[120];
    std::snprintf(waits, sizeof waits, "waited for room %ld times, longest %.1f ms", roomWaits_,
                  longestRoomWaitMs_);
    log_.note(waits);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    // Bad options exit with 2 after printing the usage text; help exits with 0.
    if (!ParseSimOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "corvane-sim: %s\n\n%s", error.c_str(), SimUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // SIGPIPE is ignored, so a broken write shows up as an error return instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    SimLog log;
    SimPty pty;
    // The log opens first, and the terminal only if the log succeeds.
    if (!log.open(options.logFile, options.verbose, &error) || !pty.open(&error)) {
        std::fprintf(stderr, "corvane-sim: %s\n", error.c_str());
        return 1;
    }
    int number = 0;
    if (!options.configFile.empty()) {
        SetSerialMapConfigPath(options.configFile);
        // With a config file, the terminal path enters the serial-port map under a COM number; a
        // negative result means the map could not be written.
        number = AssignSerialPort(pty.path(), options.port);
        if (number < 0) {
            std::fprintf(stderr, "corvane-sim: cannot write %s\n", options.configFile.c_str());
            return 1;
        }
    }
    if (!options.pathFile.empty() && !writePathFile(options.pathFile, pty.path(), &error)) {
        std::fprintf(stderr, "corvane-sim: %s\n", error.c_str());
        return 1;
    }
    // The path, then the COM number when one was assigned, go to stdout and are flushed at once,
    // so a parent reading through a pipe gets them before the simulator starts.
    std::printf("%s\n", pty.path().c_str());
    if (number > 0) std::printf("COM%d\n", number);
    std::fflush(stdout);
    log.note(std::string(SimProductName(options.product)) + " on " + pty.path() +
             (number > 0 ? " as COM" + std::to_string(number) : std::string()));

    Simulator simulator(options, pty, log);
    // The path is copied before run, which closes the terminal on a hang-up.
    const std::string path = pty.path();
    const int result = simulator.run();
    // The terminal ends with the simulator: its line leaves the map, so that a later terminal
    // that reuses the number is not taken for a device.
    if (number > 0) ReleaseSerialPort(path, number);
    return result;
}
