/*
 * Tests the popup layer in two modes. With no provider installed, each popup is recorded for
 * TakeShownPopups and answered from queues filled by ScriptPopupAnswer, ScriptFileSelection and
 * ScriptMultiFileSelection. With a PopupProvider installed, the provider answers and nothing is
 * recorded. The fixture clears the provider and the scripted state both before and after each
 * test, so queued answers and records cannot carry over from one test to the next. A last test
 * checks that popups shown from several threads at once are all recorded.
 */
#include "runtime/popups.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class Popups : public ::testing::Test {
  protected:
    void SetUp() override {
        SetPopupProvider(nullptr);
        ResetScriptedPopups();
    }
    void TearDown() override {
        SetPopupProvider(nullptr);
        ResetScriptedPopups();
    }
};

TEST_F(Popups, MessagesAndConfirmationsAreRecorded) {
    EXPECT_EQ(MessagePopup("Error", "Port is busy"), 0);
    // One queued answer is taken by the next ConfirmPopup. The confirm after it finds the queue
    // empty and gets 0, the "no" answer.
    ScriptPopupAnswer(1);
    EXPECT_EQ(ConfirmPopup("Save", "Overwrite?"), 1);
    EXPECT_EQ(ConfirmPopup("Save", "Again?"), 0); // nothing queued: no
    // Messages and confirms share one record, in call order: one message and two confirms give
    // three entries.
    std::vector<ShownPopup> shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, "message");
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, "Port is busy");
    EXPECT_EQ(shown[1].kind, "confirm");
    EXPECT_EQ(shown[2].text, "Again?");
    // Taking the record empties it, so a second take returns nothing.
    EXPECT_TRUE(TakeShownPopups().empty()); // taken
}

TEST_F(Popups, FileSelectionAnswersInOrder) {
    TempFolder folder;
    std::string existing = folder.file("log.csv");
    TempFolder::write(existing, "x");
    // Three answers are queued in order: a file that exists on disk, a path not yet written, and
    // an empty path that acts as a cancel.
    ScriptFileSelection(existing);
    ScriptFileSelection(folder.file("new.csv"));
    ScriptFileSelection("");
    std::string path = "unchanged";
    // The first queued path exists, so the status is VAL_EXISTING_FILE_SELECTED. The second call
    // gets new.csv, which was never written, and expects VAL_NEW_FILE_SELECTED.
    EXPECT_EQ(FileSelectPopupEx(folder.path(), "*.csv", "csv files(*.csv)", "Open log",
                                VAL_LOAD_BUTTON, false, false, &path),
              VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(path, existing);
    EXPECT_EQ(FileSelectPopupEx(folder.path(), "*.csv", "", "Save log", VAL_SAVE_BUTTON, false,
                                false, &path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, folder.file("new.csv"));
    EXPECT_EQ(FileSelectPopupEx("", "", "", "Cancelled", VAL_OK_BUTTON, false, false, &path),
              VAL_NO_FILE_SELECTED);
    // A cancel still writes to the out-parameter: it is set to empty, not left holding the
    // previous path.
    EXPECT_EQ(path, "");
    // With the queue empty the result is the same as a cancel, and the call is still recorded,
    // which makes four records.
    EXPECT_EQ(FileSelectPopupEx("", "", "", "Nothing queued", VAL_OK_BUTTON, false, false, &path),
              VAL_NO_FILE_SELECTED);
    std::vector<ShownPopup> shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, "fileSelect");
    // The record keeps the filter description in text and the default file spec in its own field.
    EXPECT_EQ(shown[0].text, "csv files(*.csv)");
    EXPECT_EQ(shown[0].defaultFileSpec, "*.csv");
    EXPECT_EQ(shown[1].title, "Save log");
}

TEST_F(Popups, MultiFileSelection) {
    // One queued list answers one call: the call returns the count of paths and replaces the
    // vector's old content.
    ScriptMultiFileSelection({"/a/1.txt", "/a/2.txt"});
    std::vector<std::string> paths{"old"};
    EXPECT_EQ(
        MultiFileSelectPopupEx("/a", "*.txt", "txt files(*.txt)", "Plot", false, false, &paths), 2);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/1.txt", "/a/2.txt"}));
    // The second call finds nothing queued, returns 0 and leaves the vector empty.
    EXPECT_EQ(MultiFileSelectPopupEx("/a", "*.txt", "", "Plot", false, false, &paths), 0);
    EXPECT_TRUE(paths.empty());
    std::vector<ShownPopup> shown = TakeShownPopups();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, "multiFileSelect");
}

TEST_F(Popups, ResetForgetsAnswersAndRecords) {
    ScriptPopupAnswer(1);
    ScriptFileSelection("/x");
    MessagePopup("t", "m");
    // Reset drops the queued answers and the record of the message shown before it. Only the two
    // popups after it are counted.
    ResetScriptedPopups();
    EXPECT_EQ(ConfirmPopup("t", "q"), 0);
    std::string path;
    EXPECT_EQ(FileSelectPopupEx("", "", "", "t", VAL_OK_BUTTON, false, false, &path),
              VAL_NO_FILE_SELECTED);
    EXPECT_EQ(TakeShownPopups().size(), 2u);
}

// Test provider. It answers every confirm with 1 and every file selection with "/chosen" as an
// existing file, counts messages, and keeps the allowCreate flag that the popup layer passed for
// the last file selection.
class CountingProvider final : public PopupProvider {
  public:
    // The comma operator counts the message, then returns 0.
    int message(const std::string&, const std::string&) override { return ++messages, 0; }
    int confirm(const std::string&, const std::string&) override { return 1; }
    int fileSelect(const std::string&, const std::string&, const std::string&, const std::string&,
                   int, bool, bool, bool allowCreate, std::string* path) override {
        lastAllowCreate = allowCreate;
        *path = "/chosen";
        return VAL_EXISTING_FILE_SELECTED;
    }
    int multiFileSelect(const std::string&, const std::string&, const std::string&,
                        const std::string&, bool, bool, std::vector<std::string>*) override {
        return 0;
    }
    int messages = 0;
    bool lastAllowCreate = false;
};

TEST_F(Popups, InstalledProviderAnswersUntilRemoved) {
    CountingProvider provider;
    SetPopupProvider(&provider);
    EXPECT_EQ(GetPopupProvider(), &provider);
    MessagePopup("t", "m");
    EXPECT_EQ(ConfirmPopup("t", "q"), 1);
    std::string path;
    // The layer derives allowCreate from the button. SAVE and OK give true; LOAD and SELECT give
    // false.
    FileSelectPopupEx("", "", "", "t", VAL_SAVE_BUTTON, false, false, &path);
    EXPECT_TRUE(provider.lastAllowCreate); // a save dialog may name a new file
    FileSelectPopupEx("", "", "", "t", VAL_OK_BUTTON, false, false, &path);
    EXPECT_TRUE(provider.lastAllowCreate); // so may the plain OK dialog: "New log file"
    FileSelectPopupEx("", "", "", "t", VAL_LOAD_BUTTON, false, false, &path);
    EXPECT_FALSE(provider.lastAllowCreate);
    FileSelectPopupEx("", "", "", "t", VAL_SELECT_BUTTON, false, false, &path);
    EXPECT_FALSE(provider.lastAllowCreate);
    EXPECT_EQ(path, "/chosen");
    EXPECT_EQ(provider.messages, 1);
    // While a provider is installed the scripted record stays empty.
    EXPECT_TRUE(TakeShownPopups().empty()); // the scripted provider saw nothing
    SetPopupProvider(nullptr);
    // After removal, scripted mode answers again; nothing is queued, so the confirm gets 0.
    EXPECT_NE(GetPopupProvider(), &provider);
    EXPECT_EQ(ConfirmPopup("t", "q"), 0);
}

// Four threads show 100 popups each, alternating message and confirm. The record must hold all 400
// entries.
TEST_F(Popups, ShownFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                if (i % 2 == 0)
                    MessagePopup("thread " + std::to_string(t), std::to_string(i));
                else
                    ConfirmPopup("thread " + std::to_string(t), std::to_string(i));
            }
        });
    }
    // The main thread queues 50 answers while 200 confirms run. Which confirms take them is not
    // checked, only that no popup is lost.
    for (int i = 0; i < 50; ++i)
        ScriptPopupAnswer(1);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(TakeShownPopups().size(), 400u);
}

} // namespace
