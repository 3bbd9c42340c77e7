// Product selection: the configuration panels ("GetProduct.uir" at the first start, the dialog
// "GetProductIn.uir" later) save the chosen product panel and serial port into the
// configuration file, and the program starts itself anew with them.
#pragma once

#include "engine/app_record.h"

constexpr const char* PRODUCT_WITH_SENSOR = "Arvel7.uir";
constexpr const char* PRODUCT_WITHOUT_SENSOR = "DINAMIC_LEDS.uir";
// The menu bar the product selection names when the configuration names none.
constexpr const char* DEFAULT_MENU_BAR = "DEFAULTMENU.UIR";
// Pause before the user-interface loop is told to end and the program is started again.
constexpr int RELOAD_PAUSE_MS = 400;

// Writes "Key" (from the product flag "V_D_OUO_2") and "Power" of the section "Section", in one
// replacement of the file, and "Menu" (DEFAULT_MENU_BAR) when the file has no such key. Mode 1:
// "Power" is the open port (-1 when none); mode 2: the port of the "COM_POWER" ring when one is
// chosen, else "Power" stays. Other modes write nothing. Always 1.
int MainWorking_SaveCnfig(int mode, PanelContext* ctx);
// "SAVE_LOAD" (mode 1) and "SAVE2_LOAD" (mode 2) buttons, callback data the PanelContext: on
// commit, save the configuration, end the user-interface loop and start the program again
// without arguments.
int MainWorking_SaveAndReload(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
int MainWorking_SaveAndReload2(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);

// Fills the engine's hand-overs of the two buttons.
void ProductSelection_INIT_POINTERS();
