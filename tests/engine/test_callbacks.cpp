// The control callbacks of bound panels and the on/off lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/binding.h"
#include "engine/callbacks.h"
#include "engine/handovers.h"
#include "engine/on_off_lists.h"
#include "engine/pending_letters.h"
#include "runtime/userint.h"
#include "support_panels.h"

namespace {

// Renders the pending-letter slots in slot order, with '.' for a slot holding 0. Five empty slots
// read ".....", and comparing whole strings checks each letter's position too.
std::string Letters(const PanelContext& ctx) {
    std::string s;
    for (const auto& l : ctx.pendingLetters)
        s += l.load() ? l.load() : '.';
    return s;
}

// Copies the text-control slots in order; an empty slot reads 0.
std::vector<int> TextSlots(const PanelContext& ctx) {
    std::vector<int> v;
    for (const auto& t : ctx.pendingTextCtrls)
        v.push_back(t.load());
    return v;
}

// Starts at -1 so that a value GetCtrlAttribute never wrote does not read as 0, which means
// undimmed.
int Dimmed(int panel, int ctrl) {
    int d = -1;
    GetCtrlAttribute(panel, ctrl, ATTR_DIMMED, &d);
    return d;
}

class Callbacks : public EngineTest {
  protected:
    AppRecord& app = TheAppRecord();
};

// Five commits fill the five letter slots and the sixth is dropped. The pending marker is 1, not a
// count, and a commit of H while every slot is full is dropped too.
TEST_F(Callbacks, SixthLetterIsDropped) {
    const int panel = LoadFixturePanel({Int("G_D_INW_0", 1), Int("H_D_INQ_0", 1)});
    BindAsMain(panel);
    const int g = CtrlId(panel, "G_D_INW_0");
    for (int i = 0; i < 6; ++i)
        FireCtrlEvent(panel, g, EVENT_COMMIT);
    EXPECT_EQ(Letters(app.mainPanel), "GGGGG");
    EXPECT_EQ(app.mainPanel.pending.load(), 1);
    FireCtrlEvent(panel, CtrlId(panel, "H_D_INQ_0"), EVENT_COMMIT);
    EXPECT_EQ(Letters(app.mainPanel), "GGGGG");

    // Once the sender took a copy, the next commit finds that slot.
    app.mainPanel.pendingLetters[2].store(0);
    // H lands in the freed slot 2 rather than after the last letter, which gives "GGHGG".
    FireCtrlEvent(panel, CtrlId(panel, "H_D_INQ_0"), EVENT_COMMIT);
    EXPECT_EQ(Letters(app.mainPanel), "GGHGG");
}

// Keypress, lost-focus and value-changed events neither fill a slot nor set the pending marker.
TEST_F(Callbacks, OnlyTheCommitEventQueues) {
    const int panel = LoadFixturePanel({Int("G_D_INQ_0", 1)});
    BindAsMain(panel);
    const int g = CtrlId(panel, "G_D_INQ_0");
    for (int event : {EVENT_KEYPRESS, EVENT_LOST_FOCUS, EVENT_VAL_CHANGED})
        FireCtrlEvent(panel, g, event);
    EXPECT_EQ(Letters(app.mainPanel), ".....");
    EXPECT_EQ(app.mainPanel.pending.load(), 0);
}

// Each control queues the letter after its digit prefix, 'O' for "4_O" and 'I' for "1_I_D_INR_0",
// in commit order: "OI...".
TEST_F(Callbacks, QueueButtonAndEnableSwitchQueueTheLetterAfterTheDigit) {
    const int panel = LoadFixturePanel(
        {Int("I_D_INW_0", 1), Toggle("1_I_D_INR_0", true), Button("4_O"), Int("O_D_IN0_0", 3)});
    BindAsMain(panel);
    FireCtrlEvent(panel, CtrlId(panel, "4_O"), EVENT_COMMIT);
    FireCtrlEvent(panel, CtrlId(panel, "1_I_D_INR_0"), EVENT_COMMIT);
    EXPECT_EQ(Letters(app.mainPanel), "OI...");
}

// AddToBuf returns 1 when it stored a letter, and 0 when the name yields none ("4") or every slot
// is full, with or without the lock. Trace: P and Q take slots 0 and 1, three P fill slots 2 to 4,
// and a fourth P returns 0.
TEST_F(Callbacks, AddToBufWithAndWithoutTheLock) {
    PanelContext& ctx = app.mainPanel;
    EXPECT_FALSE(MainWorking_PendingLetterLockExists());
    EXPECT_EQ(MainWorking_AddToBuf(&ctx, "4_P_SPC"), 1);
    MainWorking_CreatePendingLetterLock();
    EXPECT_TRUE(MainWorking_PendingLetterLockExists());
    EXPECT_EQ(MainWorking_AddToBuf(&ctx, "Q_D_INQ_0"), 1);
    EXPECT_EQ(MainWorking_AddToBuf(&ctx, "4"), 0); // no letter to queue
    EXPECT_EQ(Letters(ctx), "PQ...");
    MainWorking_DeletePendingLetterLock();
    EXPECT_FALSE(MainWorking_PendingLetterLockExists());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(MainWorking_AddToBuf(&ctx, "4_P_SPC"), 1);
    EXPECT_EQ(MainWorking_AddToBuf(&ctx, "4_P_SPC"), 0);
    EXPECT_EQ(Letters(ctx), "PQPPP");
}

// Two writers (the user-interface thread and the spectrum run) never take the same slot, and
// every letter that was reported queued is in a slot once.
TEST_F(Callbacks, ConcurrentWritersNeverShareASlot) {
    PanelContext& ctx = app.mainPanel;
    // Created once before any thread and deleted after all rounds, so every call in every round
    // runs with the lock present.
    MainWorking_CreatePendingLetterLock();
    for (int round = 0; round < 200; ++round) {
        // With five empty slots, the eight attempts of each round must give exactly five
        // successes.
        ctx.clearQueues();
        std::atomic<int> queuedA{0}, queuedB{0};
        std::thread a([&] {
            for (int i = 0; i < 4; ++i)
                queuedA += MainWorking_AddToBuf(&ctx, "A");
        });
        // "4_B" queues 'B', so each thread's letters can be counted apart.
        std::thread b([&] {
            for (int i = 0; i < 4; ++i)
                queuedB += MainWorking_AddToBuf(&ctx, "4_B");
        });
        a.join();
        b.join();
        const std::string l = Letters(ctx);
        // ASSERT ends the test at the first bad round, and the message shows the slots.
        ASSERT_EQ(queuedA + queuedB, 5) << l;
        // A slot written by both threads would lose one letter and leave this count below the
        // reported number.
        EXPECT_EQ(std::count(l.begin(), l.end(), 'A'), queuedA.load()) << l;
        EXPECT_EQ(std::count(l.begin(), l.end(), 'B'), queuedB.load()) << l;
    }
    MainWorking_DeletePendingLetterLock();
}

// A plain command control on the dialog, bound as the other panel, sets the main panel's pending
// marker and leaves the dialog's at 0.
TEST_F(Callbacks, PlainControlOfTheDialogMarksTheMainPanel) {
    const int main = LoadFixturePanel({Int("G_D_INQ_0", 1)});
    BindAsMain(main);
    const int dialog = LoadFixturePanel({Text("V_S_IN2", "2")});
    ExitHandler exit;
    MainWorking_InitOtherPanel(&app, &exit, dialog);
    FireCtrlEvent(dialog, CtrlId(dialog, "V_S_IN2"), EVENT_COMMIT);
    EXPECT_EQ(app.mainPanel.pending.load(), 1);
    EXPECT_EQ(app.otherPanel.pending.load(), 0);
}

// The ring writes its value into app.pcControl. Value 1 undims the visible controls, 0 and 2 dim
// them, and the switch itself stays undimmed.
TEST_F(Callbacks, PcControlSwitchDimsAndUndimsTheVisibleControls) {
    const int panel =
        LoadFixturePanel({Int("I_D_INR_0", 5), Ring("2_ALL", {"Off", "On", "Auto"}, "0;1;2"),
                          Hidden(Int("TIME", 100)), Button("OTHER")});
    BindAsMain(panel);
    EXPECT_EQ(app.pcControl.load(), 0);
    const int sw = CtrlId(panel, "2_ALL");
    const int cmd = CtrlId(panel, "I_D_INR_0");
    const int hidden = CtrlId(panel, "TIME");
    const int other = CtrlId(panel, "OTHER");
    // Undimmed first, so the last check of each step shows that dimming skips hidden controls.
    SetCtrlAttribute(panel, hidden, ATTR_DIMMED, 0);

    // Each row holds the ring value, the resulting pcControl and the expected dimmed state. The 1
    // after 0 checks that undimming follows a dim.
    const struct {
        int value, pcControl, dimmed;
    } steps[] = {{1, 1, 0}, {0, 0, 1}, {1, 1, 0}, {2, 2, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE("switch " + std::to_string(s.value));
        ASSERT_GE(SetCtrlVal(panel, sw, s.value), 0);
        FireCtrlEvent(panel, sw, EVENT_COMMIT);
        EXPECT_EQ(app.pcControl.load(), s.pcControl);
        EXPECT_EQ(Dimmed(panel, cmd), s.dimmed);
        EXPECT_EQ(Dimmed(panel, other), s.dimmed);
        EXPECT_EQ(Dimmed(panel, sw), 0);
        EXPECT_EQ(Dimmed(panel, hidden), 0); // hidden controls keep their state
    }
    // The switch is not a plain control: it never marks the panel.
    EXPECT_EQ(app.mainPanel.pending.load(), 0);
}

// Control ids are numbered per panel, so the dialog's first control shares the switch's id. The
// commit must still count as a plain dialog control: pcControl stays 0 and the main panel is
// marked.
TEST_F(Callbacks, AControlWithTheSwitchIdOnAnotherPanelIsNoSwitch) {
    const int panel = LoadFixturePanel({Ring("2_ALL", {"Off", "On"}, "0;1"), Int("X", 0)});
    BindAsMain(panel);
    const int dialog = LoadFixturePanel({Int("V_D_IN0_0", 0), Int("V_D_IN0_1", 0)});
    ExitHandler exit;
    MainWorking_InitOtherPanel(&app, &exit, dialog);
    ASSERT_EQ(CtrlId(dialog, "V_D_IN0_0"), CtrlId(panel, "2_ALL"));
    SetCtrlVal(dialog, CtrlId(dialog, "V_D_IN0_0"), 1);
    FireCtrlEvent(dialog, CtrlId(dialog, "V_D_IN0_0"), EVENT_COMMIT);
    EXPECT_EQ(app.pcControl.load(), 0);
    EXPECT_EQ(app.mainPanel.pending.load(), 1);
}

// The number in the name is the amount. "RESIZE_V_920" adds 920 to the width when checked and
// takes it off when unchecked (400 to 1320 and back), and "RESIZE_H_300" adds 300 to the height
// (300 to 600). The callback returns 1 when it acted.
TEST_F(Callbacks, ResizeTogglesGrowAndShrinkThePanel) {
    const int panel = LoadFixturePanel(
        {Toggle("RESIZE_V_920", false), Toggle("RESIZE_H_300", false), Button("RESIZE_V_50")},
        "Fixture", 400, 300);
    BindAsMain(panel);
    auto size = [&] {
        int w = 0, h = 0;
        GetPanelAttribute(panel, ATTR_WIDTH, &w);
        GetPanelAttribute(panel, ATTR_HEIGHT, &h);
        return std::make_pair(w, h);
    };
    const int v = CtrlId(panel, "RESIZE_V_920");
    const int h = CtrlId(panel, "RESIZE_H_300");
    SetCtrlVal(panel, v, 1);
    EXPECT_EQ(FireCtrlEvent(panel, v, EVENT_COMMIT), 1);
    EXPECT_EQ(size(), std::make_pair(1320, 300));
    // The resize leaves ATTR_SCALE_CONTENTS_ON_RESIZE at 0, so the controls keep their size.
    int scale = -1;
    GetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, &scale);
    EXPECT_EQ(scale, 0);
    SetCtrlVal(panel, v, 0);
    EXPECT_EQ(FireCtrlEvent(panel, v, EVENT_COMMIT), 1);
    EXPECT_EQ(size(), std::make_pair(400, 300));
    SetCtrlVal(panel, h, 1);
    EXPECT_EQ(FireCtrlEvent(panel, h, EVENT_COMMIT), 1);
    EXPECT_EQ(size(), std::make_pair(400, 600));
    // Not a two-state control: nothing happens.
    EXPECT_EQ(FireCtrlEvent(panel, CtrlId(panel, "RESIZE_V_50"), EVENT_COMMIT), 0);
    EXPECT_EQ(size(), std::make_pair(400, 600));
}

// "9_STOPCOMAND" queues the id of the control named after its prefix. The five text slots fill,
// the sixth commit is dropped, and the marker reads 1.
TEST_F(Callbacks, TextSenderQueuesItsTargetUpToFiveTimes) {
    const int panel = LoadFixturePanel({Button("9_STOPCOMAND"), Text("STOPCOMAND", "O:0")});
    BindAsMain(panel);
    const int sender = CtrlId(panel, "9_STOPCOMAND");
    const int target = CtrlId(panel, "STOPCOMAND");
    for (int i = 0; i < 6; ++i)
        FireCtrlEvent(panel, sender, EVENT_COMMIT);
    EXPECT_EQ(TextSlots(app.mainPanel), std::vector<int>(5, target));
    EXPECT_EQ(app.mainPanel.pending.load(), 1);
    // A panel that is neither bound panel queues nothing.
    PanelContext& other = app.otherPanel;
    // Calls the callback directly with a handle bound to neither panel and the target id as data;
    // the other panel's slots must stay zero.
    MainWorking_ControNmPointer(panel + 1000, sender, EVENT_COMMIT, CtrlIdData(target), 0, 0);
    EXPECT_EQ(TextSlots(other), std::vector<int>(5, 0));
}

// The "6_" prefix copies the control's integer value into the control named after the prefix.
TEST_F(Callbacks, MirrorCopiesTheIntegerValue) {
    const int panel = LoadFixturePanel({Int("6_P_D_INQ_0", 0), Int("P_D_INQ_0", 0)});
    BindAsMain(panel);
    SetCtrlVal(panel, CtrlId(panel, "6_P_D_INQ_0"), 42);
    FireCtrlEvent(panel, CtrlId(panel, "6_P_D_INQ_0"), EVENT_COMMIT);
    int v = 0;
    GetCtrlVal(panel, CtrlId(panel, "P_D_INQ_0"), &v);
    EXPECT_EQ(v, 42);
}

// The data-log switch drives the log through its hand-over.
struct FakeLog {
    std::vector<std::string> calls;
    int beginResult = 1;
};
// The handover lambdas capture nothing, so they reach the fake through this pointer, which is set
// at the start of the test and cleared at its end.
FakeLog* gLog = nullptr;

TEST_F(Callbacks, LogSwitchStartsAndStopsTheLog) {
    FakeLog log;
    gLog = &log;
    EngineHandovers& h = MainWorking_Handovers();
    h.logRecord = &log;
    h.logInit = [](void*, int, int, const std::string& name) {
        gLog->calls.push_back("init " + name);
    };
    h.logSetTimeColumn = [](void*, int on) { gLog->calls.push_back("time " + std::to_string(on)); };
    h.logBeginWork = [](void* r) {
        gLog->calls.push_back("begin");
        return static_cast<FakeLog*>(r)->beginResult;
    };
    h.logStopWork = [](void*) {
        gLog->calls.push_back("stop");
        return 1;
    };
    const int panel = LoadFixturePanel({Toggle("LGFILE_1_2", false)});
    BindAsMain(panel);
    const int sw = CtrlId(panel, "LGFILE_1_2");
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    // Binding installs MainWorking_BrowseCB on the switch, with logRecord as the callback data.
    GetCtrlCallback(panel, sw, &fn, &data);
    EXPECT_EQ(fn, &MainWorking_BrowseCB);
    EXPECT_EQ(data, &log);

    SetCtrlVal(panel, sw, 1);
    FireCtrlEvent(panel, sw, EVENT_COMMIT);
    SetCtrlVal(panel, sw, 0);
    FireCtrlEvent(panel, sw, EVENT_COMMIT);
    log.beginResult = -1; // the user cancels the file dialog
    SetCtrlVal(panel, sw, 1);
    FireCtrlEvent(panel, sw, EVENT_COMMIT);
    int v = -1;
    GetCtrlVal(panel, sw, &v);
    EXPECT_EQ(v, 0);
    // "time 0" and "init" come before the first "begin", so binding makes these calls and passes
    // the control's name to init. Switching on gives begin, switching off gives stop, and the
    // cancelled start still calls begin.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"time 0", "init LGFILE_1_2", "begin", "stop", "begin"}));
    gLog = nullptr;
}

TEST_F(Callbacks, LogSwitchWithoutALogModuleGetsNoCallback) {
    const int panel = LoadFixturePanel({Toggle("LGFILD_1_2_0", false)});
    BindAsMain(panel);
    // Non-null at first, so a null result shows that GetCtrlCallback wrote it.
    CtrlCallbackPtr fn = &MainWorking_Resize;
    void* data = nullptr;
    GetCtrlCallback(panel, CtrlId(panel, "LGFILD_1_2_0"), &fn, &data);
    EXPECT_EQ(fn, nullptr);
}

class OnOffLists : public Callbacks {
  protected:
    // Loads the list's target controls plus a text control whose name digit picks the slot and
    // whose text is the list; binding fills that slot. The 30- and 29-character names probe the
    // name length limit.
    int Build(const std::string& listText, const std::string& listName = "B_OUD_0") {
        panel =
            LoadFixturePanel({Button("4_O"), Button("9_STOPCOMAND"), Text("STOPCOMAND", "O:0"),
                              Int("A", 0), Int("B", 0), Int("C", 0), Int("D", 0), Int("E", 0),
                              Int("F", 0), Int("NAME_OF_THIRTY_CHARACTERS_XXXX", 0),
                              Int("NAME_OF_TWENTY_NINE_CHARS_XXX", 0), Text(listName, listText)});
        BindAsMain(panel);
        return panel;
    }
    int Id(const std::string& name) { return CtrlId(panel, name); }
    // Returns a copy of the slot; each list in it ends at its first 0 entry.
    OnOffSlot Slot(int n) { return TheBWorkingTable().slot(n); }
    void Report(const char* text) { B_working_SetOnOff(&TheBWorkingTable(), &app.mainPanel, text); }
    int panel = 0;
};

// State 1 dims the on list and undims the off list, 0 does the reverse, and 2 and 3 dim both.
TEST_F(OnOffLists, ReportsDimTheOnListAndTheOffListOpposite) {
    Build("ON=4_O;OFF=9_STOPCOMAND;");
    const int on = Id("4_O"), off = Id("9_STOPCOMAND");
    EXPECT_EQ(Slot(0).on[0], on);
    EXPECT_EQ(Slot(0).on[1], 0);
    EXPECT_EQ(Slot(0).off[0], off);
    EXPECT_EQ(Slot(0).off[1], 0);
    const struct {
        const char* report;
        int on, off;
    } steps[] = {{"B0,1", 1, 0}, {"B0,0", 0, 1}, {"B0,2", 1, 1}, {"B0,3", 1, 1}};
    for (const auto& s : steps) {
        Report(s.report);
        EXPECT_EQ(Dimmed(panel, on) != 0, s.on != 0) << s.report;
        EXPECT_EQ(Dimmed(panel, off) != 0, s.off != 0) << s.report;
    }
}

TEST_F(OnOffLists, BadReportsChangeNothing) {
    Build("ON=4_O;OFF=9_STOPCOMAND;");
    Report("B0,0");
    const int on = Id("4_O"), off = Id("9_STOPCOMAND");
    // Each report starts from "B0,0". Slot 1 holds no list, 4 and 9 select no list here, '/' lies
    // just below '0', and the rest lack a valid state or comma. None of them may change a control.
    for (const char* bad : {"B1,1", "B4,1", "B9,1", "B/,1", "B0,x", "B0,", "B0", "B", "", "Bx,1"}) {
        Report(bad);
        EXPECT_EQ(Dimmed(panel, on), 0) << bad;
        EXPECT_NE(Dimmed(panel, off), 0) << bad;
    }
    // A null report is passed too; the test only needs the call to return.
    B_working_SetOnOff(&TheBWorkingTable(), &app.mainPanel, nullptr);
}

// Each list holds five names at most, so F is dropped, and 29 characters at most, so the
// 30-character name is dropped. Unknown or empty names add nothing, and ";OFF=A;" fills only the
// off list.
TEST_F(OnOffLists, ListTexts) {
    const struct {
        const char* text;
        std::vector<std::string> on, off;
    } cases[] = {
        {"ON=;OFF=;", {}, {}},
        {"ON=A;B;OFF=C;D", {"A", "B"}, {"C"}},   // the last off name lacks its ";"
        {"ON=A;B;C", {"A", "B", "C"}, {}},       // no ";OFF=": all names are on names
        {"ON=A;;B;OFF=;;C;", {"A", "B"}, {"C"}}, // empty names name nothing
        {"ON=A;B;C;D;E;F;OFF=", {"A", "B", "C", "D", "E"}, {}},
        {"ON=NAME_OF_THIRTY_CHARACTERS_XXXX;NAME_OF_TWENTY_NINE_CHARS_XXX;OFF=;",
         {"NAME_OF_TWENTY_NINE_CHARS_XXX"},
         {}},
        {"ON=NOPE;A;OFF=NOPE;B;", {"A"}, {"B"}}, // unknown names are skipped
        {"", {}, {}},
        {"ON", {}, {}},
        {";OFF=A;", {}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Resets the model so that each case loads its panel afresh.
        ResetUserInterfaceModelForTesting();
        Build(c.text);
        const OnOffSlot s = Slot(0);
        std::vector<int> on, off;
        for (int i = 0; i < kOnOffNames && s.on[i]; ++i)
            on.push_back(s.on[i]);
        for (int i = 0; i < kOnOffNames && s.off[i]; ++i)
            off.push_back(s.off[i]);
        std::vector<int> wantOn, wantOff;
        for (const auto& n : c.on)
            wantOn.push_back(Id(n));
        for (const auto& n : c.off)
            wantOff.push_back(Id(n));
        EXPECT_EQ(on, wantOn);
        EXPECT_EQ(off, wantOff);
    }
}

// "B_OUD_3" fills slot 3, not slot 0, and "B3,1" dims its on name.
TEST_F(OnOffLists, SlotDigitsSelectTheSlotAndOthersAreIgnored) {
    Build("ON=A;OFF=B;", "B_OUD_3");
    EXPECT_EQ(Slot(3).on[0], Id("A"));
    EXPECT_EQ(Slot(0).on[0], 0);
    Report("B3,1");
    EXPECT_NE(Dimmed(panel, Id("A")), 0);
    EXPECT_EQ(Dimmed(panel, Id("B")), 0);

    ResetUserInterfaceModelForTesting();
    // Clears the table left by the first part, so the loops below can expect every slot to be
    // empty.
    B_working_INIT_POINTERS(&TheBWorkingTable());
    Build("ON=A;OFF=B;", "B_OUD_7");
    for (int n = 0; n < kOnOffSlots; ++n)
        EXPECT_EQ(Slot(n).on[0], 0);
    // None of these fills a slot: neither slot 7 taken from the name, nor -1 and 4 passed
    // directly.
    B_working_InitB_Command(&TheBWorkingTable(), &app.mainPanel, Id("B_OUD_7"), -1, 0);
    B_working_InitB_Command(&TheBWorkingTable(), &app.mainPanel, Id("B_OUD_7"), 4, 0);
    for (int n = 0; n < kOnOffSlots; ++n)
        EXPECT_EQ(Slot(n).on[0], 0);
}

// The shipped list holds four on names in this order and no off names. SPC_PREF is not listed, so
// the report leaves it undimmed.
TEST_F(OnOffLists, ShippedSpectrumList) {
    panel = LoadShippedPanel("MAINUISPECTRA.UIR");
    BindAsMain(panel);
    const OnOffSlot s = Slot(0);
    EXPECT_EQ(std::vector<int>(s.on, s.on + 5),
              (std::vector<int>{CtrlId(panel, "SPC_1"), CtrlId(panel, "SPC_2"),
                                CtrlId(panel, "6_P_D_INQ_1"), CtrlId(panel, "6_P_D_INQ_0"), 0}));
    EXPECT_EQ(s.off[0], 0);
    B_working_SetOnOff(&TheBWorkingTable(), &app.mainPanel, "B0,1");
    EXPECT_NE(Dimmed(panel, CtrlId(panel, "SPC_1")), 0);
    EXPECT_EQ(Dimmed(panel, CtrlId(panel, "SPC_PREF")), 0);
}

} // namespace
