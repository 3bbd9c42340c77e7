/*
 * Gives the view tests their shared support: one QApplication lives for the whole test program,
 * and each ViewTest starts a fresh view and user interface, clears the recorded events and gets
 * its own temporary folder. Panels are written into that folder as Qt Designer XML, built from
 * UiControl and UiText pieces, then loaded and shown. The Record callbacks append to one
 * mutex-guarded list, noting whether each ran on the interface thread; tests read snapshots of it.
 * Waiting helpers keep the Qt event loop turning so queued view work gets done.
 */
#include "tests/view/view_fixture.h"

#include "tests/view/isolated_view.h"

#include "runtime/events.h"
#include "runtime/qt/view.h"
#include "runtime/userint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// One application for the whole test program; each test opens and closes the view on it.
class ApplicationEnvironment : public ::testing::Environment {
  public:
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "view_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

// Registering at static initialisation makes gtest run SetUp before the first test and TearDown
// after the last; gtest owns the environment object.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Callbacks record from whatever thread they run on, so the list is only touched under this mutex.
std::mutex eventsMutex;
std::vector<RecordedEvent> recorded;

void Record(const RecordedEvent& e) {
    std::lock_guard lock(eventsMutex);
    recorded.push_back(e);
}

// True only when Qt's main thread and the run-time's user-interface thread are both the current
// one.
bool OnUiThread() {
    return QThread::currentThread() == qApp->thread() && IsUserInterfaceThread();
}

} // namespace

// With `dynamic` the property gets stdset="0": UiText("a", "b", true) gives <property name="a"
// stdset="0"><string>b</string></property>.
std::string UiText(const std::string& name, const std::string& value, bool dynamic) {
    return "<property name=\"" + name + "\"" + (dynamic ? " stdset=\"0\"" : "") + "><string>" +
           value + "</string></property>";
}

// `extra` goes after the geometry, inside the widget element.
std::string UiControl(const std::string& widgetClass, const std::string& name, int x, int y,
                      int width, int height, const std::string& extra) {
    return "<widget class=\"" + widgetClass + "\" name=\"" + name +
           "\"><property name=\"geometry\"><rect><x>" + std::to_string(x) + "</x><y>" +
           std::to_string(y) + "</y><width>" + std::to_string(width) + "</width><height>" +
           std::to_string(height) + "</height></rect></property>" + extra + "</widget>\n";
}

// Events are cleared after the interface starts, so nothing an earlier test triggered is counted;
// mkdtemp fills the XXXXXX of `pattern` in place.
void ViewTest::SetUp() {
    ASSERT_NE(qApp, nullptr);
    ASSERT_TRUE(testview::StartFreshView());
    ASSERT_EQ(InitUserInterface(testview::ViewArgc(), testview::ViewArgv()), 1);
    {
        std::lock_guard lock(eventsMutex);
        recorded.clear();
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-view-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void ViewTest::TearDown() {
    CloseUserInterface();
    CloseQtView();
    ResetUserInterfaceModelForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// The panel widget is PANEL at 40,40; declaring QCustomPlot as a custom widget lets `controls`
// contain plots.
std::string ViewTest::writePanel(const std::string& fileName, const std::string& controls,
                                 int width, int height, const std::string& title) {
    const std::string path = dir_ + "/" + fileName;
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui "
           "version=\"4.0\">\n<class>PANEL</class>\n"
        << "<widget class=\"QWidget\" name=\"PANEL\">\n"
        << "<property name=\"geometry\"><rect><x>40</x><y>40</y><width>" << width
        << "</width><height>" << height << "</height></rect></property>\n"
        << "<property name=\"windowTitle\"><string>" << title << "</string></property>\n"
        << controls << "</widget>\n"
        << "<customwidgets><customwidget><class>QCustomPlot</class><extends>QWidget</extends>"
        << "<header>qcustomplot.h</header><container>1</container></customwidget></customwidgets>\n"
        << "<resources/>\n<connections/>\n</ui>\n";
    return path;
}

// A failed load returns its non-positive result without displaying anything; waiting for
// activation is bounded at 2000 ms and its outcome is not checked.
int ViewTest::showPanel(const std::string& path) {
    const int panel = LoadPanel(0, path, 1);
    EXPECT_GT(panel, 0) << path;
    if (panel <= 0) return panel;
    DisplayPanel(panel);
    FlushQtView();
    QWidget* window = QtPanelWidget(panel);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
        window->activateWindow();
        waitFor([window] { return window->isActiveWindow(); }, 2000);
    }
    return panel;
}

// A name the panel lacks gives 0, never a negative id.
int ViewTest::ctrl(int panel, const std::string& constantName) {
    return std::max(GetCtrlIdFromConstantName(panel, constantName), 0);
}

// The condition is tested before the clock, so a condition already true succeeds even with a zero
// timeout; each turn runs events for up to 5 ms, then sleeps 1 ms.
bool ViewTest::waitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void ViewTest::spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

int ViewTest::RecordCtrl(int panel, int control, int event, void* /*data*/, int data1,
                         int /*data2*/) {
    Record({panel, control, event, data1, OnUiThread()});
    return 0;
}

int ViewTest::RecordPanel(int panel, int event, void* /*data*/, int data1, int /*data2*/) {
    Record({panel, 0, event, data1, OnUiThread()});
    return 0;
}

// A menu pick is recorded as a commit, with the item as control and data1 0.
void ViewTest::RecordMenu(int /*menuBar*/, int item, void* /*data*/, int panel) {
    Record({panel, item, EVENT_COMMIT, 0, OnUiThread()});
}

// Returns a copy taken under the lock, so callers can read it while callbacks keep recording.
std::vector<RecordedEvent> ViewTest::events() {
    std::lock_guard lock(eventsMutex);
    return recorded;
}

std::vector<RecordedEvent> ViewTest::eventsOf(int panel, int control, int event) {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : events()) {
        if (e.panel == panel && e.control == control && e.event == event) out.push_back(e);
    }
    return out;
}
