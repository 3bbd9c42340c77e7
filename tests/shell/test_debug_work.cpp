// The debug panel against the device simulator, headless: opened by F1 on the port ring (not
// while another dialog is open), a typed command on the wire, time-stamped traffic, Stop
// Autoscroll, the test ramp, program messages from any thread, the command history and saving
// the traffic.
#include "engine/app_record.h"
#include "engine/handovers.h"
#include "runtime/events.h"
#include "runtime/model_view.h"
#include "runtime/popups.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/text_box.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "serial/receive_drops.h"
#include "shell/debug_work.h"
#include "shell/menu_struct.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/started_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testpty::ReadWholeText;
using testpty::ReceivedLines;
using testpty::waitFor;

// The seconds of the first time stamp "<seconds with 6 decimals>  ,    " that `what` follows
// in the traffic (after a line feed when newLine), or -1 when there is none.
double StampBefore(const std::string& text, const std::string& what, bool newLine) {
    const std::string tail = "  ,    " + what;
    for (std::size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && (std::isdigit(static_cast<unsigned char>(text[begin - 1])) ||
                             text[begin - 1] == '.'))
            --begin;
        const std::string number = text.substr(begin, at - begin);
        const std::size_t dot = number.find('.');
        if (dot == std::string::npos || dot == 0 || number.size() - dot - 1 != 6) continue;
        if (newLine && (begin == 0 || text[begin - 1] != '\n')) continue;
        return std::stod(number);
    }
    return -1.0;
}

class DebugPanel : public StartedProgram {
  protected:
    void SetUp() override {
        StartedProgram::SetUp();
        folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
        startDevice(3);
        begin();
        combo = PortCombo_Record()->connectionPanel.load();
        ring = PortCombo_Record()->portRing.load();
        ASSERT_GT(ring, 0);
    }
    std::string log() const { return simLog(); }
    int dialog() const { return TheAppRecord().otherPanel.panel.load(); }
    int open() {
        FireCtrlEvent(combo, ring, EVENT_KEYPRESS, VAL_F1_VKEY);
        return dialog();
    }
    int ctrl(const char* name) const { return GetCtrlIdFromConstantName(dialog(), name); }
    std::string traffic() const {
        std::string t;
        GetCtrlVal(dialog(), ctrl("3_ALL_OUT"), &t);
        return t;
    }
    bool connected() {
        return waitFor([] { return TheAppRecord().versionFlag.load() == 1; }, 20.0);
    }

    int combo = 0, ring = 0;
};

TEST_F(DebugPanel, F1OnThePortRingOpensItAndRestartsTheTimeStamps) {
    double before = 0, after = 0;
    GetCurrentDateTime(&before);
    // Other keys do nothing.
    FireCtrlEvent(combo, ring, EVENT_KEYPRESS, VAL_F1_VKEY + 0x100);
    EXPECT_EQ(dialog(), 0);
    const int panel = open();
    GetCurrentDateTime(&after);
    ASSERT_GT(panel, 0);
    EXPECT_GT(ctrl("3_ALL_OUT"), 0);
    EXPECT_GE(TheAppRecord().startTime.load(), before);
    EXPECT_LE(TheAppRecord().startTime.load(), after);
    EXPECT_EQ(TheAppRecord().otherPanel.pending.load(), 1);
    // The traffic window keeps at least the newest 100,000 lines of a long session.
    int limit = 0;
    GetTextBoxLineLimit(panel, ctrl("3_ALL_OUT"), &limit);
    EXPECT_GE(limit, 100000);
    MenuStruct_CloseDialog(panel);

    // Not while another dialog is open.
    const int about = MenuStruct_LoadUIDialog(MenuStruct_Record(), "AboutSoft.uir", 0);
    ASSERT_GT(about, 0);
    EXPECT_EQ(open(), about);
    MenuStruct_CloseDialog(about);

    // A port ring on the product panel itself opens it too.
    const int product = LoadPanel(0, "COMCombo.uir", 1);
    const int ownRing = GetCtrlIdFromConstantName(product, "PORTCOMBO");
    InstallCtrlCallback(product, ownRing, Main_COMSELECT, nullptr);
    FireCtrlEvent(product, ownRing, EVENT_KEYPRESS, VAL_F1_VKEY);
    EXPECT_GT(dialog(), 0);
    EXPECT_GT(ctrl("9_COMMANDSEND"), 0);
}

TEST_F(DebugPanel, TypedCommandReachesTheDeviceAndTrafficIsTimeStamped) {
    ASSERT_TRUE(connected());
    // A version query already on its way when the answer came is counted before.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int panel = open();
    ASSERT_GT(panel, 0);
    const int before = testpty::CountReceived(log(), "V:0");
    SetCtrlVal(panel, ctrl("COMMANDSEND"), std::string("V:0"));
    FireCtrlEvent(panel, ctrl("9_COMMANDSEND"), EVENT_COMMIT);
    EXPECT_TRUE(waitFor([&] { return testpty::CountReceived(log(), "V:0") == before + 1; }, 10.0))
        << ReadWholeText(log());
    // The device's answers and data replies appear with the seconds since the panel opened.
    EXPECT_TRUE(waitFor([&] { return traffic().find("  ,    V") != std::string::npos; }, 10.0))
        << traffic();
    const double seconds = StampBefore(traffic(), "V", true);
    EXPECT_GE(seconds, 0.0) << traffic();
    EXPECT_LT(seconds, 30.0);
}

TEST_F(DebugPanel, StopAutoscrollKeepsTheView) {
    ASSERT_TRUE(connected());
    const int panel = open();
    const int window = ctrl("3_ALL_OUT");
    // Enough lines to scroll.
    ASSERT_TRUE(waitFor(
        [&] {
            int lines = 0;
            for (char c : traffic())
                lines += c == '\n';
            return lines >= 5;
        },
        20.0));
    const int toggle = ctrl("5O_3_ALL_OUT");
    SetCtrlVal(panel, toggle, 1.0);
    FireCtrlEvent(panel, toggle, EVENT_COMMIT);
    SetCtrlAttribute(panel, window, ATTR_FIRST_VISIBLE_LINE, 2);
    const std::size_t length = traffic().size();
    ASSERT_TRUE(waitFor([&] { return traffic().size() > length + 20; }, 10.0));
    int first = -5;
    GetCtrlAttribute(panel, window, ATTR_FIRST_VISIBLE_LINE, &first);
    EXPECT_EQ(first, 2);

    // Off again: new traffic shows the end.
    SetCtrlVal(panel, toggle, 0.0);
    FireCtrlEvent(panel, toggle, EVENT_COMMIT);
    const std::size_t later = traffic().size();
    ASSERT_TRUE(waitFor([&] { return traffic().size() > later + 20; }, 10.0));
    ControlSnapshot snapshot;
    ASSERT_TRUE(GetControlSnapshot(panel, window, &snapshot));
    EXPECT_EQ(snapshot.firstVisibleLine, -1);
}

TEST_F(DebugPanel, TheRampSendsItsHundredAndThreeCommandsInOrder) {
    const int panel = open();
    std::vector<std::string> expected;
    for (int n = 0; n <= 1020; n += 20)
        expected.push_back("M:" + std::to_string(n));
    for (int n = 1000; n >= 0; n -= 20)
        expected.push_back("M:" + std::to_string(n));
    ASSERT_EQ(expected.size(), 103u);
    SetCtrlVal(panel, ctrl("DEBUG_OPT"), 3);
    FireCtrlEvent(panel, ctrl("DEBUG_OPT"), EVENT_COMMIT);
    EXPECT_EQ(DebugWork_Record()->mode, 3);
    std::vector<std::string> ramp;
    waitFor(
        [&] {
            ramp.clear();
            for (const auto& l : ReceivedLines(log()))
                if (l.rfind("M:", 0) == 0) ramp.push_back(l);
            return ramp.size() >= expected.size();
        },
        15.0);
    EXPECT_EQ(ramp, expected);
    // Each is listed in the window with the seconds since the ramp began.
    const std::string text = traffic();
    EXPECT_NE(text.find("  , M:1020 \r\n   "), std::string::npos) << text.substr(0, 300);
    EXPECT_LT(text.find("  , M:1020 "), text.rfind("  , M:1000 ")); // the way down
}

TEST_F(DebugPanel, ProgramMessagesAppearOnlyWhileItIsOpen) {
    const EngineHandovers& h = MainWorking_Handovers();
    ASSERT_NE(h.debugAddText, nullptr);
    h.debugAddText("before", 1, 1); // dropped: no debug panel
    const int panel = open();
    ASSERT_GT(panel, 0);
    std::thread other([&] { h.debugAddText("from a thread", 1, 1); });
    other.join();
    h.debugAddText(" and more", 0, 0);
    h.debugAddText("flat", 1, 0);
    const std::string text = traffic();
    EXPECT_EQ(text.find("before"), std::string::npos);
    // (The device's traffic may come between two appends.)
    EXPECT_GE(StampBefore(text, "from a thread", true), 0.0) << text;
    EXPECT_NE(text.find(" and more"), std::string::npos) << text;
    EXPECT_GE(StampBefore(text, "flat", false), 0.0) << text;
    // Replies the receive side had to drop are said there as well.
    testing::internal::CaptureStderr();
    PortWork_NoteDroppedReplies(3);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(StampBefore(traffic(), "3 replies dropped", true), 0.0) << traffic();
    MenuStruct_CloseDialog(panel);
    h.debugAddText("after", 1, 1); // dropped again, without a crash
    EXPECT_EQ(DebugWork_Record()->panel, 0);
}

TEST_F(DebugPanel, TheCommandFieldKeepsAHistoryAcrossRunsAndTheTrafficCanBeSaved) {
    int panel = open();
    const int field = ctrl("COMMANDSEND");
    const int send = ctrl("9_COMMANDSEND");
    for (const char* c : {"V:0", "O:1", "O:1", "G:10,0"}) {
        SetCtrlVal(panel, field, std::string(c));
        FireCtrlEvent(panel, send, EVENT_COMMIT);
    }
    EXPECT_EQ(DebugWork_History(), (std::vector<std::string>{"V:0", "O:1", "G:10,0"}));
    auto text = [&] {
        std::string t;
        GetCtrlVal(panel, field, &t);
        return t;
    };
    struct Key {
        int code;
        const char* shows;
    } keys[] = {{DEBUG_UP_KEY, "G:10,0"}, {DEBUG_UP_KEY, "O:1"},   {DEBUG_UP_KEY, "V:0"},
                {DEBUG_UP_KEY, "V:0"},    {DEBUG_DOWN_KEY, "O:1"}, {DEBUG_DOWN_KEY, "G:10,0"},
                {DEBUG_DOWN_KEY, ""}};
    for (const Key& k : keys) {
        EXPECT_EQ(FireCtrlEvent(panel, field, EVENT_KEYPRESS, k.code), 1);
        EXPECT_EQ(text(), k.shows);
    }
    EXPECT_EQ(FireCtrlEvent(panel, field, EVENT_KEYPRESS, 'a'), 0); // typing goes on as usual

    // The next run of the panel finds the history.
    MenuStruct_CloseDialog(panel);
    panel = open();
    EXPECT_EQ(DebugWork_History(), (std::vector<std::string>{"V:0", "O:1", "G:10,0"}));
    EXPECT_EQ(FireCtrlEvent(panel, ctrl("COMMANDSEND"), EVENT_KEYPRESS, DEBUG_UP_KEY), 1);
    std::string shown;
    GetCtrlVal(panel, ctrl("COMMANDSEND"), &shown);
    EXPECT_EQ(shown, "G:10,0");

    // Saving writes the window's text into the chosen file; a cancelled choice writes nothing.
    DebugWork_AddBuf(DebugWork_Record(), &TheAppRecord(), "line one", 1, 1);
    const std::string file = folder.file("traffic.txt");
    ScriptFileSelection("");
    FireCtrlEvent(panel, ctrl("DEBUG_SAVE"), EVENT_COMMIT);
    EXPECT_EQ(ReadWholeText(file), "");
    ScriptFileSelection(file);
    FireCtrlEvent(panel, ctrl("DEBUG_SAVE"), EVENT_COMMIT);
    const std::string saved = ReadWholeText(file);
    EXPECT_EQ(traffic().compare(0, saved.size(), saved), 0); // the window as it was, or more
    EXPECT_NE(saved.find("line one"), std::string::npos);
    const auto shownPopups = TakeShownPopups();
    ASSERT_EQ(shownPopups.size(), 2u);
    EXPECT_EQ(shownPopups[1].kind, "fileSelect");
    // A file that cannot be written is said.
    ScriptFileSelection(folder.file("no-such-folder/traffic.txt"));
    FireCtrlEvent(panel, ctrl("DEBUG_SAVE"), EVENT_COMMIT);
    const auto failed = TakeShownPopups();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].kind, "message");
}

} // namespace
