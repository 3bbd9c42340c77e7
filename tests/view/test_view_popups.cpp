// Pop-ups as Qt dialogs, shown on the user-interface thread whoever asks.
#include "tests/view/view_fixture.h"

#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/qt/qt_popups.h"
#include "runtime/qt/view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

// One filter case: a run-time filter list and the Qt name filters it should become.
struct FilterCase {
    std::string list;
    QStringList filters;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, ConvertsTheRunTimeFilterListToQtFilters) {
    EXPECT_EQ(QtNameFilters(GetParam().list), GetParam().filters);
}

// The cases show the rules. Entries are split on ";" and a space goes before "(". Patterns inside
// the brackets, split by ";" or ", ", are joined by spaces. "*.*" becomes "*", a bare pattern is
// also its own name, empty entries are skipped, and an empty list gives none.
INSTANTIATE_TEST_SUITE_P(
    Lists, FilterTest,
    ::testing::Values(
        FilterCase{
            "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)",
            {"csv files (*.csv)", "txt files (*.txt)", "log files (*.log)", "all files (*)"}},
        FilterCase{"Data (*.csv;*.txt);All(*.*)", {"Data (*.csv *.txt)", "All (*)"}},
        FilterCase{"*.csv", {"*.csv (*.csv)"}}, FilterCase{"", {}},
        FilterCase{";;csv files(*.csv);", {"csv files (*.csv)"}},
        FilterCase{"spectra(*.spc, *.dat)", {"spectra (*.spc *.dat)"}}));

// The spec is looked up after conversion, so "*.*" finds "all files (*)". A pattern that no filter
// lists gives an empty string.
TEST(FilterForSpec, FindsTheFilterThatListsThePattern) {
    const QStringList filters = QtNameFilters("csv files(*.csv);log files(*.log);all files(*.*)");
    EXPECT_EQ(QtFilterForSpec(filters, "*.log"), "log files (*.log)");
    EXPECT_EQ(QtFilterForSpec(filters, "*.*"), "all files (*)");
    EXPECT_EQ(QtFilterForSpec(filters, "*.xyz"), "");
}

// Fixture for the pop-up tests. A dialog blocks in its own loop until answered, so each test first
// arranges an answer with answerWhenShown.
class PopupTest : public ViewTest {
  protected:
    // Runs `answer` on the first modal dialog of type D once it is shown.
    template <typename D> void answerWhenShown(std::function<void(D*)> answer) {
        // The timer belongs to qApp and polls every 10 ms until the dialog shows. It then stops
        // and deletes itself, and copies `answer`, so the setup call can return before the dialog
        // exists.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            // Keeps polling while no modal widget is up or the one up is of another type. It stops
            // before answering, so it answers one dialog once.
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(dialog);
            }
        });
        timer->start(10);
    }
};

TEST_F(PopupTest, ConfirmFromAnotherThreadIsAskedOnTheUserInterfaceThread) {
    std::atomic<bool> dialogOnUiThread{false};
    QString title, text;
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        // True only if the answering code and the box both run on the application's thread,
        // although a worker asked.
        dialogOnUiThread =
            QThread::currentThread() == qApp->thread() && box->thread() == qApp->thread();
        title = box->windowTitle();
        text = box->text();
        // Yes makes ConfirmPopup return 1; the No button returns 0, as the next test shows.
        box->button(QMessageBox::Yes)->click();
    });
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = ConfirmPopup("Save", "Save the configuration?"); });
    // The worker sets `answer` only when ConfirmPopup returns, so this waits up to 10 s for the
    // box to be answered.
    EXPECT_TRUE(waitFor([&] { return answer.load() != -1; }, 10000));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(dialogOnUiThread.load());
    EXPECT_EQ(title, "Save");
    EXPECT_EQ(text, "Save the configuration?");
}

TEST_F(PopupTest, MessageAndConfirmOnTheUserInterfaceThread) {
    QString text;
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    // MessagePopup returns 0 once accepted, and the box shows the text with its line break.
    EXPECT_EQ(MessagePopup("Error occured", "No DAC\nCheck switch power on"), 0);
    EXPECT_EQ(text, "No DAC\nCheck switch power on");

    answerWhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(ConfirmPopup("Exit", "Really?"), 0);
}

TEST_F(PopupTest, TheEndOfTheLoopClosesAnOpenMessageBox) {
    // As SIGTERM does: another thread asks the loop to end while a message box waits for a
    // person (the "No DAC" box of a version answer without a channel count).
    std::atomic<bool> shown{false};
    answerWhenShown<QMessageBox>([&](QMessageBox*) { shown = true; });
    // Waits up to 1000 * 10 ms for the box to appear, then asks the loop to end from this thread.
    std::thread signalWatcher([&] {
        for (int i = 0; i < 1000 && !shown.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QuitUserInterface(0);
    });
    // The message is posted to run inside RunUserInterface, so the box waits within the loop that
    // QuitUserInterface ends.
    PostDeferredCall([] { MessagePopup("Error occured", "No DAC\nCheck switch power on"); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunUserInterface(), 0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    signalWatcher.join();
    EXPECT_TRUE(shown.load());
    // The loop ends within 3 s and leaves no modal widget, so the open box was closed rather than
    // left waiting for a person.
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PopupTest, AMessageWhileNoWindowIsActiveBelongsToThePanelWindow) {
    // The person is in another program (nothing of ours is active) when a thread says something:
    // the box is still the panel's, so that it comes up above it and not behind.
    const int panel = showPanel(writePanel("main.uir", "", 300, 200));
    QWidget* window = QtPanelWidget(panel);
    // Clears the active window, as when another program has the focus.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QWidget* parent = nullptr;
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        parent = box->parentWidget();
        box->accept();
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        MessagePopup("Spectrum", "You must give PrefixFileName ");
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done.load(); }, 10000));
    worker.join();
    // The box's parent is the panel's window, although no window was active.
    EXPECT_EQ(parent, window);
}

TEST_F(PopupTest, FileSelectionOffersTheFiltersAndReturnsThePath) {
    const std::string existing = dir_ + "/data.log";
    // Creating the file first makes the choice an existing file.
    std::ofstream(existing) << "1,2\n";
    QStringList offered;
    QString selectedFilter;
    answerWhenShown<QFileDialog>([&](QFileDialog* dialog) {
        offered = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        dialog->selectFile(QString::fromStdString(existing));
        static_cast<QDialog*>(dialog)->accept(); // as the person presses the button
    });
    std::string path;
    const int result = FileSelectPopupEx(
        dir_, "*.log", "csv files(*.csv);txt files(*.txt);log files(*.log);all files(*.*)",
        "Open log", VAL_LOAD_BUTTON, false, false, &path);
    EXPECT_EQ(result, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(path, existing);
    EXPECT_EQ(offered, QStringList({"csv files (*.csv)", "txt files (*.txt)", "log files (*.log)",
                                    "all files (*)"}));
    EXPECT_EQ(selectedFilter, "log files (*.log)");
}

TEST_F(PopupTest, SaveSelectionOfANewFileAddsTheExtension) {
    answerWhenShown<QFileDialog>([&](QFileDialog* dialog) {
        // VAL_SAVE_BUTTON opens the dialog in save mode.
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(QString::fromStdString(dir_ + "/measurement"));
        static_cast<QDialog*>(dialog)->accept(); // as the person presses the button
    });
    std::string path;
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result = FileSelectPopupEx(dir_, "*.csv", "csv files(*.csv);all files(*.*)", "Log to",
                                   VAL_SAVE_BUTTON, false, true, &path);
    });
    EXPECT_TRUE(waitFor([&] { return result.load() != -1; }, 10000));
    worker.join();
    EXPECT_EQ(result.load(), VAL_NEW_FILE_SELECTED);
    // The name chosen without an extension comes back with .csv from the default spec.
    EXPECT_EQ(path, dir_ + "/measurement.csv");
}

TEST_F(PopupTest, TheOkDialogTakesTheNameOfANewFile) {
    // The data log asks with the plain OK button for a file that usually does not exist yet.
    bool takesNewNames = false;
    QString acceptLabel;
    answerWhenShown<QFileDialog>([&](QFileDialog* dialog) {
        // Only AnyFile mode accepts a name that does not exist yet.
        takesNewNames = dialog->fileMode() == QFileDialog::AnyFile;
        acceptLabel = dialog->labelText(QFileDialog::Accept);
        if (!takesNewNames) { // accepting would only say "File not found"
            dialog->reject();
            return;
        }
        dialog->selectFile(QString::fromStdString(dir_ + "/first-run.csv"));
        static_cast<QDialog*>(dialog)->accept(); // as the person presses the button
    });
    std::string path;
    const int result = FileSelectPopupEx(dir_, "*.csv", "csv files(*.csv);all files(*.*)",
                                         "New log file", VAL_OK_BUTTON, false, false, &path);
    EXPECT_TRUE(takesNewNames);
    EXPECT_EQ(acceptLabel, "OK");
    EXPECT_EQ(result, VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, dir_ + "/first-run.csv");
}

TEST_F(PopupTest, CancelledSelectionsChooseNothing) {
    answerWhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    std::string path = "untouched";
    // A cancel returns VAL_NO_FILE_SELECTED and empties the path, which held a value before.
    EXPECT_EQ(FileSelectPopupEx(dir_, "*.csv", "csv files(*.csv)", "Open", VAL_OK_BUTTON, false,
                                false, &path),
              VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "");

    answerWhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    std::vector<std::string> paths{"untouched"};
    // A cancelled multi-selection returns a count of 0 and empties the list.
    EXPECT_EQ(MultiFileSelectPopupEx(dir_, "*.csv", "csv files(*.csv)", "Add files", false, false,
                                     &paths),
              0);
    EXPECT_TRUE(paths.empty());
}

TEST_F(PopupTest, MultipleFilesAreReturnedInOrder) {
    const std::string a = dir_ + "/a.csv", b = dir_ + "/b.csv";
    std::ofstream(a) << "1,2\n";
    std::ofstream(b) << "3,4\n";
    answerWhenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Quoted names relative to the dialog's directory. They come back as full paths in the
        // order given, and the count returned is 2.
        dialog->selectFile("\"a.csv\" \"b.csv\"");
        static_cast<QDialog*>(dialog)->accept(); // as the person presses the button
    });
    std::vector<std::string> paths;
    EXPECT_EQ(MultiFileSelectPopupEx(dir_, "*.csv", "csv files(*.csv);all files(*.*)", "Add files",
                                     false, false, &paths),
              2);
    EXPECT_EQ(paths, (std::vector<std::string>{a, b}));
}

} // namespace
