// The menu bar of the main panel and the dialog panels.
//
// The menu bar is loaded from the panel file named by the configuration key "Menu"; each item
// gets its action from the prefix of its constant name: "LOAD_<stem>" opens <stem>.uir as a
// child of the main panel, "LOAD0_<stem>" as a top-level window, "EXEC_<digit>" an outside action
// (web page, firmware updater, manuals, program folder) and "EXIT_ALL" ends the program.
//
// The module also owns the dialog panels (the menu's dialogs and the debug panel): at most one is
// open at a time, bound to the AppRecord's second PanelContext; closing it unbinds it first and
// then discards it. Everything runs on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/app_record.h"

struct MenuRecord;
using MenuInitFn = int (*)(MenuRecord* record, int panel, const std::string& menuFile,
                           int menuBarNumber);
using MenuOpenDialogFn = int (*)(MenuRecord* record, const std::string& file, int asChild);

// The maker's web page (item "EXEC_1").
constexpr const char* MENU_WEB_ADDRESS = "https://www.corvane.com/";
// Beside the program: the firmware updater ("EXEC_2") and the manuals ("EXEC_3" to "EXEC_5").
constexpr const char* MENU_UPDATER = "/Tools/Reflash";
constexpr const char* MENU_SOFTWARE_MANUAL = "/Guide-Software.pdf";
constexpr const char* MENU_HARDWARE_MANUAL = "/Guide-Hardware.pdf";
constexpr const char* MENU_GUIDE = "/Guide.pdf";
// Pause between closing the port and starting the firmware updater.
constexpr int MENU_UPDATER_PAUSE_MS = 100;
constexpr int MENU_NAME_LIMIT = 100;

struct MenuRecord {
    // First member: the close operation binding installs on a dialog's "EXIT_PAGE" controls,
    // with this record as their callback data.
    ExitHandler exit;
    std::atomic<int32_t> menuBar{0};   // 0 before MenuStruct_Init or when none could be loaded
    std::atomic<int32_t> mainPanel{0}; // the panel the menu bar belongs to
    MenuInitFn init = nullptr;
    MenuOpenDialogFn openDialog = nullptr;
    CtrlCallbackPtr closeButton = nullptr;
    MenuCallbackPtr loadItem = nullptr;
    MenuCallbackPtr execItem = nullptr;
};

// The program's one record.
MenuRecord* MenuStruct_Record();
// Prepares `record` (or the program's one record): no menu bar, the operations set, the
// hand-over that opens the debug panel filled. Returns the record.
MenuRecord* MenuStruct_INIT_POINTERS(MenuRecord* record = nullptr);

// Loads menu bar number `menuBarNumber` of `menuFile` onto `panel` and gives every item of its
// menus (not of submenus) its action. A file that cannot be loaded leaves the panel without a
// menu bar, said on stderr; an empty file name means no menu bar. Returns 1.
int MenuStruct_Init(MenuRecord* record, int panel, const std::string& menuFile, int menuBarNumber);
// Menu callbacks (callback data: the record).
void MenuStruct_LoadNewDialog(int menuBar, int menuItem, void* record, int panel);
void MenuStruct_AppExecute(int menuBar, int menuItem, void* record, int panel);
void MenuStruct_CloseProgram(int menuBar, int menuItem, void* record, int panel);

// Opens panel 1 of `file` as a dialog (a child of the main panel when asChild is 1), binds it
// and marks it pending so that the send thread sends what its controls ask. Nothing happens
// while a dialog is open. Returns the dialog's panel, or 0 when none was opened.
int MenuStruct_LoadUIDialog(MenuRecord* record, const std::string& file, int asChild);
// "EXIT_PAGE" controls: on commit or when the control loses the focus, closes the dialog.
int MenuStruct_CloseComit(int panel, int control, int event, void* record, int eventData1,
                          int eventData2);
// The dialog's panel callback: it takes the focus back when it loses it; the close box closes it.
int MenuStruct_panelClose(int panel, int event, void* record, int eventData1, int eventData2);
// Unbinds and discards the open dialog, if any.
void MenuStruct_CloseDialog(int panel);
