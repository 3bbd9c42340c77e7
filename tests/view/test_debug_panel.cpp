// The debug panel in the real view (offscreen) with the Arvel7 panel connected to a simulated
// device, used the way a service engineer uses it: F1 on the port ring opens it, the traffic
// scrolls in with time stamps, a command typed and sent with Enter or "Send" reaches the device,
// Up and Down bring back earlier commands, and "Save..." writes the traffic into a file.
//
// With CORVANE_SCREENSHOT_DIR set the debug panel with its traffic is written there as
// DebugFile.png.
#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "shell/startup.h"
#include "tests/serial/sim_log.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/program_startup.h"
#include "tests/view/isolated_view.h"
#include "tests/view/wait_for_view.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testpty::CountReceived;
using testpty::ReadWholeText;
using testpty::SimProcess;

bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 15000) {
    return WaitForView(cond, timeoutMs);
}

class DebugPanelView : public ::testing::Test, protected ProgramStartup {
  protected:
    void SetUp() override {
        ASSERT_NE(qApp, nullptr);
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(testview::BeginIsolatedView(folder.file("by-id")));
        // File choices are scripted; everything else is the real view.
        SetPopupProvider(nullptr);
        ResetScriptedPopups();
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--product", "arvel7", "--config", folder.config(), "--port", "3", "--log", log()});
        ASSERT_TRUE(sim->ok());
        std::ofstream(folder.config(), std::ios::app) << "[Section]\nKey=Arvel7.uir\nPower=3\n";
        ASSERT_EQ(BeginProgram(), STARTUP_RUN_LOOP);
        FlushQtView();
        QApplication::processEvents();
    }
    void TearDown() override {
        EndProgram();
        sim.reset();
        testview::EndIsolatedView();
    }
    std::string log() const { return folder.file("sim.log"); }
    template <typename W> W* widget(int panel, const char* name) {
        auto* w = qobject_cast<W*>(QtControlWidget(panel, GetCtrlIdFromConstantName(panel, name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    ProgramFolder folder;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(DebugPanelView, F1OpensItAndTypedCommandsTrafficHistoryAndSavingWork) {
    ASSERT_TRUE(WaitFor([] { return TheAppRecord().versionFlag.load() == 1; }))
        << ReadWholeText(log());
    const PortComboRecord* ports = PortCombo_Record();
    auto* ring = qobject_cast<QComboBox*>(
        QtControlWidget(ports->connectionPanel.load(), ports->portRing.load()));
    ASSERT_NE(ring, nullptr);
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_F1);
    ASSERT_TRUE(WaitFor([] { return TheAppRecord().otherPanel.panel.load() != 0; }));
    const int debug = TheAppRecord().otherPanel.panel.load();
    FlushQtView();
    QApplication::processEvents();

    auto* window = widget<QPlainTextEdit>(debug, "3_ALL_OUT");
    auto* field = widget<QLineEdit>(debug, "COMMANDSEND");
    auto* send = widget<QPushButton>(debug, "9_COMMANDSEND");
    ASSERT_TRUE(window && field && send);

    // The device's data replies scroll in, each on a line of its own after its time stamp.
    ASSERT_TRUE(WaitFor([&] {
        return window->toPlainText().count(QRegularExpression("\\n\\d+\\.\\d{6}  ,    D")) >= 3;
    })) << window->toPlainText().toStdString();

    // Typed and sent with Enter, then another one with the button. (A version query already on
    // its way when the answer came is counted before.)
    QThread::msleep(300);
    const int versionQueries = CountReceived(log(), "V:0");
    field->setFocus();
    QTest::keyClicks(field, "V:0");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return CountReceived(log(), "V:0") == versionQueries + 1; }))
        << ReadWholeText(log());
    field->clear();
    QTest::keyClicks(field, "O:0");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return CountReceived(log(), "O:0") >= 1; })) << ReadWholeText(log());

    // Up and Down walk back through what was sent.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return field->text() == "O:0"; })) << field->text().toStdString();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return field->text() == "V:0"; })) << field->text().toStdString();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(WaitFor([&] { return field->text() == "O:0"; })) << field->text().toStdString();

    if (const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR")) {
        EXPECT_EQ(SavePanelImage(debug, std::string(dir) + "/DebugFile.png"), 0);
    }

    // "Save..." writes the traffic into the chosen file.
    const std::string file = folder.file("traffic.txt");
    ScriptFileSelection(file);
    QTest::mouseClick(widget<QPushButton>(debug, "DEBUG_SAVE"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !ReadWholeText(file).empty(); }));
    std::string shown;
    GetCtrlVal(debug, GetCtrlIdFromConstantName(debug, "3_ALL_OUT"), &shown);
    EXPECT_EQ(ReadWholeText(file).substr(0, 200), shown.substr(0, 200));

    // Close closes it.
    QTest::mouseClick(widget<QPushButton>(debug, "EXIT_PAGE"), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([] { return TheAppRecord().otherPanel.panel.load() == 0; }));
}

} // namespace
