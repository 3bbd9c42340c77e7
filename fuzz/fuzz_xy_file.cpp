// The x/y file reader on any text and bounds. Input: lower bound byte, upper bound byte (signed;
// 0 or less is no bound), then the file's text. Checked:
//  - the file is refused exactly when it is 5 bytes or shorter or does not begin with a count
//    whose digits fit an int (read as strtol reads it), and a refusal leaves no point;
//  - the points taken are no more than the count, lie within the bounds and come, in order,
//    from distinct lines after the count line that each end with a line end (each line read
//    again with strtof, decimal numbers only);
//  - while fewer points than the count were taken, no plainly written point was passed over
//    (a line of decimals "x,y" with a line end, within the bounds);
//  - the points written with the x/y writer read back from the file as written (two decimals).
#include "display/data_files.h"
#include "fuzz/fuzz_check.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool Outside(double x, int lower, int upper) {
    return (lower > 0 && x < lower) || (upper > 0 && x > upper);
}

// "x,y" at the start of a line, read with the C library (the fuzzer runs in the "C" locale).
// The reader takes decimal numbers only: "0x1" reads as 0 followed by other text.
bool StrtofPoint(std::string line, float* x, float* y) {
    for (char& c : line)
        if (c == 'x' || c == 'X') c = '#';
    const char* p = line.c_str();
    char* end = nullptr;
    errno = 0;
    *x = std::strtof(p, &end);
    if (end == p || *end != ',') return false;
    p = end + 1;
    *y = std::strtof(p, &end);
    return end != p;
}

bool Digits(const std::string& s, size_t* i, size_t most) {
    const size_t start = *i;
    while (*i < s.size() && *i - start < most && s[*i] >= '0' && s[*i] <= '9')
        ++*i;
    return *i > start && (*i >= s.size() || s[*i] < '0' || s[*i] > '9');
}

// A plainly written decimal: optional '-', 1 to 6 digits, optionally '.' and 1 to 3 digits.
bool PlainNumber(const std::string& s, size_t* i) {
    if (*i < s.size() && s[*i] == '-') ++*i;
    if (!Digits(s, i, 6)) return false;
    if (*i < s.size() && s[*i] == '.') {
        ++*i;
        return Digits(s, i, 3);
    }
    return true;
}

// "x,y" of plain decimals, then nothing or a CR.
bool PlainPoint(const std::string& line) {
    size_t i = 0;
    if (!PlainNumber(line, &i) || i >= line.size() || line[i] != ',') return false;
    ++i;
    if (!PlainNumber(line, &i)) return false;
    return i == line.size() || (i + 1 == line.size() && line[i] == '\r');
}

bool SameFloat(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

const std::string& ScratchFile() {
    static const std::string path = "/dev/shm/corvane-fuzz-xy-" + std::to_string(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int lower = static_cast<int8_t>(data[0]);
    const int upper = static_cast<int8_t>(data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<double> x{1.0}, y{2.0};
    int count = 7;
    const int result = LogFile_ParseXYText(text.data(), text.size(), &x, &y, &count, lower, upper);

    // The count, read as the C library reads an int.
    const std::string head = text.c_str();
    char* after = nullptr;
    errno = 0;
    const long limit = std::strtol(head.c_str(), &after, 10);
    const bool readable =
        after != head.c_str() && errno != ERANGE && limit >= -INT_MAX && limit <= INT_MAX;
    const bool refused = text.size() <= 5 || !readable;
    FUZZ_CHECK(result == (refused ? -1 : 1), "result %d, expected %d", result, refused ? -1 : 1);
    FUZZ_CHECK(x.size() == y.size() && count == static_cast<int>(x.size()),
               "count %d with %zu x and %zu y", count, x.size(), y.size());
    if (refused) {
        FUZZ_CHECK(count == 0, "a refused file gave %d points", count);
        return 0;
    }
    FUZZ_CHECK(count <= std::max(0L, limit), "%d points for a count of %ld", count, limit);

    // The lines after the first line end, each with its line end.
    std::vector<std::string> lines;
    size_t start = text.find('\n');
    while (start != std::string::npos) {
        const size_t end = text.find('\n', start + 1);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start + 1, end - start - 1));
        start = end;
    }
    size_t taken = 0;
    int plain = 0; // plainly written points within the bounds
    for (const std::string& line : lines) {
        float lx = 0, ly = 0;
        if (taken < x.size() && StrtofPoint(line, &lx, &ly) && SameFloat(lx, x[taken]) &&
            SameFloat(ly, y[taken])) {
            ++taken;
        }
        if (PlainPoint(line) && StrtofPoint(line, &lx, &ly) && !Outside(lx, lower, upper)) ++plain;
    }
    for (size_t i = 0; i < x.size(); ++i)
        FUZZ_CHECK(!Outside(x[i], lower, upper), "point %zu at x %g is outside %d..%d", i, x[i],
                   lower, upper);
    FUZZ_CHECK(taken == x.size(), "point %zu (%g,%g) is no line of the file", taken,
               taken < x.size() ? x[taken] : 0.0, taken < y.size() ? y[taken] : 0.0);
    if (count < limit)
        FUZZ_CHECK(count >= plain, "%d points taken, %d plainly written", count, plain);

    // Written and read back: every point, to two decimals.
    if (LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), count, ScratchFile(), 0, 0) != 1)
        return 0; // /dev/shm full: nothing to check
    std::vector<double> bx, by;
    int back = 0;
    const int read = LogFile_ReadBufToDouble(nullptr, ScratchFile(), &bx, &by, &back, 0, 0);
    ::unlink(ScratchFile().c_str());
    if (count == 0) { // "0\n" alone is too short to be a file of points
        FUZZ_CHECK(read == -1 && back == 0, "an empty file read as %d with %d points", read, back);
        return 0;
    }
    FUZZ_CHECK(read == 1 && back == count, "wrote %d points, read %d (result %d)", count, back,
               read);
    auto near = [](double written, double read) {
        if (std::isnan(written) || std::isinf(written)) return SameFloat(written, read);
        return std::fabs(read - written) <= 0.005 + 1e-6 * std::fabs(written);
    };
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        FUZZ_CHECK(near(x[k], bx[k]) && near(y[k], by[k]), "point %d (%g,%g) read back as (%g,%g)",
                   i, x[k], y[k], bx[k], by[k]);
    }
    return 0;
}
