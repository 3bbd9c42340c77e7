// The data log: line formats, the file dialog and its refusals, appending, the time column
// across log files, a failing write, and the lock against a second writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/data_files.h"
#include "display/log_file.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/userint.h"
#include "tests/runtime/model_fixture.h"
#include "tests/runtime/temp_folder.h"

namespace {

// One row of the format table: fields lists the columns to copy by index, counted from 0 over the
// comma-separated values after the reply's first letter; line is the expected output, CR LF
// included.
struct LineCase {
    const char* what;
    std::vector<int32_t> fields;
    bool timeColumn;
    double seconds;
    const char* reply;
    const char* line;
};

// The table fixes the column rules. A field at index k is at most five characters, so "0003012"
// gives "00030", and a field past the reply's end is empty. A comma follows every non-negative
// field except the last entry, so {0, -1, 1} gives "00010,00020" but {0, -1} keeps a trailing
// comma. With the time column on, the seconds come first with a comma even when there are no
// columns, and 12.4 becomes 12 and 2.5 becomes 2.
TEST(LogLine, Formats) {
    const LineCase cases[] = {
        {"time column, fields in the order given",
         {1, 2, 0},
         true,
         12.4,
         "D00010,00020,00030",
         "12,00020,00030,00010\r\n"},
        {"rounded seconds", {0}, true, 2.5, "D00010,00020", "2,00010\r\n"},
        {"without time column", {1, 2}, false, 99.0, "D00010,00020,00030", "00020,00030\r\n"},
        {"a field ends where its comma stands", {2}, false, 0, "D00010,00020,0003012", "00030\r\n"},
        {"a negative field adds nothing", {0, -1, 1}, false, 0, "D00010,00020", "00010,00020\r\n"},
        {"a negative last field leaves the comma before it",
         {0, -1},
         false,
         0,
         "D00010,00020",
         "00010,\r\n"},
        {"a field beyond the line is empty", {0, 5}, false, 0, "D00010", "00010,\r\n"},
        {"a short last field", {1}, false, 0, "D00010,12", "12\r\n"},
        {"no columns", {}, true, 7, "D00010", "7,\r\n"},
    };
    // The reply length comes from strlen, and c.what labels any failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(LogFile_FormatLine(c.fields, c.timeColumn, c.seconds, c.reply,
                                     static_cast<int>(std::strlen(c.reply))),
                  c.line)
            << c.what;
    }
}

// A reply of 301 characters with time 123456 must still come out shorter than LOGFILE_LINE_SIZE
// and keep its closing CR LF; field 0 is still the first five 7s.
TEST(LogLine, AnOverlongLineIsCutBelowTheLineSize) {
    const std::string reply = "D" + std::string(300, '7');
    const std::string line =
        LogFile_FormatLine({0}, true, 123456.0, reply.c_str(), static_cast<int>(reply.size()));
    EXPECT_LT(line.size(), static_cast<size_t>(LOGFILE_LINE_SIZE));
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(line.substr(0, 12), "123456,77777");
}

// Each test gets its own temporary folder and a log record built on panel 0 with the switch name
// "LGFILD_1_2_0"; the tests expect that record to write fields 1, 2, 0 after the time column.
class DataLog : public ::testing::Test {
  protected:
    TempFolder dir;
    LogRecord* log = nullptr;

    // The user-interface model and scripted pop-ups are reset before the record is made, so
    // nothing from an earlier test reaches it.
    void SetUp() override {
        ResetUserInterfaceModelForTesting();
        ResetScriptedPopups();
        log = LogFile_INIT_POINTERS();
        LogFile_Init(log, 0, 0, "LGFILD_1_2_0");
    }
    void TearDown() override {
        LogFile_INIT_POINTERS();
        ResetScriptedPopups();
        ResetUserInterfaceModelForTesting();
    }
    // The scripted path answers the next file dialog; an empty path stands for a cancelled dialog.
    // begin returns 1 when logging starts and -1 otherwise.
    int Begin(const std::string& path) {
        ScriptFileSelection(path);
        return log->begin(log);
    }
    void Add(const char* reply) {
        log->addPoints(log, reply, static_cast<int>(std::strlen(reply)));
    }
    // Drains the shown pop-ups and keeps only messages as "title: text|", so a call also throws
    // away anything shown so far.
    std::string Messages() {
        std::string all;
        for (const auto& p : TakeShownPopups())
            if (p.kind == "message") all += p.title + ": " + p.text + "|";
        return all;
    }
};

// A reply added before begin or after stop is not written, and neither are B or V replies. Both
// written lines are expected to have a one-character time, so the length check matches; the second
// line is found by its fields alone.
TEST_F(DataLog, TheDialogAndOnlyDRepliesWhileLogging) {
    const std::string path = dir.file("log.csv");
    Add("D00001,00002,00003"); // not logging yet
    ASSERT_EQ(Begin(path), 1);
    const auto shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "fileSelect");
    EXPECT_EQ(shown[0].title, "New log file");
    EXPECT_EQ(shown[0].text, "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)");
    EXPECT_EQ(shown[0].defaultFileSpec, "*.csv");
    EXPECT_EQ(log->logging, 1);
    Add("D00010,00020,00030");
    Add("B0,1");
    Add("V_1_4");
    Add("D00011,00021,00031");
    EXPECT_EQ(log->stop(log), 1);
    EXPECT_EQ(log->logging, 0);
    Add("D00012,00022,00032");
    const std::string text = TempFolder::read(path);
    // Both lines are within a second or two of the first.
    ASSERT_EQ(text.size(), std::string("0,00020,00030,00010\r\n0,00021,00031,00011\r\n").size())
        << text;
    EXPECT_EQ(text.substr(0, 21), "0,00020,00030,00010\r\n");
    EXPECT_NE(text.find(",00021,00031,00011\r\n"), std::string::npos);
}

// A cancelled dialog returns -1 and shows no message.
TEST_F(DataLog, CancellingTheDialogLogsNothing) {
    EXPECT_EQ(Begin(""), -1);
    EXPECT_EQ(log->logging, 0);
    EXPECT_EQ(Messages(), "");
}

// Re-initialising with "LGFILE_0" and the time column off leaves one field per line; the earlier
// content must stay ahead of the new line.
TEST_F(DataLog, AnExistingFileIsAppendedTo) {
    const std::string path = dir.file("old.csv");
    TempFolder::write(path, "earlier,content\r\n");
    LogFile_Init(log, 0, 0, "LGFILE_0");
    log->timeColumn = 0;
    ASSERT_EQ(Begin(path), 1);
    Add("D00042");
    log->stop(log);
    EXPECT_EQ(TempFolder::read(path), "earlier,content\r\n00042\r\n");
}

// The first begin sets startTime and the second keeps it. Moving the origin back 50 s makes the
// next line's time 50, or 51 if a second passes.
TEST_F(DataLog, TheTimeColumnContinuesInTheNextFile) {
    ASSERT_EQ(Begin(dir.file("first.csv")), 1);
    Add("D00001,00002,00003");
    log->stop(log);
    const double first = log->startTime;
    EXPECT_GT(first, 0.0);
    ASSERT_EQ(Begin(dir.file("second.csv")), 1);
    EXPECT_EQ(log->startTime, first); // opening a file keeps the origin
    log->startTime -= 50.0;           // as if the first line was logged 50 s ago
    Add("D00001,00002,00003");
    log->stop(log);
    const std::string second = TempFolder::read(dir.file("second.csv"));
    EXPECT_TRUE(second.rfind("50,", 0) == 0 || second.rfind("51,", 0) == 0) << second;
}

// A folder, and a file in a folder that does not exist, are both refused: -1, logging stays off,
// and a "Data log" message names the path and the reason.
TEST_F(DataLog, FilesThatCannotBeOpenedAreRefusedWithTheReason) {
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.path(), "folder"},
        {dir.file("missing/log.csv"), "does not exist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Begin(c.path), -1) << c.path;
        EXPECT_EQ(log->logging, 0);
        const std::string shown = Messages();
        EXPECT_NE(shown.find("Data log: Cannot log into the file\n" + c.path), std::string::npos)
            << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    }
}

// While the fixture's log holds shared.csv, a second record and the x/y writer are both refused;
// after stop the writer gets the file.
TEST_F(DataLog, ASecondWriterOfTheSameFileIsRefused) {
    const std::string path = dir.file("shared.csv");
    ASSERT_EQ(Begin(path), 1);
    // Another instance: an x/y writer or a log of its own into the same file.
    LogRecord other;
    LogFile_INIT_POINTERS(&other);
    ScriptFileSelection(path);
    EXPECT_EQ(LogFile_BeginWork(&other), -1);
    EXPECT_NE(Messages().find("in use by another program"), std::string::npos);
    const double x[] = {1}, y[] = {2};
    EXPECT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 1, path, 0, 0), -1);
    log->stop(log);
    EXPECT_EQ(LogFile_OpenWriteDouble(nullptr, x, y, 1, path, 0, 0), 1);
}

// /dev/full opens but every write fails for lack of space. The reply is added on its own thread.
// Logging is off once that thread ends, but the switch is read only after ProcessSystemEvents, so
// its turning off is expected to come through the event queue.
TEST_F(DataLog, AFailingWriteStopsTheLogTurnsTheSwitchOffAndSaysWhy) {
    PanelFolder panels;
    panels.write(
        "log.uir",
        UiDoc(Widget("QWidget", "PANEL",
                     Geometry(0, 0, 300, 200) + StringProp("windowTitle", "Log") +
                         Widget("QCheckBox", "LGFILD_1_2_0",
                                Geometry(10, 10, 100, 20) + StringProp("text", "Data Log")))));
    SetPanelFileFolder(panels.path());
    ASSERT_EQ(InitUserInterface(0, nullptr), 1);
    const int panel = LoadPanel(0, "log.uir", 1);
    ASSERT_GT(panel, 0);
    const int sw = GetCtrlIdFromConstantName(panel, "LGFILD_1_2_0");
    LogFile_Init(log, panel, 0, "LGFILD_1_2_0");
    SetCtrlVal(panel, sw, 1);
    ASSERT_EQ(Begin("/dev/full"), 1);
    // Discards the file dialog pop-up so that only the stop message is left.
    Messages();
    std::thread reply([this] { Add("D00010,00020,00030"); }); // on the reply thread
    reply.join();
    EXPECT_EQ(log->logging, 0);
    ProcessSystemEvents();
    int on = -1;
    GetCtrlVal(panel, sw, &on);
    EXPECT_EQ(on, 0);
    const std::string shown = Messages();
    EXPECT_NE(shown.find("Logging stopped"), std::string::npos) << shown;
    EXPECT_NE(shown.find("disk is full"), std::string::npos) << shown;
    CloseUserInterface();
    SetPanelFileFolder("");
}

// The reply thread adds lines without pause while the main thread opens and closes the same file
// 200 times. Every line must be whole: after its time column it must hold exactly
// ",00020,00030,00010".
TEST_F(DataLog, ClosingFromTheSwitchNeverRacesTheReplyThread) {
    const std::string path = dir.file("race.csv");
    std::atomic<bool> done{false};
    std::thread reply([&] {
        while (!done.load())
            Add("D00010,00020,00030");
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Begin(path), 1);
        log->stop(log);
    }
    done.store(true);
    reply.join();
    // Every line in the file is whole.
    const std::string text = TempFolder::read(path);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        // A line cut short by a close would have no CR LF, and the test fails here.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.substr(line.find(',')), ",00020,00030,00010") << line;
        pos = end + 2;
    }
}

} // namespace
