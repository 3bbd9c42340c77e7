// The device simulator as the program meets it: a pseudo-terminal that answers the device
// protocol per product, its fault modes, its pacing and its entry in the serial-device map.
#include "runtime/inifile.h"
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "serial/cyclic_buffer.h"
#include "serial/port_work.h"
#include "serial/status_write.h"
#include "tests/serial/isolated_ports.h"
#include "tests/serial/sim_process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using testpty::SimProcess;
using testpty::TempDir;
using testpty::waitFor;
using Clock = std::chrono::steady_clock;

// The COM number the Device helper opens, by the simulator's terminal path.
constexpr int kPort = 61;

// Opens the simulator's terminal as a port and talks to it line by line.
class Device {
  public:
    explicit Device(const SimProcess& sim) {
        // OpenComConfig returns 0 on success. The 2 s read time bounds how long reply() waits.
        opened_ = OpenComConfig(kPort, sim.path(), 57600, 0, 8, 1, 512, 512) == 0;
        SetComTime(kPort, 2.0);
    }
    ~Device() { CloseCom(kPort); }
    bool ok() const { return opened_; }

    void send(const std::string& line) {
        // Every command goes out with one LF added.
        const std::string wire = line + "\n";
        ASSERT_EQ(ComWrt(kPort, wire.data(), static_cast<int>(wire.size())),
                  static_cast<int>(wire.size()));
    }
    // The next reply without its CR; "" when none came within the read time-out.
    std::string reply() {
        char buf[512];
        // Reads up to 511 bytes until a CR, which is not returned; a result of 0 or less means no
        // reply came in time.
        const int n = ComRdTerm(kPort, buf, 511, '\r');
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    std::string ask(const std::string& line) {
        send(line);
        return reply();
    }
    // Field k (5 digits) of a data reply.
    static long field(const std::string& reply, int k) {
        // A data reply is "D" followed by 5-digit fields separated by commas, so field k starts at
        // 1 + 6k. In "D00100,00000,04095", field 2 starts at 13 and reads 4095.
        return std::strtol(reply.substr(1 + 6 * static_cast<size_t>(k), 5).c_str(), nullptr, 10);
    }

  private:
    bool opened_ = false;
};

// --- answers per product ------------------------------------------------------------------

struct Exchange {
    std::string command;
    std::string reply; // the expected reply, '#' standing for any digit; "" = no answer
};

// A reply matches only at the same length with each character equal, where '#' accepts any digit.
bool matches(const std::string& reply, const std::string& pattern) {
    if (reply.size() != pattern.size()) return false;
    for (size_t i = 0; i < reply.size(); ++i) {
        // The cast to unsigned char keeps bytes with bit 7 set from reaching isdigit as negative
        // values.
        const bool ok = pattern[i] == '#' ? std::isdigit(static_cast<unsigned char>(reply[i])) != 0
                                          : reply[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

struct ProductCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<Exchange> exchanges;
};

class SimulatorProductTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(SimulatorProductTest, AnswersTheProtocol) {
    const ProductCase& c = GetParam();
    SimProcess sim(c.args);
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok()) << GetComOpenErrorText();
    for (const Exchange& e : c.exchanges) {
        // Commands that get no answer are checked with a 0.3 s time-out, so silence costs little;
        // the 2 s read time is then restored.
        if (e.reply.empty()) {
            SetComTime(kPort, 0.3);
            EXPECT_EQ(device.ask(e.command), "") << "to " << e.command;
            SetComTime(kPort, 2.0);
        } else {
            const std::string r = device.ask(e.command);
            EXPECT_TRUE(matches(r, e.reply)) << e.command << " -> " << r;
        }
    }
}

// The exchanges of each product run in order on one simulator, so state carries over. For example,
// Leds P:7 changes only channel 0 and keeps 00000 and 04095, and P:5000,-3,1,9 comes back as 4095,
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(Products, SimulatorProductTest,
                         ::testing::Values(ProductCase{"Arvel7",
                                                       {"--product", "arvel7"},
                                                       {{"V:0", "V_1_1"},
                                                        {"D\r", "D#####,#####,#####"},
                                                        {"G:40,0", ""},
                                                        {"E:15", ""},
                                                        {"Z:1", ""},
                                                        {"O:0", ""},
                                                        {"I:", ""}}},
                                           ProductCase{"Vantril",
                                                       {"--product", "vantril"},
                                                       {{"V:0", "V_1_1"},
                                                        {"J:4,120,5,7", ""},
                                                        {"D\r", "D00000,00000"},
                                                        {"O:10,1000,5,0,0,0,7", "B0,1"},
                                                        {"D\r", "D00001,#####"},
                                                        {"O:0", "B0,0"},
                                                        {"D\r", "D00000,00000"}}},
                                           ProductCase{"Leds",
                                                       {"--product", "leds", "--channels", "3"},
                                                       {{"V:0", "V_1_3"},
                                                        {"D\r", "D00000,00000,00000"},
                                                        {"P:100,0,4095", "P00100,00000,04095"},
                                                        {"D\r", "D00100,00000,04095"},
                                                        {"P:7", "P00007,00000,04095"},
                                                        {"D\r", "D00007,00000,04095"},
                                                        {"P:5000,-3,1,9", "P04095,00000,00001"},
                                                        {"D\r", "D04095,00000,00001"}}},
                                           ProductCase{"Spectrum",
                                                       {"--product", "spectrum"},
                                                       {{"V:0", "V_1_2"},
                                                        {"P:300,0", "P00300,00000"},
                                                        {"D\r", "D00300,00000"},
                                                        {"E:15", ""},
                                                        {"Y:12", "Y00012"},
                                                        {"I:1,2", "I00001,00002"},
                                                        {"I:", ""}}}),
                         [](const ::testing::TestParamInfo<ProductCase>& p) {
                             // The product name becomes the suffix of each test's name.
                             return std::string(p.param.name);
                         });

// The light reading follows the LED power and the sensor gain (1, 2, 4, 8, 48, 96).
TEST(SimulatorArvel7, TheLightFieldFollowsPowerAndGain) {
    SimProcess sim({"--product", "arvel7", "--seed", "7"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    struct Case {
        const char* command;
        double expected;
    };
    // Each expected value is the power times the gain picked by the second argument (from 1, 2, 4,
    // 8, 48, 96), divided by 4. For example, G:1000,3 picks 8, giving 1000 × 8 / 4 = 2000, and
    // G:4095,5 gives 4095 × 96 / 4 = 98280.
    for (const Case& c : {Case{"G:0,0", 0.0}, Case{"G:2000,1", 1000.0}, Case{"G:1000,3", 2000.0},
                          Case{"G:4095,5", 98280.0}, Case{"G:100,4", 1200.0}}) {
        device.send(c.command);
        const std::string r = device.ask("D\r");
        // Three fields: "D", 15 digits and 2 commas make 18 bytes.
        ASSERT_EQ(r.size(), 18u) << r;
        const double light = static_cast<double>(Device::field(r, 0));
        // The tolerance is 10 plus 3 % of the expected value.
        EXPECT_NEAR(light, c.expected, 10.0 + c.expected * 0.03) << c.command << " -> " << r;
    }
}

// --- faults and timing ------------------------------------------------------------------------

TEST(SimulatorFaults, SilenceNeverAnswers) {
    SimProcess sim({"--fault", "silence"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    // A short time-out keeps the two unanswered asks quick.
    SetComTime(kPort, 0.5);
    EXPECT_EQ(device.ask("V:0"), "");
    EXPECT_EQ(device.ask("D\r"), "");
}

TEST(SimulatorFaults, GarbageAnswersOutsideTheProtocol) {
    SimProcess sim({"--fault", "garbage", "--seed", "3"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    for (int i = 0; i < 5; ++i) {
        const std::string r = device.ask("V:0");
        ASSERT_FALSE(r.empty());
        // None of the letters that begin the protocol's replies appear in the garbage.
        EXPECT_EQ(r.find_first_of("BDNV"), std::string::npos) << r;
        // Any further garbage lines are drained with a short time-out, so the next ask reads a
        // fresh reply.
        SetComTime(kPort, 0.2);
        while (!device.reply().empty()) {
        }
        SetComTime(kPort, 2.0);
    }
}

TEST(SimulatorFaults, SlowAnswersLate) {
    SimProcess sim({"--slow", "300"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    const auto start = Clock::now();
    EXPECT_EQ(device.ask("V:0"), "V_1_1");
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    // --slow 300 delays each answer by about 0.3 s; 0.29 leaves room for clock granularity.
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 2.0);
}

TEST(SimulatorFaults, HangUpLooksLikeAnUnpluggedDevice) {
    SimProcess sim({"--hangup-after", "0.5"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    EXPECT_EQ(device.ask("V:0"), "V_1_1");
    // Static, so the captureless lambda, passed as a plain callback, can reach the counter.
    static std::atomic<int> lineErrors{0};
    lineErrors = 0;
    // The callback is registered for line-error events only, with CR as the event character.
    InstallComCallback(
        kPort, COM_EVENT_LINE_ERROR, 0, '\r',
        [](int, int events, void*) {
            if ((events & COM_EVENT_LINE_ERROR) != 0) ++lineErrors;
        },
        nullptr);
    ASSERT_TRUE(waitFor([] { return lineErrors.load() > 0; }, 5.0));
    // After hanging up by itself, the simulator exits with status 0.
    EXPECT_EQ(sim.waitExit(5.0), 0);
    // Writes fail once the other side has hung up.
    EXPECT_LT(ComWrt(kPort, "V:0\n", 4), 0);
}

TEST(SimulatorFaults, LongLinesAndBinaryJunkDoNotStopIt) {
    SimProcess sim({});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    std::string junk;
    // The bytes cycle through i × 37 mod 256, with LF replaced by 0, so the 5000 bytes form one
    // long line without an end.
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 37) % 256 == '\n' ? 0 : (i * 37) % 256);
    ASSERT_EQ(ComWrt(kPort, junk.data(), static_cast<int>(junk.size())),
              static_cast<int>(junk.size()));
    // A short binary line ending in CR, followed by the LF that send adds.
    device.send(std::string("\x00\xff\x80:\r", 5));
    EXPECT_EQ(device.ask("V:0"), "V_1_1");
}

TEST(SimulatorTiming, TheLineRatePacesAStreamAt5760BytesPerSecond) {
    SimProcess sim({"--stream", "1000", "--stream-count", "400", "--line-rate"});
    ASSERT_TRUE(sim.ok());
    Device device(sim);
    ASSERT_TRUE(device.ok());
    // Lines streamed before the test starts reading are discarded.
    FlushInQ(kPort);
    // Every reply is 19 bytes with its CR: 400 of them take 1.3 s at the line rate.
    std::string first = device.reply();
    ASSERT_FALSE(first.empty());
    // Each reply is 18 bytes plus its CR; 400 of them are 7600 bytes, which take about 1.3 s at
    // 5760 bytes per second.
    const auto start = Clock::now();
    // Field 0 counts up by one per streamed reply.
    long expected = Device::field(first, 0) + 1;
    int received = 1;
    for (std::string r; !(r = device.reply()).empty(); ++received, ++expected) {
        ASSERT_EQ(r.size(), 18u) << r;
        EXPECT_EQ(Device::field(r, 0), expected) << "a reply was lost or reordered";
    }
    // The loop ends only when reply() times out, so the 2 s read time is subtracted.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count() - 2.0;
    const double bytes = 19.0 * (received - 1);
    EXPECT_GT(received, 100);
    // The stream must take at least 90 % of the line time for the bytes received, and at most
    // three times that plus 1 s.
    EXPECT_GT(elapsed, bytes / 5760.0 * 0.9) << "faster than the line";
    EXPECT_LT(elapsed, bytes / 5760.0 * 3.0 + 1.0);
}

// A program that reads slowly does not end the simulator: it waits for room, as a device's line
// would, says so in its log, and goes on with the stream where it stopped.
TEST(SimulatorTiming, ItWaitsForRoomWhileNobodyReadsAndGoesOnInOrder) {
    TempDir dir;
    const std::string log = dir.file("sim.log");
    // Streaming every 1000 without --line-rate fills the terminal while nobody reads.
    SimProcess sim({"--stream", "1000", "--log", log}); // faster than the line: fills the terminal
    ASSERT_TRUE(sim.ok());
    auto logHas = [&](const std::string& text) {
        std::ifstream in(log);
        std::stringstream all;
        all << in.rdbuf();
        return all.str().find(text) != std::string::npos;
    };
    ASSERT_TRUE(waitFor([&] { return logHas("waiting for room"); }, 20.0))
        << "nobody reads, yet the simulator never had to wait";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // waitpid with WNOHANG returns 0 while the child is still running.
    ASSERT_EQ(::waitpid(sim.pid(), nullptr, WNOHANG), 0) << "the simulator ended";

    Device device(sim);
    ASSERT_TRUE(device.ok());
    device.reply(); // the open discarded what the terminal held: this one may be a tail
    std::string previous = device.reply();
    // The reply after the possible tail is complete.
    ASSERT_EQ(previous.size(), 18u) << previous;
    for (int i = 0; i < 2000; ++i) {
        const std::string r = device.reply();
        ASSERT_EQ(r.size(), 18u) << r;
        // The counter continues without a gap, so no reply was lost while the simulator waited.
        ASSERT_EQ(Device::field(r, 0), Device::field(previous, 0) + 1) << "lost or reordered";
        previous = r;
    }
    EXPECT_TRUE(waitFor([&] { return logHas("room again after"); }, 5.0));
}

// --- the map, the log and the command line ------------------------------------------------------

TEST(SimulatorMap, ItPutsItsTerminalIntoTheConfigurationAndTheProgramTalksToIt) {
    TempDir dir;
    const std::string config = dir.file("CRV_Config.ini");
    const std::string log = dir.file("sim.log");
    // With --config and --port, the simulator writes its terminal path under COM9 in the given
    // file.
    SimProcess sim(
        {"--product", "leds", "--channels", "4", "--config", config, "--port", "9", "--log", log});
    ASSERT_TRUE(sim.ok());
    char device[256];
    GetPrivateProfileString("Ports", "COM9", "", device, sizeof device, config.c_str());
    EXPECT_EQ(std::string(device), sim.path());

    // Port lookups use the simulator's configuration, so init(9) opens its terminal.
    testpty::IsolateSerialPorts("", config);
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    PortRecord* record = PortWork_Record();
    ASSERT_EQ(record->init(record, 9), 1) << GetComOpenErrorText();
    // 4 bytes: "V:0" plus the added LF.
    EXPECT_EQ(record->write(record, "V:0", WAIT_MODE_ANSWER), 4);
    char piece[256];
    int n = 0;
    ASSERT_TRUE(
        waitFor([&] { return (n = CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255)) > 0; }, 3.0));
    EXPECT_EQ(std::string(piece, static_cast<size_t>(n)), "V_1_4");
    EXPECT_TRUE(waitFor([] { return GetStatusWrite().waiting == 0; }, 1.0))
        << "the answer freed the handshake";
    EXPECT_EQ(record->write(record, "P:10,20,30,40", WAIT_MODE_NONE), 14);
    ASSERT_TRUE(
        waitFor([&] { return (n = CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255)) > 0; }, 3.0));
    EXPECT_EQ(std::string(piece, static_cast<size_t>(n)), "P00010,00020,00030,00040");
    // "D\r\n" goes out unchanged as 3 bytes; IF_FREE succeeds because the answer already freed the
    // handshake.
    EXPECT_EQ(record->write(record, "D\r\n", WAIT_MODE_IF_FREE), 3);
    ASSERT_TRUE(
        waitFor([&] { return (n = CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255)) > 0; }, 3.0));
    EXPECT_EQ(std::string(piece, static_cast<size_t>(n)), "D00010,00020,00030,00040");
    record->close(record);
    UninitializeStatusWrite();
    testpty::RestoreSerialPorts();

    sim.stop();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log shows each received command without its line end as "RX", and each reply with its CR
    // written as \r as "TX".
    EXPECT_NE(text.str().find("RX V:0\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("TX V_1_4\\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("RX D\n"), std::string::npos)
        << "the CR before LF is not part of the command";
    EXPECT_NE(text.str().find("RX P:10,20,30,40\n"), std::string::npos);
}

TEST(SimulatorMap, WithoutAPortItTakesTheLowestFreeNumber) {
    TempDir dir;
    const std::string config = dir.file("CRV_Config.ini");
    // COM1 names a device that does not exist, yet it still counts as taken, so the simulator
    // picks COM2.
    WritePrivateProfileString("Ports", "COM1", "/dev/corvane-gone", config.c_str());
    WritePrivateProfileString("Section", "Power", "3", config.c_str());
    SimProcess sim({"--config", config});
    ASSERT_TRUE(sim.ok());
    char device[256];
    GetPrivateProfileString("Ports", "COM2", "", device, sizeof device, config.c_str());
    EXPECT_EQ(std::string(device), sim.path());
    GetPrivateProfileString("Ports", "COM1", "", device, sizeof device, config.c_str());
    EXPECT_EQ(std::string(device), "/dev/corvane-gone") << "other lines are kept";
    // Other sections of the file survive the simulator's write.
    EXPECT_EQ(GetPrivateProfileInt("Section", "Power", 0, config.c_str()), 3);
}

TEST(SimulatorMap, ItsLineLeavesTheMapWhenItEndsAndOtherLinesStay) {
    TempDir dir;
    const std::string config = dir.file("CRV_Config.ini");
    WritePrivateProfileString("Ports", "COM1", "/dev/corvane-gone", config.c_str());
    auto line = [&](const char* key) {
        char device[256];
        GetPrivateProfileString("Ports", key, "", device, sizeof device, config.c_str());
        return std::string(device);
    };
    struct Case {
        const char* how;
        std::function<void(SimProcess&)> end;
    } cases[] = {
        {"SIGTERM", [](SimProcess& s) { s.stop(); }},
        {"SIGINT",
         [](SimProcess& s) {
             ::kill(s.pid(), SIGINT);
             s.waitExit(5.0);
         }},
        {"SIGHUP",
         [](SimProcess& s) {
             ::kill(s.pid(), SIGHUP);
             s.waitExit(5.0);
         }},
        {"its own hang-up", [](SimProcess& s) { s.waitExit(5.0); }},
    };
    // Each way of ending gets a fresh simulator on COM4, whose line must be gone afterwards while
    // COM1 stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<std::string> args{"--config", config, "--port", "4"};
        // Only this case has the simulator hang up by itself, after 1 s.
        if (std::string(c.how) == "its own hang-up") {
            args.push_back("--hangup-after");
            args.push_back("1.0");
        }
        SimProcess sim(args);
        ASSERT_TRUE(sim.ok());
        EXPECT_EQ(line("COM4"), sim.path());
        c.end(sim);
        EXPECT_EQ(line("COM4"), "") << "a reused terminal number is not taken for a device";
        EXPECT_EQ(line("COM1"), "/dev/corvane-gone");
    }

    // A line that another device took over meanwhile stays.
    SimProcess sim({"--config", config, "--port", "5"});
    ASSERT_TRUE(sim.ok());
    // The COM5 line now names another device, so the simulator's exit must leave it in place.
    WritePrivateProfileString("Ports", "COM5", "/dev/ttyUSB7", config.c_str());
    sim.stop();
    EXPECT_EQ(line("COM5"), "/dev/ttyUSB7");
}

TEST(SimulatorCommandLine, HelpListsEveryOptionAndBadOptionsAreRefused) {
    std::string out;
    // runToEnd returns the exit status and puts the output in out; --help exits with 0.
    ASSERT_EQ(SimProcess::runToEnd({"--help"}, &out), 0);
    for (const char* option :
         {"--product", "--channels", "--path-file", "--config", "--port", "--log", "--verbose",
          "--fault", "--slow", "--hangup-after", "--busy-after-version", "--line-rate", "--stream",
          "--stream-count", "--seed", "--help"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option;
    }
    // Each of these is an unknown option, an unknown value, a missing value, a non-number or a
    // value out of range.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--bogus"},
                                                {"--product", "toaster"},
                                                {"--slow"},
                                                {"--slow", "abc"},
                                                {"--busy-after-version", "-1"},
                                                {"--port", "0"},
                                                {"--channels", "99"},
                                                {"--stream", "-1"},
                                                {"--fault", "smoke"}}) {
        // Each refused command line exits with 2 and prints the usage text.
        EXPECT_EQ(SimProcess::runToEnd(bad, &out), 2) << bad[0];
        EXPECT_NE(out.find("Usage"), std::string::npos);
    }
}

} // namespace
