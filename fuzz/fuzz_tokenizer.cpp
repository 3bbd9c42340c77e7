// The number-list tokenizer on any text, separator and mode. Input: separator byte, mode byte,
// then the text (up to its first zero byte). Checked against a plain split of the text: the
// entry count, every entry, the -1 of every unused entry of the S + 3 allocated, and the text
// left unchanged.
#include "engine/help_parse.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char separator = static_cast<char>(data[0]);
    const char mode = static_cast<char>(data[1]);
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.c_str(); // a C text ends at its first zero byte
    const std::string before = text;

    std::vector<int32_t> want; // the entries a plain split gives
    std::vector<size_t> cuts;  // positions of the separators
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == separator) cuts.push_back(i);
    if (mode == HELP_PARSE_POSITIONS) {
        for (size_t c : cuts)
            want.push_back(static_cast<int32_t>(c + 1));
    } else {
        for (size_t k = 0; k < cuts.size(); ++k) { // tokens after the first separator
            const size_t begin = cuts[k] + 1;
            const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : text.size();
            if (k + 1 == cuts.size() && begin == end) break; // a separator at the very end
            const long long v = std::strtoll(text.substr(begin, end - begin).c_str(), nullptr, 10);
            want.push_back(static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
        }
    }

    ParseList list{};
    const int32_t count = HelpParseBufMore(&list, text.data(), separator, mode);
    FUZZ_CHECK(list.items != nullptr, "no entry array");
    FUZZ_CHECK(count == list.count && count == static_cast<int32_t>(want.size()),
               "count %d (list %d), expected %zu", count, list.count, want.size());
    const size_t entries = cuts.size() + 3;
    for (size_t i = 0; i < entries; ++i) { // all S + 3 exist (AddressSanitizer checks the size)
        const int32_t expected = i < want.size() ? want[i] : -1;
        FUZZ_CHECK(list.items[i] == expected, "entry %zu is %d, expected %d", i, list.items[i],
                   expected);
    }
    FUZZ_CHECK(text == before, "the text was changed");
    FreeHelpParseBuf(&list);
    return 0;
}
