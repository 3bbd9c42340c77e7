// Streams data replies from the device simulator at the full line rate (57600 baud: 5760
// bytes/s) into the real serial layer (termios port, reader and event threads, receive
// callback, reply buffer) with a consumer thread that sleeps on the reply buffer as the reply
// thread does, and reports pieces sent, received and lost, the latency from the simulator's
// write to the consumer, the consumer's longest stall and whether the simulator had to wait.
//
//   bench_serial_stream [--seconds S] [--load N]     (default 12 s, no busy threads)
#include "bench/bench_load.h"
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "serial/cyclic_buffer.h"
#include "serial/port_work.h"
#include "serial/receive_drops.h"
#include "serial/status_write.h"
#include "tests/serial/sim_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// The simulator is given this port number and the config file, and the serial layer reads the same
// file through SetSerialMapConfigPath, so opening this port reaches the simulator's line.
constexpr int kPort = 5;
// About 303.2 replies per second; over the default 12 s main asks the simulator for 3637 of them.
constexpr double kRepliesPerSecond = 5760.0 / 19.0; // "D#####,#####,#####" + CR = 19 bytes
// The send stamp is two 5-digit fields, field 1 × 100000 + field 2, so it wraps every 10^10 µs;
// every time difference is taken modulo this.
constexpr long long kTimeModulus = 10000000000LL;   // the stream's 10-digit microsecond stamp

// Shared by the consumer thread, which fills it, and main, which polls `received` and prints the
// rest; every access holds `mutex`.
struct Results {
    std::mutex mutex;
    std::vector<double> latencyMs;
    long received = 0;
    // -1 means that no valid piece has arrived yet.
    long firstSequence = -1;
    long lastSequence = -1;
    long gaps = 0;
    long malformed = 0;
    long long firstSentUs = -1; // send times of the first and last piece, from the stream
    long long lastSentUs = -1;
    long long lastTakenUs = -1;
    double longestStallMs = 0.0; // longest time between two pieces taken by the consumer
};
Results g_results;

// Reads the k-th 5-digit number of "D#####,#####,#####": k = 0 starts at offset 1, k = 1 at 7, k =
// 2 at 13. The length check in consume makes these offsets valid.
long field(const char* piece, int k) {
    return std::strtol(std::string(piece + 1 + 6 * k, 5).c_str(), nullptr, 10);
}

// Only this value modulo kTimeModulus is compared with the simulator's stamp, so latency means
// something only if both count from the same clock.
long long nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// The consumer: sleeps until the receive callback stores a piece, then takes and times every
// piece waiting, as the reply thread does.
void consume(const std::atomic<bool>& stop) {
    char piece[256];
    while (!stop.load()) {
        // The timeout lets the loop see `stop` even when no piece arrives.
        if (!CYCLIC_WaitForPiece(CYCLIC_ReplyBuffer(), 50)) continue;
        int n;
        // Drains every waiting piece; 0 means the buffer is empty.
        while ((n = CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255)) != 0) {
            const long long taken = nowUs();
            const long long now = taken % kTimeModulus;
            std::lock_guard lock(g_results.mutex);
            // The stall is the gap between two consecutive takes, so it also covers time spent
            // waiting above.
            if (g_results.lastTakenUs >= 0) {
                g_results.longestStallMs =
                    std::max(g_results.longestStallMs,
                             static_cast<double>(taken - g_results.lastTakenUs) / 1e3);
            }
            g_results.lastTakenUs = taken;
            // Only 18 bytes starting with 'D' is a data reply. Anything else counts as malformed,
            // and a negative result also ends this drain.
            if (n < 0 || n != 18 || piece[0] != 'D') {
                ++g_results.malformed;
                if (n < 0) break;
                continue;
            }
            // Example: last 99999 and field 0 give 99999 - 99999 + 0 = 0, which is below 49999, so
            // the sequence becomes 100000.
            const long sequence = bench::UnwrapSequence(field(piece, 0), g_results.lastSequence);
            const long long sent =
                static_cast<long long>(field(piece, 1)) * 100000 + field(piece, 2);
            // The double modulo keeps the result in [0, modulus) across a wrap: now 5 and sent
            // 9999999995 give 10 µs.
            const long long latencyUs = ((now - sent) % kTimeModulus + kTimeModulus) % kTimeModulus;
            g_results.latencyMs.push_back(static_cast<double>(latencyUs) / 1000.0);
            // The first valid piece fixes where counting starts; main derives the number sent from
            // it.
            if (g_results.firstSequence < 0) {
                g_results.firstSequence = sequence;
                g_results.firstSentUs = sent;
            }
            g_results.lastSentUs = sent;
            // A discontinuity counts as one gap however many sequences it skips.
            if (g_results.lastSequence >= 0 && sequence != g_results.lastSequence + 1)
                ++g_results.gaps;
            g_results.lastSequence = sequence;
            ++g_results.received;
        }
    }
}

// The simulator's notes that it had to wait for room on the line.
long simWaits(const std::string& log, double* longestMs) {
    // Counts each "waiting for room" note and keeps the largest number after "room again after ",
    // whose 17 characters are skipped.
    std::ifstream in(log);
    std::string line;
    long count = 0;
    while (std::getline(in, line)) {
        if (line.find("waiting for room") != std::string::npos) ++count;
        const size_t at = line.find("room again after ");
        if (at != std::string::npos)
            *longestMs = std::max(*longestMs, std::atof(line.c_str() + at + 17));
    }
    return count;
}

// Takes the vector by value, so sorting leaves the caller's order alone. The index is rounded: p
// 0.99 over 1000 values gives index 989, and p 1.0 gives the maximum.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i =
        std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// User plus system time of the whole process, busy threads included; main subtracts their share.
double cpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 12.0;
    // Only --seconds is read here, at least 1 s; --load is read by LoadThreadsFrom, and other
    // arguments are ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds") seconds = std::max(1.0, std::atof(argv[++i]));
    }
    const long count = static_cast<long>(seconds * kRepliesPerSecond);
    // Started before the simulator, so the load is present for the whole run.
    bench::BusyLoad load(bench::LoadThreadsFrom(argc, argv));

    testpty::TempDir dir;
    const std::string config = dir.file("CRV_Config.ini");
    const std::string log = dir.file("sim.log");
    testpty::SimProcess sim({"--stream", "1000", "--line-rate", "--stream-count",
                             std::to_string(count), "--config", config, "--port",
                             std::to_string(kPort), "--log", log});
    if (!sim.ok()) {
        std::fprintf(stderr, "cannot start %s\n", testpty::simulatorPath().c_str());
        return 1;
    }
    // May fail without the privilege to raise priority; the result is only reported.
    const bool devicePriority = bench::RaiseDevicePriority(sim.pid());
    SetSerialMapConfigPath(config);
    // An empty detector keeps this machine's own serial ports out of the map.
    SetSerialDetectorForTesting([] { return std::vector<DetectedSerialPort>{}; });
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    PortRecord* record = PortWork_Record();
    // Anything but 1 is a failure to open.
    if (record->init(record, kPort) != 1) {
        std::fprintf(stderr, "cannot open COM%d: %s\n", kPort, GetComOpenErrorText().c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread consumer(consume, std::cref(stop));

    const auto start = Clock::now();
    // Busy threads' CPU is subtracted here and again at the end, so `cpu` covers only this
    // program's own threads.
    const double cpuStart = cpuSeconds() - load.cpuSeconds();
    // The stream ends by itself; wait until it has been quiet for five seconds.
    long seen = -1;
    auto quietSince = Clock::now();
    // Stops after 5 s without a new piece, or at the limit seconds × 2 + 10 (34 s by default) if
    // pieces keep coming.
    while (std::chrono::duration<double>(Clock::now() - quietSince).count() < 5.0 &&
           std::chrono::duration<double>(Clock::now() - start).count() < seconds * 2 + 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(g_results.mutex);
        if (g_results.received != seen) {
            seen = g_results.received;
            quietSince = Clock::now();
        }
    }
    // Measured up to the last change seen, so the 5 quiet seconds are not counted.
    const double elapsed = std::chrono::duration<double>(quietSince - start).count();
    const double cpu = cpuSeconds() - load.cpuSeconds() - cpuStart;
    record->close(record);
    stop.store(true);
    consumer.join();
    StatusWriteFinish();
    sim.stop();
    double longestWaitMs = 0.0;
    // Read once the simulator has stopped.
    const long waits = simWaits(log, &longestWaitMs);

    std::lock_guard lock(g_results.mutex);
    // Replies sent before the port opened are not expected: with count 3637 and first sequence 40,
    // 3597 are expected, 40 through 3636.
    const long sent = g_results.firstSequence < 0 ? 0 : count - g_results.firstSequence;
    std::printf("Receive side at the line rate: corvane-sim --stream --line-rate, %.1f s, %d busy "
                "threads\n",
                elapsed, load.threads());
    // The span of send stamps, taken modulo the stamp's wrap.
    const double sendSeconds =
        static_cast<double>(
            ((g_results.lastSentUs - g_results.firstSentUs) % kTimeModulus + kTimeModulus) %
            kTimeModulus) /
        1e6;
    // (sent - 1) intervals of 19 bytes over that span; the floor of 1e-9 avoids dividing by zero.
    std::printf("  sent      %ld pieces after the port opened, at %.0f bytes/s on the line\n", sent,
                static_cast<double>(std::max(0L, sent - 1)) * 19.0 / std::max(sendSeconds, 1e-9));
    std::printf("  received  %ld pieces (last sequence %ld), lost %ld, sequence gaps %ld, "
                "malformed %ld, dropped by the receive side %ld\n",
                g_results.received, g_results.lastSequence, sent - g_results.received,
                g_results.gaps, g_results.malformed, PortWork_DroppedReplies());
    std::printf("  waiting   longest stall of the consumer %.1f ms; the simulator waited for room "
                "%ld times (longest %.1f ms)\n",
                g_results.longestStallMs, waits, longestWaitMs);
    std::printf("  latency   simulator write -> taken by the consumer: median %.3f ms, 99th "
                "percentile %.3f ms, "
                "max %.3f ms\n",
                percentile(g_results.latencyMs, 0.5), percentile(g_results.latencyMs, 0.99),
                percentile(g_results.latencyMs, 1.0));
    std::printf("  device    the simulator ran at %s\n",
                devicePriority ? "nice -10 (a device does not share this machine's CPU)"
                               : "the normal priority");
    std::printf("  CPU       %.1f %% of one core for this process (without the busy threads)\n",
                100.0 * cpu / std::max(elapsed, 1e-9));
    // Success needs every expected reply, no gaps, and the final one (count - 1) received last.
    return g_results.received == sent && g_results.gaps == 0 && g_results.lastSequence == count - 1
               ? 0
               : 1;
}
