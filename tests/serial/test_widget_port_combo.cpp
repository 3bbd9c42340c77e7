// Port selection in the real Qt view (offscreen): the small layout of the window, the link
// states and the reason of a failed open in the visible status text, legible status colours,
// Enter on the port ring and choosing an item.
#include "engine/app_record.h"
#include "runtime/events.h"
#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/startup.h"
#include "tests/serial/sim_process.h"
#include "tests/shell/program_folder.h"
#include "tests/shell/program_startup.h"
#include "tests/view/isolated_view.h"

#include "runtime/qt/colors.h"
#include "serial/link_control.h"
#include "tests/serial/pty_pair.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testpty::SimProcess;

// Runs the real program start-up inside an isolated Qt view; ProgramStartup supplies BeginProgram,
// EndProgram and the start-up state.
class PortSelectionView : public ::testing::Test, protected ProgramStartup {
  protected:
    // One application for the test program; each test opens the view on a fresh model.
    static void SetUpTestSuite() {
        // QApplication requires argc and argv to stay valid for its whole lifetime, so they are
        // statics rather than locals.
        static int argc = 1;
        static char name[] = "port_selection_view";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        // Each test needs both the temporary program folder and the isolated view; if either
        // fails, the test stops before start-up.
        ASSERT_TRUE(testview::BeginIsolatedView(folder.file("by-id")));
    }
    void TearDown() override {
        // The program is ended first, then its simulated devices are stopped, and only then is the
        // view closed.
        EndProgram();
        sims.clear();
        testview::EndIsolatedView();
    }

    // Starts a simulated device that enters itself into the folder's configuration as COM<port>; a
    // simulator that fails to start stops the test.
    void sim(int port) {
        sims.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--config", folder.config(), "--port", std::to_string(port)}));
        ASSERT_TRUE(sims.back()->ok());
    }

    // Start-up must reach the user-interface loop before the record is fetched. The flush and the
    // event pass make the Qt widgets reflect the model before the tests inspect them.
    void begin() {
        ASSERT_EQ(BeginProgram(), STARTUP_RUN_LOOP);
        record = PortCombo_Record();
        FlushQtView();
        QApplication::processEvents();
    }

    // The port the program holds open, or -1 once it has closed the port, as the refresh case
    // shows.
    int openPort() const { return PortWork_Record()->portNumber.load(); }

    static QApplication* app;
    ProgramFolder folder;
    std::vector<std::unique_ptr<SimProcess>> sims;
    PortComboRecord* record = nullptr;
};

QApplication* PortSelectionView::app = nullptr;

TEST_F(PortSelectionView, WindowShrinksToTheConnectionPanelAndShowsTheFailureReason) {
    // Power=9 names COM9, and no simulator is started for it, so the open fails; stderr is
    // captured to keep the expected error out of the test output.
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=9\n");
    testing::internal::CaptureStderr();
    begin();
    testing::internal::GetCapturedStderr();

    QWidget* window = QtPanelWidget(state.panel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), record->ownWidth.load());
    EXPECT_EQ(window->height(), record->ownHeight.load() + 20);

    QWidget* statusWidget = QtControlWidget(record->connectionPanel, record->status);
    ASSERT_NE(statusWidget, nullptr);
    EXPECT_NE(statusWidget->toolTip().indexOf("COM9"), -1) << statusWidget->toolTip().toStdString();
    auto* label = qobject_cast<QLabel*>(statusWidget);
    ASSERT_NE(label, nullptr);
    // The reason is part of the text a person sees, not only of the tooltip.
    EXPECT_EQ(label->text().toStdString(), "Fail connect: no such device");
    EXPECT_TRUE(label->isVisible());

    // The full layout shows the whole product panel.
    PortCombo_RestoreAll(record);
    FlushQtView();
    EXPECT_EQ(window->width(), record->parentWidth.load());
    EXPECT_EQ(window->height(), record->parentHeight.load());
}

// The configuration names port 3, so COM3 opens first. The ring lists the refresh item at index 0,
// then COM3 and COM5.
TEST_F(PortSelectionView, EnterOnThePortRingAndChoosingAnItemActOnThePort) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    sim(5);
    begin();
    ASSERT_EQ(openPort(), 3);
    auto* combo =
        qobject_cast<QComboBox*>(QtControlWidget(record->connectionPanel, record->portRing));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Select Port / Refresh");
    EXPECT_TRUE(combo->itemText(2).startsWith("COM5"));

    // Setting the index alone does not switch the port; the Return key on the ring acts on the
    // selected item, so the open port moves to 5.
    SetCtrlIndex(record->connectionPanel, record->portRing, 2);
    FlushQtView();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    EXPECT_EQ(openPort(), 5);

    // A person picks the refresh item: the port closes and the status turns red.
    emit combo->activated(0);
    EXPECT_EQ(openPort(), -1);
    FlushQtView();
    auto* status = qobject_cast<QLabel*>(QtControlWidget(record->connectionPanel, record->status));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "Fail connect");
}

// A port item names the port, its description and its device path; the ring shows it whole,
// and its list opens as wide as its longest item.
TEST_F(PortSelectionView, ThePortRingShowsWholeItemsAndItsListIsAsWideAsTheLongest) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    begin();
    auto* combo =
        qobject_cast<QComboBox*>(QtControlWidget(record->connectionPanel, record->portRing));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    ASSERT_TRUE(combo->itemText(1).contains("pseudo-terminal (/dev/pts/"))
        << combo->itemText(1).toStdString();
    // The item widths are measured against the edit field that the combo's style actually draws,
    // not against the whole widget.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field.width())
            << combo->itemText(i).toStdString() << " in a field " << field.width() << " wide";
    }
    QAbstractItemView* list = combo->view();
    // The list's minimum width is at least its widest item, so an opened list never clips the
    // longest entry.
    EXPECT_GE(list->minimumWidth(), list->sizeHintForColumn(0));
}

TEST_F(PortSelectionView, TheWheelOverThePortRingChoosesNothing) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    sim(3);
    sim(5);
    begin();
    ASSERT_EQ(openPort(), 3);
    auto* combo =
        qobject_cast<QComboBox*>(QtControlWidget(record->connectionPanel, record->portRing));
    ASSERT_NE(combo, nullptr);
    // A delta of 120 is one wheel notch in Qt's units. After these four notches the ring must
    // still sit on the refresh item, COM3 must stay open and the link must still be connecting.
    for (int steps : {-120, 120, -120, -120}) {
        const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QApplication::processEvents();
    }
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(openPort(), 3);
    EXPECT_EQ(Link_State(), LINK_CONNECTING);
}

// The colour a label's text is drawn in, and the background behind it.
QColor DrawnText(const QLabel* label) {
    return label->palette().color(QPalette::Active, QPalette::WindowText);
}
QColor DrawnBackground(const QLabel* label) {
    // A label that does not fill its own background shows the default palette's window colour
    // behind its text.
    return label->autoFillBackground() ? label->palette().color(QPalette::Active, QPalette::Window)
                                       : QPalette().color(QPalette::Window);
}

TEST_F(PortSelectionView, ASilentDeviceShowsConnectingThenNoAnswerInLegibleColours) {
    folder.writeConfig("[Section]\nKey=Arvel7.uir\nPower=3\n");
    // The silence fault keeps the device from answering, so the status goes from "Connecting…" to
    // "No answer from device" within the 15 s limit.
    sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{
        "--config", folder.config(), "--port", "3", "--fault", "silence"}));
    ASSERT_TRUE(sims.back()->ok());
    begin();
    ASSERT_EQ(openPort(), 3);
    auto* label = qobject_cast<QLabel*>(QtControlWidget(record->connectionPanel, record->status));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Connecting\u2026");
    EXPECT_GE(ContrastRatio(DrawnText(label), DrawnBackground(label)), 4.5);

    const bool silent = testpty::waitFor(
        [&] {
            // On each poll, pending events are processed and the view is flushed so that the label
            // picks up the model's newest status.
            QApplication::processEvents();
            FlushQtView();
            return label->text().toStdString() == "No answer from device";
        },
        15.0);
    EXPECT_TRUE(silent) << label->text().toStdString();
    EXPECT_GE(ContrastRatio(DrawnText(label), DrawnBackground(label)), 3.0);

    // "Connected" keeps the model's pure green and is drawn legibly on it.
    PortCombo_SetColorPort(record, PORTCOMBO_GREEN);
    FlushQtView();
    int color = 0;
    GetCtrlAttribute(record->connectionPanel, record->status, ATTR_TEXT_COLOR, &color);
    EXPECT_EQ(color, 0x00FF00);
    EXPECT_EQ(label->text().toStdString(), "Connected");
    EXPECT_EQ(DrawnBackground(label), QColor(0, 255, 0));
    EXPECT_GE(ContrastRatio(DrawnText(label), DrawnBackground(label)), 4.5);
}

} // namespace
