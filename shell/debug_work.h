// The debug panel ("DebugFile.uir"): the line traffic with time stamps, typed commands and the
// test ramp of "M:" commands. It is an ordinary dialog of the menu module; its behaviour comes
// from the constant names of its controls ("3_ALL_OUT" traffic window, "5O_3_ALL_OUT" Stop
// Autoscroll, "9_COMMANDSEND" Send, "DEBUG_OPT" ramp, "EXIT_PAGE" Close).
//
// Besides: the command field keeps a history of the sent commands (Up and Down, kept across runs
// in "CRV_CommandHistory.txt" beside the program) and Enter in it sends as "Send" does; a
// "DEBUG_SAVE" button writes the traffic window into a text file.
//
// The record and the window are shared by the reply thread, the spectrum thread and the
// user-interface thread: every use of them holds the record's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app_record.h"

constexpr const char* DEBUG_PANEL_FILE = "DebugFile.uir";
constexpr const char* DEBUG_HISTORY_FILE = "/CRV_CommandHistory.txt";
constexpr int DEBUG_HISTORY_SIZE = 100;
// The test ramp: M:0, M:20 ... M:1020, then down to M:0.
constexpr int DEBUG_RAMP_STEP = 20;
constexpr int DEBUG_RAMP_TOP = 1023;
// Key codes of the command field's history: Up and Down (virtual keys of EVENT_KEYPRESS).
constexpr int DEBUG_UP_KEY = 0x0600;
constexpr int DEBUG_DOWN_KEY = 0x0700;

struct DebugRecord {
    int32_t mode = 0;    // the last value of "DEBUG_OPT"
    int32_t panel = 0;   // panel of the traffic window; 0 = none
    int32_t control = 0; // the traffic window
    std::recursive_mutex lock;
};

DebugRecord* DebugWork_Record();
// Forgets the traffic window; fills the engine's debug hand-overs and the DEBUG_OPT entry of
// the operation table.
void DebugWork_INIT_POINTERS();

// "DEBUG_OPT" callback (data: the panel's PanelContext): on commit, runs the test ramp.
int MainWorking_DEBUG_OPT(int panel, int control, int event, void* ctx, int eventData1,
                          int eventData2);
DebugRecord* SetModeWork(DebugRecord* record, int mode, int panel, int control);
// Sends the 103 commands of the ramp without waiting for answers and lists each in the window.
int RunLoop(DebugRecord* record);
// Appends text to the traffic window of the open debug panel, after a time stamp (seconds since
// startTime) when withTime is 1, which begins with a line feed when newLine is 1. Dropped when
// no debug panel is open. Any thread.
void DebugWork_AddBuf(DebugRecord* record, AppRecord* app, const std::string& text, int withTime,
                      int newLine);
DebugRecord* DebugWork_ClosePanel(DebugRecord* record);

// A dialog has been opened and bound: gives its command field the history and Enter, and its
// "DEBUG_SAVE" button the saving of the window. Panels without those controls are left alone.
void DebugWork_AttachPanel(int panel);
// The commands sent from the command field, oldest first.
std::vector<std::string> DebugWork_History();
// Writes the traffic window's text into `path`. 1 on success, 0 otherwise.
int DebugWork_SaveTraffic(int panel, int control, const std::string& path);
