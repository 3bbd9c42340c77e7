// The program's own data files: the file-type list of their dialogs, opening a file for one
// writer, x/y files (a count line, then "x,y" lines) and the list of files the user selects for
// plotting or evaluation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct LogRecord;

constexpr const char* LOGFILE_FILE_TYPES =
    "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)";
constexpr const char* LOGFILE_DEFAULT_SPEC = "*.csv";

// Opens (creating when missing) a file for reading and writing, positioned at its start, and
// locks it against every other writer that locks it (another instance of the program). Returns
// the descriptor, or -1 with errno set (EWOULDBLOCK: another writer holds it).
int LogFile_OpenFile(const std::string& fileName);
// The reason of a failed LogFile_OpenFile or write, for a message.
std::string LogFile_FailureText(int error);

// Writes an x/y file: the line "n", then "%5.2f,%1.2f" per point whose x lies within the bounds
// (a bound of 0 or less is none). The file is cut to what is written. 1, or -1 when the file
// could not be opened or written.
int LogFile_OpenWriteDouble(void* unused, const double* x, const double* y, int n,
                            const std::string& fileName, int lowerX, int upperX);

// Replaces a file's contents with text (opened with LogFile_OpenFile, cut to what is written).
// 1, or -1 when the file could not be opened or written.
int LogFile_WriteWholeFile(const std::string& fileName, const std::string& text);

// Reads an x/y file. The first line's number is an upper limit of the points taken; a point
// counts only when a line end follows its line; lines that do not hold two numbers and points
// outside the bounds (0 or less = none) are skipped. Numbers are read with 32-bit float
// precision. 1 with the points in x and y (count of them in *count); -1 for a missing,
// unreadable, nearly empty (5 bytes or fewer) or count-less file, leaving x and y empty.
int LogFile_ReadBufToDouble(void* unused, const std::string& fileName, std::vector<double>* x,
                            std::vector<double>* y, int* count, int lowerX, int upperX);
// The same on the file's text already in memory.
int LogFile_ParseXYText(const char* text, size_t length, std::vector<double>* x,
                        std::vector<double>* y, int* count, int lowerX, int upperX);

// Replaces the record's selected files with the user's choice in the "Select Files" dialog.
void LogFile_OpenMUltipleFiles(LogRecord* record);
// Forgets the selected files.
void LogFile_FreeList(LogRecord* record);
