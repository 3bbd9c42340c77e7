/*
 * Appends selected fields of each "D" reply line, as a comma-separated text line, to a log file
 * the user picks. Init takes the column fields from the parsed name and remembers the panel and
 * switch name. BeginWork asks for a file, opens it at its end and makes it the open log. AddPoints
 * formats and writes each line under the lock, and StopWork or Close closes the file. A failed
 * write closes the log on the reply thread and leaves resetting the switch and the message to the
 * user-interface thread; the record's mutex is not recursive, so helpers like CloseLocked expect
 * it held and do not lock.
 */
#include "display/log_file.h"

#include "display/data_files.h"
#include "engine/handovers.h"
#include "engine/help_parse.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/userint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// The program's single record, used when INIT_POINTERS gets none and the only one handed to the
// engine.
LogRecord theRecord;

// Writes all of the text; false with errno set when the file takes less.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // The loop covers partial writes and retries calls interrupted by a signal.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing is treated as an error with EIO, so the caller always has
            // an errno to report.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Closes the file; the record's lock is held.
void CloseLocked(LogRecord* r) {
    // Safe to call repeatedly: -1 means no file is open, and logging is turned off either way.
    if (r->file >= 0) ::close(r->file);
    r->file = -1;
    r->logging = 0;
}

// A write failed on the reply thread: the log is closed already; the user-interface thread
// turns the switch off and says why.
void ReportWriteFailure(int panel, const std::string& name, const std::string& path, int error) {
    const std::string text = "Logging stopped: cannot write to the log file\n" + path + "\n" +
                             LogFile_FailureText(error);
    // The deferred call captures copies, because it runs later on the user-interface thread after
    // the record may have changed.
    PostDeferredCall([panel, name, text] {
        const int control = panel > 0 ? GetCtrlIdFromConstantName(panel, name) : 0;
        if (control > 0) {
            int off = 0;
            // The switch is set to its own off value rather than a fixed 0.
            if (GetCtrlAttribute(panel, control, ATTR_OFF_VALUE, &off) >= 0)
                SetCtrlVal(panel, control, off);
        }
        MessagePopup(LOGFILE_MESSAGE_TITLE, text);
    });
}

} // namespace

LogRecord* LogFile_Record() {
    return &theRecord;
}

LogRecord* LogFile_INIT_POINTERS(LogRecord* record) {
    LogRecord* r = record != nullptr ? record : &theRecord;
    {
        std::lock_guard<std::mutex> guard(r->lock);
        // Any open log is closed before the fields are reset.
        CloseLocked(r);
        r->timeColumn = 1;
        r->startTime = 0.0;
        r->columns = 0;
        r->columnFields.clear();
        r->panel = 0;
        r->switchName.clear();
        r->path.clear();
    }
    LogFile_FreeList(r);
    r->close = LogFile_Close;
    r->begin = LogFile_BeginWork;
    r->stop = LogFile_StopWork;
    r->addPoints = LogFile_AddPoints;
    r->init = LogFile_Init;
    if (r == &theRecord) {
        EngineHandovers& h = MainWorking_Handovers();
        h.logRecord = r;
        h.logSetTimeColumn = [](void* rec, int on) {
            auto* lr = static_cast<LogRecord*>(rec);
            std::lock_guard<std::mutex> guard(lr->lock);
            lr->timeColumn = on;
        };
        h.logInit = [](void* rec, int panel, int unused, const std::string& name) {
            LogFile_Init(static_cast<LogRecord*>(rec), panel, unused, name);
        };
        h.logBeginWork = [](void* rec) { return LogFile_BeginWork(static_cast<LogRecord*>(rec)); };
        h.logStopWork = [](void* rec) { return LogFile_StopWork(static_cast<LogRecord*>(rec)); };
        h.logAddPoints = [](void* rec, const char* line, int length) {
            LogFile_AddPoints(static_cast<LogRecord*>(rec), line, length);
        };
        h.logClose = [](void* rec) { LogFile_Close(static_cast<LogRecord*>(rec)); };
    }
    return r;
}

LogRecord* LogFile_Init(LogRecord* record, int panel, int /*unused*/, const std::string& name) {
    if (record == nullptr) return record;
    ParseList list;
    HelpParseBuf(&list, name.c_str());
    // The name is parsed before the lock is taken; a negative count gives no columns.
    std::vector<int32_t> fields(list.items, list.items + std::max(0, list.count));
    FreeHelpParseBuf(&list);
    std::lock_guard<std::mutex> guard(record->lock);
    record->columnFields = std::move(fields);
    record->columns = static_cast<int32_t>(record->columnFields.size());
    record->panel = panel;
    // The full name is kept to find the switch control by its constant name when a write fails.
    record->switchName = name;
    return record;
}

int LogFile_BeginWork(LogRecord* record) {
    if (record == nullptr) return -1;
    std::string path;
    // The dialog runs without the lock, so the reply thread can keep working while the user
    // chooses.
    const int chosen = FileSelectPopupEx("", LOGFILE_DEFAULT_SPEC, LOGFILE_FILE_TYPES,
                                         LOGFILE_DIALOG_TITLE, VAL_OK_BUTTON, false, false, &path);
    if (chosen <= 0 || path.empty()) return -1;
    const int fd = LogFile_OpenFile(path);
    // Seeking to the end makes new lines append to an existing file. errno is saved before close
    // can change it.
    if (fd < 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        MessagePopup(LOGFILE_MESSAGE_TITLE,
                     "Cannot log into the file\n" + path + "\n" + LogFile_FailureText(error));
        return -1;
    }
    std::lock_guard<std::mutex> guard(record->lock);
    CloseLocked(record); // a log still open goes first
    record->file = fd;
    record->path = path;
    record->logging = 1;
    return 1;
}

int LogFile_StopWork(LogRecord* record) {
    if (record == nullptr) return 1;
    // Goes through the record's close pointer when one is set, so a replaced close operation is
    // used.
    return record->close != nullptr ? record->close(record) : LogFile_Close(record);
}

int LogFile_Close(LogRecord* record) {
    if (record == nullptr) return 1;
    std::lock_guard<std::mutex> guard(record->lock);
    CloseLocked(record);
    return 1;
}

std::string LogFile_FormatLine(const std::vector<int32_t>& fields, bool timeColumn, double seconds,
                               const char* line, int length) {
    std::string out;
    if (timeColumn) {
        char stamp[64];
        // Seconds since the first logged line, rounded to whole seconds, followed by a comma.
        std::snprintf(stamp, sizeof stamp, "%.0f,", seconds);
        out = stamp;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const long long k = fields[i];
        // A negative field adds neither text nor a comma.
        if (k < 0) continue;
        // Field k: from byte 6k + 1 up to the "," at 6k + 6, or to the end of the line.
        const long long start = 6 * k + 1;
        // Field 1 copies bytes 7 to 11 as they are, blanks included; a field beyond the line's end
        // leaves an empty column but keeps its comma.
        if (start < length) {
            const long long end = std::min<long long>(length, 6 * k + 6);
            out.append(line + start, static_cast<size_t>(end - start));
        }
        if (i + 1 < fields.size()) out += ',';
    }
    // An overlong line is cut so that it stays below the line size with its line end.
    if (out.size() > LOGFILE_LINE_SIZE - 3) out.resize(LOGFILE_LINE_SIZE - 3);
    out += "\r\n";
    return out;
}

void LogFile_AddPoints(LogRecord* record, const char* line, int length) {
    if (record == nullptr || line == nullptr || length <= 0 || line[0] != 'D') return;
    std::unique_lock<std::mutex> guard(record->lock);
    if (record->logging == 0 || record->file < 0) return;
    double now = 0.0;
    GetCurrentDateTime(&now);
    // The first logged line sets the time origin; BeginWork does not reset it, so a later log
    // keeps counting from that first line.
    if (record->startTime == 0.0) record->startTime = now;
    const std::string text = LogFile_FormatLine(record->columnFields, record->timeColumn != 0,
                                                now - record->startTime, line, length);
    if (WriteAll(record->file, text)) return;
    // errno is saved before CloseLocked can change it, and the values needed are copied before the
    // lock is released. The popup is then posted without holding the lock.
    const int error = errno;
    const int panel = record->panel;
    const std::string name = record->switchName, path = record->path;
    CloseLocked(record);
    guard.unlock();
    ReportWriteFailure(panel, name, path, error);
}
