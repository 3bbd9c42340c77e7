// The menu bar and the dialogs, headless in a temporary program folder: which items get which
// action, dialogs opened top-level or as a child, one at a time, closed by their close button
// (also when it loses the focus) or close box with unbinding before discarding, files that cannot
// be loaded, the outside actions through the runtime's program starter, the firmware update
// against the device simulator, and once the real opener and a real detached program.
#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/popups.h"
#include "runtime/program_starter.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/menu_struct.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/started_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testpty::waitFor;

// A menu bar with every kind of item, a submenu and names that only look like prefixes.
const char* kProbeMenu = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>MENU</class>
 <widget class="QMainWindow" name="MENU">
  <widget class="QMenuBar" name="MENUBAR">
   <widget class="QMenu" name="MENU1">
    <property name="title"><string>One</string></property>
    <addaction name="LOAD0_AboutSoft"/>
    <addaction name="LOAD_AboutFile"/>
    <addaction name="LOAD0_NoSuchDialog"/>
    <addaction name="ITEM1"/>
    <addaction name="XEXEC_1"/>
    <addaction name="SUB"/>
    <widget class="QMenu" name="SUB">
     <property name="title"><string>Sub</string></property>
     <addaction name="EXEC_9"/>
    </widget>
   </widget>
   <widget class="QMenu" name="MENU2">
    <property name="title"><string>Two</string></property>
    <addaction name="EXEC_1"/>
    <addaction name="EXEC_2"/>
    <addaction name="EXEC_3"/>
    <addaction name="EXEC_4"/>
    <addaction name="EXEC_5"/>
    <addaction name="EXEC_7"/>
    <addaction name="EXEC_"/>
    <addaction name="EXIT_ALL"/>
    <addaction name="ABOUT"/>
   </widget>
   <addaction name="MENU1"/>
   <addaction name="MENU2"/>
  </widget>
  <action name="LOAD0_AboutSoft"/><action name="LOAD_AboutFile"/><action name="LOAD0_NoSuchDialog"/>
  <action name="ITEM1"/><action name="XEXEC_1"/><action name="EXEC_9"/>
  <action name="EXEC_1"/><action name="EXEC_2"/><action name="EXEC_3"/><action name="EXEC_4"/>
  <action name="EXEC_5"/><action name="EXEC_7"/><action name="EXEC_"/><action name="EXIT_ALL"/>
  <action name="ABOUT"/>
 </widget>
</ui>
)";

// Records what the program asked the desktop to open or start.
class RecordingStarter : public ProgramStarter {
  public:
    // Records the path and returns launchResult, so a test chooses whether the start counts as
    // working or failing; nothing is actually started.
    int launch(const std::string& path) override {
        launched.push_back(path);
        return launchResult;
    }
    // Records the document and the window mode side by side; the tests clear only opened between
    // cases, so modes keeps growing and its last entry belongs to the latest call.
    int open(const std::string& document, int windowMode) override {
        opened.push_back(document);
        modes.push_back(windowMode);
        return openResult;
    }
    std::vector<std::string> launched, opened;
    std::vector<int> modes;
    // Both default to 0, so every call counts as a success unless a test sets -1.
    int launchResult = 0, openResult = 0; // -1: as the system's starter when it cannot start
};

// Every item of the bar by constant name, submenus included.
int ItemNamed(int bar, const std::string& name) {
    // Gathers the top-level menus first, then walks each menu's items and appends every submenu it
    // meets to the same vector, so submenus are searched after all menus found before them; the
    // index loop keeps working while the vector grows.
    std::vector<int> menus;
    int menu = 0;
    // Asking item 0 of the bar gives its first menu; the walk ends as soon as an id is not
    // positive.
    GetMenuBarAttribute(bar, 0, ATTR_FIRST_MENU_ID, &menu);
    for (; menu > 0; GetMenuBarAttribute(bar, menu, ATTR_NEXT_MENU_ID, &menu))
        menus.push_back(menu);
    for (std::size_t m = 0; m < menus.size(); ++m) {
        int item = 0;
        GetMenuBarAttribute(bar, menus[m], ATTR_FIRST_ITEM_ID, &item);
        for (; item > 0; GetMenuBarAttribute(bar, item, ATTR_NEXT_ITEM_ID, &item)) {
            std::string n;
            GetMenuBarAttribute(bar, item, ATTR_MENU_CONSTANT_NAME, &n);
            // The first match in this menu-by-menu order wins; the probe menu's names such as
            // XEXEC_1 and EXEC_1 only differ in full, so an exact comparison is needed.
            if (n == name) return item;
            int sub = 0;
            GetMenuBarAttribute(bar, item, ATTR_SUBMENU_ID, &sub);
            if (sub > 0) menus.push_back(sub);
        }
    }
    // 0 means no such item; choose turns that into a test failure but still fires item 0.
    return 0;
}

class Menu : public ::testing::Test {
  protected:
    // Resets the shared interface model and the scripted popups before the tables are filled, and
    // installs the recording starter so no outside program runs. It also writes the menu file
    // before MenuStruct_Init reads it from the program folder.
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ResetUserInterfaceModelForTesting();
        ResetScriptedPopups();
        StartUp_FillTables();
        SetProgramStarter(&starter);
        folder.writeFile("Probe.uir", kProbeMenu);
        main = LoadPanel(0, "Arvel7.uir", 1);
        ASSERT_GT(main, 0);
        record = MenuStruct_Record();
        // MenuStruct_Init returns 1 even when the menu file cannot be loaded, so the bar id is
        // checked on its own below.
        ASSERT_EQ(MenuStruct_Init(record, main, "Probe.uir", 1), 1);
        bar = record->menuBar.load();
        ASSERT_GT(bar, 0);
    }
    void TearDown() override {
        // The starter is removed before the fixture's starter member goes away. The dialog slot is
        // cleared because the app record is global and would otherwise carry one test's dialog
        // into the next.
        SetProgramStarter(nullptr);
        TheAppRecord().otherPanel.panel.store(0);
        ResetUserInterfaceModelForTesting();
    }
    int choose(const std::string& name) {
        const int item = ItemNamed(bar, name);
        EXPECT_GT(item, 0) << name;
        return FireMenuItem(bar, item);
    }
    // The single dialog slot of the global app record; 0 means no dialog is open.
    int dialog() const { return TheAppRecord().otherPanel.panel.load(); }
    int parentOf(int panel) const {
        // -1 stays if the attribute cannot be read, which keeps it apart from 0 for a top-level
        // panel.
        int parent = -1;
        GetPanelAttribute(panel, ATTR_PANEL_PARENT, &parent);
        return parent;
    }

    ProgramFolder folder;
    RecordingStarter starter;
    MenuRecord* record = nullptr;
    int main = 0, bar = 0;
};

// LOAD0_, LOAD_, EXEC_ and EXIT_ALL bind an action with the menu record as data only when the name
// starts with them and the item sits directly in a top-level menu. For example XEXEC_1 gets
// nothing, and neither does EXEC_9 inside SUB.
TEST_F(Menu, ItemsGetTheirActionByPrefixOnlyInTheMenusThemselves) {
    struct Case {
        const char* item;
        MenuCallbackPtr action;
    } cases[] = {
        {"LOAD0_AboutSoft", MenuStruct_LoadNewDialog},
        {"LOAD_AboutFile", MenuStruct_LoadNewDialog},
        {"EXEC_1", MenuStruct_AppExecute},
        {"EXEC_", MenuStruct_AppExecute},
        {"EXIT_ALL", MenuStruct_CloseProgram},
        {"ITEM1", nullptr},
        {"ABOUT", nullptr},
        {"XEXEC_1", nullptr},
        {"EXEC_9", nullptr}, // an item of a submenu is not visited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        MenuCallbackPtr fn = nullptr;
        void* data = nullptr;
        GetMenuCallback(bar, ItemNamed(bar, c.item), &fn, &data);
        EXPECT_EQ(fn, c.action);
        if (c.action != nullptr) {
            // The callback data is checked only for bound items; unbound ones have no data to
            // compare.
            EXPECT_EQ(data, record);
        }
    }
}

// LOAD0_ opens a visible top-level dialog (parent 0) that carries the panel close callback, while
// LOAD_ opens it as a child of the main panel.
TEST_F(Menu, DialogsOpenTopLevelOrAsAChildOneAtATime) {
    choose("LOAD0_AboutSoft");
    const int about = dialog();
    ASSERT_GT(about, 0);
    EXPECT_EQ(parentOf(about), 0);
    int visible = 0;
    GetPanelAttribute(about, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    // pending reads 1 while the dialog is open.
    EXPECT_EQ(TheAppRecord().otherPanel.pending.load(), 1);
    PanelCallbackPtr fn = nullptr;
    void* data = nullptr;
    GetPanelCallback(about, &fn, &data);
    EXPECT_EQ(fn, &MenuStruct_panelClose);

    // A second dialog is refused while one is open.
    choose("LOAD_AboutFile");
    EXPECT_EQ(dialog(), about);
    // A direct load is refused too, returning 0, while the slot is taken.
    EXPECT_EQ(MenuStruct_LoadUIDialog(record, "DebugFile.uir", 0), 0);

    // Its close button closes it; then the child dialog opens inside the main panel.
    const int close = GetCtrlIdFromConstantName(about, "EXIT_PAGE");
    CtrlCallbackPtr closeFn = nullptr;
    GetCtrlCallback(about, close, &closeFn, &data);
    EXPECT_EQ(closeFn, &MenuStruct_CloseComit);
    // A commit on EXIT_PAGE discards the panel and frees the slot, which the second LOAD_AboutFile
    // below needs.
    FireCtrlEvent(about, close, EVENT_COMMIT);
    EXPECT_EQ(dialog(), 0);
    EXPECT_FALSE(PanelExists(about));
    choose("LOAD_AboutFile");
    ASSERT_GT(dialog(), 0);
    EXPECT_EQ(parentOf(dialog()), main);
}

TEST_F(Menu, ClosingUnbindsBeforeDiscardingByButtonFocusLossOrCloseBox) {
    // Static because the lambda must not capture in order to fit the ops function pointer. It
    // records whether the dialog still existed when unbinding ran, which shows that unbinding
    // comes before discarding.
    static bool existedAtUnbind = false;
    TheAppRecord().ops.CloseOtherPanel = [](AppRecord* app) {
        existedAtUnbind = PanelExists(app->otherPanel.panel.load());
        // Goes on to the normal unbinding so the slot is still cleared.
        MainWorking_CloseOtherPanel(app);
    };
    struct Case {
        const char* how;
        bool closeBox;
        int event;
        // A key press on the close button and a commit on the panel itself must leave the dialog
        // open.
        bool closes;
    } cases[] = {
        {"close button clicked", false, EVENT_COMMIT, true},
        {"close button loses the focus", false, EVENT_LOST_FOCUS, true},
        {"close button key press", false, EVENT_KEYPRESS, false},
        {"close box", true, EVENT_CLOSE, true},
        {"panel commit", true, EVENT_COMMIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        existedAtUnbind = false;
        choose("LOAD0_AboutSoft");
        const int about = dialog();
        ASSERT_GT(about, 0);
        if (c.closeBox)
            FirePanelEvent(about, c.event);
        else
            FireCtrlEvent(about, GetCtrlIdFromConstantName(about, "EXIT_PAGE"), c.event);
        // The slot is empty exactly when the dialog was closed.
        EXPECT_EQ(dialog() == 0, c.closes);
        EXPECT_EQ(PanelExists(about), !c.closes);
        EXPECT_EQ(existedAtUnbind, c.closes);
        // Dialogs that stayed open are closed here, because the next case's choose would be
        // refused while the slot is taken.
        if (!c.closes) MenuStruct_CloseDialog(about);
    }
}

TEST_F(Menu, ADialogThatLosesTheFocusTakesItBack) {
    choose("LOAD0_AboutSoft");
    const int about = dialog();
    // Moves the focus to the main panel before the dialog is told it lost it.
    SetActivePanel(main);
    FirePanelEvent(about, EVENT_LOST_FOCUS);
    // The dialog makes itself the active panel again and stays in the slot.
    EXPECT_EQ(GetActivePanel(), about);
    EXPECT_EQ(dialog(), about);
}

TEST_F(Menu, FilesThatCannotBeLoadedLeaveTheProgramWithoutThemAndSaySo) {
    // The message about a file that cannot be loaded goes to stderr, so it is captured to check
    // that it names the file.
    testing::internal::CaptureStderr();
    choose("LOAD0_NoSuchDialog");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog(), 0);
    EXPECT_NE(err.find("NoSuchDialog.uir"), std::string::npos) << err;
    // The failed load left the slot empty, so a real dialog can still open.
    choose("LOAD0_AboutSoft"); // the dialog slot is still free
    EXPECT_GT(dialog(), 0);

    testing::internal::CaptureStderr();
    const int other = LoadPanel(0, "AboutFile.uir", 1);
    // Re-initialising with a missing menu file still returns 1, but it leaves menuBar at 0 and
    // names the file.
    EXPECT_EQ(MenuStruct_Init(record, other, "NoMenu.uir", 1), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(record->menuBar.load(), 0);
    EXPECT_NE(err.find("NoMenu.uir"), std::string::npos) << err;

    // No "Menu" key: no menu bar, nothing said.
    testing::internal::CaptureStderr();
    // An empty menu name gives no bar and writes nothing to stderr.
    EXPECT_EQ(MenuStruct_Init(record, other, "", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Menu, OutsideActionsOpenTheWebPageTheManualsAndTheProgramFolder) {
    folder.writeFile("Guide-Software.pdf", "%PDF");
    folder.writeFile("Guide.pdf", "%PDF");
    struct Case {
        const char* item;
        std::string opened; // "" = nothing opened, a message instead
        const char* missing;
    } cases[] = {
        {"EXEC_1", MENU_WEB_ADDRESS, nullptr},
        {"EXEC_3", folder.file("Guide-Software.pdf"), nullptr},
        {"EXEC_5", folder.file("Guide.pdf"), nullptr},
        {"EXEC_4", "", "Guide-Hardware.pdf"},
        {"EXEC_7", folder.path(), nullptr},
        {"EXEC_", folder.path(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Only opened is cleared, so modes.back() below is the mode of this case's call.
        starter.opened.clear();
        choose(c.item);
        // Taking the popups empties the list, so each case sees only its own messages.
        const auto shown = TakeShownPopups();
        if (c.missing == nullptr) {
            ASSERT_EQ(starter.opened.size(), 1u);
            EXPECT_EQ(starter.opened[0], c.opened);
            EXPECT_EQ(starter.modes.back(), 0);
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_TRUE(starter.opened.empty());
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].text.find(c.missing), std::string::npos) << shown[0].text;
            // The message about a missing manual names both the file and the program folder.
            EXPECT_NE(shown[0].text.find(folder.path()), std::string::npos) << shown[0].text;
        }
    }
    // None of the outside items launch a program; they only open documents, the web address or the
    // folder.
    EXPECT_TRUE(starter.launched.empty());
}

TEST_F(Menu, WithoutADesktopOpenerTheItemSaysWhatToOpenByHand) {
    folder.writeFile("Guide-Software.pdf", "%PDF");
    // With open returning -1, each item shows one popup that gives the target to open by hand and
    // names the opener.
    starter.openResult = -1; // no xdg-open on this machine
    const std::pair<const char*, std::string> cases[] = {
        {"EXEC_1", MENU_WEB_ADDRESS},
        {"EXEC_3", folder.file("Guide-Software.pdf")},
        {"EXEC_7", folder.path()},
    };
    for (const auto& [item, target] : cases) {
        SCOPED_TRACE(item);
        choose(item);
        const auto shown = TakeShownPopups();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("Open it by hand: " + target), std::string::npos)
            << shown[0].text;
        EXPECT_NE(shown[0].text.find("xdg-open"), std::string::npos) << shown[0].text;
    }
}

// EXIT_ALL is fired from a deferred call, so it runs inside the running loop; the loop then ends
// and RunUserInterface returns 0.
TEST_F(Menu, ExitEndsTheUserInterfaceLoop) {
    char name[] = "corvane-control";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(InitUserInterface(1, argv), 1);
    PostDeferredCall([this] { choose("EXIT_ALL"); });
    EXPECT_EQ(RunUserInterface(), 0);
    CloseUserInterface();
}

// ---------------------------------------------------------------------------------------------
// The firmware update with a connected device.
// ---------------------------------------------------------------------------------------------

class FirmwareUpdate : public StartedProgram {
  protected:
    void SetUp() override {
        StartedProgram::SetUp();
        // The configuration names the main panel, port 3 and the probe menu; the device is started
        // on port 3 before begin() so that the program connects to it.
        folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\nMenu=Menu.uir\n");
        folder.writeFile("Menu.uir", kProbeMenu);
        startDevice(3);
        begin();
        // The recording starter is installed after begin(), replacing whatever starter the base
        // setup left.
        SetProgramStarter(&starter);
        ASSERT_EQ(PortWork_Record()->portNumber.load(), 3);
    }
    void TearDown() override {
        SetProgramStarter(nullptr);
        StartedProgram::TearDown();
    }
    // Creates Tools/Reflash in the program folder as an executable script that exits with 0;
    // without it the update item refuses to launch, as AMissingUpdaterIsSaidAndTheLinkStays shows.
    void installUpdater() {
        ::mkdir(folder.file("Tools").c_str(), 0755);
        folder.writeFile("Tools/Reflash", "#!/bin/sh\nexit 0\n");
        ::chmod(folder.file("Tools/Reflash").c_str(), 0755);
    }
    int chooseUpdate() {
        // The bar comes from the global menu record, which begin() built from Menu.uir.
        const int bar = MenuStruct_Record()->menuBar.load();
        return FireMenuItem(bar, ItemNamed(bar, "EXEC_2"));
    }
    std::string status() const {
        const PortComboRecord* r = PortCombo_Record();
        std::string s;
        // Reads the text of the status control on the connection panel.
        GetCtrlVal(r->connectionPanel.load(), r->status.load(), &s);
        return s;
    }

    RecordingStarter starter;
};

// The update sends the device something logged with "I:", closes the port (number -1), shows "Fail
// connect" and launches the updater by its full path; afterwards port 3 can be opened again.
TEST_F(FirmwareUpdate, TellsTheDeviceClosesThePortShowsRedAndStartsTheUpdater) {
    installUpdater();
    chooseUpdate();
    EXPECT_EQ(PortWork_Record()->portNumber.load(), -1);
    EXPECT_EQ(status(), "Fail connect");
    ASSERT_EQ(starter.launched.size(), 1u);
    EXPECT_EQ(starter.launched[0], folder.file("Tools/Reflash"));
    // The simulator logs from another process, so the log is polled for up to 5 seconds.
    EXPECT_TRUE(waitFor([&] { return testpty::CountReceived(simLog(), "I:") >= 1; }, 5.0))
        << testpty::ReadWholeText(simLog());
    // The port is free again: the updater can open it.
    EXPECT_EQ(PortWork_Init(PortWork_Record(), 3), 1);
}

TEST_F(FirmwareUpdate, AnUpdaterThatCannotStartIsSaid) {
    installUpdater();
    // A failed launch is reported in one popup that names the path and says that it could not be
    // started.
    starter.launchResult = -1;
    chooseUpdate();
    ASSERT_EQ(starter.launched.size(), 1u);
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(folder.file("Tools/Reflash") + " could not be started"),
              std::string::npos)
        << shown[0].text;
}

TEST_F(FirmwareUpdate, AMissingUpdaterIsSaidAndTheLinkStays) {
    // Without Tools/Reflash the port stays at 3, nothing is launched, and one popup names the
    // relative path and the program folder.
    chooseUpdate();
    EXPECT_EQ(PortWork_Record()->portNumber.load(), 3);
    EXPECT_TRUE(starter.launched.empty());
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("Tools/Reflash"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find(folder.path()), std::string::npos) << shown[0].text;
}

// ---------------------------------------------------------------------------------------------
// Once for real: the desktop's opener (a stand-in xdg-open on the PATH) and a detached updater.
// ---------------------------------------------------------------------------------------------

TEST(MenuForReal, TheOpenerGetsTheManualAndTheUpdaterRunsDetached) {
    // No fixture and no recording starter are used here, so the runtime's own starter opens and
    // launches.
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ResetUserInterfaceModelForTesting();
    ResetScriptedPopups();
    StartUp_FillTables();
    folder.writeFile("Probe.uir", kProbeMenu);
    folder.writeFile("Guide-Software.pdf", "%PDF");
    ::mkdir(folder.file("bin").c_str(), 0755);
    ::mkdir(folder.file("Tools").c_str(), 0755);
    const std::string opened = folder.file("opened.txt");
    const std::string updated = folder.file("updated.txt");
    // The opener writes its first argument to opened.txt.
    folder.writeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened + "'\n");
    // The updater writes its process id and its argument count, for example "4242 0".
    folder.writeFile("Tools/Reflash", "#!/bin/sh\necho \"$$ $#\" > '" + updated + "'\n");
    ::chmod(folder.file("bin/xdg-open").c_str(), 0755);
    ::chmod(folder.file("Tools/Reflash").c_str(), 0755);
    // The folder's bin is put in front of PATH so that the opener is found there. PATH is restored
    // right after the two items fire, before the waits, so the lookup has to happen during the
    // calls.
    const char* oldPath = std::getenv("PATH");
    // getenv can return null, and a null pointer cannot build a std::string.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (folder.file("bin") + ":" + savedPath).c_str(), 1);

    const int main = LoadPanel(0, "AboutSoft.uir", 1);
    MenuStruct_Init(MenuStruct_Record(), main, "Probe.uir", 1);
    const int bar = MenuStruct_Record()->menuBar.load();
    FireMenuItem(bar, ItemNamed(bar, "EXEC_3"));
    FireMenuItem(bar, ItemNamed(bar, "EXEC_2"));
    ::setenv("PATH", savedPath.c_str(), 1);

    // Both scripts run as separate processes, so their files are polled for up to 10 seconds.
    EXPECT_TRUE(waitFor([&] { return !testpty::ReadWholeText(opened).empty(); }, 10.0));
    EXPECT_EQ(testpty::ReadWholeText(opened), folder.file("Guide-Software.pdf") + "\n");
    EXPECT_TRUE(waitFor([&] { return !testpty::ReadWholeText(updated).empty(); }, 10.0));
    // Started without arguments, as a process of its own.
    const std::string report = testpty::ReadWholeText(updated);
    // From "4242 0\n" the part from the first space is " 0\n", meaning no arguments were passed.
    EXPECT_EQ(report.substr(report.find(' ')), " 0\n");
    // stoi reads the leading process id; it differs from the test's own id, so the updater ran as
    // its own process.
    EXPECT_NE(std::stoi(report), ::getpid());
    EXPECT_TRUE(TakeShownPopups().empty());
    // Without a fixture TearDown, the shared model is reset here.
    ResetUserInterfaceModelForTesting();
}

} // namespace
