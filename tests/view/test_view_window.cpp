// Panel windows: the close box, menu bars, a person's resizing, activation and centring.
#include "tests/view/view_fixture.h"

#include "runtime/qt/view.h"
#include "runtime/userint.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>

#include <fstream>

namespace {

// The one control every panel here carries: a spin box NUM at 20 across, 40 down, 100 by 20. The
// resize test doubles exactly these numbers, and the menu test measures NUM's top against 40.
const std::string kControls =
    UiControl("QSpinBox", "NUM", 20, 40, 100, 20, UiText("label", "Number"));

class WindowTest : public ViewTest {};

// Panel callback that records each event and, on EVENT_CLOSE, discards its own panel from inside
// the callback. It shows that the discard, not the close box, removes the window.
int discardOnClose(int panel, int event, void* data, int data1, int data2) {
    ViewTest::RecordPanel(panel, event, data, data1, data2);
    if (event == EVENT_CLOSE) DiscardPanel(panel);
    return 0;
}

TEST_F(WindowTest, CloseBoxAsksThePanelCallbackAndTheWindowStays) {
    const int panel = showPanel(writePanel("close.uir", kControls));
    InstallPanelCallback(panel, RecordPanel, nullptr);
    QWidget* window = QtPanelWidget(panel);
    ASSERT_NE(window, nullptr);
    // Closes the top-level widget the way a close box would. The view passes the request to the
    // panel callback instead of closing by itself, so the window must still be shown afterwards.
    window->close();
    FlushQtView();
    const auto closes = eventsOf(panel, 0, EVENT_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].onUiThread);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(PanelExists(panel));

    // A callback that discards the panel closes the window.
    InstallPanelCallback(panel, discardOnClose, nullptr);
    window->close();
    FlushQtView();
    EXPECT_FALSE(PanelExists(panel));
    // Once the panel is gone, its handle no longer maps to a widget.
    EXPECT_EQ(QtPanelWidget(panel), nullptr);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, MenuItemsCallTheirCallbacks) {
    const std::string menuFile = dir_ + "/menu.uir";
    {
        std::ofstream out(menuFile);
        out << R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>M</class>
<widget class="QMainWindow" name="M">
 <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>60</height></rect></property>
 <widget class="QWidget" name="centralwidget"/>
 <widget class="QMenuBar" name="MENUBAR">
  <widget class="QMenu" name="MENU1">
   <property name="title"><string>File</string></property>
   <addaction name="EXIT_ALL"/>
  </widget>
  <widget class="QMenu" name="MENU2">
   <property name="title"><string>About</string></property>
   <addaction name="LOAD0_AboutSoft"/>
   <addaction name="EXEC_1"/>
  </widget>
  <addaction name="MENU1"/>
  <addaction name="MENU2"/>
 </widget>
 <action name="EXIT_ALL"><property name="text"><string>Exit</string></property></action>
 <action name="LOAD0_AboutSoft"><property name="text"><string>About Software...</string></property></action>
 <action name="EXEC_1"><property name="text"><string>Corvane WebSite</string></property></action>
</widget>
<resources/><connections/></ui>
)";
    }
    const int panel = showPanel(writePanel("main.uir", kControls, 300, 200));
    const int bar = LoadMenuBar(panel, menuFile, 1);
    ASSERT_GT(bar, 0);
    int menu = 0, item = 0, about = 0;
    // Walks the bar's IDs: first menu (File), the menu after it (About), then About's first item.
    // Only that item gets a callback, leaving the second item without one.
    GetMenuBarAttribute(bar, 0, ATTR_FIRST_MENU_ID, &menu);
    GetMenuBarAttribute(bar, menu, ATTR_NEXT_MENU_ID, &about);
    GetMenuBarAttribute(bar, about, ATTR_FIRST_ITEM_ID, &item);
    ASSERT_GT(item, 0);
    InstallMenuCallback(bar, item, RecordMenu, nullptr);
    FlushQtView();

    QWidget* window = QtPanelWidget(panel);
    auto* menuBar = window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    const auto menus = menuBar->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "About");
    const auto items = menus[1]->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "About Software...");
    EXPECT_EQ(items[1]->text(), "Corvane WebSite");
    // The menu bar sits above the panel's area; the controls keep their places.
    QWidget* num = QtControlWidget(panel, ctrl(panel, "NUM"));
    // NUM's top in window coordinates must be at least the bar's height plus its panel y of 40, so
    // the panel's area is pushed below the bar rather than covered by it.
    EXPECT_GE(num->mapTo(window, QPoint(0, 0)).y(), menuBar->height() + 40);

    items[0]->trigger();
    const auto calls = eventsOf(panel, item, EVENT_COMMIT);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].onUiThread);
    items[1]->trigger(); // no callback: nothing happens
    // Still just the one commit from the first item.
    EXPECT_EQ(events().size(), 1u);
    // So the item without a callback is dimmed, and undimmed once it gets one.
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    int second = 0;
    GetMenuBarAttribute(bar, item, ATTR_NEXT_ITEM_ID, &second);
    InstallMenuCallback(bar, second, RecordMenu, nullptr);
    FlushQtView();
    // Searches again for the visible bar instead of reusing the earlier pointer, so the check
    // holds whether the view updates the bar in place or shows a new one after a callback changes.
    menuBar = nullptr;
    for (auto* shown : window->findChildren<QMenuBar*>())
        if (shown->isVisible()) menuBar = shown;
    ASSERT_NE(menuBar, nullptr);
    // About's second item, now with a callback, must be enabled.
    EXPECT_TRUE(menuBar->actions()[1]->menu()->actions()[1]->isEnabled());

    DiscardMenuBar(bar);
    FlushQtView();
    // After DiscardMenuBar, no menu bar widget may still be visible.
    for (auto* old : window->findChildren<QMenuBar*>())
        EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(num->mapTo(window, QPoint(0, 0)).y(), 40); // the area moves up again
    // The window returns to the panel's own height of 200, so the bar's height is no longer added
    // to it.
    EXPECT_EQ(window->height(), 200);
}

TEST_F(WindowTest, APersonResizingAWindowResizesThePanel) {
    const int panel = showPanel(writePanel("resize.uir", kControls, 300, 200));
    // Scaling is switched on first, so the person's resize also scales the controls that the
    // geometry check looks at.
    SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 1);
    FlushQtView();
    QWidget* window = QtPanelWidget(panel);
    // Resizes the widget as a person dragging the frame would. The model learns of it later, hence
    // the wait for ATTR_WIDTH and ATTR_HEIGHT to reach 600 by 400.
    window->resize(600, 400);
    int width = 0, height = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            GetPanelAttribute(panel, ATTR_WIDTH, &width);
            GetPanelAttribute(panel, ATTR_HEIGHT, &height);
            return width == 600 && height == 400;
        },
        2000))
        << width << "x" << height;
    // The model scales the controls; the widgets follow.
    FlushQtView();
    QWidget* num = QtControlWidget(panel, ctrl(panel, "NUM"));
    // Width and height both doubled (300 to 600, 200 to 400), so NUM's 20, 40, 100, 20 becomes 40,
    // 80, 200, 40.
    EXPECT_EQ(num->geometry(), QRect(40, 80, 200, 40));

    // A size set by the program is not reported back as the person's.
    SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 0);
    SetPanelAttribute(panel, ATTR_WIDTH, 500);
    FlushQtView();
    // Gives a wrongly reported resize time to reach the model; the width must stay at the 500 the
    // program set, in both the model and the widget.
    spin(30);
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(window->width(), 500);
}

// Panel callback that records each event and answers EVENT_LOST_FOCUS by making its own panel
// active again.
int reclaimFocus(int panel, int event, void* data, int data1, int data2) {
    ViewTest::RecordPanel(panel, event, data, data1, data2);
    if (event == EVENT_LOST_FOCUS) SetActivePanel(panel);
    return 0;
}

TEST_F(WindowTest, LosingTheActivationReachesThePanelCallback) {
    const int main = showPanel(writePanel("main.uir", kControls, 300, 200));
    const int dialog = showPanel(writePanel("dialog.uir", kControls, 200, 100));
    QWidget* mainWindow = QtPanelWidget(main);
    QWidget* dialogWindow = QtPanelWidget(dialog);
    // The dialog, shown last, must be the active window before any callback is installed, so its
    // activation leaves no recorded event.
    ASSERT_TRUE(waitFor([&] { return dialogWindow->isActiveWindow(); }, 2000));
    InstallPanelCallback(main, RecordPanel, nullptr);
    InstallPanelCallback(dialog, RecordPanel, nullptr);

    // Activating the main window from outside the model must reach the dialog's callback as
    // EVENT_LOST_FOCUS and move the model's active panel to main.
    mainWindow->activateWindow();
    ASSERT_TRUE(waitFor([&] { return !eventsOf(dialog, 0, EVENT_LOST_FOCUS).empty(); }, 2000));
    EXPECT_TRUE(eventsOf(dialog, 0, EVENT_LOST_FOCUS)[0].onUiThread);
    EXPECT_EQ(GetActivePanel(), main); // the model follows the person

    // A dialog that takes the focus back gets it.
    InstallPanelCallback(dialog, reclaimFocus, nullptr);
    dialogWindow->activateWindow();
    ASSERT_TRUE(waitFor([&] { return dialogWindow->isActiveWindow(); }, 2000));
    mainWindow->activateWindow();
    // At least two lost-focus events: the earlier one plus the one from this activation.
    // reclaimFocus then makes the dialog active again in both the window system and the model.
    EXPECT_TRUE(waitFor([&] { return eventsOf(dialog, 0, EVENT_LOST_FOCUS).size() >= 2; }, 2000));
    EXPECT_TRUE(waitFor([&] { return dialogWindow->isActiveWindow(); }, 2000));
    EXPECT_EQ(GetActivePanel(), dialog);
}

TEST_F(WindowTest, SetActivePanelActivatesItsWindow) {
    const int first = showPanel(writePanel("first.uir", kControls, 300, 200));
    const int second = showPanel(writePanel("second.uir", kControls, 300, 200));
    ASSERT_TRUE(waitFor([&] { return QtPanelWidget(second)->isActiveWindow(); }, 2000));
    // The model call must also activate the first panel's window; the test waits for it because
    // activation is not immediate.
    SetActivePanel(first);
    FlushQtView();
    EXPECT_TRUE(waitFor([&] { return QtPanelWidget(first)->isActiveWindow(); }, 2000));
}

TEST_F(WindowTest, CentringPutsTheWindowInTheMiddleOfTheScreen) {
    const int panel = showPanel(writePanel("centre.uir", kControls, 300, 200));
    // Both coordinates are auto-centred. The check lets the frame's centre lie up to 4 pixels
    // (Manhattan distance) from the centre of the available area.
    SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
    FlushQtView();
    QWidget* window = QtPanelWidget(panel);
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 4);

    // SetPanelPos takes top, then left: 30, 70 puts the window at x 70, y 30.
    SetPanelPos(panel, 30, 70);
    FlushQtView();
    EXPECT_EQ(window->pos(), QPoint(70, 30));
}

TEST_F(WindowTest, CentringAPanelWiderThanTheScreenKeepsItsLeftAndTopOnTheScreen) {
    // A device with many LED channels makes the panel wider than the screen: centred, its left
    // side (port list, exit button, menu bar) would lie off the screen, out of reach.
    const int probe = showPanel(writePanel("probe.uir", kControls, 100, 100));
    // A small probe panel serves only to find the screen's available area, so the second panel can
    // be sized against it.
    const QRect screen = QtPanelWidget(probe)->screen()->availableGeometry();
    const int panel =
        showPanel(writePanel("wide.uir", kControls, screen.width() + 600, screen.height() + 200));
    SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
    FlushQtView();
    QWidget* window = QtPanelWidget(panel);
    EXPECT_EQ(window->frameGeometry().left(), screen.left());
    EXPECT_EQ(window->frameGeometry().top(), screen.top());
}

} // namespace
