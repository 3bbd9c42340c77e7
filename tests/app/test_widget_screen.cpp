// Windows that grow stay on their screen: the program runs on an offscreen screen of 1600 x 1000
// with an Arvel7 device (simulated, 4 LED channels) on a pseudo-terminal. The window opens
// centred; "Show Graph >>" widens it to more than the room right of it, and it moves so that it
// lies inside the screen; "<< Hide Graph" leaves it there, inside.
#include "display/dinamic_control.h"
#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "shell/startup.h"
#include "tests/shell/started_program.h"
#include "tests/view/isolated_view.h"
#include "tests/view/wait_for_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

bool WaitFor(const std::function<bool()>& cond) {
    if (!WaitForView(cond, 20000)) return false;
    FlushQtView();
    QCoreApplication::processEvents();
    return true;
}

std::string Describe(const QRect& r) {
    return "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

class ScreenTest : public StartedProgram {
  protected:
    void SetUp() override {
        StartedProgram::SetUp();
        // Qt's offscreen platform with one screen of the given size.
        const std::string screens = folder.file("screens.json");
        std::ofstream(screens) << "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
                                  "\"width\": "
                               << kScreenWidth << ", \"height\": " << kScreenHeight
                               << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }";
        const std::string platform = "offscreen:configfile=" + screens;
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        ASSERT_TRUE(testview::StartFreshView());
    }
    void TearDown() override {
        if (begun) StartUp_End(&state);
        begun = false;
        CloseQtView();
        StartedProgram::TearDown();
    }
};

TEST_F(ScreenTest, ShowGraphKeepsTheWindowInsideTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    ASSERT_EQ(screen->geometry().size(), QSize(kScreenWidth, kScreenHeight));

    startDevice(3, "arvel7", {"--channels", "4"});
    std::ofstream(folder.config(), std::ios::app) << "[Section]\nKey=Arvel7.uir\nPower=3\n";
    begin();
    const int panel = state.panel;

    // The device's answer builds the group of 4 channels and shows the whole panel.
    ASSERT_TRUE(WaitFor([] { return DinamicControl_Record()->count == 8; }));
    QWidget* window = QtPanelWidget(panel);
    ASSERT_NE(window, nullptr);
    int narrow = 0;
    ASSERT_TRUE(WaitFor([&] {
        GetPanelAttribute(panel, ATTR_WIDTH, &narrow);
        return window->isVisible() && window->width() == narrow && narrow > 600;
    }));
    // Opened centred, as before.
    const QRect opened = window->frameGeometry();
    EXPECT_LE(std::abs(opened.center().x() - visible.center().x()), 2) << Describe(opened);
    EXPECT_LE(std::abs(opened.center().y() - visible.center().y()), 2) << Describe(opened);

    int toggle = 0;
    ASSERT_GT(GetCtrlIdFromConstantName(panel, "RESIZE_V_920"), 0);
    toggle = GetCtrlIdFromConstantName(panel, "RESIZE_V_920");
    auto* button = qobject_cast<QAbstractButton*>(QtControlWidget(panel, toggle));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->text().toStdString(), "Show Graph >>");
    // The wide window does not fit right of where the narrow one stands.
    ASSERT_GT(opened.left() + narrow + 920, visible.right());

    button->click();
    ASSERT_TRUE(WaitFor([&] { return window->width() == narrow + 920; })) << window->width();
    EXPECT_EQ(button->text().toStdString(), "<< Hide Graph");
    EXPECT_TRUE(visible.contains(window->frameGeometry()))
        << Describe(window->frameGeometry()) << " is not inside " << Describe(visible);

    button->click();
    ASSERT_TRUE(WaitFor([&] { return window->width() == narrow; })) << window->width();
    EXPECT_TRUE(visible.contains(window->frameGeometry()))
        << Describe(window->frameGeometry()) << " is not inside " << Describe(visible);
}

} // namespace
