// Property checks of the fuzz targets: a failed check prints what was expected and aborts, so
// that libFuzzer keeps the input and the replay test fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The error output as the program started: targets whose code prints a message for every bad
// input run with stderr closed (-close_fd_mask=2), and a failed property must still be read.
inline FILE* FuzzReportFile() {
    static FILE* const file = [] {
        const int fd = dup(2);
        FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
        return f != nullptr ? f : stderr;
    }();
    return file;
}
// Taken before libFuzzer closes stderr.
inline FILE* const kFuzzReportAtStart = FuzzReportFile();

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(FuzzReportFile(), "property failed at %s:%d: %s\n", __FILE__, __LINE__,   \
                         #condition);                                                              \
            std::fprintf(FuzzReportFile(), __VA_ARGS__);                                           \
            std::fputc('\n', FuzzReportFile());                                                    \
            std::fflush(FuzzReportFile());                                                         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
