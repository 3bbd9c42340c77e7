/*
 * Runs the program in three stages over one StartupState. Begin fills the modules' operation
 * tables, reads the configuration and starts the user interface, then loads and shows the product
 * panel with its menu bar, title and port selection. RunLoop runs the event loop and saves the
 * panel's values when the loop returns normally. End discards the panel, closes the ports, waits
 * for the engine threads and releases the run-time. Begin records in state.next how far it got;
 * End reads it to decide what to undo, and End runs whether or not the loop ran.
 */
#include "shell/startup.h"

#include "display/dinamic_control.h"
#include "display/graph_working.h"
#include "display/log_file.h"
#include "engine/app_record.h"
#include "engine/engine_threads.h"
#include "runtime/atomic_file.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/popups.h"
#include "runtime/userint.h"
#include "serial/cyclic_buffer.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/config_path.h"
#include "shell/debug_work.h"
#include "shell/main_callbacks.h"
#include "shell/menu_struct.h"
#include "shell/panel_global.h"
#include "shell/product_selection.h"
#include "shell/saved_values.h"
#include "shell/version_query.h"
#include "shell/window_title.h"
#include "spectrum/spectrum_state.h"

#include <iostream>

namespace {

// Longest wait for the engine threads at shut-down: a thread may be inside a one-second
// handshake wait or a two-second write on a full device buffer.
constexpr int kEngineStopWaitMs = 3000;

std::string ReadText(const StartupConfig& c, const char* key, const char* defaultValue) {
    char value[CONFIG_VALUE_SIZE];
    // An absent key gives defaultValue; values are cut to CONFIG_VALUE_SIZE.
    GetPrivateProfileString(CONFIG_SECTION, key, defaultValue, value, sizeof value, c.path.c_str());
    return value;
}

int DefaultInit(int& argc, char** argv) {
    return InitUserInterface(argc, argv);
}

void DefaultRelease() {
    CloseUserInterface();
}

// Step 11: the first control whose constant name contains "PORTCOMBOUI" or begins with
// "PORTCOMBO" receives port selection; a connection panel opens `savedPort`.
int AttachPortSelection(int panel, int savedPort) {
    int id = 0;
    GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id);
    // The walk ends at id 0 or when the next-control query fails.
    while (id > 0) {
        std::string name;
        GetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, &name);
        // Checked before the prefix test for each control, so a name such as "PORTCOMBOUI_A" gets
        // the panel UI rather than the plain combo.
        if (name.find("PORTCOMBOUI") != std::string::npos) {
            PortCombo_InitPanelUI(PortCombo_Record(), panel, id, savedPort);
            return id;
        }
        if (name.rfind("PORTCOMBO", 0) == 0) {
            InstallCtrlCallback(panel, id, Main_COMSELECT, nullptr);
            MoveCOmboSmall(panel, id);
            InputComboValues(panel, id);
            return id;
        }
        int next = 0;
        if (GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &next) < 0) break;
        id = next;
    }
    // 0 when no control matches; Begin keeps it as portControl.
    return 0;
}

} // namespace

StartupConfig StartUp_ReadConfig(const std::string& path) {
    StartupConfig c;
    c.path = path;
    c.panelFile = ReadText(c, "Key", "");
    // A "Key" of two characters or fewer, such as an empty one, means no product has been chosen
    // yet; "FirstTime" then names the selection panel, by default "GetProduct.uir".
    if (c.panelFile.size() <= 2) c.panelFile = ReadText(c, "FirstTime", "GetProduct.uir");
    c.menuFile = ReadText(c, "Menu", "");
    c.softwareName = ReadText(c, "SoftwareName", "");
    c.exposeTime = GetPrivateProfileInt(CONFIG_SECTION, "ExposeTime", 5, path.c_str());
    // -1 when no port was saved.
    c.savedPort = GetPrivateProfileInt(CONFIG_SECTION, "Power", -1, path.c_str());
    return c;
}

void StartUp_FillTables() {
    MainWorking_INIT_POINTERS(&TheAppRecord());
    VersionQuery_INIT_POINTERS(&TheAppRecord());
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    GraphWorking_INIT_POINTERS(nullptr);
    LogFile_INIT_POINTERS(nullptr);
    // Fills the menu file's single record, the same one Begin later passes to MenuStruct_Init.
    MenuStruct_INIT_POINTERS(nullptr);
    PortCombo_INIT_POINTERS(nullptr);
    DinamicControl_INIT_POINTERS(nullptr);
    MainWorking_RegisterCallbacks();
    DebugWork_INIT_POINTERS();
    SavedValues_INIT_POINTERS();
    ProductSelection_INIT_POINTERS();
    SpectrumWork_INIT_POINTERS();
}

StartupNext StartUp_Begin(int& argc, char** argv, StartupState* state) {
    StartupState& s = *state;
    if (s.hooks.init == nullptr) s.hooks.init = DefaultInit;
    if (s.hooks.release == nullptr) s.hooks.release = DefaultRelease;
    s.panel = 0;
    s.portControl = 0;

    StartUp_FillTables(); // 1
    // A write of the configuration that was killed before its rename leaves its temporary file.
    RemoveLeftoverTemporaries(MainWorking_ConfigFilePath());
    s.config = StartUp_ReadConfig(MainWorking_ConfigFilePath());           // 2
    // An init result other than 1 stops before any panel exists; End then skips DiscardPanel.
    if (s.hooks.init(argc, argv) != 1) return s.next = STARTUP_CLOSE_PORT; // 3

    // A top-level window; only a negative result counts as failure.
    const int panel = LoadPanelGlobalM(s.config.panelFile, 0, 1); // 4
    if (panel < 0) {
        // Said where a person sees it, and the program does not end as if all went well.
        const std::string text = "The product panel \"" + s.config.panelFile +
                                 "\" named in CRV_Config.ini cannot be loaded from the "
                                 "program folder " +
                                 GetPanelFileFolder() + ".";
        std::cerr << "corvane-control: " << text << "\n";
        MessagePopup("Corvane Control", text);
        // The non-zero exit code reaches StartUp_Run's caller.
        s.exitCode = 1;
        return s.next = STARTUP_CLOSE_PORT;
    }
    s.panel = panel;
    // Menu bar number 1; a menu bar that fails to load does not stop the start.
    MenuStruct_Init(MenuStruct_Record(), panel, s.config.menuFile, 1); // 5

    // argv[0] is passed only when argc is above 0.
    s.title = MainWorking_TitleText(s.config.softwareName, argc > 0 ? argv[0] : nullptr); // 6, 7
    SetPanelAttribute(panel, ATTR_TITLE, s.title);                                        // 8
    TheAppRecord().exposeTime.store(s.config.exposeTime);                                 // 9

    InstallPanelCallback(panel, MainWorking_panelCB, nullptr); // 10
    // If the panel cannot be shown, End still discards it.
    if (DisplayPanel(panel) < 0) return s.next = STARTUP_DISCARD_PANEL;

    s.portControl = AttachPortSelection(panel, s.config.savedPort); // 11
    return s.next = STARTUP_RUN_LOOP;
}

int StartUp_RunLoop(StartupState* state) {
    (void)state;
    const int result = RunUserInterface();
    // A non-negative result means the loop ended normally, and only then are the values saved.
    if (result >= 0) {
        MainWorking_SaveToIni();
        QuitUserInterface(0);
    }
    return result;
}

void StartUp_End(StartupState* state) {
    StartupState& s = *state;
    // The panel is discarded unless Begin stopped at STARTUP_CLOSE_PORT.
    if (s.next != STARTUP_CLOSE_PORT && s.panel > 0) DiscardPanel(s.panel); // 13
    s.panel = 0;
    PortCombo_CloseAll(); // 14
    // The engine threads were told to stop; they end before the run-time they use goes away.
    MainWorking_WaitForEngineThreads(kEngineStopWaitMs);
    if (s.hooks.release) s.hooks.release(); // 15
}

int StartUp_Run(int& argc, char** argv, const RuntimeHooks& hooks) {
    StartupState state;
    state.hooks = hooks;
    // The loop runs only when Begin reached STARTUP_RUN_LOOP; End runs in every case.
    if (StartUp_Begin(argc, argv, &state) == STARTUP_RUN_LOOP) StartUp_RunLoop(&state);
    StartUp_End(&state);
    return state.exitCode;
}
