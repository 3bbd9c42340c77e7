// The data log: while the user has the log switch on, every answer to the value poll ("D"
// lines) is appended to a file of the user's choice as one comma-separated line, optionally
// preceded by the seconds since the first line logged in this run of the program.
//
// The reply thread appends, the user-interface thread opens and closes: the record's lock makes
// the two exclusive, so the switch never closes the file under a write. Every line is written
// to the file with one system call before the next reply is taken, so a crash of the program
// loses no logged line.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr int LOGFILE_LINE_SIZE = 100; // a line with its line end stays below this
constexpr const char* LOGFILE_DIALOG_TITLE = "New log file";
constexpr const char* LOGFILE_SELECT_TITLE = "Select Files";
constexpr const char* LOGFILE_MESSAGE_TITLE = "Data log";

struct LogRecord;
using LogOpFn = int (*)(LogRecord* record);
using LogAddPointsFn = void (*)(LogRecord* record, const char* line, int length);
using LogInitFn = LogRecord* (*)(LogRecord* record, int panel, int unused, const std::string& name);

struct LogRecord {
    int file = -1;          // descriptor of the open log file; -1 when none
    int32_t logging = 0;    // 1 while a log file is open
    int32_t timeColumn = 1; // 1: each line begins with the elapsed seconds
    double startTime = 0.0; // GetCurrentDateTime of the first logged line; 0.0 until then
    int32_t columns = 0;    // number of logged fields
    std::vector<int32_t> columnFields;      // reply field number of each column
    std::vector<std::string> selectedFiles; // full paths of the last multiple-file selection
    int32_t selectedCount = 0;
    LogOpFn close = nullptr, begin = nullptr, stop = nullptr;
    LogAddPointsFn addPoints = nullptr;
    LogInitFn init = nullptr;

    // The switch that turns the log on (to turn it back off when a write fails), the file's
    // path for messages, and the lock between the reply thread and the user-interface thread.
    int panel = 0;
    std::string switchName;
    std::string path;
    std::mutex lock;
};

// The program's one record.
LogRecord* LogFile_Record();
// Prepares the record (or the program's one, given none): operations set, no file, no columns,
// time column on, start time 0.0, no selection; closes a file left open. Fills the engine's
// "LGFIL" hand-overs with the program's record.
LogRecord* LogFile_INIT_POINTERS(LogRecord* record = nullptr);
// Columns from the numbers of the log control's constant name ("LGFILD_1_2_0": 1, 2, 0).
LogRecord* LogFile_Init(LogRecord* record, int panel, int unused, const std::string& name);
// Asks for the file ("New log file") and opens it for appending. 1 when logging; -1 when the user
// chose none, or when the file cannot be opened (after a message with the reason).
int LogFile_BeginWork(LogRecord* record);
// Closes the log through the record's close operation. 1.
int LogFile_StopWork(LogRecord* record);
// Closes the log file when one is open. 1.
int LogFile_Close(LogRecord* record);
// Appends one line for a "D" reply while logging. A failed write closes the log, turns the
// switch off and says why.
void LogFile_AddPoints(LogRecord* record, const char* line, int length);
// The line LogFile_AddPoints writes for a reply, with its line end; `seconds` is the time
// column's value when it is on.
std::string LogFile_FormatLine(const std::vector<int32_t>& fields, bool timeColumn, double seconds,
                               const char* line, int length);
