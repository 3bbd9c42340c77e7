/*
 * Tests the INI-file functions against real files in a temporary folder. The functions covered are
 * GetPrivateProfileString, GetPrivateProfileInt and GetPrivateProfileSection for reads,
 * WritePrivateProfileString for writes and removals, and RemoveLeftoverTemporaries for files left
 * by interrupted writes. The table-driven suites give a file's exact text before one write and its
 * exact text after it, so every byte the writer keeps or changes is checked, and each written
 * value is then read back through the same parser. Further tests cover buffer limits, integer
 * parsing, the NUL-separated section list, refused arguments, file creation, permissions, symbolic
 * links, special files, and concurrent readers and writers.
 */
#include "runtime/atomic_file.h"
#include "runtime/inifile.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads through GetPrivateProfileString into a buffer of size bytes pre-filled with '#', then
// checks that the returned count equals the length up to the first NUL, so every caller also
// checks the return value. The default size of 500 is far larger than any value used with it, so
// values come back whole.
std::string readString(const char* section, const char* key, const char* def,
                       const std::string& file, int size = 500) {
    std::vector<char> out(static_cast<std::size_t>(size), '#');
    int n = GetPrivateProfileString(section, key, def, out.data(), size, file.c_str());
    EXPECT_EQ(n, static_cast<int>(std::string(out.data()).size()));
    return out.data();
}

// ---------------------------------------------------------------------------------------------
// Writes: the file before, one write, the file after.
struct WriteCase {
    const char* name;
    // The exact bytes written to the file before the call, line ends included.
    std::string before;
    const char* section;
    const char* key;
    const char* value; // nullptr removes the key
    // The exact bytes the file must hold afterwards, compared as one whole string, so a stray
    // space or a changed line end fails the case.
    std::string after;
};

// Prints only the case name, so a failing parameter shows as its name and not as raw struct bytes.
std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
    return out << c.name;
}

class IniWrites : public ::testing::TestWithParam<WriteCase> {};

// Each case gets a fresh folder, so no case sees another's file. The write must report 1 before
// the file is compared. The read-back uses "<missing>" as its default, so a removed key is told
// apart from a key that holds an empty value.
TEST_P(IniWrites, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    std::string file = folder.file("CRV_Config.ini");
    TempFolder::write(file, c.before);
    ASSERT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), 1);
    EXPECT_EQ(TempFolder::read(file), c.after);
    // What was written reads back; a removed key is missing.
    EXPECT_EQ(readString(c.section, c.key, "<missing>", file),
              c.value != nullptr ? c.value : "<missing>");
}

// Shared starting file: a comment line, then two sections separated by a blank line. It shows
// where a new key lands (after Power, before the blank line) and that a removal drops only its own
// line.
const std::string kConfig = "; Corvane Control\n"
                            "[Section]\n"
                            "Key=Arvel7.uir\n"
                            "Power=3\n"
                            "\n"
                            "[SAVE]\n"
                            "O_D_IN0_6=120\n";

// Cases where the key already exists: only the text after the equals sign changes. In
// KeepsSpacingAroundTheEquals, '  Key =  old value  ' becomes '  Key =  new': the indentation and
// the blanks on both sides of the equals sign stay, while the old value's trailing blanks go. With
// duplicate keys only the first line changes, which is the same line a read returns.
INSTANTIATE_TEST_SUITE_P(
    InPlace, IniWrites,
    ::testing::Values(
        WriteCase{
            "ReplacesInPlace", kConfig, "Section", "Power", "7",
            "; Corvane Control\n[Section]\nKey=Arvel7.uir\nPower=7\n\n[SAVE]\nO_D_IN0_6=120\n"},
        WriteCase{"MatchesWithoutRegardToCaseAndKeepsTheSpelling", "[section]\npower=3\n",
                  "SECTION", "POWER", "12", "[section]\npower=12\n"},
        WriteCase{"KeepsSpacingAroundTheEquals", "[Section]\n  Key =  old value  \n", "Section",
                  "Key", "new", "[Section]\n  Key =  new\n"},
        WriteCase{"FillsAnEmptyValue", "[A]\nk=   \n", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"KeyLineWithoutEquals", "[A]\nflag\n", "A", "flag", "1", "[A]\nflag=1\n"},
        WriteCase{"FirstOfDuplicateKeys", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
        WriteCase{"ValueWithEquals", "[A]\nurl=a=b\n", "A", "url", "c=d", "[A]\nurl=c=d\n"},
        WriteCase{"SectionHeaderWithBlanks", "[ SAVE ]\nk=1\n", "SAVE", "k", "2",
                  "[ SAVE ]\nk=2\n"},
        WriteCase{"KeepsCrLf", "[Section]\r\nKey=a\r\nPower=3\r\n", "Section", "Power", "5",
                  "[Section]\r\nKey=a\r\nPower=5\r\n"},
        WriteCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2",
                  "\xEF\xBB\xBF[A]\nk=2\n"},
        WriteCase{"SameValueLeavesTheFile", "[A]\n k = 1 \n", "A", "k", "1", "[A]\n k = 1 \n"}));

// Cases where the section exists but the key does not. The new line goes right after the section's
// last key line, ahead of any blank lines and comments that follow it, and it takes the line
// ending of the file's first line. In MixedLineEndsFollowTheFirstLine the first line ends in CR
// LF, so y=2 gets CR LF even though the line above it ends in LF alone. A comment such as ;k=1, or
// a longer key such as Key2, never counts as a match.
INSTANTIATE_TEST_SUITE_P(
    NewKeys, IniWrites,
    ::testing::Values(
        WriteCase{"AfterTheLastKeyBeforeBlankLines", kConfig, "Section", "Menu", "DEFAULTMENU.UIR",
                  "; Corvane Control\n[Section]\nKey=Arvel7.uir\nPower=3\nMenu=DEFAULTMENU.UIR\n\n"
                  "[SAVE]\nO_D_IN0_6=120\n"},
        WriteCase{"BeforeTrailingComments", "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "z", "3",
                  "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n"},
        WriteCase{"SectionWithoutKeys", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk=v\n\n[B]\n"},
        WriteCase{"CommentIsNotAKey", "[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n;k=1\n"},
        WriteCase{"KeyWithTheSamePrefix", "[A]\nKey2=1\n", "A", "Key", "x", "[A]\nKey2=1\nKey=x\n"},
        WriteCase{"LastLineWithoutLineEnd", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        WriteCase{"FirstOfDuplicateSections", "[A]\nx=1\n[A]\ny=2\n", "A", "z", "3",
                  "[A]\nx=1\nz=3\n[A]\ny=2\n"},
        WriteCase{"KeysBeforeAnySectionDoNotCount", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
        WriteCase{"CrLfFileGetsCrLfLines", "[Section]\r\nKey=a\r\n\r\n[SAVE]\r\nX=1\r\n", "Section",
                  "New", "1", "[Section]\r\nKey=a\r\nNew=1\r\n\r\n[SAVE]\r\nX=1\r\n"},
        WriteCase{"MixedLineEndsFollowTheFirstLine", "[A]\r\nx=1\n", "A", "y", "2",
                  "[A]\r\nx=1\ny=2\r\n"}));

// A null value deletes the whole key line. A missing key or a missing section is not an error: the
// call still returns 1 and the file stays byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Removals, IniWrites,
    ::testing::Values(
        WriteCase{"RemovesTheLineAndKeepsTheRest", kConfig, "Section", "Power", nullptr,
                  "; Corvane Control\n[Section]\nKey=Arvel7.uir\n\n[SAVE]\nO_D_IN0_6=120\n"},
        WriteCase{"AMissingKeyLeavesTheFile", "[A]\nx=1\n", "A", "k", nullptr, "[A]\nx=1\n"},
        WriteCase{"AMissingSectionLeavesTheFile", "[A]\nx=1\n", "B", "x", nullptr,
                  "[A]\nx=1\n"}));

// A missing section is appended at the very end as a header plus one key line, after any trailing
// blank lines and comments. A last line without a line end first gets one, and a CR LF file gets
// CR LF lines.
INSTANTIATE_TEST_SUITE_P(NewSections, IniWrites,
                         ::testing::Values(WriteCase{"AppendedAtTheEnd", "[A]\nx=1\n", "B", "y",
                                                     "2", "[A]\nx=1\n[B]\ny=2\n"},
                                           WriteCase{"AfterALastLineWithoutLineEnd", "[A]\nx=1",
                                                     "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
                                           WriteCase{"AfterTrailingBlankLinesAndComments",
                                                     "[A]\nx=1\n\n; end\n", "B", "y", "2",
                                                     "[A]\nx=1\n\n; end\n[B]\ny=2\n"},
                                           WriteCase{"InACrLfFile", "[A]\r\nx=1\r\n", "SAVE", "k",
                                                     "v", "[A]\r\nx=1\r\n[SAVE]\r\nk=v\r\n"},
                                           WriteCase{"InAnEmptyFile", "", "Section", "Power", "-1",
                                                     "[Section]\nPower=-1\n"}));

// ---------------------------------------------------------------------------------------------
// Reads.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    const char* expected; // with the default "<default>"
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.name;
}

// One file covers each read rule: a key before any section, blanks and tabs around keys and
// values, an empty value, a commented-out key, an equals sign inside a value, a duplicated key,
// and a section with CR LF line ends. Each case below looks up one of these lines.
const std::string kReadFile = "Global=outside\n"
                              "[Section]\n"
                              "Key = Arvel7.uir  \n"
                              "\tMenu\t=\tDEFAULTMENU.UIR\n"
                              "Empty=\n"
                              ";Commented=yes\n"
                              "Url=http://x/?a=b\n"
                              "Dup=first\n"
                              "Dup=second\n"
                              "[SAVE]\r\n"
                              "O_D_IN0_6=120\r\n";

class IniReads : public ::testing::TestWithParam<ReadCase> {};

// Every lookup passes the default "<default>", so a case that expects it shows that no line was
// taken as the key.
TEST_P(IniReads, ValueOrDefault) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    std::string file = folder.file("read.ini");
    TempFolder::write(file, kReadFile);
    EXPECT_EQ(readString(c.section, c.key, "<default>", file), c.expected);
}

// ArgumentsTrimmed shows that the section and key passed in are trimmed like the file's own text.
// EmptyValue returns "" and not the default, because the key line exists. CrLfSection shows that
// the carriage return is not part of the value, so the result is '120'.
INSTANTIATE_TEST_SUITE_P(
    Lookup, IniReads,
    ::testing::Values(ReadCase{"Trimmed", "Section", "Key", "Arvel7.uir"},
                      ReadCase{"TabsTrimmed", "Section", "Menu", "DEFAULTMENU.UIR"},
                      ReadCase{"CaseInsensitive", "section", "KEY", "Arvel7.uir"},
                      ReadCase{"ArgumentsTrimmed", " Section ", " Key ", "Arvel7.uir"},
                      ReadCase{"EmptyValue", "Section", "Empty", ""},
                      ReadCase{"EqualsInValue", "Section", "Url", "http://x/?a=b"},
                      ReadCase{"FirstDuplicate", "Section", "Dup", "first"},
                      ReadCase{"CommentIsNoKey", "Section", "Commented", "<default>"},
                      ReadCase{";CommentedAsKey", "Section", ";Commented", "<default>"},
                      ReadCase{"OutsideAnySection", "Section", "Global", "<default>"},
                      ReadCase{"MissingKey", "Section", "Power", "<default>"},
                      ReadCase{"MissingSection", "Nothing", "Key", "<default>"},
                      ReadCase{"KeyOfAnotherSection", "SAVE", "Key", "<default>"},
                      ReadCase{"CrLfSection", "SAVE", "O_D_IN0_6", "120"}));

// A missing file reads as an empty one. Every read gets its default, and a null default reads as
// "". GetPrivateProfileSection writes two NULs (an empty list plus its closing zero) and returns
// 0. None of these reads creates the file.
TEST(IniFile, MissingFileGivesDefaults) {
    TempFolder folder;
    std::string file = folder.file("none.ini");
    EXPECT_EQ(readString("Section", "FirstTime", "GetProduct.uir", file), "GetProduct.uir");
    EXPECT_EQ(readString("Section", "Key", "", file), "");
    EXPECT_EQ(readString("Section", "Key", nullptr, file), "");
    EXPECT_EQ(GetPrivateProfileInt("Section", "ExposeTime", 5, file.c_str()), 5);
    // Filled with 'x', so the two zeros checked below must have been written by the call.
    char out[8] = "xxxxxxx";
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, sizeof out, file.c_str()), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '\0');
    EXPECT_FALSE(fs::exists(file)); // reads create nothing
}

// Traced: size 4 leaves room for 3 characters and the NUL, so 'abcdef' comes back as 'abc', 3 is
// returned, and out[4] keeps its '#'. Size 1 holds only the NUL. A default is cut the same way:
// 'defaultvalue' becomes 'defa' at size 5. Size 7 fits all 6 characters.
TEST(IniFile, StringBufferSizeIsRespectedAndTerminated) {
    TempFolder folder;
    std::string file = folder.file("a.ini");
    TempFolder::write(file, "[A]\nk=abcdef\n");
    char out[8];
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", out, 4, file.c_str()), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], '#'); // nothing beyond the size
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", out, 1, file.c_str()), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(GetPrivateProfileString("A", "missing", "defaultvalue", out, 5, file.c_str()), 4);
    EXPECT_STREQ(out, "defa");
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", out, 7, file.c_str()), 6);
    EXPECT_STREQ(out, "abcdef");
}

// Values parse like strtol on the trimmed text. Leading digits count, so '3a' gives 3, and text
// with no digits gives 0. An empty value, though, gives the default 5, just as a missing key does.
// 99999999999 is past INT_MAX (2147483647), so it clamps to INT_MAX, and its negative clamps to
// INT_MIN.
TEST(IniFile, IntegersAsStrtol) {
    TempFolder folder;
    std::string file = folder.file("int.ini");
    TempFolder::write(file, "[Section]\nPower=-1\nExposeTime = 12 \nMixed=3a\nWord=abc\nEmpty=\n"
                            "Huge=99999999999\nTiny=-99999999999\n");
    const char* f = file.c_str();
    EXPECT_EQ(GetPrivateProfileInt("Section", "Power", 7, f), -1);
    EXPECT_EQ(GetPrivateProfileInt("Section", "ExposeTime", 5, f), 12);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Mixed", 5, f), 3);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Word", 5, f), 0);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Empty", 5, f), 5);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Missing", 5, f), 5);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Huge", 5, f), INT_MAX);
    EXPECT_EQ(GetPrivateProfileInt("Section", "Tiny", 5, f), INT_MIN);
}

// The section list is a run of key=value strings, each followed by a NUL, then one more NUL. The
// section matches without regard to case, blanks around the key and value are trimmed, blank and
// comment lines are skipped, and a line without '=' such as flag is kept. Sizes: 'O_D_IN0_6=120'
// is 13+1, 'J_S_ONE=;4;A;' is 13+1 and 'flag' is 4+1, which makes 33, the return value; the
// closing NUL brings it to the 34 bytes compared.
TEST(IniFile, SectionListFormat) {
    TempFolder folder;
    std::string file = folder.file("save.ini");
    TempFolder::write(file,
                      "[Section]\nKey=x\n[save]\n O_D_IN0_6 = 120 \n; comment\n\nJ_S_ONE=;4;A;\n"
                      "flag\n[Other]\nz=1\n");
    const std::string all("O_D_IN0_6=120\0J_S_ONE=;4;A;\0flag\0\0", 34);
    char out[64];
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, sizeof out, file.c_str()), 33);
    EXPECT_EQ(std::string(out, 34), all);

    // Exactly room for the first two lines and the closing zero: the third is left out.
    std::fill(std::begin(out), std::end(out), '#');
    // 29 bytes is 14 + 14 + the closing zero, so the first two lines fit exactly, 28 is returned,
    // and out[29] keeps its '#'.
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, 29, file.c_str()), 28);
    EXPECT_EQ(std::string(out, 29), std::string("O_D_IN0_6=120\0J_S_ONE=;4;A;\0\0", 29));
    EXPECT_EQ(out[29], '#');
    // One byte less: the second line no longer fits, and nothing after it is taken.
    std::fill(std::begin(out), std::end(out), '#');
    // With 28 bytes, the second line needs 14 plus the closing zero, one byte too many. The list
    // stops after the first line: 14 bytes plus the closing zero, returning 14. flag would still
    // fit, but it is not taken.
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, 28, file.c_str()), 14);
    EXPECT_EQ(std::string(out, 15), std::string("O_D_IN0_6=120\0\0", 15));
    // Room for nothing.
    std::fill(std::begin(out), std::end(out), '#');
    // Size 1 holds a single NUL instead of the usual two, and out[1] keeps its '#'.
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, 1, file.c_str()), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#');
    // A section without lines.
    TempFolder::write(file, "[SAVE]\n\n; only a comment\n[B]\nx=1\n");
    // The section holds only a blank line and a comment, so the result is an empty list: two NULs
    // and a return of 0.
    EXPECT_EQ(GetPrivateProfileSection("SAVE", out, sizeof out, file.c_str()), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '\0');
}

// Null pointers and sizes of zero or less return 0 and leave the file alone. A null section or key
// returns 0 even when a default is given. With a usable buffer, the null-section read still writes
// an empty string, while size 0 leaves the buffer as it was. GetPrivateProfileInt returns 0 here,
// not its default.
TEST(IniFile, BadArgumentsGiveZeroWithoutACrash) {
    TempFolder folder;
    std::string file = folder.file("bad.ini");
    TempFolder::write(file, "[A]\nk=v\n");
    const char* f = file.c_str();
    char out[16] = "untouched";
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", nullptr, 16, f), 0);
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", out, 0, f), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", out, -3, f), 0);
    EXPECT_EQ(GetPrivateProfileString(nullptr, "k", "", out, 16, f), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetPrivateProfileString("A", nullptr, "d", out, 16, f), 0);
    EXPECT_EQ(GetPrivateProfileString("A", "k", "d", out, 16, nullptr), 0);
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "k", 5, f), 0);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 5, nullptr), 0);
    EXPECT_EQ(GetPrivateProfileSection("A", nullptr, 16, f), 0);
    EXPECT_EQ(GetPrivateProfileSection("A", out, 0, f), 0);
    EXPECT_EQ(GetPrivateProfileSection(nullptr, out, 16, f), 0);
    EXPECT_EQ(GetPrivateProfileSection("A", out, 16, nullptr), 0);
    EXPECT_EQ(WritePrivateProfileString(nullptr, "k", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", nullptr, "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", nullptr), 0);
    EXPECT_EQ(TempFolder::read(file), "[A]\nk=v\n");
}

// A write whose text would change how the file parses is refused with 0, and the file stays byte
// for byte. This covers a line break in any argument; a ']' or an empty name for a section; and,
// for a key, an '=' sign, a leading '[' or ';', or nothing but blanks.
TEST(IniFile, RefusesWhatWouldBreakTheFile) {
    TempFolder folder;
    std::string file = folder.file("safe.ini");
    const std::string before = "[A]\nk=v\n";
    TempFolder::write(file, before);
    const char* f = file.c_str();
    EXPECT_EQ(WritePrivateProfileString("A", "k", "two\nlines", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "cr\rhere", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "new\n[B]", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A\n", "k", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A]x", "k", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "a=b", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "[B]", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", ";k", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "  ", "v", f), 0);
    EXPECT_EQ(WritePrivateProfileString("", "k", "v", f), 0);
    EXPECT_EQ(TempFolder::read(file), before);
}

// Three writes starting from no file: the first creates the file, the second adds a key to the
// section the first made, and the third appends a new section. Listing the folder afterwards shows
// exactly one name, so no temporary file is left beside the result.
TEST(IniFile, CreatesTheFileAndLeavesNoTemporaryFile) {
    TempFolder folder;
    std::string file = folder.file("CRV_Config.ini");
    ASSERT_EQ(WritePrivateProfileString("Section", "Key", "DINAMIC_LEDS.uir", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("Section", "Power", "7", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("SAVE", "O_D_IN0_6", "120", file.c_str()), 1);
    EXPECT_EQ(TempFolder::read(file),
              "[Section]\nKey=DINAMIC_LEDS.uir\nPower=7\n[SAVE]\nO_D_IN0_6=120\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"CRV_Config.ini"});
}

// A leftover is removed only when all of these hold: a leading dot, the target's own file name, a
// dot and a short suffix like a1B2c3, and an old enough age. The suffix toolong1, another file's
// name, or a missing leading dot keeps a file. A fresh file is kept, since a running write may
// still own it. The return value counts removed files, here 1, and the target itself stays
// unchanged.
TEST(IniFile, TemporaryFilesOfKilledWritesAreRemovedOnceOld) {
    TempFolder folder;
    const std::string file = folder.file("CRV_Config.ini");
    TempFolder::write(file, "[Section]\nPower=3\n");
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".CRV_Config.ini.a1B2c3", true, true},   // left by a killed write
        {".CRV_Config.ini.Zz9yY8", false, false}, // may be a write running now
        {".CRV_Config.ini.toolong1", true, false},
        {".Other.ini.a1B2c3", true, false},
        {"CRV_Config.ini.a1B2c3", true, false},
    };
    for (const Case& c : cases) {
        TempFolder::write(folder.file(c.name), "[Section]\n");
        if (c.old) {
            // Dated five minutes back, which is old enough to be removed, whereas files left at
            // the current time are kept.
            const auto then = fs::file_time_type::clock::now() - std::chrono::minutes(5);
            fs::last_write_time(folder.file(c.name), then);
        }
    }
    EXPECT_EQ(RemoveLeftoverTemporaries(file), 1);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder.file(c.name)), !c.removed) << c.name;
    EXPECT_EQ(TempFolder::read(file), "[Section]\nPower=3\n");
}

// A write through a symbolic link rewrites the target and keeps the link a link. The target's mode
// 0640 survives the replacement; only the permission bits (07777) are compared.
TEST(IniFile, KeepsPermissionsAndFollowsSymbolicLinks) {
    TempFolder folder;
    std::string target = folder.file("real.ini");
    std::string link = folder.file("link.ini");
    TempFolder::write(target, "[A]\nk=1\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, link);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", link.c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TempFolder::read(target), "[A]\nk=2\n");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A write returns 0 when its target cannot be replaced. Here that is a missing parent folder, and
// then a path that is a folder, which must still be a folder afterwards.
TEST(IniFile, FailedWritesReportZeroAndKeepTheOldFile) {
    TempFolder folder;
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", folder.file("no/such/folder.ini").c_str()),
              0);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", folder.path().c_str()), 0); // a folder
    EXPECT_TRUE(fs::is_directory(folder.path()));
    // Not a regular file: neither read (it could block or never end) nor replaced.
    std::string pipe = folder.file("pipe.ini");
    // Traced: the read returns 'd', the default, and after the refused write the pipe is still a
    // FIFO.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readString("A", "k", "d", pipe), "d");
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", pipe.c_str()), 0);
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A file that exists but cannot be read is not replaced by one that lacks its lines.
    if (geteuid() != 0) {
        std::string locked = folder.file("locked.ini");
        TempFolder::write(locked, "[A]\nold=1\n");
        ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
        EXPECT_EQ(WritePrivateProfileString("A", "k", "v", locked.c_str()), 0);
        ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
        EXPECT_EQ(TempFolder::read(locked), "[A]\nold=1\n");
    }
}

// A reader thread reads while 40 writes alternate between two 4000-character values. Any result
// other than all of a or all of b counts as bad, including '<missing>', which would mean the file
// or key was absent for a moment.
TEST(IniFile, ReadersNeverSeeAHalfWrittenFile) {
    TempFolder folder;
    std::string file = folder.file("busy.ini");
    const std::string a(4000, 'a'), b(4000, 'b');
    ASSERT_EQ(WritePrivateProfileString("A", "k", a.c_str(), file.c_str()), 1);
    std::atomic<bool> writing{true};
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        std::vector<char> out(5000);
        // The loop runs until writing ends and at least one read has happened, so reads is never 0
        // even if all the writes finish first.
        while (writing.load() || reads.load() == 0) {
            GetPrivateProfileString("A", "k", "<missing>", out.data(), 5000, file.c_str());
            std::string value = out.data();
            if (value != a && value != b) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i)
        WritePrivateProfileString("A", "k", (i % 2 == 0 ? b : a).c_str(), file.c_str());
    writing = false;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// Four threads each write eight distinct keys into one file at the same time, and all 32 must be
// present afterwards, so no concurrent write may drop another's key. Key K3_7 holds 3*100+7 = 307;
// the default -1 marks a missing key.
TEST(IniFile, WritesFromSeveralThreadsAreAllKept) {
    TempFolder folder;
    std::string file = folder.file("threads.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&file, t] {
            for (int i = 0; i < 8; ++i) {
                std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileString("SAVE", key.c_str(), std::to_string(t * 100 + i).c_str(),
                                          file.c_str());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 8; ++i) {
            std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(GetPrivateProfileInt("SAVE", key.c_str(), -1, file.c_str()), t * 100 + i)
                << key;
        }
    }
}

} // namespace
