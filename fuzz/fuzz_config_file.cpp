// The configuration file's reader and writer on any file. Input: a section name line, a key
// line, a value line, then the file's content. The key is written with the program's writer;
// when the writer accepts it, the key must read back as written (without the blanks around
// it, as every value reads) and every other line of the file must be kept with its line end:
// the file is unchanged, or one line changed, or the key's line added, or its section and the
// key's line added at the end.
#include "fuzz/fuzz_check.h"
#include "runtime/atomic_file.h"
#include "runtime/ini_document.h"
#include "runtime/inifile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

std::string gFile; // in a private folder, in memory where the system has one

struct Line {
    std::string text, end;
    bool operator==(const Line&) const = default;
};

std::vector<Line> LinesOf(const std::string& content) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t newline = content.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            line.text = content.substr(start, newline - start);
            line.end = "\n";
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            start = newline + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

// An old line is kept when its text and its end are; a last line without an end may get one.
bool Kept(const Line& old, const Line& now, bool last) {
    if (old.text == now.text && old.end == now.end) return true;
    if (!last || !old.end.empty()) return false;
    // A last line "x\r" without a line feed that gets a line feed reads as "x" with CR LF.
    return old.text == now.text || (now.end == "\r\n" && old.text == now.text + "\r");
}

bool SameNames(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string NextLine(const std::string& input, size_t* at) {
    const size_t newline = input.find('\n', *at);
    const size_t end = newline == std::string::npos ? input.size() : newline;
    std::string line = input.substr(*at, end - *at);
    *at = newline == std::string::npos ? input.size() : newline + 1;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/corvane-fuzz-config-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFile = pattern + "/CRV_Config.ini";
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(gFile).parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    std::string section = NextLine(input, &at).c_str(); // C texts end at a zero byte
    std::string key = NextLine(input, &at).c_str();
    std::string value = NextLine(input, &at).c_str();
    const std::string content = input.substr(at);
    if (!ReplaceFileAtomically(gFile, content)) std::abort();

    const int written =
        WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), gFile.c_str());
    std::string after;
    FUZZ_CHECK(ReadWholeFile(gFile, &after) == ReadResult::Ok, "the file is gone");
    if (written != 1) {
        FUZZ_CHECK(after == content, "a refused write changed the file");
        return 0;
    }
    std::vector<char> buffer(value.size() + 2);
    GetPrivateProfileString(section.c_str(), key.c_str(), "\x01missing", buffer.data(),
                            static_cast<int>(buffer.size()), gFile.c_str());
    FUZZ_CHECK(std::string(buffer.data()) == TrimBlanks(value),
               "[%s] %s reads back as '%s', written '%s'", section.c_str(), key.c_str(),
               buffer.data(), value.c_str());

    // Every other line kept; a byte-order mark must stay in front.
    const std::string mark = "\xEF\xBB\xBF";
    const bool marked = content.compare(0, 3, mark) == 0;
    FUZZ_CHECK(!marked || after.compare(0, 3, mark) == 0, "the byte-order mark was lost");
    const std::vector<Line> old = LinesOf(content.substr(marked ? 3 : 0)),
                            now = LinesOf(after.substr(marked ? 3 : 0));
    const size_t n = old.size();
    auto keptFrom = [&](size_t oldFrom, size_t newFrom, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!Kept(old[oldFrom + i], now[newFrom + i], oldFrom + i + 1 == n)) return false;
        return true;
    };
    bool ok = false;
    if (now.size() == n) { // unchanged, or the key's line changed in place
        size_t differing = 0;
        for (size_t i = 0; i < n; ++i)
            if (!Kept(old[i], now[i], i + 1 == n)) ++differing;
        ok = differing <= 1;
    } else if (now.size() == n + 1) { // the key's line added inside its section
        const std::string added = TrimBlanks(key) + "=" + value;
        for (size_t i = 0; i <= n && !ok; ++i)
            ok = now[i].text == added && keptFrom(0, 0, i) && keptFrom(i, i + 1, n - i);
    } else if (now.size() == n + 2) { // the section and the key's line added at the end
        const std::string header = "[" + TrimBlanks(section) + "]";
        ok = keptFrom(0, 0, n) && SameNames(now[n].text, header) &&
             now[n + 1].text == TrimBlanks(key) + "=" + value;
    }
    FUZZ_CHECK(ok,
               "writing [%s] %s=%s did not keep the other lines:\n--- before\n%s\n--- after\n%s",
               section.c_str(), key.c_str(), value.c_str(), content.c_str(), after.c_str());
    return 0;
}
