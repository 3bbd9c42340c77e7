// Product selection headless in a temporary program folder: what the configuration panels'
// save buttons write into the configuration file, and the restart of the program.
#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/popups.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "serial/port_work.h"
#include "shell/product_selection.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/started_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testpty::waitFor;

// Builds on the started-program fixture, which supplies the folder and the device; the tables are
// filled after its setup.
class ProductSelection : public StartedProgram {
  protected:
    void SetUp() override {
        StartedProgram::SetUp();
        StartUp_FillTables();
    }
    void TearDown() override {
        // Closes a port that openPort may have opened and clears the global dialog slot before the
        // base teardown.
        PortWork_Close(PortWork_Record());
        TheAppRecord().otherPanel.panel.store(0);
        StartedProgram::TearDown();
    }

    // Loads a configuration panel and binds it as the dialog panel.
    int bind(const char* file) {
        // Binding makes the loaded panel the context that dialog() passes to
        // MainWorking_SaveCnfig.
        const int panel = LoadPanel(0, file, 1);
        EXPECT_GT(panel, 0);
        MainWorking_InitOtherPanel(&TheAppRecord(), nullptr, panel);
        return panel;
    }
    PanelContext* dialog() { return &TheAppRecord().otherPanel; }
    void setFlag(int panel, int on) {
        // In these tests a flag of 0 selects DINAMIC_LEDS.uir and 1 selects Arvel7.uir.
        SetCtrlVal(panel, GetCtrlIdFromConstantName(panel, "V_D_OUO_2"), on);
    }
    std::string key(const char* name) {
        char value[100];
        // "<missing>" as the default keeps an absent key apart from one that is present but empty.
        GetPrivateProfileString("Section", name, "<missing>", value, sizeof value,
                                folder.config().c_str());
        return value;
    }
    void openPort(int n) {
        // The device is started before the port is opened, so PortWork_Init finds it.
        startDevice(n);
        ASSERT_EQ(PortWork_Init(PortWork_Record(), n), 1);
    }
};

// Mode 1 writes the product and the open port, -1 with none, and leaves Menu as it was.
TEST_F(ProductSelection, ModeOneWritesTheProductAndTheOpenPort) {
    folder.writeConfig("[Section]\nKey=GetProduct.uir\nMenu=DEFAULTMENU.UIR\n");
    const int panel = bind("GetProduct.uir");
    setFlag(panel, 0);
    EXPECT_EQ(MainWorking_SaveCnfig(1, dialog()), 1); // no port open
    EXPECT_EQ(key("Key"), "DINAMIC_LEDS.uir");
    EXPECT_EQ(key("Power"), "-1");
    EXPECT_EQ(key("Menu"), "DEFAULTMENU.UIR");

    openPort(7);
    setFlag(panel, 1);
    MainWorking_SaveCnfig(1, dialog());
    EXPECT_EQ(key("Key"), "Arvel7.uir");
    EXPECT_EQ(key("Power"), "7");
}

// Mode 2 takes the port from the COM_POWER ring. Index 0 keeps Power at 3, while the appended
// "COM12" gives 12.
TEST_F(ProductSelection, ModeTwoTakesThePortOfTheRingWhenOneIsChosen) {
    folder.writeConfig("[Section]\nPower=3\n");
    const int panel = bind("GetProductIn.uir");
    const int ring = GetCtrlIdFromConstantName(panel, "COM_POWER");
    ASSERT_GT(ring, 0);
    setFlag(panel, 0);
    SetCtrlIndex(panel, ring, 0); // the refresh item: "Power" stays
    MainWorking_SaveCnfig(2, dialog());
    EXPECT_EQ(key("Key"), "DINAMIC_LEDS.uir");
    EXPECT_EQ(key("Power"), "3");

    InsertListItem(panel, ring, -1, "COM12", std::string("COM12"));
    int count = 0;
    GetNumListItems(panel, ring, &count);
    // count - 1 selects the item just appended at the end.
    SetCtrlIndex(panel, ring, count - 1);
    setFlag(panel, 1);
    MainWorking_SaveCnfig(2, dialog());
    EXPECT_EQ(key("Key"), "Arvel7.uir");
    EXPECT_EQ(key("Power"), "12");
}

// With no configuration file, mode 1 also writes Menu=DEFAULTMENU.UIR. A Menu key that already
// exists, even an empty one, is kept, and Key is appended after it.
TEST_F(ProductSelection, AFirstStartWithoutConfigurationGetsTheMenuBarAndKeepsAChosenOne) {
    // Without a menu bar the chosen product would offer no way back to the configuration.
    const int panel = bind("GetProduct.uir"); // no configuration file at all
    setFlag(panel, 1);
    MainWorking_SaveCnfig(1, dialog());
    EXPECT_EQ(key("Key"), "Arvel7.uir");
    EXPECT_EQ(key("Menu"), "DEFAULTMENU.UIR");

    for (const char* kept : {"Menu=Custom.uir\n", "Menu=\n"}) {
        SCOPED_TRACE(kept);
        folder.writeConfig(std::string("[Section]\n") + kept);
        MainWorking_SaveCnfig(2, dialog());
        EXPECT_EQ(folder.readConfig(), std::string("[Section]\n") + kept + "Key=Arvel7.uir\n");
    }
}

TEST_F(ProductSelection, OtherModesWriteNothingAndAPanelWithoutFlagChoosesTheSensorProduct) {
    folder.writeConfig("[Section]\nKey=Vantril.uir\n");
    bind("GetProduct.uir");
    // Modes 3 and 0 still return 1 but leave the file exactly as it was.
    EXPECT_EQ(MainWorking_SaveCnfig(3, dialog()), 1);
    EXPECT_EQ(MainWorking_SaveCnfig(0, dialog()), 1);
    EXPECT_EQ(folder.readConfig(), "[Section]\nKey=Vantril.uir\n");

    bind("AboutSoft.uir"); // no product flag: stays -1, which is not 0
    MainWorking_SaveCnfig(1, dialog());
    EXPECT_EQ(key("Key"), "Arvel7.uir");
}

// The restart path points at a script that writes its argument count; a commit on SAVE_LOAD saves,
// ends the loop and starts that script.
TEST_F(ProductSelection, SaveAndReloadSavesEndsTheLoopAndStartsTheProgramWithoutArguments) {
    // A stand-in program in the program folder records how it was started.
    const std::string marker = folder.file("started.txt");
    folder.writeFile("corvane-relaunch", "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
    ::chmod(folder.file("corvane-relaunch").c_str(), 0755);
    SetExecutablePathForTesting(folder.file("corvane-relaunch"));
    folder.writeConfig("[Section]\nPower=5\n");

    static char name[] = "corvane-control";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitUserInterface(1, argv), 1);
    const int panel = bind("GetProduct.uir");
    const int button = GetCtrlIdFromConstantName(panel, "SAVE_LOAD");
    CtrlCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetCtrlCallback(panel, button, &fn, &data);
    // SAVE_LOAD is bound to MainWorking_SaveAndReload with the bound dialog context as its data.
    ASSERT_EQ(fn, &MainWorking_SaveAndReload);
    EXPECT_EQ(data, dialog());
    setFlag(panel, 0);

    // Another event than a commit does nothing.
    FireCtrlEvent(panel, button, EVENT_LOST_FOCUS);
    EXPECT_EQ(folder.readConfig(), "[Section]\nPower=5\n");

    // The commit runs inside the loop, which must be running for the save to end it.
    PostDeferredCall([panel, button] { FireCtrlEvent(panel, button, EVENT_COMMIT); });
    EXPECT_EQ(RunUserInterface(), 0);
    CloseUserInterface();
    EXPECT_EQ(key("Key"), "DINAMIC_LEDS.uir");
    EXPECT_EQ(key("Power"), "-1");
    EXPECT_TRUE(waitFor([&] { return !testpty::ReadWholeText(marker).empty(); }, 10.0));
    // "0\n" shows that the program was started again with no arguments.
    EXPECT_EQ(testpty::ReadWholeText(marker), "0\n");
    EXPECT_TRUE(TakeShownPopups().empty());
}

// A restart path that does not exist still ends the loop; it shows one popup naming the path and
// writes a message to stderr.
TEST_F(ProductSelection, AProgramThatCannotBeStartedAgainIsSaid) {
    SetExecutablePathForTesting(folder.file("no-such-program"));
    static char name[] = "corvane-control";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitUserInterface(1, argv), 1);
    const int panel = bind("GetProductIn.uir");
    const int button = GetCtrlIdFromConstantName(panel, "SAVE2_LOAD");
    testing::internal::CaptureStderr();
    PostDeferredCall([panel, button] { FireCtrlEvent(panel, button, EVENT_COMMIT); });
    EXPECT_EQ(RunUserInterface(), 0);
    CloseUserInterface();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(folder.file("no-such-program")), std::string::npos)
        << shown[0].text;
    EXPECT_NE(err.find("could not be started again"), std::string::npos) << err;
}

} // namespace
