// The link as a person sees it, against device simulators on pseudo-terminals: a device that
// hangs up is shown lost, its connection stops, and it is connected again by itself when it is
// back behind the same path; a silent device is shown as such, also one that falls silent after it
// has answered; a terminal that another process
// holds as its controlling terminal is never listed, opened or written to.
#include "tests/serial/port_selection_fixture.h"

#include "engine/engine_threads.h"
#include "runtime/events.h"
#include "serial/link_control.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace portsel;

class LinkStates : public PortSelection {
  protected:
    // The test thread is the user-interface thread: it runs the posted calls while it waits.
    template <typename Pred> bool pumpUntil(Pred pred, double seconds) {
        return waitFor(
            [&] {
                ProcessSystemEvents();
                return pred();
            },
            seconds);
    }

    std::string statusText() const { return CtrlText(combo, status); }

    // The link is connected and shown so within `seconds`.
    bool connectedWithin(double seconds) {
        return pumpUntil(
            [&] { return Link_State() == LINK_CONNECTED && statusText() == "Connected"; }, seconds);
    }

    // The main panel's reply controls (the indicators).
    std::vector<int> indicators() const {
        std::vector<int> ids;
        const auto table = app().mainPanel.table();
        for (int i = 0; i < table->replyCount; ++i)
            ids.push_back(table->replies[i].ctrl);
        return ids;
    }
};

// Points `link` at `target`, replacing what it pointed at in one step.
bool PointLink(const std::string& link, const std::string& target) {
    const std::string temp = link + ".new";
    std::remove(temp.c_str());
    return ::symlink(target.c_str(), temp.c_str()) == 0 &&
           std::rename(temp.c_str(), link.c_str()) == 0;
}

TEST_F(LinkStates, AHungUpDeviceIsLostAndReconnectsWhenItIsBackBehindTheSameLink) {
    const std::string link = folder.file("corvane-device");
    auto first = std::make_unique<SimProcess>(
        std::vector<std::string>{"--product", "arvel7", "--log", folder.file("first.log")});
    ASSERT_TRUE(first->ok());
    ASSERT_TRUE(PointLink(link, first->path()));
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=4\n[Ports]\nCOM4=" + link + "\n");
    begin();
    ASSERT_EQ(openPort(), 4);
    EXPECT_EQ(statusText(), "Connecting\u2026");
    ASSERT_TRUE(connectedWithin(10.0)) << statusText();
    const std::vector<int> shown = indicators();
    ASSERT_FALSE(shown.empty());
    const int panel = app().mainPanel.panel.load();
    // The indicators have values from the device.
    ASSERT_TRUE(pumpUntil([&] { return !CtrlText(panel, shown[0]).empty(); }, 5.0));
    for (int id : shown)
        EXPECT_EQ(CtrlInt(panel, id, ATTR_STALE), 0);

    // Unplugged: the device's link goes away with it, as a by-id link does, and the simulator
    // closes its terminal and ends. Without removing the link, the freed terminal number could be
    // taken by another program's terminal before the test points the link anew.
    ASSERT_EQ(std::remove(link.c_str()), 0);
    const auto hungUp = Clock::now();
    ASSERT_EQ(::kill(first->pid(), SIGTERM), 0);
    ASSERT_TRUE(pumpUntil([&] { return statusText() == "Device lost"; }, 5.0));
    EXPECT_LT(SecondsSince(hungUp), 1.0);
    EXPECT_EQ(Link_State(), LINK_LOST);
    EXPECT_EQ(openPort(), -1); // nothing more can be written
    EXPECT_EQ(app().stopFlag.load(), 1);
    EXPECT_EQ(Link_WatchedPort(), 4);
    EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), 0xFF0000);
    EXPECT_NE(Tooltip(combo, status).find("COM4"), std::string::npos);
    std::vector<std::string> lastValues;
    for (int id : shown) {
        EXPECT_EQ(CtrlInt(panel, id, ATTR_STALE), 1) << id;
        lastValues.push_back(CtrlText(panel, id));
    }
    // The connection's threads end.
    EXPECT_TRUE(pumpUntil(
        [&] { return app().senderThreadId.load() == 0 && app().replyThreadId.load() == 0; }, 5.0));
    first->stop();

    // Nothing is there yet: the link stays lost, the indicators keep their last values.
    pumpUntil([] { return false; }, 0.8);
    EXPECT_EQ(Link_State(), LINK_LOST);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(CtrlText(panel, shown[i]), lastValues[i]);

    // The device is back behind the same link.
    SimProcess second({"--product", "arvel7", "--log", folder.file("second.log")});
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(PointLink(link, second.path()));
    const auto back = Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return openPort() == 4; }, 5.0));
    EXPECT_LT(SecondsSince(back), 2.0);
    ASSERT_TRUE(connectedWithin(10.0)) << statusText();
    // The new device hears the version query first: no line of the old link reaches it.
    const auto lines = ReceivedLines(folder.file("second.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().line, "V:0");
    for (int id : shown)
        EXPECT_EQ(CtrlInt(panel, id, ATTR_STALE), 0) << id;
    EXPECT_EQ(Link_WatchedPort(), 0);
}

TEST_F(LinkStates, ChoosingRefreshEndsTheWatchOfALostDevice) {
    const std::string link = folder.file("corvane-device");
    SimProcess& device = sim(3);
    ASSERT_TRUE(PointLink(link, device.path()));
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=4\n[Ports]\nCOM4=" + link + "\n");
    begin();
    ASSERT_EQ(openPort(), 4);
    ASSERT_EQ(std::remove(link.c_str()), 0); // unplugged: the link goes with the device
    ASSERT_EQ(::kill(device.pid(), SIGTERM), 0);
    ASSERT_TRUE(pumpUntil([&] { return Link_State() == LINK_LOST; }, 5.0));

    choose(combo, ring, "Select Port / Refresh");
    EXPECT_EQ(Link_State(), LINK_NO_PORT);
    EXPECT_EQ(Link_WatchedPort(), 0);
    EXPECT_EQ(statusText(), "Fail connect");

    // A device behind the link again is not opened: nobody waits for it any more.
    SimProcess again({"--product", "arvel7"});
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(PointLink(link, again.path()));
    pumpUntil([] { return false; }, 1.0);
    EXPECT_EQ(openPort(), -1);
}

TEST_F(LinkStates, ASilentDeviceShowsConnectingThenNoAnswer) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    SimProcess silent({"--config", folder.config(), "--port", "3", "--fault", "silence"});
    ASSERT_TRUE(silent.ok());
    begin();
    ASSERT_EQ(openPort(), 3);
    const auto opened = Clock::now();
    EXPECT_EQ(statusText(), "Connecting\u2026");
    EXPECT_EQ(Link_State(), LINK_CONNECTING);
    ASSERT_TRUE(pumpUntil([&] { return Link_State() == LINK_NO_ANSWER; }, 15.0));
    EXPECT_GE(SecondsSince(opened), LINK_NO_ANSWER_MS / 1000.0 - 0.05);
    EXPECT_EQ(statusText(), "No answer from device");
    EXPECT_NE(Tooltip(combo, status).find("COM3"), std::string::npos);
    EXPECT_EQ(openPort(), 3); // the version query goes on
    EXPECT_EQ(app().stopFlag.load(), 0);
}

// Stops a simulator as a device that falls silent without hanging up; it goes on (reading what
// was written meanwhile) when resumed, at the latest when the guard ends.
class Paused {
  public:
    explicit Paused(pid_t pid) : pid_(pid) { paused_ = ::kill(pid_, SIGSTOP) == 0; }
    ~Paused() { resume(); }
    bool paused() const { return paused_; }
    void resume() {
        if (paused_) ::kill(pid_, SIGCONT);
        paused_ = false;
    }

  private:
    pid_t pid_;
    bool paused_ = false;
};

// The data requests ("D") the device heard from line `from` of its log up to its first answer
// after them: what the program asked of it while it was silent.
int DataRequestsUntilAnswer(const std::string& log, size_t from) {
    const auto lines = testpty::ReadSimLog(log, "");
    int requests = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].direction == "RX" && lines[i].line == "D") ++requests;
        // An answer the device owed from before it stopped is not an answer to these requests.
        if (lines[i].direction == "TX" && requests > 0) return requests;
    }
    return -1; // never answered
}

TEST_F(LinkStates, ADeviceThatFallsSilentIsShownAndItsIndicatorsStaleUntilItAnswersAgain) {
    SimProcess& device = sim(3);
    setKey("Key", "Arvel7.uir");
    setKey("Power", "3");
    begin();
    ASSERT_EQ(openPort(), 3);
    ASSERT_TRUE(connectedWithin(10.0)) << statusText();
    const std::vector<int> shown = indicators();
    ASSERT_FALSE(shown.empty());
    const int panel = app().mainPanel.panel.load();
    // Data requests are answered: the indicators have values.
    ASSERT_TRUE(pumpUntil(
        [&] { return !CtrlText(panel, shown[0]).empty() && CountReceived(simLog(3), "D") >= 2; },
        10.0));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Paused silent(device.pid());
        ASSERT_TRUE(silent.paused());
        const auto stopped = Clock::now();
        const size_t logged = testpty::ReadSimLog(simLog(3), "").size(); // stable while paused
        ASSERT_TRUE(pumpUntil([&] { return Link_State() == LINK_SILENT; },
                              LINK_NO_ANSWER_MS / 1000.0 + 6.0));
        // The last request may have gone out shortly before the device stopped.
        EXPECT_GE(SecondsSince(stopped), LINK_NO_ANSWER_MS / 1000.0 - 1.5);
        EXPECT_EQ(statusText(), "No answer from device");
        EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), PORTCOMBO_ORANGE);
        const std::string tip = Tooltip(combo, status);
        EXPECT_NE(tip.find("COM3"), std::string::npos) << tip;
        EXPECT_NE(tip.find("answered before"), std::string::npos) << tip;
        EXPECT_NE(tip.find("not being updated"), std::string::npos) << tip;
        for (int id : shown)
            EXPECT_EQ(CtrlInt(panel, id, ATTR_STALE), 1) << id;
        // The link stays open and running: only the device is silent.
        EXPECT_EQ(openPort(), 3);
        EXPECT_EQ(app().stopFlag.load(), 0);
        pumpUntil([] { return false; }, 1.0); // silent a while longer: still nothing is asked
        EXPECT_EQ(Link_State(), LINK_SILENT);

        if (round == 1) {
            // Choosing the open port again reconnects: it is opened and bound anew.
            const uint32_t generation = MainWorking_ConnectionGeneration();
            choose(combo, ring, "COM3");
            EXPECT_NE(MainWorking_ConnectionGeneration(), generation);
            EXPECT_EQ(openPort(), 3);
            EXPECT_EQ(Link_State(), LINK_CONNECTING);
        }
        silent.resume();
        ASSERT_TRUE(connectedWithin(10.0)) << statusText();
        for (int id : shown)
            EXPECT_EQ(CtrlInt(panel, id, ATTR_STALE), 0) << id;
        if (round == 0) {
            // Exactly one data request went to the silent device, never a repeat.
            EXPECT_EQ(DataRequestsUntilAnswer(simLog(3), logged), 1);
            // The readings go on.
            const int before = CountReceived(simLog(3), "D");
            EXPECT_TRUE(pumpUntil([&] { return CountReceived(simLog(3), "D") > before + 1; }, 5.0));
        }
    }
}

// A pseudo-terminal whose slave side a child process holds as its controlling terminal, as a
// person's shell does.
class ForeignTerminal {
  public:
    ForeignTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) return;
        path_ = name;
    }
    ~ForeignTerminal() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // A child in a session of its own opens the terminal and so makes it its controlling one.
    bool claim() {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        const pid_t parent = ::getpid();
        child_ = ::fork();
        if (child_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(126);
            ::setsid();
            const int fd = ::open(path_.c_str(), O_RDWR);
            const char ok = fd >= 0 ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        const bool claimed = child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        return claimed;
    }

    const std::string& path() const { return path_; }
    // Bytes written to the terminal reach its master side.
    bool anyByteWithin(int ms) {
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
    }

  private:
    int master_ = -1;
    pid_t child_ = -1;
    std::string path_;
};

TEST_F(LinkStates, AnotherProcesssControllingTerminalIsNeitherListedNorOpened) {
    ForeignTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    const std::string ports = "[Ports]\nCOM6=" + terminal.path() + "\n";

    // Listed while nobody holds it; then a shell takes it before the person chooses it.
    folder.writeConfig("[Section]\nKey=Arvel7.uir\n" + ports);
    begin();
    ASSERT_GE(IndexOfValue(combo, ring, "COM6"), 0);
    ASSERT_TRUE(terminal.claim());
    testing::internal::CaptureStderr();
    choose(combo, ring, "COM6");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(Link_State(), LINK_FAILED);
    EXPECT_EQ(statusText(), "Fail connect: in use as a terminal");
    EXPECT_NE(Tooltip(combo, status).find(terminal.path()), std::string::npos);
    EXPECT_NE(err.find("in use as a terminal"), std::string::npos) << err;
    PortCombo_InputComboValues(combo, ring);
    EXPECT_EQ(IndexOfValue(combo, ring, "COM6"), -1);
    StartUp_End(&state);
    begun = false;

    // The saved port at start.
    ResetUserInterfaceModelForTesting();
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=6\n" + ports);
    testing::internal::CaptureStderr();
    begin();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(app().mainPanel.panel.load(), 0);
    EXPECT_EQ(statusText(), "Fail connect: in use as a terminal");
    EXPECT_EQ(IndexOfValue(combo, ring, "COM6"), -1);
    StartUp_End(&state);
    begun = false;

    // Not a byte reached the terminal, neither a query nor the shut-down's "O:0" and "I:".
    EXPECT_FALSE(terminal.anyByteWithin(1500));
}

} // namespace
