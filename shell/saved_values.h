// Saved values and on-load commands of the product panel.
//
// The section "SAVE" of the configuration file holds one line per saved control, key = its
// constant name, value = its value text as the engine renders it for a command. The program
// never adds or removes lines there: which controls are saved is decided by the file. Values are
// put back into the controls when the panel is bound, and written back at the end of the program.
//
// An on-load control (a name containing "_ONE", such as "J_D_ONE") holds a list
// ";index;control;index;control;" and sends one command "J:index,value,index,value" each time the
// panel is bound. Everything here runs on the user-interface thread.
#pragma once

#include <string>

#include "engine/app_record.h"

constexpr const char* SAVED_VALUES_SECTION = "SAVE";
// Longest on-load command (without its line end), longest index and control name of a pair.
constexpr int ONLOAD_COMMAND_LIMIT = 99;
constexpr int ONLOAD_INDEX_LIMIT = 3;
constexpr int ONLOAD_NAME_LIMIT = 49;
// A failing on-load write is tried this many more times, this long apart.
constexpr int ONLOAD_RETRIES = 10;
constexpr int ONLOAD_RETRY_MS = 50;

// Puts the saved values back into ctx's panel; with sendFlag 1 also sends the panel's on-load
// commands. Returns the number of controls restored.
int MainWorking_InitSaveAndSendOne(PanelContext* ctx, int sendFlag);
// Refreshes the value of every "SAVE" line whose control is a command position of the product
// panel, all in one replacement of the file. Always 1.
int MainWorking_SaveToIni();
// Control callback available to panel files by name: on commit, saves the values and ends the
// user-interface loop.
int MainWorking_QuitCallback(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);

// The on-load command of an on-load control: its name's first letter, ":" and the pairs whose
// control is a command position of ctx's table, each "index,value", separated by ",".
std::string MainWorking_OnLoadCommand(const PanelContext* ctx, const std::string& name,
                                      const std::string& list);

// Fills the engine's saved-values hand-over and operation-table entry.
void SavedValues_INIT_POINTERS();
