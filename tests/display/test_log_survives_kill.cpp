// A program killed while it logs has lost no logged line: every reply the device sent more than
// one data period before the kill is in the file, in order. The logging program is this test
// program started again as a child: the real start-up sequence, the real engine on a simulated
// Arvel7, and the log switch pressed as a person does, with the file dialog answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"

namespace {

constexpr const char* kChildFolder = "CORVANE_LOG_CHILD_FOLDER";

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The data replies the simulator sent, as "fields 1,2,0" (the Arvel7 log's columns).
std::vector<std::string> SentAsLogged(const std::string& simLog) {
    std::vector<std::string> out;
    for (const testpty::SimLogLine& sent : testpty::ReadSimLog(simLog, "TX")) {
        const std::string& text = sent.line;
        if (text.size() < 18 || text[0] != 'D') continue;
        out.push_back(text.substr(7, 5) + "," + text.substr(13, 5) + "," + text.substr(1, 5));
    }
    return out;
}

// Presses the log switch once the device has answered, on the user-interface thread.
void PressLogSwitchWhenConnected(int panel, const std::string& logPath) {
    if (TheAppRecord().versionFlag.load() == 0) {
        std::thread([panel, logPath] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostDeferredCall([panel, logPath] { PressLogSwitchWhenConnected(panel, logPath); });
        }).detach();
        return;
    }
    // Some light, so that the readings differ from one reply to the next.
    const int dac = GetCtrlIdFromConstantName(panel, "G_D_INQ_0");
    UserSetCtrlVal(panel, dac, "2000");
    ScriptFileSelection(logPath);
    UserSetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "LGFILD_1_2_0"), "1");
}

// The child: the program, logging until it is killed.
TEST(LogChild, RunsTheProgramLoggingUntilKilled) {
    const char* folder = std::getenv(kChildFolder);
    if (folder == nullptr) GTEST_SKIP() << "runs only as the child of LogSurvivesKill";
    SetExecutablePathForTesting(std::string(folder) + "/corvane-control");
    SetSerialMapConfigPath("");
    SetSerialDetectorForTesting([] { return std::vector<DetectedSerialPort>{}; });
    static char name[] = "corvane-control";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    StartupState state;
    ASSERT_EQ(StartUp_Begin(argc, argv, &state), STARTUP_RUN_LOOP);
    const int panel = state.panel;
    const std::string logPath = std::string(folder) + "/log.csv";
    PostDeferredCall([panel, logPath] { PressLogSwitchWhenConnected(panel, logPath); });
    StartUp_RunLoop(&state);
}

pid_t StartChild(const std::string& folder, const std::string& self) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);
        ::setenv(kChildFolder, folder.c_str(), 1);
        const std::string out = folder + "/child.txt";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execl(self.c_str(), self.c_str(), "--gtest_filter=LogChild.*", nullptr);
        ::_exit(127);
    }
    return pid;
}

TEST(LogSurvivesKill, EveryReplyOlderThanADataPeriodIsInTheFile) {
    const std::string self = GetExecutablePath();
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    testpty::SimProcess sim({"--product", "arvel7", "--config", folder.config(), "--port", "3",
                             "--log", folder.file("sim.log")});
    ASSERT_TRUE(sim.ok());
    std::ofstream(folder.config(), std::ios::app) << "[Section]\nKey=Arvel7.uir\nPower=3\n";
    const pid_t child = StartChild(folder.path(), self);
    ASSERT_GT(child, 0);
    const std::string logPath = folder.file("log.csv");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(logPath).size() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // What the device has sent by now left it at least two data periods (500 ms) before the kill.
    const std::vector<std::string> sent = SentAsLogged(folder.file("sim.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << Lines(folder.file("child.txt")).size();

    std::vector<std::string> logged;
    for (std::string line : Lines(logPath)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        line.pop_back();
        logged.push_back(line.substr(line.find(',') + 1)); // without the time column
    }
    ASSERT_GE(logged.size(), 6u) << "child output:\n"
                                 << [&] {
                                        std::string s;
                                        for (const auto& l : Lines(folder.file("child.txt")))
                                            s += l + "\n";
                                        return s;
                                    }();
    // The log begins somewhere in what was sent; from there on every reply sent is in the file.
    size_t start = sent.size();
    for (size_t k = 0; k < sent.size(); ++k) {
        const size_t n = std::min(sent.size() - k, logged.size());
        if (std::equal(sent.begin() + static_cast<std::ptrdiff_t>(k),
                       sent.begin() + static_cast<std::ptrdiff_t>(k + n), logged.begin())) {
            start = k;
            break;
        }
    }
    ASSERT_LT(start, sent.size()) << "the logged lines are not the replies sent, in order";
    EXPECT_GE(logged.size(), sent.size() - start);
    EXPECT_GE(sent.size() - start, 5u);
}

} // namespace
