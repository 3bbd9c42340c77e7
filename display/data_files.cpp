/*
 * Reads and writes x/y text files made of a count line followed by one "x,y" line per point.
 * Writing formats each in-bounds point with two fixed decimals into a single string, which
 * LogFile_WriteWholeFile writes under the exclusive lock that LogFile_OpenFile takes. Reading
 * loads the whole regular file in 64 KiB chunks and passes the text to LogFile_ParseXYText, which
 * parses with from_chars and so does not depend on the locale. The LogRecord's selected-file list
 * is either replaced by the dialog's choice or cleared.
 */
#include "display/data_files.h"

#include "display/log_file.h"
#include "runtime/popups.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shorter text is refused with -1 before the count is read.
constexpr size_t kMinFileBytes = 6; // a file of 5 bytes or fewer holds no point

// These are the characters isspace accepts in the "C" locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// A decimal number as the C library's scanf reads it with the "C" locale: blanks, an optional
// sign, the number (no hexadecimal). from_chars never depends on the program's locale (the
// view sets the user's).
template <class T> const char* ReadNumber(const char* p, const char* end, T* value) {
    p = SkipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        // Without this check "--5" would be accepted: from_chars would read "-5", and the negation
        // would turn it into 5.
        if (p < end && (*p == '+' || *p == '-')) return nullptr;
    }
    T v{};
    const auto [next, ec] = std::from_chars(p, end, v);
    // An out-of-range value (result_out_of_range) or a missing number refuses the whole number.
    if (ec != std::errc() || next == p) return nullptr;
    *value = negative ? -v : v;
    return next;
}

// "x,y" at the start of a line.
bool ReadPoint(const char* p, const char* end, float* x, float* y) {
    p = ReadNumber(p, end, x);
    // Blanks may come before each number but not before the comma, so "1.0 ,2" is refused. Text
    // after y is ignored.
    if (p == nullptr || p >= end || *p != ',') return false;
    return ReadNumber(p + 1, end, y) != nullptr;
}

bool OutsideBounds(double x, int lowerX, int upperX) {
    // Example with lowerX 250 and upperX 700: x = 249.99 is skipped and x = 700 is kept. A bound
    // of 0 turns that side's test off.
    return (lowerX > 0 && x < lowerX) || (upperX > 0 && x > upperX);
}

// "%.2f" with the "C" locale, padded with leading blanks to `width`.
void AppendFixed2(std::string* out, double v, int width) {
    char text[64];
    // Example: 3.14159 at width 5 gives " 3.14". At width 1 nothing is padded. A value whose fixed
    // form does not fit in 64 characters leaves n at 0, so only the padding is appended.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    const size_t n = ec == std::errc() ? static_cast<size_t>(end - text) : 0;
    if (static_cast<int>(n) < width) out->append(static_cast<size_t>(width) - n, ' ');
    out->append(text, n);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A partial write moves on by what was written; a write interrupted by a signal is
        // retried. Any other error, or a write of 0 bytes, gives false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int LogFile_OpenFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // LOCK_NB makes a lock held by another holder fail at once with EWOULDBLOCK instead of
    // waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved across close so the caller sees flock's error and not close's.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string LogFile_FailureText(int error) {
    if (error == EWOULDBLOCK) return "The file is in use by another program writing to it.";
    if (error == EISDIR) return "This is a folder, not a file.";
    if (error == EACCES || error == EPERM) return "Permission denied.";
    if (error == ENOSPC) return "The disk is full.";
    if (error == EROFS) return "The disk is read-only.";
    if (error == ENOENT) return "The folder does not exist.";
    return std::strerror(error);
}

int LogFile_OpenWriteDouble(void* /*unused*/, const double* x, const double* y, int n,
                            const std::string& fileName, int lowerX, int upperX) {
    // An n of 0 with null arrays is allowed and writes just "0\n". The count line holds n, not the
    // number of points kept inside the bounds, which is why the reader treats the count only as a
    // limit.
    if (n < 0 || (n > 0 && (x == nullptr || y == nullptr))) return -1;
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        if (OutsideBounds(x[i], lowerX, upperX)) continue;
        AppendFixed2(&text, x[i], 5);
        text += ',';
        AppendFixed2(&text, y[i], 1);
        text += '\n';
    }
    return LogFile_WriteWholeFile(fileName, text);
}

int LogFile_WriteWholeFile(const std::string& fileName, const std::string& text) {
    const int fd = LogFile_OpenFile(fileName);
    if (fd < 0) return -1;
    // The file is truncated only after the lock is held. O_TRUNC at open would cut a file that
    // another writer still holds.
    const bool ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, text);
    // A failing close also gives -1, even when every write succeeded.
    return ::close(fd) == 0 && ok ? 1 : -1;
}

int LogFile_ParseXYText(const char* text, size_t length, std::vector<double>* x,
                        std::vector<double>* y, int* count, int lowerX, int upperX) {
    if (x == nullptr || y == nullptr || count == nullptr) return -1;
    // Outputs are cleared first so every -1 return leaves them empty.
    x->clear();
    y->clear();
    *count = 0;
    if (text == nullptr || length < kMinFileBytes) return -1;
    const char* const end = text + length;
    int limit = 0;
    // A limit of 0 or less takes no points but still returns 1.
    if (ReadNumber(text, end, &limit) == nullptr) return -1;
    // The count is only an upper limit: room for the lines the file really has.
    const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', length));
    while (*count < limit && lineEnd != nullptr) {
        const char* line = lineEnd + 1;
        lineEnd =
            static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        float px = 0, py = 0;
        const char* stop = lineEnd != nullptr ? lineEnd : end;
        // Skipped lines do not use up the limit. Example: with limit 3 and lines "1,2", "abc",
        // "3,4", "5,6", "7,8", the points taken are 1,2, 3,4 and 5,6.
        if (!ReadPoint(line, stop, &px, &py) || OutsideBounds(px, lowerX, upperX)) continue;
        if (lineEnd == nullptr) break; // the last line without a line end does not count
        // The values stored come from the float parse, so they carry only float precision.
        x->push_back(px);
        y->push_back(py);
        ++*count;
    }
    return 1;
}

int LogFile_ReadBufToDouble(void* /*unused*/, const std::string& fileName, std::vector<double>* x,
                            std::vector<double>* y, int* count, int lowerX, int upperX) {
    if (x != nullptr) x->clear();
    if (y != nullptr) y->clear();
    if (count != nullptr) *count = 0;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    std::string text;
    // A folder or a device is refused with -1 without reading it.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok) return -1;
    return LogFile_ParseXYText(text.data(), text.size(), x, y, count, lowerX, upperX);
}

void LogFile_OpenMUltipleFiles(LogRecord* record) {
    if (record == nullptr) return;
    // The list is cleared first, so a cancelled dialog (n <= 0) leaves no selection instead of the
    // old one.
    LogFile_FreeList(record);
    std::vector<std::string> paths;
    const int n = MultiFileSelectPopupEx("", LOGFILE_DEFAULT_SPEC, LOGFILE_FILE_TYPES,
                                         LOGFILE_SELECT_TITLE, false, false, &paths);
    if (n <= 0) return;
    record->selectedFiles = std::move(paths);
    // selectedCount is kept equal to the list's size.
    record->selectedCount = static_cast<int32_t>(record->selectedFiles.size());
}

void LogFile_FreeList(LogRecord* record) {
    if (record == nullptr) return;
    record->selectedFiles.clear();
    record->selectedCount = 0;
}
