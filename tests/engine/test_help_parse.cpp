/*
 * Tests the help parser, which splits a writable text at a separator and fills a newly allocated
 * `ParseList` either with integer values of the tokens after the first separator or, in positions
 * mode, with the offset just after each separator. The parameterised cases check the returned
 * count against `list.count`, that every entry past the produced ones reads -1 up to separators +
 * 3, and that the text is left unchanged. The remaining tests cover cutting tokens from positions,
 * the underscore default of `HelpParseBuf`, array ownership across calls and after freeing, and
 * null arguments.
 */
#include "engine/help_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One parser input with its separator, mode and the entries expected, in order.
struct ParseCase {
    const char* text;
    char separator;
    char mode;
    std::vector<int32_t> entries; // the entries produced; every other one must be -1
};

// Lets gtest name the failing case in its messages instead of printing raw bytes.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
    return out << '"' << c.text << "\" sep '" << c.separator << "' mode " << int(c.mode);
}

// Zero selects values mode, in which the token before the first separator is skipped, so
// "GRAPHUI_0_1" yields {0, 1}.
constexpr char kValues = 0;
constexpr char kPositions = HELP_PARSE_POSITIONS;

class HelpParseCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HelpParseCases, EntriesCountAndUnusedEntries) {
    const ParseCase& c = GetParam();
    std::string text = c.text;
    // The parser takes a non-const buffer, so the case text is copied into one; the `memcmp` below
    // proves it was not altered.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');

    ParseList list{};
    int32_t count = HelpParseBufMore(&list, writable.data(), c.separator, c.mode);
    ASSERT_NE(list.items, nullptr);
    EXPECT_EQ(count, static_cast<int32_t>(c.entries.size()));
    EXPECT_EQ(list.count, count);

    std::size_t separators = 0;
    for (char ch : text)
        separators += ch == c.separator;
    // The checked span grows with the separators: "LGFILD_1_2_0" has three, so six entries are
    // read, 1, 2, 0, then -1, -1, -1.
    const std::size_t total = separators + 3;
    for (std::size_t i = 0; i < total; ++i) {
        int32_t expected = i < c.entries.size() ? c.entries[i] : -1;
        EXPECT_EQ(list.items[i], expected) << "entry " << i;
    }
    // The text is byte for byte what it was.
    EXPECT_EQ(std::memcmp(writable.data(), text.c_str(), text.size() + 1), 0);
    FreeHelpParseBuf(&list);
}

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, HelpParseCases,
    ::testing::Values(
        // Constant names of graphs, data logs and panels.
        ParseCase{"GRAPHUI_0_1", '_', kValues, {0, 1}},
        ParseCase{"LGFILD_1_2_0", '_', kValues, {1, 2, 0}},
        ParseCase{"RESIZE_V_920", '_', kValues, {0, 920}}, ParseCase{"GRAPH1", '_', kValues, {}},
        ParseCase{"LOAD0_", '_', kValues, {}}, ParseCase{"", '_', kValues, {}},
        ParseCase{"", ';', kPositions, {}},
        // Conversion: leading zeros, signs, trailing garbage, no digits, blanks.
        ParseCase{"X_07", '_', kValues, {7}}, ParseCase{"X_-2", '_', kValues, {-2}},
        ParseCase{"X_+5", '_', kValues, {5}}, ParseCase{"X_3a", '_', kValues, {3}},
        ParseCase{"X_abc", '_', kValues, {0}}, ParseCase{"X_ 12", '_', kValues, {12}},
        // Empty tokens still count; a separator at the end adds nothing; one at the start
        // makes the first token the first entry.
        ParseCase{"A__3", '_', kValues, {0, 3}}, ParseCase{"A_1_", '_', kValues, {1}},
        ParseCase{"A_1__", '_', kValues, {1, 0}}, ParseCase{"_5", '_', kValues, {5}},
        ParseCase{"_", '_', kValues, {}}, ParseCase{"__", '_', kValues, {0}},
        // Values beyond 32 bits saturate like a 32-bit conversion.
        ParseCase{"X_99999999999_-99999999999", '_', kValues, {2147483647, -2147483647 - 1}},
        // The firmware version reply.
        ParseCase{"V_1_8", '_', kValues, {1, 8}},
        // Positions mode.
        ParseCase{";4;O_D_IN0_6;5;O_D_IN0_4;", ';', kPositions, {1, 3, 13, 15, 25}},
        ParseCase{"NOSEPARATOR", ';', kPositions, {}}, ParseCase{";", ';', kPositions, {1}},
        ParseCase{";;", ';', kPositions, {1, 2}},
        // Any mode value but 1 is values mode.
        ParseCase{"A;2;3", ';', 'v', {2, 3}}, ParseCase{"A;2;3", ';', 2, {2, 3}}));

// In positions mode the separators of this text sit at offsets 0, 2, 12, 14 and 24, so the entries
// are 1, 3, 13, 15 and 25.
TEST(HelpParse, PositionsModeCutsTheTokensBetweenEntries) {
    char text[] = ";4;O_D_IN0_6;5;O_D_IN0_4;";
    ParseList list{};
    int32_t count = HelpParseBufMore(&list, text, ';', HELP_PARSE_POSITIONS);
    std::vector<std::string> tokens;
    for (int32_t i = 1; i < count; ++i) {
        int32_t begin = list.items[i - 1];
        // A token ends one byte before the next entry, on its separator; entries 1 and 3 give the
        // token "4".
        int32_t end = list.items[i] - 1;
        tokens.emplace_back(text + begin, text + end);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"4", "O_D_IN0_6", "5", "O_D_IN0_4"}));
    FreeHelpParseBuf(&list);
}

TEST(HelpParse, HelpParseBufIsUnderscoreValues) {
    char text[] = "LGFILD_1_2_0";
    ParseList list{};
    EXPECT_EQ(HelpParseBuf(&list, text), 3);
    EXPECT_EQ(list.items[0], 1);
    EXPECT_EQ(list.items[1], 2);
    EXPECT_EQ(list.items[2], 0);
    EXPECT_EQ(list.items[3], -1);
    EXPECT_EQ(list.items[4], -1);
    FreeHelpParseBuf(&list);
}

// A second call replaces `list.items` without freeing it, so the caller must keep the old pointer
// to release it.
TEST(HelpParse, SecondCallAllocatesANewArrayAndKeepsTheFirst) {
    char first[] = "G_1_2";
    char second[] = "G_5";
    ParseList list{};
    HelpParseBuf(&list, first);
    int32_t* kept = list.items;
    HelpParseBuf(&list, second);
    EXPECT_NE(list.items, kept);
    // The first array still belongs to the caller and still holds its entries.
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[1], 2);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0], 5);
    // A `ParseList` rebuilt from the kept pointer is enough for `FreeHelpParseBuf` to release the
    // first array.
    ParseList old{2, kept};
    FreeHelpParseBuf(&old);
    FreeHelpParseBuf(&list);
}

// Freeing resets neither field, so after `FreeHelpParseBuf` the stale `items` pointer must not be
// read again.
TEST(HelpParse, FreeLeavesCountAndPointer) {
    char text[] = "G_1";
    ParseList list{};
    HelpParseBuf(&list, text);
    int32_t* items = list.items;
    FreeHelpParseBuf(&list);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.items, items);
}

// A null list returns 0; a null text still returns 0 but allocates an array whose entries all read
// -1.
TEST(HelpParse, NullArgumentsDoNotCrash) {
    EXPECT_EQ(HelpParseBufMore(nullptr, "A_1", '_', 0), 0);
    ParseList list{};
    EXPECT_EQ(HelpParseBufMore(&list, nullptr, '_', 0), 0);
    ASSERT_NE(list.items, nullptr);
    EXPECT_EQ(list.items[0], -1);
    EXPECT_EQ(list.items[2], -1);
    FreeHelpParseBuf(&list);
    FreeHelpParseBuf(nullptr);
}

} // namespace
