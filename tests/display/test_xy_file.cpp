// x/y files: the writer's count line, bounds and number forms; the reader's limits and refusals;
// the multiple-file selection.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "display/data_files.h"
#include "display/log_file.h"
#include "runtime/popups.h"
#include "tests/runtime/temp_folder.h"

namespace {

// count starts at -1 so every case shows that the parser set it; it is expected to equal the
// number of points, 0 on a refusal.
struct Read {
    int result = 0;
    int count = -1;
    std::vector<double> x, y;
};

// Bounds of 0 mean no bound. The text goes in with its size, so a NUL inside it is kept.
Read Parse(const std::string& text, int lower = 0, int upper = 0) {
    Read r;
    r.result = LogFile_ParseXYText(text.data(), text.size(), &r.x, &r.y, &r.count, lower, upper);
    return r;
}

// With bounds 250 to 700 only x = 300 is written, yet the first line holds the n passed in, 3.
// Numbers have two decimals and x is padded to five characters (1.234 becomes " 1.23"). The second
// write must truncate the longer first file.
TEST(XYWriter, CountLineBoundsAndNumberForms) {
    TempFolder dir;
    const std::string path = dir.file("spectrum.csv");
    const double x[] = {100, 300, 800};
    const double y[] = {1, 2.5, 3};
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 3, path, 250, 700), 1);
    EXPECT_EQ(TempFolder::read(path), "3\n300.00,2.50\n");

    const double x2[] = {1.234, -5, 12345.678};
    const double y2[] = {-0.005, 1e6, 0};
    ASSERT_EQ(LogFile_OpenWriteDouble(nullptr, x2, y2, 3, path, 0, 0), 1);
    // A shorter file replaces a longer one whole.
    EXPECT_EQ(TempFolder::read(path), "3\n 1.23,-0.01\n-5.00,1000000.00\n12345.68,0.00\n");
}

// LC_NUMERIC is restored before the checks, so a failing ASSERT cannot leave a decimal-comma
// locale set for later tests. When neither locale exists, the test runs in the current locale and
// the failure message says so.
TEST(XYWriter, TheNumbersDoNotFollowTheUsersLocale) {
    TempFolder dir;
    const std::string path = dir.file("locale.csv");
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, when the system has one.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                       std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    const double x[] = {300.5}, y[] = {2.25};
    LogFile_OpenWriteDouble(nullptr, x, y, 1, path, 0, 0);
    Read r = Parse(TempFolder::read(path));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(TempFolder::read(path), "1\n300.50,2.25\n") << "decimal comma locale: " << comma;
    ASSERT_EQ(r.count, 1);
    EXPECT_DOUBLE_EQ(r.x[0], 300.5);
}

// From the table: the count line only limits how many points are read, and a huge count reads what
// is there. Points outside inclusive bounds, lines without two numbers and a last line with no
// line end are skipped. Values keep float precision. Text of five bytes or fewer, a missing count,
// or a count beyond int is refused with -1, while "123456" is accepted with no points.
TEST(XYReader, WhatItTakesAndWhatItRefuses) {
    struct Case {
        const char* what;
        std::string text;
        int lower, upper;
        int result;
        std::vector<double> x, y;
    } cases[] = {
        {"written file read back", "3\n300.00,2.50\n", 0, 0, 1, {300}, {2.5}},
        {"count limits the points", "2\n1,1\n2,2\n3,3\n", 0, 0, 1, {1, 2}, {1, 2}},
        {"last line without line end is not counted", "3\n1,1\n2,2", 0, 0, 1, {1}, {1}},
        {"padded x, signs", "2\n -1.5,+2\n  10,-3\n", 0, 0, 1, {-1.5, 10}, {2, -3}},
        {"lines without two numbers are skipped", "4\nx,1\n1;2\n5,6\n", 0, 0, 1, {5}, {6}},
        {"bounds", "4\n100,1\n300,2\n700,3\n800,4\n", 250, 700, 1, {300, 700}, {2, 3}},
        {"only an upper bound", "3\n100,1\n300,2\n800,3\n", 0, 300, 1, {100, 300}, {1, 2}},
        {"32-bit float precision", "1\n0.1,0.2\n", 0, 0, 1, {double(0.1f)}, {double(0.2f)}},
        {"CR LF line ends", "2\r\n1,2\r\n3,4\r\n", 0, 0, 1, {1, 3}, {2, 4}},
        {"a huge count is only a limit", "2147483647\n1,2\n", 0, 0, 1, {1}, {2}},
        {"a negative count takes nothing", "-4\n1,2\n3,4\n", 0, 0, 1, {}, {}},
        {"no line end after the count", "123456", 0, 0, 1, {}, {}},
        {"five bytes are too few", "1\n1,2", 0, 0, -1, {}, {}},
        {"empty", "", 0, 0, -1, {}, {}},
        {"no count", "abc\n1,2\n3,4\n", 0, 0, -1, {}, {}},
        {"count out of range", "99999999999\n1,2\n", 0, 0, -1, {}, {}},
        {"a NUL inside", std::string("2\n1,2\n\0\n3,4\n", 12), 0, 0, 1, {1, 3}, {2, 4}},
    };
    for (const auto& c : cases) {
        const Read r = Parse(c.text, c.lower, c.upper);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.count, static_cast<int>(c.x.size())) << c.what;
        EXPECT_EQ(r.x, c.x) << c.what;
        EXPECT_EQ(r.y, c.y) << c.what;
    }
}

// x, y and count are filled beforehand so the test shows that a missing file empties them and sets
// count to 0; a folder is refused as well.
TEST(XYReader, FilesThatCannotBeRead) {
    TempFolder dir;
    std::vector<double> x{1}, y{1};
    int count = 7;
    EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, dir.file("missing.csv"), &x, &y, &count, 0, 0), -1);
    EXPECT_TRUE(x.empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, dir.path(), &x, &y, &count, 0, 0), -1);
    TempFolder::write(dir.file("ok.csv"), "2\n1,2\n3,4\n");
    EXPECT_EQ(LogFile_ReadBufToDouble(nullptr, dir.file("ok.csv"), &x, &y, &count, 0, 0), 1);
    EXPECT_EQ(count, 2);
}

// Each selection replaces the last one. A dialog with nothing scripted counts as cancelled and
// clears the earlier choice, and FreeList clears it too.
TEST(FileSelection, ReplacesTheSelectionAndForgetsIt) {
    ResetScriptedPopups();
    LogRecord record;
    LogFile_INIT_POINTERS(&record);
    ScriptMultiFileSelection({"/a.csv", "/b.csv"});
    LogFile_OpenMUltipleFiles(&record);
    EXPECT_EQ(record.selectedCount, 2);
    EXPECT_EQ(record.selectedFiles, (std::vector<std::string>{"/a.csv", "/b.csv"}));
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "multiFileSelect");
    EXPECT_EQ(shown[0].title, "Select Files");
    EXPECT_EQ(shown[0].defaultFileSpec, "*.csv");
    LogFile_OpenMUltipleFiles(&record); // cancelled: the old choice is gone as well
    EXPECT_EQ(record.selectedCount, 0);
    EXPECT_TRUE(record.selectedFiles.empty());
    ScriptMultiFileSelection({"/c.csv"});
    LogFile_OpenMUltipleFiles(&record);
    LogFile_FreeList(&record);
    EXPECT_EQ(record.selectedCount, 0);
    EXPECT_TRUE(record.selectedFiles.empty());
}

} // namespace
