// The shipped panels as a person sees them, measured on the real widgets (offscreen): no two
// visible controls overlap, every control lies inside its panel and no label covers another
// control. A product panel is started as the program starts it and completed as a device answer
// completes it (LED group for the channel count, binding with the time graph laid over its
// frame, full layout); a panel with "Show Graph >>" is measured with the graph hidden and shown.
// The keyboard walks such a panel as a person reads it: Tab and Shift+Tab go over the controls
// a person can change, top to bottom and left to right, passing indicators by.
#include "display/dinamic_control.h"
#include "display/graph_working.h"
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/engine_threads.h"
#include "runtime/events.h"
#include "runtime/model_view.h"
#include "runtime/qt/view.h"
#include "runtime/serial_map.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "shell/startup.h"
#include "shell/version_query.h"
#include "tests/shell/started_program.h"
#include "tests/view/isolated_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One thing drawn in a panel's area: a control, a label or a child panel.
struct Drawn {
    std::string what; // for the messages
    QRect rect;       // in the panel's area
    int control = 0;  // the control it belongs to (0 for a child panel)
    int child = 0;    // the child panel it is (0 for controls and labels)
    bool label = false;
};

std::string Describe(const QRect& r) {
    return "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

std::string ConstantName(int panel, int control) {
    std::string name;
    GetCtrlAttribute(panel, control, ATTR_CONSTANT_NAME, &name);
    return name;
}

int PanelInt(int panel, int attr) {
    int v = 0;
    GetPanelAttribute(panel, attr, &v);
    return v;
}

// What is visible in the panel's own area: its controls with their labels, its child panels.
std::vector<Drawn> DrawnIn(int panel) {
    std::vector<Drawn> drawn;
    PanelSnapshot snapshot;
    if (!GetPanelSnapshot(panel, &snapshot)) return drawn;
    QWidget* window = QtPanelWidget(panel);
    for (int id : snapshot.controls) {
        QWidget* w = QtControlWidget(panel, id);
        if (w == nullptr || !w->isVisibleTo(window)) continue;
        const std::string name = ConstantName(panel, id);
        drawn.push_back({name, w->geometry(), id, 0, false});
        QLabel* label = QtControlLabel(panel, id);
        if (label != nullptr && label->isVisibleTo(window))
            drawn.push_back({"label of " + name, label->geometry(), id, 0, true});
    }
    for (int child : snapshot.childPanels) {
        QWidget* w = QtPanelWidget(child);
        if (w == nullptr || !w->isVisibleTo(window)) continue;
        drawn.push_back({"child panel " + std::to_string(child), w->geometry(), 0, child, false});
    }
    return drawn;
}

// A child panel laid over a placeholder control (the connection panel over "PORTCOMBOUI", the
// time graph over its frame) covers that control by design.
bool LaidOver(const Drawn& a, const Drawn& b) {
    const Drawn& panel = a.child != 0 ? a : b;
    const Drawn& other = a.child != 0 ? b : a;
    return panel.child != 0 && other.control != 0 && !other.label &&
           other.rect.contains(panel.rect);
}

// Checks one panel and, recursively, its child panels. `beyondEdge` holds what the narrow panel
// cuts off whole (the time graph's frame and panel while the graph is hidden).
void CheckPanel(int panel, const std::vector<std::string>& beyondEdge) {
    const int width = PanelInt(panel, ATTR_WIDTH);
    const int height = PanelInt(panel, ATTR_HEIGHT);
    const QRect area(0, 0, width, height);
    const std::vector<Drawn> drawn = DrawnIn(panel);
    for (const Drawn& d : drawn) {
        const bool cutOff =
            std::find(beyondEdge.begin(), beyondEdge.end(), d.what) != beyondEdge.end();
        if (cutOff) {
            EXPECT_GE(d.rect.left(), width)
                << d.what << " " << Describe(d.rect) << " is cut in two by the panel's edge";
        } else {
            EXPECT_TRUE(area.contains(d.rect))
                << d.what << " " << Describe(d.rect) << " outside the panel " << Describe(area);
        }
    }
    for (size_t i = 0; i < drawn.size(); ++i) {
        for (size_t j = i + 1; j < drawn.size(); ++j) {
            const Drawn& a = drawn[i];
            const Drawn& b = drawn[j];
            if (a.control != 0 && a.control == b.control) continue; // a control and its label
            if (!a.rect.intersects(b.rect) || LaidOver(a, b)) continue;
            ADD_FAILURE() << a.what << " " << Describe(a.rect) << " and " << b.what << " "
                          << Describe(b.rect) << " overlap";
        }
    }
    PanelSnapshot snapshot;
    ASSERT_TRUE(GetPanelSnapshot(panel, &snapshot));
    for (int child : snapshot.childPanels) {
        QWidget* w = QtPanelWidget(child);
        if (w != nullptr && w->isVisibleTo(QtPanelWidget(panel))) CheckPanel(child, {});
    }
}

bool IsPanelFile(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".uir";
}

std::vector<std::string> ShippedPanelFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(CORVANE_BIN_DIR)) {
        if (IsPanelFile(entry.path())) files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int ControlContaining(int panel, const std::string& part) {
    for (const PanelControl& c : MainWorking_ListControls(panel)) {
        if (c.name.find(part) != std::string::npos) return c.id;
    }
    return 0;
}

// The constant name of the control holding the focus in the panel's window (its child panels
// included), "" when none.
std::string FocusedName(int panel) {
    QWidget* focused = QtPanelWidget(panel)->focusWidget();
    PanelSnapshot snapshot;
    GetPanelSnapshot(panel, &snapshot);
    std::vector<int> panels{panel};
    panels.insert(panels.end(), snapshot.childPanels.begin(), snapshot.childPanels.end());
    for (int p : panels) {
        PanelSnapshot ps;
        if (!GetPanelSnapshot(p, &ps)) continue;
        for (int id : ps.controls) {
            QWidget* w = QtControlWidget(p, id);
            if (w != nullptr && focused != nullptr && (w == focused || w->isAncestorOf(focused)))
                return ConstantName(p, id);
        }
    }
    return "";
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        FlushQtView();
        QApplication::processEvents();
    }
}

class PanelGeometry : public StartedProgram {
  protected:
    void SetUp() override {
        ASSERT_NE(qApp, nullptr);
        StartedProgram::SetUp();
        ASSERT_TRUE(testview::StartFreshView());
    }
    void TearDown() override {
        end();
        CloseQtView();
        StartedProgram::TearDown();
    }

    // Starts the program with `file` as its product panel, then completes the connection as the
    // answer of a device with `channels` LED channels does.
    int startProduct(const std::string& file, int channels) {
        folder.writeConfig("[Section]\nKey=" + file + "\n");
        begin();
        if (state.panel <= 0) return 0;
        const int panel = state.panel;
        AppRecord& app = TheAppRecord();
        // The binding of an opened port (without the engine threads) lays the time graph over
        // its frame ...
        MainWorking_BeginConnection();
        app.mainPanel.panel.store(panel);
        MainWorking_InitAllControls(&app.mainPanel, panel, nullptr);
        // ... and the device's answer builds the LED group, binds again and shows it all.
        answer(channels);
        return panel;
    }
    // The completion of a device's version answer that reports `channels` LED channels.
    static void answer(int channels) {
        AppRecord& app = TheAppRecord();
        app.channelCount.store(channels);
        app.stopFlag.store(0);
        Callback(
            0, 0, 0, 0,
            reinterpret_cast<void*>(static_cast<uintptr_t>(MainWorking_ConnectionGeneration())));
        Settle();
    }
    void end() {
        if (!begun) return;
        TheAppRecord().stopFlag.store(1);
        StartUp_End(&state);
        begun = false;
    }
};

// Panels that are no product (dialogs, the connection panel, graph panels, the debug panel) as
// they are loaded and shown.
TEST_F(PanelGeometry, FixedPanelsAreTidy) {
    for (const std::string& file : ShippedPanelFiles()) {
        for (int number = 1;; ++number) {
            const int panel = LoadPanel(0, std::string(CORVANE_BIN_DIR) + "/" + file, number);
            if (panel <= 0) break;
            if (ControlContaining(panel, "PORTCOMBOUI") != 0) {
                DiscardPanel(panel);
                continue; // a product panel: measured below, as the program runs it
            }
            SCOPED_TRACE(file + " panel " + std::to_string(number));
            DisplayPanel(panel);
            Settle();
            CheckPanel(panel, {});
            DiscardPanel(panel);
        }
    }
}

struct ProductCase {
    std::string file;
    int channels;
};

// Every product panel for the channel counts the LED group is built for (a panel without an
// LED area once), with the time graph hidden and shown.
TEST_F(PanelGeometry, ProductPanelsAreTidyForEveryChannelCountWithTheGraphHiddenAndShown) {
    std::vector<ProductCase> cases;
    for (const std::string& file : ShippedPanelFiles()) {
        const int panel = LoadPanel(0, std::string(CORVANE_BIN_DIR) + "/" + file, 1);
        if (panel <= 0) continue;
        const bool product = ControlContaining(panel, "PORTCOMBOUI") != 0;
        const bool leds = ControlContaining(panel, "LED_LEFTPIX") != 0;
        DiscardPanel(panel);
        if (!product) continue;
        for (int channels : leds ? std::vector<int>{1, 4, 8, 25} : std::vector<int>{1})
            cases.push_back({file, channels});
    }
    ASSERT_FALSE(cases.empty());
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.file + " with " + std::to_string(c.channels) + " LED channels");
        const int panel = startProduct(c.file, c.channels);
        ASSERT_GT(panel, 0);
        if (ControlContaining(panel, "LED_LEFTPIX") != 0) {
            // The group was really built: two controls per channel.
            EXPECT_EQ(DinamicControl_Record()->count, 2 * c.channels);
        }
        const int toggle = ControlContaining(panel, "RESIZE_V");
        std::vector<std::string> graph;
        const GraphRecord* record = GraphWorking_Record();
        if (toggle != 0 && record->hostPanel == panel) {
            graph = {ConstantName(panel, record->hostControl),
                     "child panel " + std::to_string(record->graphPanel)};
        }
        {
            SCOPED_TRACE("graph hidden");
            CheckPanel(panel, graph);
        }
        if (toggle != 0) {
            auto* button = qobject_cast<QAbstractButton*>(QtControlWidget(panel, toggle));
            ASSERT_NE(button, nullptr);
            const int narrow = PanelInt(panel, ATTR_WIDTH);
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
            EXPECT_GT(PanelInt(panel, ATTR_WIDTH), narrow);
            {
                SCOPED_TRACE("graph shown");
                CheckPanel(panel, {});
            }
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
            EXPECT_EQ(PanelInt(panel, ATTR_WIDTH), narrow);
        }
        end();
    }
}

// "Show Graph >>", then the port is refreshed (the window holds the connection panel alone) and
// a device answers again, with more channels: the graph is still shown whole, right of the
// wider group, and "<< Hide Graph" still hides it.
TEST_F(PanelGeometry, AShownGraphStaysShownWhenADeviceAnswersAgain) {
    const int panel = startProduct("Arvel7.uir", 2);
    ASSERT_GT(panel, 0);
    const int toggle = ControlContaining(panel, "RESIZE_V");
    auto* button = qobject_cast<QAbstractButton*>(QtControlWidget(panel, toggle));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(button->isChecked());
    PortCombo_MoveComboSmall(PortCombo_Record());
    Settle();
    answer(4);
    const int narrow = 633; // the group of 4 channels and its margin
    EXPECT_EQ(PanelInt(panel, ATTR_WIDTH), narrow + 920);
    EXPECT_TRUE(button->isChecked());
    CheckPanel(panel, {});
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    EXPECT_EQ(PanelInt(panel, ATTR_WIDTH), narrow);
}

// The constant names of the controls that Tab reaches from the focused one, `steps` times, with
// Shift+Tab when `back`.
std::vector<std::string> Walk(int panel, int steps, bool back) {
    QWidget* window = QtPanelWidget(panel);
    std::vector<std::string> names;
    for (int i = 0; i < steps; ++i) {
        QWidget* focused = window->focusWidget();
        if (focused == nullptr) break;
        QTest::keyClick(focused, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        Settle();
        names.push_back(FocusedName(panel));
    }
    return names;
}

TEST_F(PanelGeometry, TabWalksTheArvel7ControlsAPersonChangesInReadingOrder) {
    const int panel = startProduct("Arvel7.uir", 2);
    ASSERT_GT(panel, 0);
    // The connection panel first (the port is what a person chooses first), then row by row;
    // the readouts (light sensor, "On", D and Y replies), the hidden data period and the graph
    // beyond the narrow panel's edge are passed by.
    const std::vector<std::string> order = {
        "PORTCOMBO", "EXIT_BUTTON", "Z_D_INQ", "LGFILD_1_2_0", "P_F_INW_0",   "P_F_INW_1",
        "G_D_INQ_0", "G_D_INQ_1",   "Y_S_INL", "RESIZE_V_920", "1_P_F_INW_0", "1_P_F_INW_1"};
    EXPECT_EQ(FocusedName(panel), order.front());
    std::vector<std::string> forward = Walk(panel, static_cast<int>(order.size()), false);
    std::vector<std::string> expected(order.begin() + 1, order.end());
    expected.push_back(order.front()); // round again
    EXPECT_EQ(forward, expected);
    std::vector<std::string> backward = Walk(panel, static_cast<int>(order.size()), true);
    std::vector<std::string> reversed(order.rbegin(), order.rend());
    EXPECT_EQ(backward, reversed);
}

} // namespace
