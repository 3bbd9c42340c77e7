/*
 * Builds panel files in the Qt Designer XML form from FixtureCtrl descriptions, writes them into a
 * temporary folder for this process, points the panel loader at that folder and loads them.
 * Control helpers such as Int, Toggle and Ring give a widget class, a name and property XML, and
 * WidgetXml and PanelXml stack the controls into one panel, or into a panel set when there are
 * several. EngineTest resets the model and the engine's hand-overs around each test and binds a
 * loaded panel as the main panel. A global test environment deletes the folder when the program
 * ends.
 */
#include "support_panels.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "runtime/userint.h"

namespace {

// Escapes the four characters that would break element text or a double-quoted attribute;
// apostrophes pass unchanged because every attribute here uses double quotes.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// dynamic adds stdset="0", which marks a property that the widget class does not declare. Only the
// value is escaped, not the name or the type.
std::string Prop(const std::string& name, const std::string& type, const std::string& value,
                 bool dynamic = false) {
    return "<property name=\"" + name + "\"" + (dynamic ? " stdset=\"0\"" : "") + "><" + type +
           ">" + Escape(value) + "</" + type + "></property>\n";
}

// Letters, digits and underscores, not starting with a digit; an empty name is not an identifier.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// A name that is not an identifier, such as "6_V0", is replaced as the object name by ctrl_<n>,
// and the real name goes into a constantName property. Controls are stacked 30 px apart from y =
// 10, so n = 2 sits at y = 70.
std::string WidgetXml(const FixtureCtrl& c, int n) {
    std::string objectName = IsIdentifier(c.name) ? c.name : "ctrl_" + std::to_string(n);
    std::string xml = "<widget class=\"" + c.widgetClass + "\" name=\"" + objectName + "\">\n";
    xml += "<property name=\"geometry\"><rect><x>10</x><y>" + std::to_string(10 + 30 * n) +
           "</y><width>100</width><height>24</height></rect></property>\n";
    if (!IsIdentifier(c.name)) xml += Prop("constantName", "string", c.name, true);
    xml += c.properties;
    xml += "</widget>\n";
    return xml;
}

std::string PanelXml(const std::vector<FixtureCtrl>& controls, const std::string& name,
                     const std::string& title, int width, int height) {
    std::string xml = "<widget class=\"QWidget\" name=\"" + name + "\">\n";
    xml += "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>" + std::to_string(width) +
           "</width><height>" + std::to_string(height) + "</height></rect></property>\n";
    xml += Prop("windowTitle", "string", title);
    int n = 0;
    for (const auto& c : controls)
        xml += WidgetXml(c, n++);
    xml += "</widget>\n";
    return xml;
}

} // namespace

// The ±100000000 range keeps any test value from being clamped; a label property is added only
// when one is given.
FixtureCtrl Int(const std::string& name, int value, const std::string& label) {
    std::string p = Prop("minimum", "number", "-100000000") +
                    Prop("maximum", "number", "100000000") +
                    Prop("value", "number", std::to_string(value));
    if (!label.empty()) p += Prop("label", "string", label, true);
    return {"QSpinBox", name, p};
}

// std::to_string writes six decimals, so 1.5 goes in as "1.500000", while the widget shows three.
FixtureCtrl Float(const std::string& name, double value) {
    return {"QDoubleSpinBox", name,
            Prop("decimals", "number", "3") + Prop("minimum", "double", "-100000000") +
                Prop("maximum", "double", "100000000") +
                Prop("value", "double", std::to_string(value)) +
                Prop("dataType", "string", "float", true)};
}

FixtureCtrl Text(const std::string& name, const std::string& text) {
    return {"QLineEdit", name, Prop("text", "string", text)};
}

FixtureCtrl Button(const std::string& name) {
    return {"QPushButton", name, Prop("text", "string", "Button")};
}

// A checkable push button that carries its on and off values as dynamic properties.
FixtureCtrl Toggle(const std::string& name, bool checked, int onValue, int offValue) {
    return {"QPushButton", name,
            Prop("checkable", "bool", "true") +
                Prop("checked", "bool", checked ? "true" : "false") +
                Prop("onValue", "number", std::to_string(onValue), true) +
                Prop("offValue", "number", std::to_string(offValue), true)};
}

// One item per entry; itemValues is added only when it is not empty.
FixtureCtrl Ring(const std::string& name, const std::vector<std::string>& items,
                 const std::string& itemValues) {
    std::string p;
    for (const auto& item : items)
        p += "<item>" + Prop("text", "string", item) + "</item>\n";
    if (!itemValues.empty()) p += Prop("itemValues", "string", itemValues, true);
    return {"QComboBox", name, p};
}

// Works on a copy and appends visible = false.
FixtureCtrl Hidden(FixtureCtrl c) {
    c.properties += Prop("visible", "bool", "false", true);
    return c;
}

// Worked out once per process; the process id in the name keeps test programs that run side by
// side out of each other's folders.
std::string FixtureFolder() {
    static const std::string folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("corvane-engine-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

// The counter gives each file a new name, so a panel written earlier is never overwritten. One
// panel is named PANEL; several go inside a SET widget as PANEL_1, PANEL_2 and so on, with the
// number added to the title. Only the file name is returned, and it is loaded from the folder set
// here.
std::string WriteFixtureFile(const std::vector<std::vector<FixtureCtrl>>& panels,
                             const std::string& title, int width, int height) {
    static std::atomic<int> counter{0};
    const std::string file = "fixture" + std::to_string(++counter) + ".uir";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n";
    if (panels.size() == 1) {
        xml += PanelXml(panels[0], "PANEL", title, width, height);
    } else {
        xml += "<widget class=\"QWidget\" name=\"SET\">\n" + Prop("panelSet", "bool", "true", true);
        int n = 0;
        for (const auto& p : panels) {
            ++n;
            xml += PanelXml(p, "PANEL_" + std::to_string(n), title + " " + std::to_string(n), width,
                            height);
        }
        xml += "</widget>\n";
    }
    xml += "</ui>\n";
    std::ofstream(std::filesystem::path(FixtureFolder()) / file) << xml;
    SetPanelFileFolder(FixtureFolder());
    return file;
}

// Loads panel 1 of a file that holds just these controls.
int LoadFixturePanel(const std::vector<FixtureCtrl>& controls, const std::string& title, int width,
                     int height) {
    const std::string file = WriteFixtureFile({controls}, title, width, height);
    return LoadPanel(0, file, 1);
}

// Points the loader at the build's binary folder, and it stays pointed there for later loads.
int LoadShippedPanel(const std::string& file, int panelNumber) {
    SetPanelFileFolder(CORVANE_BIN_DIR);
    return LoadPanel(0, file, panelNumber);
}

// Any id that is not positive becomes -1.
int CtrlId(int panel, const std::string& name) {
    const int id = GetCtrlIdFromConstantName(panel, name);
    return id > 0 ? id : -1;
}

#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/handovers.h"
#include "engine/pending_letters.h"

void EngineTest::SetUp() {
    ResetUserInterfaceModelForTesting();
    MainWorking_Handovers() = EngineHandovers{};
    MainWorking_DeletePendingLetterLock();
    MainWorking_INIT_POINTERS(&TheAppRecord());
}

// The panel is stored in the main record before binding; EXPECT_GT records a bad panel but the
// binding still runs.
int EngineTest::BindAsMain(int panel) {
    EXPECT_GT(panel, 0);
    AppRecord& app = TheAppRecord();
    app.mainPanel.panel.store(panel);
    return MainWorking_InitAllControls(&app.mainPanel, panel, nullptr);
}

// The result of binding is dropped; callers get the panel.
int EngineTest::BindMain(const std::vector<FixtureCtrl>& controls) {
    const int panel = LoadFixturePanel(controls);
    BindAsMain(panel);
    return panel;
}

void EngineTest::TearDown() {
    MainWorking_Handovers() = EngineHandovers{};
    MainWorking_INIT_POINTERS(&TheAppRecord());
    ResetUserInterfaceModelForTesting();
}

namespace {
// Removes the fixture folder when the test program ends.
class FixtureFolderCleanup : public ::testing::Environment {
  public:
    // remove_all with an error_code does not throw when the folder cannot be removed.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(FixtureFolder(), ec);
    }
};
// The registration runs during static initialisation, and gtest takes ownership of the
// environment.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new FixtureFolderCleanup);
} // namespace
