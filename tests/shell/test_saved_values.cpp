// Saved values and on-load commands on a bound panel, headless in a temporary program folder:
// which "SAVE" lines are put back and how, which are refreshed at the end and which keep their
// value, and the command an on-load list gives. The same against the device simulator with the
// shipped Vantril panel: restored at binding, the on-load command on the wire after binding and
// after the version answer, refreshed at the end of the program.
#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/saved_values.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/started_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testpty::CountReceived;
using testpty::waitFor;

// A product panel with command positions of every kind the saved values meet. A group's
// positions are searched from 0 up to its first free one, as the engine sends them.
const char* kProbePanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>PANEL</class>
 <widget class="QWidget" name="PANEL">
  <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>400</height></rect></property>
  <widget class="QSpinBox" name="O_D_IN0_0">
   <property name="geometry"><rect><x>10</x><y>10</y><width>80</width><height>24</height></rect></property>
   <property name="maximum"><number>5000</number></property>
   <property name="value"><number>1</number></property>
  </widget>
  <widget class="QSpinBox" name="O_D_IN0_1">
   <property name="geometry"><rect><x>10</x><y>40</y><width>80</width><height>24</height></rect></property>
   <property name="maximum"><number>5000</number></property>
   <property name="value"><number>2</number></property>
  </widget>
  <widget class="QDoubleSpinBox" name="O_F_IN0_2">
   <property name="geometry"><rect><x>10</x><y>70</y><width>80</width><height>24</height></rect></property>
   <property name="maximum"><double>1000.0</double></property>
   <property name="value"><double>10.0</double></property>
  </widget>
  <widget class="QSpinBox" name="P_D_IN0_0">
   <property name="geometry"><rect><x>10</x><y>100</y><width>80</width><height>24</height></rect></property>
   <property name="maximum"><number>100</number></property>
   <property name="value"><number>0</number></property>
  </widget>
  <widget class="QLineEdit" name="Y_S_IN0_0">
   <property name="geometry"><rect><x>10</x><y>130</y><width>80</width><height>24</height></rect></property>
   <property name="text"><string>designed</string></property>
  </widget>
  <widget class="QLineEdit" name="D_S_OUT_0">
   <property name="geometry"><rect><x>10</x><y>160</y><width>80</width><height>24</height></rect></property>
   <property name="text"><string>reply</string></property>
  </widget>
  <widget class="QLineEdit" name="J_D_ONE">
   <property name="geometry"><rect><x>10</x><y>190</y><width>200</width><height>24</height></rect></property>
   <property name="text"><string>;4;O_D_IN0_0;5;O_D_IN0_1;</string></property>
  </widget>
 </widget>
</ui>
)";

int IntValue(int panel, const char* name) {
    int v = -1;
    GetCtrlVal(panel, GetCtrlIdFromConstantName(panel, name), &v);
    return v;
}
double DoubleValue(int panel, const char* name) {
    double v = -1;
    GetCtrlVal(panel, GetCtrlIdFromConstantName(panel, name), &v);
    return v;
}
std::string TextValue(int panel, const char* name) {
    std::string v;
    GetCtrlVal(panel, GetCtrlIdFromConstantName(panel, name), &v);
    return v;
}

// The probe panel loaded and bound as the product panel, without a port.
class SavedValues : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ResetUserInterfaceModelForTesting();
        StartUp_FillTables();
        folder.writeFile("Probe.uir", kProbePanel);
        panel = LoadPanel(0, "Probe.uir", 1);
        ASSERT_GT(panel, 0);
        PanelContext& main = TheAppRecord().mainPanel;
        main.panel.store(panel);
        MainWorking_InitAllControls(&main, panel, nullptr);
    }
    void TearDown() override {
        TheAppRecord().mainPanel.panel.store(0);
        ResetUserInterfaceModelForTesting();
    }
    PanelContext* main() { return &TheAppRecord().mainPanel; }

    ProgramFolder folder;
    int panel = 0;
};

TEST_F(SavedValues, RestoringPutsBackIntegersAndTextsOfThePanelOnly) {
    // Lines far beyond the first 500 bytes of the section are read as well.
    std::string filler;
    for (int i = 0; i < 40; ++i)
        filler += "X_D_FILLER_" + std::to_string(i) + "=1234567890\n";
    folder.writeConfig("[Section]\nKey=Probe.uir\n[SAVE]\n" + filler +
                       "O_D_IN0_0=120\n"
                       "O_F_IN0_2=33\n"        // type F: never restored
                       "P_D_IN0_0=2047\n"      // counts of a percent letter: 50 %
                       "Y_S_IN0_0=from file\n" // type S: the text
                       "NOT_ON_PANEL=9\n"
                       "a line without an equals sign\n"
                       "D_S_OUT_0=also text\n" // a reply control of type S is restored too
                       "O_D_IN0_1 = 7 \n");
    EXPECT_EQ(MainWorking_InitSaveAndSendOne(main(), 0), 5);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_0"), 120);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_1"), 7);
    EXPECT_DOUBLE_EQ(DoubleValue(panel, "O_F_IN0_2"), 10.0);
    EXPECT_EQ(IntValue(panel, "P_D_IN0_0"), 50);
    EXPECT_EQ(TextValue(panel, "Y_S_IN0_0"), "from file");
    EXPECT_EQ(TextValue(panel, "D_S_OUT_0"), "also text");
}

TEST_F(SavedValues, NoFileOrNoSectionRestoresNothing) {
    EXPECT_EQ(MainWorking_InitSaveAndSendOne(main(), 0), 0);
    folder.writeConfig("[Section]\nO_D_IN0_0=99\n");
    EXPECT_EQ(MainWorking_InitSaveAndSendOne(main(), 0), 0);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_0"), 1);
}

TEST_F(SavedValues, SavingRefreshesTheCommandPositionsInOneWriteAndKeepsEverythingElse) {
    folder.writeConfig("; saved by hand\n[Section]\nKey=Probe.uir\n\n[SAVE]\n"
                       "O_D_IN0_0=120\n"
                       "O_F_IN0_2=33\n"
                       "P_D_IN0_0=0\n"
                       "NOT_ON_PANEL=9\n"
                       "D_S_OUT_0=old reply\n"
                       "Y_S_IN0_0=old text\n"
                       "[Other]\nA=1\n");
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_D_IN0_0"), 77);
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_F_IN0_2"), 12.7);
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "P_D_IN0_0"), 50);
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "Y_S_IN0_0"), std::string("two\nlines"));
    EXPECT_EQ(MainWorking_SaveToIni(), 1);
    EXPECT_EQ(folder.readConfig(), "; saved by hand\n[Section]\nKey=Probe.uir\n\n[SAVE]\n"
                                   "O_D_IN0_0=77\n"
                                   "O_F_IN0_2=12\n"        // rendered as the command renders it
                                   "P_D_IN0_0=2047\n"      // percent as device counts
                                   "NOT_ON_PANEL=9\n"      // not on the panel: kept
                                   "D_S_OUT_0=old reply\n" // in no command group: kept
                                   "Y_S_IN0_0=old text\n"  // a text that is not one line: kept
                                   "[Other]\nA=1\n");
    // Saved and restored, a value comes back as it was.
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "P_D_IN0_0"), 0);
    MainWorking_InitSaveAndSendOne(main(), 0);
    EXPECT_EQ(IntValue(panel, "P_D_IN0_0"), 50);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_0"), 77);
}

TEST_F(SavedValues, SavingWithoutASaveSectionWritesNothing) {
    folder.writeConfig("[Section]\nKey=Probe.uir\n");
    MainWorking_SaveToIni();
    EXPECT_EQ(folder.readConfig(), "[Section]\nKey=Probe.uir\n");
}

TEST_F(SavedValues, OnLoadCommandFromTheList) {
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_D_IN0_0"), 120);
    SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_D_IN0_1"), 7);
    struct Case {
        const char* list;
        std::string command;
    } cases[] = {
        {";4;O_D_IN0_0;5;O_D_IN0_1;", "J:4,120,5,7"},
        {";", "J:"},
        {"", "J:"},
        {";4;NOT_ON_PANEL;5;O_D_IN0_1;", "J:5,7"}, // unknown control: pair left out
        {";4;D_S_OUT_0;5;O_D_IN0_1;", "J:5,7"},    // in no command group: left out
        {";4;O_D_IN0_0;5;D_S_OUT_0;", "J:4,120"},  // no "," after the last pair
        {";4;O_D_IN0_0;5;", "J:4,120"},            // an index without its control
        {";12345;O_D_IN0_0;", "J:123,120"},        // an index has at most 3 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(MainWorking_OnLoadCommand(main(), "J_D_ONE", c.list), c.command);
    }
    // The command is cut to 99 characters.
    std::string list = ";";
    for (int i = 0; i < 20; ++i)
        list += "100;O_D_IN0_0;";
    const std::string command = MainWorking_OnLoadCommand(main(), "J_D_ONE", list);
    EXPECT_EQ(command.size(), 99u);
    EXPECT_EQ(command.substr(0, 14), "J:100,120,100,");
}

// ---------------------------------------------------------------------------------------------
// The shipped Vantril panel against the simulated pulse generator.
// ---------------------------------------------------------------------------------------------

class VantrilSavedValues : public StartedProgram {
  protected:
    void SetUp() override {
        StartedProgram::SetUp();
        folder.writeConfig("[Section]\nKey=Vantril.uir\nPower=3\n\n[SAVE]\n"
                           "O_D_IN0_6=1\nO_F_IN0_0=33\nNOT_ON_PANEL=9\nO_D_IN0_4=0\n");
        startDevice(3, "vantril");
    }
    // Runs the loop until the product panel's close box ends it, then the end of the program.
    void closeAndEnd() {
        const int panel = state.panel;
        PostDeferredCall([panel] { FirePanelEvent(panel, EVENT_CLOSE); });
        EXPECT_EQ(StartUp_RunLoop(&state), 0);
        StartUp_End(&state);
        begun = false;
    }
    // Vantril's two inversion toggles, "Sync. Invert" on and "Pulse Invert" off.
    int onLoadCount() const { return CountReceived(simLog(), "J:4,1,5,0"); }
};

TEST_F(VantrilSavedValues, RestoredAtBindingSentTwiceAndRefreshedAtTheEnd) {
    begin();
    const int panel = state.panel;
    EXPECT_EQ(PortWork_Record()->portNumber.load(), 3);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_6"), 1);
    EXPECT_EQ(IntValue(panel, "O_D_IN0_4"), 0);
    const double designedDuration = DoubleValue(panel, "O_F_IN0_0");
    EXPECT_NE(designedDuration, 33.0); // type F is not restored

    // After binding, and again once the device has answered the version query (its completion
    // runs on the user-interface thread, so the loop runs meanwhile).
    EXPECT_TRUE(waitFor([&] { return onLoadCount() >= 1; }, 10.0));
    bool twice = false;
    PostDeferredCall([&] {
        twice = waitFor(
            [&] {
                ProcessSystemEvents();
                return onLoadCount() >= 2 && TheAppRecord().versionFlag.load() == 1;
            },
            20.0);
        SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_D_IN0_4"), 1);
        SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "O_F_IN0_0"), 12.0);
    });
    closeAndEnd();
    EXPECT_TRUE(twice) << testpty::ReadWholeText(folder.file("sim.log"));
    EXPECT_EQ(onLoadCount(), 2);

    const std::string config = folder.readConfig();
    EXPECT_NE(config.find("O_D_IN0_6=1\nO_F_IN0_0=12\nNOT_ON_PANEL=9\nO_D_IN0_4=1\n"),
              std::string::npos)
        << config;

    // The next run puts the refreshed value back, and still not the type F value.
    ResetUserInterfaceModelForTesting();
    begin();
    EXPECT_EQ(IntValue(state.panel, "O_D_IN0_4"), 1);
    EXPECT_DOUBLE_EQ(DoubleValue(state.panel, "O_F_IN0_0"), designedDuration);
}

} // namespace
