// Port selection with the real start-up, panel model and termios ports against device
// simulators on pseudo-terminals: the saved port at start, choosing and refreshing ports, the
// exit button's shut-down on the wire, failures with their reasons, the configuration dialog's
// rings and a port ring on the product panel itself.
#include "tests/serial/port_selection_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace portsel;

TEST_F(PortSelection, SavedPowerPortOpensAtStartAndBindsTheProductPanel) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    SimProcess& device = sim(3);
    begin();

    EXPECT_EQ(openPort(), 3);
    // Equal to the product panel: the open connection is bound to it, and a positive group count
    // shows that the panel's reply table was built during binding.
    EXPECT_EQ(app().mainPanel.panel.load(), state.panel);
    EXPECT_GT(app().mainPanel.table()->groupCount, 0);
    EXPECT_EQ(app().stopFlag.load(), 0);

    // The connection panel is a child of the product panel, in the small layout.
    ASSERT_GT(combo, 0);
    // Small layout: the product panel is the connection panel's own size plus 20 in height, with
    // the connection panel at 0,20. An own size of 200 by 70, say, gives a product panel of 200 by
    // 90.
    EXPECT_EQ(PanelInt(combo, ATTR_PANEL_PARENT), state.panel);
    EXPECT_EQ(PanelInt(state.panel, ATTR_WIDTH), record->ownWidth.load());
    EXPECT_EQ(PanelInt(state.panel, ATTR_HEIGHT), record->ownHeight.load() + 20);
    EXPECT_EQ(PanelInt(combo, ATTR_LEFT), 0);
    EXPECT_EQ(PanelInt(combo, ATTR_TOP), 20);
    EXPECT_EQ(PanelInt(combo, ATTR_SCALE_CONTENTS_ON_RESIZE), 1);
    // The larger full-layout size is only stored here. PortCombo_RestoreAll applies it later, as
    // the refresh test does.
    EXPECT_GT(record->parentWidth.load(), record->ownWidth.load());

    // The status says the port is open and the device has not answered yet; the list names the
    // port and its device, with the refresh item first and selected.
    EXPECT_EQ(CtrlText(combo, status), "Connecting\u2026");
    EXPECT_NE(Tooltip(combo, status).find("COM3"), std::string::npos);
    // One simulator gives two items: the refresh item and COM3. rfind with position 0 checks that
    // the label starts with the port name, and the label also carries the simulator's terminal
    // path.
    const auto items = Items(combo, ring);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Select Port / Refresh");
    EXPECT_EQ(items[0].value, "Select Port / Refresh");
    EXPECT_EQ(items[1].value, "COM3");
    EXPECT_EQ(items[1].label.rfind("COM3", 0), 0u);
    EXPECT_NE(items[1].label.find(device.path()), std::string::npos) << items[1].label;
    // The refresh item stays selected even though COM3 is open.
    int index = -1;
    GetCtrlIndex(combo, ring, &index);
    EXPECT_EQ(index, 0);

    // The connection panel's controls got their callbacks.
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    // Callbacks are compared by function address, so a different function calling the same handler
    // would not pass.
    GetCtrlCallback(combo, ring, &fn, &data);
    EXPECT_EQ(fn, &PortCombo__COMSELECT);
    GetCtrlCallback(combo, ControlNamed(combo, "EXIT_BUTTON"), &fn, &data);
    EXPECT_EQ(fn, &PortCombo_ExitCallBak);
}

TEST_F(PortSelection, WithoutASavedPortNothingOpensAndTheRefreshItemIsSelected) {
    // Three starts without a usable saved port: Power=-1, no Power key, and no configuration file
    // at all (the null entry).
    for (const char* config : std::initializer_list<const char*>{
             "[Section]\nKey=Arvel7.uir\nPower=-1\n", "[Section]\nKey=Arvel7.uir\n", nullptr}) {
        SCOPED_TRACE(config ? config : "no configuration file");
        // Each round resets the model and deletes the file, so nothing from the previous round
        // carries over. The round ends its own start-up and clears begun before the next begin().
        ResetUserInterfaceModelForTesting();
        std::remove(folder.config().c_str());
        if (config) folder.writeConfig(config);
        begin();
        EXPECT_EQ(openPort(), -1);
        EXPECT_EQ(app().mainPanel.panel.load(), 0);
        int index = -1;
        GetCtrlIndex(combo, ring, &index);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(Items(combo, ring).at(0).value, "Select Port / Refresh");
        StartUp_End(&state);
        begun = false;
    }
}

TEST_F(PortSelection, ChoosingAnotherPortStopsTheLinkWaitsThenOpensAndBinds) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    sim(5);
    begin();
    ASSERT_EQ(openPort(), 3);
    // Set to 1 so that the switch can be seen clearing it.
    app().versionFlag.store(1);

    // During the pause the old threads are already told to stop.
    std::atomic<int> stopDuringPause{-1}, versionDuringPause{-1};
    // The observer samples the flags 250 ms into the choose, inside its pause of about half a
    // second. This proves that the old threads are told to stop, and the version flag cleared,
    // before the pause ends.
    std::thread observer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        stopDuringPause = app().stopFlag.load();
        versionDuringPause = app().versionFlag.load();
    });
    const auto start = Clock::now();
    choose(combo, ring, "COM5");
    const double took = SecondsSince(start);
    observer.join();

    // At least 0.49 s: the half-second pause before the new port opens, with a small allowance for
    // timer rounding.
    EXPECT_GE(took, 0.49);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(stopDuringPause.load(), 1);
    EXPECT_EQ(versionDuringPause.load(), 0);
    EXPECT_EQ(openPort(), 5);
    EXPECT_EQ(app().mainPanel.panel.load(), state.panel);
    EXPECT_EQ(app().stopFlag.load(), 0); // cleared by binding
    EXPECT_EQ(CtrlText(combo, status), "Connecting\u2026");
    EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), PORTCOMBO_AMBER);

    // The port that is open already: nothing happens, at once.
    app().stopFlag.store(0);
    SetCtrlVal(combo, status, "untouched");
    const auto again = Clock::now();
    choose(combo, ring, "COM5");
    EXPECT_LT(SecondsSince(again), 0.4);
    EXPECT_EQ(openPort(), 5);
    EXPECT_EQ(CtrlText(combo, status), "untouched");
    EXPECT_EQ(app().stopFlag.load(), 0);
}

TEST_F(PortSelection, EnterOnTheRingChoosesLikeACommitAndOtherKeysDoNot) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    sim(5);
    begin();
    // Selecting an item alone does not switch. A letter key and a loss of focus leave COM3 open,
    // and only the Enter key commits COM5.
    SetCtrlIndex(combo, ring, IndexOfValue(combo, ring, "COM5"));
    FireCtrlEvent(combo, ring, EVENT_KEYPRESS, 'a');
    FireCtrlEvent(combo, ring, EVENT_LOST_FOCUS);
    EXPECT_EQ(openPort(), 3);
    FireCtrlEvent(combo, ring, EVENT_KEYPRESS, VAL_ENTER_VKEY);
    EXPECT_EQ(openPort(), 5);
}

TEST_F(PortSelection, RefreshTellsTheDeviceClosesThePortShrinksAndListsAgain) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    ASSERT_EQ(openPort(), 3);
    // Puts the product panel into the full layout first, so that the shrink back to the small one
    // can be seen.
    PortCombo_RestoreAll(record); // as after the device's answer
    ASSERT_EQ(PanelInt(state.panel, ATTR_WIDTH), record->parentWidth.load());
    app().versionFlag.store(1);
    // Plugged in after the list was made, so only the refresh's new list can show it, as COM4.
    sim(4); // a device plugged in meanwhile

    const auto start = Clock::now();
    choose(combo, ring, "Select Port / Refresh");
    const double took = SecondsSince(start);

    // Refresh pauses about 0.1 s around telling the device "I:", then closes the port.
    EXPECT_GE(took, 0.09);
    EXPECT_TRUE(waitFor([&] { return CountReceived(simLog(3), "I:") == 1; }, 5.0));
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(app().stopFlag.load(), 1);
    EXPECT_EQ(app().versionFlag.load(), 0);
    // Refresh is shown as a plain failure in red. The list is rebuilt with COM4 added, and the
    // selection returns to the refresh item.
    EXPECT_EQ(CtrlText(combo, status), "Fail connect");
    EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), 0xFF0000);
    EXPECT_EQ(PanelInt(state.panel, ATTR_WIDTH), record->ownWidth.load());
    EXPECT_EQ(PanelInt(state.panel, ATTR_HEIGHT), record->ownHeight.load() + 20);
    const auto items = Items(combo, ring);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].value, "COM3");
    EXPECT_EQ(items[2].value, "COM4");
    int index = -1;
    GetCtrlIndex(combo, ring, &index);
    EXPECT_EQ(index, 0);

    // After the refresh the same port can be chosen again and opens.
    choose(combo, ring, "COM3");
    EXPECT_EQ(openPort(), 3);
}

TEST_F(PortSelection, ExitButtonSendsStopThenLeaveAndASecondShutDownDoesNothing) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    ASSERT_EQ(openPort(), 3);

    // A commit on the exit button runs the whole shut-down inside the call, so the port is already
    // closed when the call returns.
    FireCtrlEvent(combo, ControlNamed(combo, "EXIT_BUTTON"), EVENT_COMMIT);
    EXPECT_TRUE(PortCombo_ShutDownDone());
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(app().stopFlag.load(), 1);
    ASSERT_TRUE(waitFor([&] { return CountReceived(simLog(3), "I:") == 1; }, 5.0));
    const auto lines = ReceivedLines(simLog(3));
    ASSERT_GE(lines.size(), 2u);
    // The last two lines the device heard must be "O:0" then "I:", sent 0.15 to 1.5 s apart. Any
    // line after them would fail these checks.
    const Received& stop = lines[lines.size() - 2];
    const Received& leave = lines.back();
    EXPECT_EQ(stop.line, "O:0");
    EXPECT_EQ(leave.line, "I:");
    EXPECT_GE(leave.time - stop.time, 0.15);
    EXPECT_LT(leave.time - stop.time, 1.5);

    // The loop ends: the quit is waiting for it.
    EXPECT_EQ(RunUserInterface(), 0);

    // A second shut-down (the end of start-up) writes nothing and does not pause.
    const auto again = Clock::now();
    PortCombo_CloseAll();
    EXPECT_LT(SecondsSince(again), 0.1);
    // The wait lets a late write reach the simulator's log before the counts are taken, so a
    // second "O:0" or "I:" would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountReceived(simLog(3), "O:0"), 1);
    EXPECT_EQ(CountReceived(simLog(3), "I:"), 1);
}

TEST_F(PortSelection, ASecondExitWhileTheFirstStillWritesSendsNothingTwice) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    ASSERT_EQ(openPort(), 3);
    // The second click waits in the loop; the first shut-down's writes process events.
    const int exitButton = ControlNamed(combo, "EXIT_BUTTON");
    const int panel = combo;
    // The second click is queued rather than run. The first shut-down processes events while it
    // writes, so the queued click fires in the middle of it. After the wait, each line must still
    // appear exactly once.
    PostDeferredCall([panel, exitButton] { FireCtrlEvent(panel, exitButton, EVENT_COMMIT); });
    FireCtrlEvent(combo, exitButton, EVENT_COMMIT);
    // Runs anything still queued, in case the first shut-down finished before the click ran.
    ProcessSystemEvents();
    ASSERT_TRUE(waitFor([&] { return CountReceived(simLog(3), "I:") >= 1; }, 5.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CountReceived(simLog(3), "O:0"), 1);
    EXPECT_EQ(CountReceived(simLog(3), "I:"), 1);
}

TEST_F(PortSelection, ShutDownAtTheEndOfStartUpTellsTheDeviceOnce) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    const int panel = state.panel;
    // Closing the product panel is queued before the loop starts, so StartUp_RunLoop handles it
    // and returns 0. StartUp_End then runs its own shut-down, yet the device must get "O:0" only
    // once and "I:" only once.
    PostDeferredCall([panel] { FirePanelEvent(panel, EVENT_CLOSE); });
    EXPECT_EQ(StartUp_RunLoop(&state), 0);
    StartUp_End(&state);
    begun = false;
    EXPECT_EQ(openPort(), -1);
    ASSERT_TRUE(waitFor([&] { return CountReceived(simLog(3), "I:") == 1; }, 5.0));
    EXPECT_EQ(CountReceived(simLog(3), "O:0"), 1);
}

TEST_F(PortSelection, CloseAllNoLeavesPcControlAndClosesThePortOnce) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    ASSERT_EQ(openPort(), 3);
    // By name from a panel file: only a commit stops the link.
    CtrlCallbackPtr byName = LookupCallbackName("CloseAllNo");
    ASSERT_NE(byName, nullptr);
    // Arguments: panel, control 1, event, callback data, then two event values, with 'x' as the
    // key.
    byName(state.panel, 1, EVENT_LOST_FOCUS, nullptr, 0, 0);
    byName(state.panel, 1, EVENT_KEYPRESS, nullptr, 'x', 0);
    EXPECT_EQ(openPort(), 3);

    const auto start = Clock::now();
    // A commit closes the port after a pause of about 0.2 s. It sends "I:" but never "O:0".
    byName(state.panel, 1, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_GE(SecondsSince(start), 0.19);
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(app().stopFlag.load(), 1);
    ASSERT_TRUE(waitFor([&] { return CountReceived(simLog(3), "I:") == 1; }, 5.0));

    const auto again = Clock::now();
    // Called again directly, it returns within 0.1 s and writes nothing, as the unchanged counts
    // after 300 ms show.
    CloseAllNo();
    EXPECT_LT(SecondsSince(again), 0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountReceived(simLog(3), "I:"), 1);
    EXPECT_EQ(CountReceived(simLog(3), "O:0"), 0);
}

TEST_F(PortSelection, APortThatCannotBeOpenedShowsFailConnectWithTheReason) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    SimProcess& gone = sim(6);
    SimProcess& shared = sim(7);
    begin();
    ASSERT_EQ(openPort(), 3);
    // COM8 names the same device as COM7, which another port of this program holds open.
    ASSERT_EQ(AssignSerialPort(shared.path(), 8), 8);
    PortCombo_InputComboValues(combo, ring);
    // Opening COM7 inside this program (0 means success) is what makes COM8 busy.
    ASSERT_EQ(OpenComConfig(7, "", 57600, 0, 8, 1, 512, 512), 0);

    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* value;
        const char* reason;
        const char* shown; // the status text
    } cases[] = {
        {"the device vanished after the list was made", [&] { gone.stop(); }, "COM6",
         "no serial device", "Fail connect: no such device"},
        {"the device is busy", [] {}, "COM8", "busy", "Fail connect: busy (open in another program)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before each choose. The vanished case stops COM6's simulator after the list was
        // made; the busy case needs no preparation.
        c.prepare();
        app().versionFlag.store(1);
        testing::internal::CaptureStderr();
        // Each failed choose also closes COM3, which was open, sets the stop flag and clears the
        // version flag. The reason goes both to the red status's tooltip and to stderr.
        choose(combo, ring, c.value);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(openPort(), -1); // the old port is closed as well
        EXPECT_EQ(app().stopFlag.load(), 1);
        EXPECT_EQ(app().versionFlag.load(), 0);
        EXPECT_EQ(CtrlText(combo, status), c.shown);
        EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), 0xFF0000);
        EXPECT_NE(Tooltip(combo, status).find(c.reason), std::string::npos)
            << Tooltip(combo, status);
        // c.value + 3 skips "COM", so "COM6" is rebuilt from its number and looked for in the
        // tooltip.
        EXPECT_NE(Tooltip(combo, status).find(std::string("COM") + (c.value + 3)),
                  std::string::npos);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    // Releases COM7, opened above, before COM3 is chosen again.
    CloseCom(7);

    // A later successful open clears the reason.
    choose(combo, ring, "COM3");
    EXPECT_EQ(openPort(), 3);
    EXPECT_EQ(CtrlText(combo, status), "Connecting\u2026");
    EXPECT_EQ(Tooltip(combo, status).find("busy"), std::string::npos);
}

TEST_F(PortSelection, SavedPortMissingAtStartShowsTheFailureWithItsReason) {
    // No simulator stands at COM9, so the saved port cannot open at start. The product panel stays
    // unbound, and the port name reaches both the tooltip and stderr.
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=9\n");
    testing::internal::CaptureStderr();
    begin();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(app().mainPanel.panel.load(), 0);
    EXPECT_EQ(CtrlText(combo, status), "Fail connect: no such device");
    EXPECT_NE(Tooltip(combo, status).find("COM9"), std::string::npos) << Tooltip(combo, status);
    EXPECT_NE(err.find("COM9"), std::string::npos) << err;
}

TEST_F(PortSelection, StatusDisplayFollowsTheColourGiven) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    // Green and blue both show "Connected" and select COM3, the open port, in the ring. Red shows
    // "Fail connect" and leaves the refresh item that SetCtrlIndex selects before each case.
    struct Case {
        int color;
        const char* text;
        const char* ringValue; // nullptr: the ring is not changed
    } cases[] = {
        {0x00FF00, "Connected", "COM3"},
        {0xFF0000, "Fail connect", nullptr},
        {0x0000FF, "Connected", "COM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetCtrlIndex(combo, ring, 0);
        // setColor is called through the record's own pointer and answers 1 for every colour.
        EXPECT_EQ(record->setColor(record, c.color), 1);
        EXPECT_EQ(CtrlText(combo, status), c.text);
        EXPECT_EQ(CtrlInt(combo, status, ATTR_TEXT_COLOR), c.color);
        EXPECT_EQ(CtrlText(combo, ring), c.ringValue ? c.ringValue : "Select Port / Refresh");
    }

    // A record without a connection panel shows nothing and still answers 1.
    PortComboRecord fresh;
    PortCombo_INIT_POINTERS(&fresh);
    // INIT_POINTERS leaves setColor null, so PortCombo_SetColorPort is called directly instead.
    EXPECT_EQ(fresh.setColor, nullptr);
    EXPECT_EQ(PortCombo_SetColorPort(&fresh, 0x00FF00), 1);
}

TEST_F(PortSelection, ParentSizeReplacesOrGrowsAndAppliesTheFullLayoutWhenAsked) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\n");
    begin();
    const int w0 = record->parentWidth.load(), h0 = record->parentHeight.load();
    const int smallWidth = PanelInt(state.panel, ATTR_WIDTH);
    // Flag 2 keeps the larger of the old and new value in each dimension, 0 replaces both, and 1
    // applies the full layout. The cases run in order on one record. "grow only, taller" passes
    // width w0 yet expects w0 + 40, which is kept from the case before. With flags 3, the layout
    // is applied only in the case where a size grew; the first case shrinks, so it is not applied.
    struct Case {
        const char* what;
        int width, height, flags;
        int expectWidth, expectHeight;
        bool fullLayout; // the product panel shows the parent size afterwards
    } cases[] = {
        {"grow only, smaller", w0 - 10, h0 - 10, 3, w0, h0, false},
        {"grow only, wider", w0 + 40, h0 - 10, 2, w0 + 40, h0, false},
        {"grow only, taller, applied", w0, h0 + 30, 3, w0 + 40, h0 + 30, true},
        {"replace", 500, 400, 0, 500, 400, false},
        {"replace, applied", 520, 410, 1, 520, 410, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the small layout, so the product panel's width shows whether that
        // case applied the full one.
        PortCombo_MoveComboSmall(record);
        record->initParentSize(record, c.width, c.height, c.flags);
        EXPECT_EQ(record->parentWidth.load(), c.expectWidth);
        EXPECT_EQ(record->parentHeight.load(), c.expectHeight);
        EXPECT_EQ(PanelInt(state.panel, ATTR_WIDTH), c.fullLayout ? c.expectWidth : smallWidth);
    }

    // The full layout puts the connection panel into the placeholder, inset by 2.
    const int place = ControlNamed(state.panel, "PORTCOMBOUI");
    record->restoreAll(record);
    EXPECT_EQ(PanelInt(combo, ATTR_TOP), CtrlInt(state.panel, place, ATTR_TOP) + 2);
    EXPECT_EQ(PanelInt(combo, ATTR_LEFT), CtrlInt(state.panel, place, ATTR_LEFT) + 2);
    EXPECT_EQ(PanelInt(combo, ATTR_WIDTH), CtrlInt(state.panel, place, ATTR_WIDTH) - 4);
    EXPECT_EQ(PanelInt(combo, ATTR_HEIGHT), CtrlInt(state.panel, place, ATTR_HEIGHT) - 4);

    // Height is the second argument and width the third.
    PortCombo_InitPanelSize(record, 70, 200);
    EXPECT_EQ(record->ownHeight.load(), 70);
    EXPECT_EQ(record->ownWidth.load(), 200);
}

TEST_F(PortSelection, ConfigurationDialogRingListsPortsAndRefreshesOnly) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\n");
    sim(3);
    begin();
    const int dialog = LoadPanel(0, "GetProductIn.uir", 1);
    ASSERT_GT(dialog, 0);
    // Binding the dialog gives its COM_POWER ring the choose-only handler and fills it with the
    // refresh item and the ports.
    MainWorking_InitOtherPanel(&app(), nullptr, dialog);
    const int comPower = ControlNamed(dialog, "COM_POWER");
    ASSERT_GT(comPower, 0);
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetCtrlCallback(dialog, comPower, &fn, &data);
    EXPECT_EQ(fn, &MainWorking_COMSELECT_ONLY);
    auto items = Items(dialog, comPower);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value, "Select Port / Refresh");
    EXPECT_EQ(items[1].value, "COM3");

    choose(dialog, comPower, "COM3"); // read only when the configuration is saved
    EXPECT_EQ(openPort(), -1);
    EXPECT_EQ(CtrlText(dialog, comPower), "COM3");

    sim(4);
    // Refresh on the dialog ring only relists the ports, now including COM4, and opens nothing.
    choose(dialog, comPower, "Select Port / Refresh");
    items = Items(dialog, comPower);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].value, "COM4");
    EXPECT_EQ(openPort(), -1);
}

// A product panel that carries its own port ring instead of the connection panel.
const char* kRingPanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>PANEL</class>
 <widget class="QWidget" name="PANEL">
  <property name="geometry"><rect><x>0</x><y>0</y><width>420</width><height>300</height></rect></property>
  <widget class="QSpinBox" name="TIME">
   <property name="geometry"><rect><x>10</x><y>200</y><width>80</width><height>24</height></rect></property>
   <property name="value"><number>500</number></property>
   <property name="maximum"><number>100000</number></property>
  </widget>
  <widget class="QComboBox" name="PORTCOMBO">
   <property name="geometry"><rect><x>120</x><y>140</y><width>180</width><height>24</height></rect></property>
   <property name="dataType" stdset="0"><string>string</string></property>
  </widget>
  <widget class="QFrame" name="PORTCOMBOUI">
   <property name="geometry"><rect><x>10</x><y>30</y><width>264</width><height>94</height></rect></property>
  </widget>
 </widget>
</ui>
)";

// Although Power=3 is saved, this panel opens nothing at start. It has no connection panel, and
// its ring lists the ports before a "Refresh" item placed last.
TEST_F(PortSelection, ProductPanelRingChoosesAtOnceAndRefreshesWithoutTellingTheDevice) {
    folder.writeFile("Ring.uir", kRingPanel);
    folder.writeConfig("[Section]\nKey=Ring.uir\nPower=3\n");
    sim(3);
    sim(5);
    begin();
    const int panel = state.panel;
    const int own = ControlNamed(panel, "PORTCOMBO");
    ASSERT_EQ(state.portControl, own);
    EXPECT_EQ(combo, 0);       // no connection panel
    EXPECT_EQ(openPort(), -1); // no port is opened at start in this case

    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetCtrlCallback(panel, own, &fn, &data);
    EXPECT_EQ(fn, &Main_COMSELECT);
    const auto items = Items(panel, own);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].value, "COM3");
    EXPECT_EQ(items[1].value, "COM5");
    EXPECT_EQ(items[2].value, "Refresh");
    // Small layout: the ring at 50,50 in a panel 50 larger than the ring.
    EXPECT_EQ(CtrlInt(panel, own, ATTR_TOP), 50);
    EXPECT_EQ(CtrlInt(panel, own, ATTR_LEFT), 50);
    // Traced from kRingPanel: the ring is 180 by 24, so the panel becomes 180 + 50 = 230 wide and
    // 24 + 50 = 74 high.
    EXPECT_EQ(PanelInt(panel, ATTR_WIDTH), 230);
    EXPECT_EQ(PanelInt(panel, ATTR_HEIGHT), 74);

    // Refreshing twice in a row keeps the full layout for the next connection.
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        choose(panel, own, "Refresh");
        // Each refresh pauses about 0.1 s, turns the ring red and sets the stop flag, even when no
        // port is open.
        EXPECT_GE(SecondsSince(start), 0.09);
        EXPECT_EQ(CtrlInt(panel, own, ATTR_CTRL_COLOR), 0xFF0000);
        EXPECT_EQ(app().stopFlag.load(), 1);
    }

    const auto start = Clock::now();
    choose(panel, own, "COM3");
    // The port opens within 0.45 s, and the full layout from the panel file returns: 420 by 300,
    // with the ring back at 120,140 and no longer red.
    EXPECT_LT(SecondsSince(start), 0.45); // no pause before opening
    EXPECT_EQ(openPort(), 3);
    EXPECT_EQ(app().mainPanel.panel.load(), panel);
    EXPECT_EQ(app().stopFlag.load(), 0);
    EXPECT_EQ(PanelInt(panel, ATTR_WIDTH), 420);
    EXPECT_EQ(PanelInt(panel, ATTR_HEIGHT), 300);
    EXPECT_EQ(CtrlInt(panel, own, ATTR_TOP), 140);
    EXPECT_EQ(CtrlInt(panel, own, ATTR_LEFT), 120);
    EXPECT_NE(CtrlInt(panel, own, ATTR_CTRL_COLOR), 0xFF0000);

    // Refresh closes the port without a word to the device.
    choose(panel, own, "Refresh");
    EXPECT_EQ(openPort(), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After 300 ms the COM3 simulator's log still holds no "I:".
    EXPECT_EQ(CountReceived(simLog(3), "I:"), 0);

    // A failed open: red ring with the reason as its tooltip.
    sims.front()->stop();
    testing::internal::CaptureStderr();
    choose(panel, own, "COM3");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(openPort(), -1);
    // On this ring a failed open shows in the ring's own colour, red, with a tooltip naming the
    // port.
    EXPECT_EQ(CtrlInt(panel, own, ATTR_CTRL_COLOR), 0xFF0000);
    EXPECT_NE(Tooltip(panel, own).find("COM3"), std::string::npos) << Tooltip(panel, own);
}

// Digits are read from the fourth character onward: "COM12" gives 12, and "COM7 extra" stops at
// the space, giving 7. A string with no digits there, or one too short, gives 0.
TEST(PortNumbers, NumberFromTheFourthCharacterAndItemLabels) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"COM3", 3}, {"COM12", 12}, {"COM", 0}, {"COMx", 0}, {"", 0}, {"COM7 extra", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PortCombo_PortNumber(c.text), c.number);
    }
    // A label is the port name, two spaces and the description, then the path in parentheses. An
    // empty description leaves a single space before the path.
    EXPECT_EQ(PortCombo_ItemLabel(3, "/dev/ttyUSB0", "FT232R USB UART"),
              "COM3  FT232R USB UART (/dev/ttyUSB0)");
    EXPECT_EQ(PortCombo_ItemLabel(4, "/dev/pts/7", ""), "COM4 (/dev/pts/7)");
}

} // namespace
