/*
 * Turns the main panel's menu bar into actions and manages the one dialog panel that those actions
 * or the debug hand-over open. Init walks the loaded bar and installs a callback on each item
 * whose constant name has a known prefix, with the record as callback data. The installed
 * callbacks either open a dialog through the record's openDialog operation, start an outside
 * action, or quit. LoadUIDialog binds the dialog to the app record's other-panel context, and
 * every close path goes through CloseDialog, which unbinds before it discards. INIT_POINTERS has
 * to run before Init, because Init installs record->loadItem and record->execItem as they stand.
 */
#include "shell/menu_struct.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "engine/binding.h"
#include "engine/handovers.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/this_path.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/debug_work.h"
#include "shell/panel_global.h"

namespace {

// The file's single record: the debug-panel hand-over uses it, and so does any callback that
// receives null data.
MenuRecord theRecord;

MenuRecord* RecordOf(void* data) {
    return data != nullptr ? static_cast<MenuRecord*>(data) : &theRecord;
}

std::string ItemName(int menuBar, int item) {
    std::string name;
    GetMenuBarAttribute(menuBar, item, ATTR_MENU_CONSTANT_NAME, &name);
    // Capped at MENU_NAME_LIMIT characters; for example, a 120-character name keeps its first 100,
    // which leaves the prefix checks unaffected.
    if (name.size() > static_cast<std::size_t>(MENU_NAME_LIMIT)) name.resize(MENU_NAME_LIMIT);
    return name;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // rfind from position 0 compares only at the start, so "XLOAD_A" does not count as a "LOAD_"
    // item.
    return text.rfind(prefix, 0) == 0;
}

int MenuInt(int menuBar, int menuOrItem, int attr) {
    int v = 0;
    // A failed attribute query reads as 0, which ends Init's menu and item walks, since they stop
    // at ids of 0 or below.
    if (GetMenuBarAttribute(menuBar, menuOrItem, attr, &v) < 0) return 0;
    return v;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    // Only a regular file passes; a directory or an absent path fails.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file the item needs is not beside the program: the person learns which and where.
void SayMissing(const std::string& folder, const char* file) {
    // The MENU_ file constants begin with '/', so dropping it gives a bare name such as
    // "Guide.pdf" for the message.
    const std::string name = file[0] == '/' ? file + 1 : file;
    MessagePopup("Corvane Control", "\"" + name + "\" is not in the program folder " + folder +
                                        ".\nInstall it there to use this menu item.");
}

// The desktop has no program to open documents and addresses with (xdg-open): the person is told
// what to open by hand, rather than the item doing nothing.
void OpenOrSay(const std::string& documentOrAddress) {
    // Any non-negative result counts as opened; only a negative one brings the popup.
    if (OpenDocumentInDefaultViewer(documentOrAddress, 0) >= 0) return;
    MessagePopup("Corvane Control",
                 "No program to open it with was found (xdg-open, of the package xdg-utils).\n"
                 "Open it by hand: " +
                     documentOrAddress);
}

void ShowLinkColor(int32_t color) {
    PortComboRecord* ports = PortCombo_Record();
    // setColor may be unset, and then the colour is left as it is.
    if (ports->setColor != nullptr) ports->setColor(ports, color);
}

void StartUpdater(const std::string& folder) {
    const std::string updater = folder + MENU_UPDATER;
    // The updater must be a regular file that this process may execute; if not, the person is told
    // and the port is not touched.
    if (!IsFile(updater) || ::access(updater.c_str(), X_OK) != 0) {
        SayMissing(folder, MENU_UPDATER);
        return;
    }
    PortRecord* port = PortWork_Record();
    // The device leaves PC control; the port is marked closed before it closes, so the send
    // thread writes nothing more.
    PortWork_Write(port, "I:", 0);
    // Closed only when a port number above 0 is held, so a port that is already closed is not
    // closed again.
    if (port->portNumber.load() > 0) PortWork_Close(port);
    ShowLinkColor(PORTCOMBO_RED);
    SleepMs(MENU_UPDATER_PAUSE_MS);
    if (LaunchExecutable(updater) < 0)
        MessagePopup("Corvane Control", "The updater " + updater +
                                            " could not be started.\nThe port is closed: choose "
                                            "it again in the port list to go on.");
}

void OpenBesideProgram(const std::string& folder, const char* file) {
    const std::string path = folder + file;
    if (!IsFile(path)) {
        SayMissing(folder, file);
        return;
    }
    OpenOrSay(path);
}

void OpenDebugPanel() {
    MenuRecord* record = &theRecord;
    // An openDialog left null falls back to the default loader.
    auto open = record->openDialog ? record->openDialog : MenuStruct_LoadUIDialog;
    // Opened with asChild 0, so the debug panel is a top-level window.
    open(record, DEBUG_PANEL_FILE, 0);
    double now = 0.0;
    GetCurrentDateTime(&now);
    TheAppRecord().startTime.store(now);
}

} // namespace

MenuRecord* MenuStruct_Record() {
    return &theRecord;
}

MenuRecord* MenuStruct_INIT_POINTERS(MenuRecord* record) {
    MenuRecord* r = record != nullptr ? record : &theRecord;
    // Both handles read 0 until Init stores the main panel and a loaded bar.
    r->menuBar.store(0);
    r->mainPanel.store(0);
    r->exit.closeOperation = MenuStruct_CloseComit;
    r->init = MenuStruct_Init;
    r->openDialog = MenuStruct_LoadUIDialog;
    r->closeButton = MenuStruct_CloseComit;
    r->loadItem = MenuStruct_LoadNewDialog;
    r->execItem = MenuStruct_AppExecute;
    // Lets the engine open the debug panel through this file's record.
    MainWorking_Handovers().openDebugPanel = OpenDebugPanel;
    return r;
}

int MenuStruct_Init(MenuRecord* record, int panel, const std::string& menuFile, int menuBarNumber) {
    record->mainPanel.store(panel);
    // Cleared before loading, so an empty name or a failed load leaves menuBar at 0.
    record->menuBar.store(0);
    if (menuFile.empty()) return 1;
    const int bar = LoadMenuGlobal(panel, menuFile, menuBarNumber);
    if (bar <= 0) {
        std::cerr << "corvane-control: the menu bar \"" << menuFile
                  << "\" cannot be loaded; the program runs without it\n";
        return 1;
    }
    record->menuBar.store(bar);
    // Walks the top-level menus and their items through first/next ids; items of submenus are
    // never reached.
    for (int menu = MenuInt(bar, 0, ATTR_FIRST_MENU_ID); menu > 0;
         menu = MenuInt(bar, menu, ATTR_NEXT_MENU_ID)) {
        for (int item = MenuInt(bar, menu, ATTR_FIRST_ITEM_ID); item > 0;
             item = MenuInt(bar, item, ATTR_NEXT_ITEM_ID)) {
            const std::string name = ItemName(bar, item);
            // Both prefixes go to loadItem, which tells them apart itself; items with other names
            // get no callback here.
            if (StartsWith(name, "LOAD_") || StartsWith(name, "LOAD0_")) {
                InstallMenuCallback(bar, item, record->loadItem, record);
            } else if (StartsWith(name, "EXEC_")) {
                InstallMenuCallback(bar, item, record->execItem, record);
            } else if (StartsWith(name, "EXIT_ALL")) {
                InstallMenuCallback(bar, item, MenuStruct_CloseProgram, record);
            }
        }
    }
    return 1;
}

void MenuStruct_LoadNewDialog(int menuBar, int menuItem, void* data, int /*panel*/) {
    MenuRecord* record = RecordOf(data);
    const std::string name = ItemName(menuBar, menuItem);
    const bool topLevel = name.find("LOAD0_") != std::string::npos;
    // Prefix length to strip: "LOAD0_Setup" cuts 6 and opens "Setup.uir" top-level (asChild 0),
    // while "LOAD_Setup" cuts 5 and opens it as a child (asChild 1).
    const std::size_t cut = topLevel ? 6 : 5;
    // Keeps substr from throwing when the name is shorter than its cut.
    if (name.size() < cut) return;
    auto open = record->openDialog ? record->openDialog : MenuStruct_LoadUIDialog;
    open(record, name.substr(cut) + ".uir", topLevel ? 0 : 1);
}

void MenuStruct_AppExecute(int menuBar, int menuItem, void* /*record*/, int /*panel*/) {
    char buffer[500];
    // On failure the folder is empty, so the file actions look for their files under the bare
    // constants.
    const std::string folder = GetThisPath(buffer, sizeof buffer) ? buffer : "";
    const std::string name = ItemName(menuBar, menuItem);
    // Index 5 is the character after "EXEC_": "EXEC_3" gives '3', the software manual. Names of
    // five characters or fewer give '\0' and fall to the default.
    switch (name.size() > 5 ? name[5] : '\0') {
    case '1':
        OpenOrSay(MENU_WEB_ADDRESS);
        break;
    case '2':
        StartUpdater(folder);
        break;
    case '3':
        OpenBesideProgram(folder, MENU_SOFTWARE_MANUAL);
        break;
    case '4':
        OpenBesideProgram(folder, MENU_HARDWARE_MANUAL);
        break;
    case '5':
        OpenBesideProgram(folder, MENU_GUIDE);
        break;
    default:
        // Any other digit, such as "EXEC_9", opens the program folder itself.
        OpenOrSay(folder);
        break;
    }
}

void MenuStruct_CloseProgram(int /*menuBar*/, int /*menuItem*/, void* /*record*/, int /*panel*/) {
    // Ends the user-interface loop with code 0.
    QuitUserInterface(0);
}

int MenuStruct_LoadUIDialog(MenuRecord* record, const std::string& file, int asChild) {
    AppRecord& app = TheAppRecord();
    if (app.otherPanel.panel.load() != 0) return 0; // one dialog at a time
    // Only asChild 1 parents the dialog to the main panel; any other value gives a top-level
    // window.
    const int parent = asChild == 1 ? record->mainPanel.load() : 0;
    const int panel = LoadPanelGlobalM(file, parent, 1);
    // On a failed load nothing is bound or marked pending, and 0 is returned.
    if (panel <= 0) {
        std::cerr << "corvane-control: the dialog \"" << file << "\" cannot be loaded\n";
        return 0;
    }
    DisplayPanel(panel);
    InstallPanelCallback(panel, MenuStruct_panelClose, record);
    // A null operation-table entry falls back to the default binder; record->exit is passed as the
    // close handler.
    auto bind = app.ops.InitOtherPanel ? app.ops.InitOtherPanel : MainWorking_InitOtherPanel;
    bind(&app, &record->exit, panel);
    DebugWork_AttachPanel(panel);
    // Set last, once the panel is shown, bound and attached.
    app.otherPanel.pending.store(1);
    return panel;
}

void MenuStruct_CloseDialog(int panel) {
    AppRecord& app = TheAppRecord();
    // A panel that is not the open dialog, or panel 0, is ignored, so a repeated close event does
    // nothing.
    if (app.otherPanel.panel.load() != panel || panel == 0) return;
    auto unbind = app.ops.CloseOtherPanel ? app.ops.CloseOtherPanel : MainWorking_CloseOtherPanel;
    // The app record is unbound before the panel is discarded, so it never holds a discarded
    // panel.
    unbind(&app);
    DiscardPanel(panel);
}

int MenuStruct_CloseComit(int panel, int /*control*/, int event, void* /*record*/,
                          int /*eventData1*/, int /*eventData2*/) {
    // Losing the focus also closes the dialog, not only a commit.
    if (event == EVENT_COMMIT || event == EVENT_LOST_FOCUS) MenuStruct_CloseDialog(panel);
    return 0;
}

int MenuStruct_panelClose(int panel, int event, void* /*record*/, int /*eventData1*/,
                          int /*eventData2*/) {
    // The dialog takes the focus back whenever it loses it, which keeps it active until it is
    // closed.
    if (event == EVENT_LOST_FOCUS) SetActivePanel(panel);
    if (event == EVENT_CLOSE) MenuStruct_CloseDialog(panel);
    return 0;
}
