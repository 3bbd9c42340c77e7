// The shipped panel files against the catalogue of panels: every file loads through the
// program's own loader and holds the panels, controls, texts, callbacks and menu bars that the
// program relies on, with the value types their constant names declare and a tidy layout.
#include "engine/control_name.h"
#include "runtime/userint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The catalogue
// ---------------------------------------------------------------------------------------------

struct CtrlEntry {
    // Arguments left at nullptr leave the label, value, on text or off text unchecked. A null
    // callback requires the control to have no callback at all, and empty items skip the ring list
    // check.
    CtrlEntry(const char* name_, CtrlKind kind_, const char* label_ = nullptr,
              const char* value_ = nullptr, const char* callback_ = nullptr,
              const char* onText_ = nullptr, const char* offText_ = nullptr,
              std::vector<const char*> items_ = {})
        : name(name_), kind(kind_), label(label_), value(value_), callback(callback_),
          onText(onText_), offText(offText_), items(std::move(items_)) {}
    // The constant name the control must carry at this place in control order.
    const char* name;
    // The kind the run-time must report for the control.
    CtrlKind kind;
    const char* label;    // the label the catalogue ties to this control
    const char* value;    // value text the program reads
    const char* callback; // callback function named in the file
    // Texts of the on and off states, checked for toggles, check boxes and binary switches; null
    // skips the check.
    const char* onText;
    const char* offText;
    std::vector<const char*> items; // ring item labels
};

// labels, product and bound default to empty and false, so a row without them takes part only in
// the tests that visit every catalogue panel.
struct PanelEntry {
    PanelEntry(const char* file_, int number_, const char* name_, const char* title_,
               std::vector<CtrlEntry> controls_, std::vector<const char*> labels_ = {},
               bool product_ = false, bool bound_ = false)
        : file(file_), number(number_), name(name_), title(title_), controls(std::move(controls_)),
          labels(std::move(labels_)), product(product_), bound(bound_) {}
    // The panel file, as the loader is asked for it.
    const char* file;
    // The panel's number within its file, counting from 1.
    int number;
    // The constant name the panel itself must carry.
    const char* name;
    const char* title; // nullptr: the catalogue gives none
    std::vector<CtrlEntry> controls;
    // Labels the catalogue lists for the panel as a set: each must be carried by one control
    // (an entry listed twice by two controls).
    std::vector<const char*> labels;
    bool product; // a product panel (named by the configuration)
    bool bound;   // bound to the device: its names must refer to controls it holds
};

// Short names for the run-time's control kinds, so each table row fits on one line.
constexpr CtrlKind NUM = KIND_NUMERIC, SLIDE = KIND_NUMERIC_SLIDE, STR = KIND_STRING,
                   BOX = KIND_TEXT_BOX, CMD = KIND_COMMAND_BUTTON, TOG = KIND_TOGGLE_BUTTON,
                   CHK = KIND_CHECK_BOX, RING = KIND_RING, MSG = KIND_TEXT_MSG,
                   DECO = KIND_DECORATION, GRAPH = KIND_GRAPH;

// The six items of the gain ring on both Arvel7 panels, in ring order.
const std::vector<const char*> kGainItems = {"X1", "X2", "X4", "X8", "X48", "X96"};

// clang-format off
std::vector<PanelEntry> Catalogue() {
    // Built afresh on each call. Rows follow the control order of their file, because the first
    // test matches control ids 1, 2, 3 against row positions. GraphUI.uir has two rows, one per
    // panel.
    return {
        {"Arvel7.uir", 1, "PANEL", nullptr,
         {{"TIME", NUM},
          {"LED_LEFTPIX", MSG},
          {"RESIZE_V_920", TOG},
          {"D_S_OUT_0", STR, "Light Sensor"},
          {"Z_D_INQ", TOG},
          {"PORTCOMBOUI", DECO},
          {"D_S_OUT", STR},
          {"G_D_INQ_1", RING, "Sensor Gain", nullptr, nullptr, nullptr, nullptr, kGainItems},
          {"G_D_INQ_0", NUM},
          {"LGFILD_1_2_0", TOG},
          {"Y_S_INL", STR},
          {"DECORATION", DECO},
          {"GRAPHUI_0_1", DECO},
          {"Y_D_OUT_0", NUM},
          {"D_D_OUT_1", NUM}},
         {"Light Sensor", "Sensor Gain", "DAC", "Data Log", "PC Control", "Led Left", "Y SEND", "On"},
         true, true},
        {"Arvel7-STBL.uir", 1, "PANEL", nullptr,
         {{"TIME", NUM},
          {"LED_LEFTPIX", MSG},
          {"RESIZE_V_920", TOG},
          {"D_S_OUT_0", STR, "Light Sensor"},
          {"D_S_OUT_1", STR},
          {"Z_D_INQ", TOG},
          {"PORTCOMBOUI", DECO},
          {"D_S_OUT", STR},
          {"G_D_INQ_1", RING, "Sensor Gain", nullptr, nullptr, nullptr, nullptr, kGainItems},
          {"G_D_INQ_0", NUM},
          {"LGFILD_1_2_0", TOG},
          {"Y_S_INR", STR},
          {"DECORATION", DECO},
          {"GRAPHUI_0_1", DECO},
          {"Y_D_OUT_0", NUM}},
         {"Light Sensor", "Sensor Gain", "DAC", "Data Log", "PC Control", "Led Left", "On"},
         true, true},
        {"DINAMIC_LEDS.uir", 1, "PANEL", nullptr,
         {{"PORTCOMBOUI", DECO},
          {"LED_LEFTPIX", MSG, nullptr, "Text Message"}},
         {}, true, true},
        {"Nodal.uir", 1, "PANEL", "Nodal",
         {{"I_D_INR_2", SLIDE},
          {"I_D_INR_1", SLIDE, "LED 1"},
          {"I_D_INR_0", SLIDE, "LED 0"},
          {"TIME", NUM},
          {"LG_FILD_1_2_0", TOG},
          {"1_I_D_INR_2", TOG},
          {"1_I_D_INR_1", TOG},
          {"2_ALL", TOG, nullptr, nullptr, nullptr, "ON All", "OFF All"},
          {"1_I_D_INR_0", TOG},
          {"COMMANDBUTTON", CMD},
          {"TOGGLEBUTTON", TOG},
          {"COMMANDBUTTON_2", CMD},
          {"NUMERICSLIDE", SLIDE},
          {"PORTCOMBOUI", DECO}},
         {"LED 0", "LED 1", "Log file", "ON"},
         true, true},
        {"Vantril.uir", 1, "PANEL", nullptr,
         {{"TIME", NUM},
          {"O_F_IN0_5", NUM},
          {"O_F_IN0_0", NUM},
          {"O_D_IN0_1", NUM},
          {"9_STOPCOMAND", CMD, "Stop"},
          {"4_O", CMD, "Start"},
          {"PORTCOMBOUI", DECO},
          {"O_D_IN0_2", NUM},
          {"5_O_F_IN0_5", NUM},
          {"5_O_F_IN0_0", NUM},
          {"5_O_F_IN0_1", NUM},
          {"STOPCOMAND", STR, "StopCommand", "O:0"},
          {"O_D_IN0_6", TOG},
          {"O_D_IN0_3", RING},
          {"O_D_IN0_4", TOG},
          {"B_OUD_0", STR, "_B_OUD_0", "ON=4_O;OFF=9_STOPCOMAND;"},
          {"DECORATION", DECO},
          {"J_D_ONE", STR, "J ON LOAD", ";4;O_D_IN0_6;5;O_D_IN0_4;"},
          {"TEXTMSG", MSG}},
         {"Pulse Durration (uS)", "Pulse Interval (uS)", "Number of Pulses", "Start", "OffMaping",
          "maping IN", "Stop", "StopCommand", "Trigger", "Pulse Invert", "_B_OUD_0", "Sync. Delay",
          "Sync. Invert", " Sync Out ", "J ON LOAD"},
         true, true},
        {"MAINUISPECTRA.UIR", 1, "PANEL", nullptr,
         {{"PORTCOMBOUI", DECO},
          {"GRAPH_SPC", DECO},
          {"D_S_OUT_0", STR},
          {"SPC_2", CMD, "Take BackGround"},
          {"SPC_1", CMD, "Take Graph"},
          {"SPC_DRK1", CHK},
          {"SPC_DTCT1", CHK},
          {"SPC_INT_TIM1", NUM},
          {"SPC_BXWDITH1", NUM},
          {"SPC_SCN_AVRG1", NUM},
          {"SPC_DRK0", CHK},
          {"SPC_DTCT0", CHK},
          {"SPC_INT_TIM0", NUM},
          {"SPC_BXWDITH0", NUM},
          {"SPC_SCN_AVRG0", NUM},
          {"6_P_D_INQ_0", NUM},
          {"SPC_SYCL", NUM},
          {"6_P_D_INQ_1", NUM},
          {"DECORATION_2", DECO},
          {"TEXTMSG_3", MSG},
          {"DECORATION_4", DECO},
          {"TEXTMSG_5", MSG},
          {"DECORATION_3", DECO},
          {"TEXTMSG_4", MSG},
          {"DECORATION_5", DECO},
          {"TEXTMSG_6", MSG},
          {"DECORATION", DECO},
          {"TEXTMSG_2", MSG},
          {"P_D_INQ_0", NUM},
          {"P_D_INQ_1", NUM},
          {"SPC_PREF", STR, "PrefixFileName"},
          {"SPC_1SAVE_FILE", CMD, "Save to File"},
          {"SPC_TIMEBT", NUM, "TImeBetween(ms)"},
          {"SPC_WORKON_1", RING},
          {"SPC_WAVELENGTH_1", NUM},
          {"SPC_WIDTHW_1", NUM},
          {"SPC_CALCULATE_1", CMD, "Calculate"},
          {"B_OUD_0", STR, nullptr, "ON=SPC_1;SPC_2;6_P_D_INQ_1;6_P_D_INQ_0;OFF=;"},
          {"SPC_WORKON_0", RING},
          {"SPC_WAVELENGTH_0", NUM},
          {"SPC_WIDTHW_0", NUM},
          {"SPC_CALCULATE_0", CMD, "Calculate"}},
         {"LED Power", "LED Power", "HIDE LED0", "HIDE LED1", "Take Graph", "Take BackGround",
          "DarkCorrect", "DarkCorrect", "DetectorNonlinearity", "DetectorNonlinearity",
          "IntegrationTime(msec)", "IntegrationTime(msec)", "BoxWidth", "BoxWidth",
          "ScanToAvarage", "ScanToAvarage", "Sycle number", "  LED   0  ", "  LED  1  ", "FOR_ANME",
          "PrefixFileName", "Save to File", "TImeBetween(ms)", "Aritmetic  LED   0  ",
          "Aritmetic  LED   1", "Last Group/Selected Files", "Last Group/Selected Files",
          "Wavelength", "Wavelength", "FWHM", "FWHM", "Calculate", "Calculate", "Work Options"},
         true, true},
        {"TESTOPTIONS.UIR", 1, "PANEL", nullptr,
         {{"PORTCOMBOUI", DECO},
          {"LED_LEFTPIX", MSG},
          {"W_D_AL0_0", NUM, "TImeSend  ( ms)"},
          {"1_W_D_AL0_0", TOG, "Send W", nullptr, nullptr, "SEND", "STOP"}},
         {}, true, true},
        {"GetProduct.uir", 1, "PANEL", nullptr,
         {{"PORTCOMBOUI", DECO},
          {"SAVE_LOAD", CMD, "Save Configuration and Reload"},
          {"V_D_OUO_2", CHK, "Include PhotoSensor"},
          {"V_S_IN2", STR},
          {"TEXTMSG", MSG, nullptr, "Configration Hardware"}},
         {}, true, true},
        {"GetProductIn.uir", 1, "PANEL", "Configuration",
         {{"SAVE2_LOAD", CMD, "Save Configuration and Reload"},
          {"V_D_OUO_2", CHK, "Include PhotoSensor"},
          {"COM_POWER", RING, "Select COM port"},
          {"V_S_IN2", STR},
          {"TEXTMSG", MSG, nullptr, "Configration Hardware"}},
         {}, false, true},
        {"AboutSoft.uir", 1, "PANEL", "About software",
         {{"EXIT_PAGE", CMD, "__OK"},
          {"TEXTMSG", MSG},
          {"TEXTMSG_3", MSG},
          {"SET_SOFTNAME", MSG}},
         {}, false, true},
        {"AboutFile.uir", 1, "PANEL", "About Hardware",
         {{"V_S_IN1", STR},
          {"V_S_OUO_1", STR},
          {"V_S_IN0", STR},
          {"EXIT_PAGE", CMD},
          {"QQQQ", DECO},
          {"TEXTMSG", MSG},
          {"V_S_OUO_0", STR},
          {"TEXTMSG_3", MSG}},
         {"Firmware Version", "Product Name"},
         false, true},
        {"DebugFile.uir", 1, "PANEL", nullptr,
         {{"3_ALL_OUT", BOX, "Output"},
          {"EXIT_PAGE", CMD, "Close"},
          {"DEBUG_SAVE", CMD, "Save..."},
          {"DEBUG_OPT", NUM, "OptDebug"},
          {"COMMANDSEND", STR, "Command:"},
          {"9_COMMANDSEND", CMD, "Send"},
          {"5O_3_ALL_OUT", TOG, "Stop Autoscroll"}},
         {}, false, true},
        {"COMCombo.uir", 1, "PANEL", nullptr,
         {{"EXIT_BUTTON", CMD, "__Exit", nullptr, "ExitCallBak"},
          {"PORTCOMBO", RING, "Select COM port"},
          {"CONNECT_STATUS", MSG}}},
        {"GraphUI.uir", 1, "PANELCOMBO", nullptr,
         {{"EXIT_BUTTON", CMD, nullptr, nullptr, "ExitCallBak"},
          {"PORTCOMBO", RING, "Select COM port"},
          {"CONNECT_STATUS", MSG}}},
        {"GraphUI.uir", 2, "PANELGRAPH", nullptr,
         {{"GRAPH1", GRAPH},
          {"TIME_GRAPH", NUM, "X Scale Min."},
          {"CLEAR_GRAPH", CMD, "Clear Chart"},
          {"RUN_STOP_GRAPH", TOG, nullptr, nullptr, nullptr, "Graph ON", "Graph OFF"},
          {"AUTO_SCAL", TOG, "Y Axis Auto"}}},
        {"GraphSpectrum.uir", 1, "PANEL", nullptr,
         {{"GRAPH1", GRAPH},
          {"CLEAR_GRAPH", CMD, "Clear Chart"},
          {"AUTO_SCAL", TOG, "Axis Auto"},
          {"4_P", CMD},
          {"GRAPH_ADD_FILE", CMD, "Add File"}}},
    };
}

// One menu item: its constant name and the text it shows.
struct ItemEntry {
    const char* name;
    const char* label;
};
// One menu, with its items in menu order.
struct MenuEntry {
    const char* name; // nullptr: the catalogue gives none
    const char* label;
    std::vector<ItemEntry> items;
};
// A menu bar file and its menus, in bar order.
struct MenuBarEntry {
    const char* file;
    std::vector<MenuEntry> menus;
};

std::vector<MenuBarEntry> MenuBars() {
    // Each file must hold exactly these menus and items: a menu or item beyond the list fails the
    // test, as does one missing from the file.
    return {
        {"DEFAULTMENU.UIR",
         {{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
          {"MENU2", "Options", {{"LOAD0_GetProductIn", "Configuration"},
                                {"EXEC_2", "Firmware Update"}}},
          {"MENU3", "About", {{"LOAD0_AboutSoft", "About Software..."},
                              {"LOAD0_AboutFile", "About Hardware..."},
                              {"EXEC_4", "Hardware User Manual"},
                              {"EXEC_3", "Software User Manual"},
                              {"EXEC_1", "Corvane WebSite"}}}}},
        {"Arvel7-STBL.uir",
         {{nullptr, "File", {{"EXIT_ALL", "Exit"}}},
          {nullptr, "Options", {{"EXEC_2", "Firmware Update"}}},
          {nullptr, "About", {{"LOAD0_AboutSoft", "About Software..."},
                              {"LOAD0_AboutFile", "About Hardware..."},
                              {"EXEC_4", "Hardware User Manul"},
                              {"EXEC_3", "Software User Manul"},
                              {"EXEC_1", "Corvane WebSite"}}}}},
        {"Vantril.uir",
         {{"MENU1", "File", {{"EXIT_ALL", "Exit"}}},
          {"MENU2", "About", {{"LOAD0_AboutSoft", "About Software..."},
                              {"LOAD0_AboutFile", "About Hardware..."},
                              {"EXEC_5", "User Manual"},
                              {"EXEC_1", "Corvane WebSite"}}}}},
        {"Nodal.uir",
         {{"MENU1", "Menu 1", {{"ITEM1", "Item 1"}}},
          {"MENU2", "Menu 2", {{"ITEM2", "Item 2"}}},
          {"MENU3", "Menu 3", {{"ITEM3", "Item 3"}}}}},
        {"AboutFile.uir",
         {{"MENU1", "Help", {{"ABOUT", "About"}}},
          {nullptr, "File", {{"EXIT", "Exit"}}}}},
    };
}

// Every shipped panel file, with the number of panels it holds.
const std::vector<std::pair<const char*, int>> kFiles = {
    {"Arvel7.uir", 1},      {"Arvel7-STBL.uir", 1},   {"DINAMIC_LEDS.uir", 1},
    {"Nodal.uir", 1},       {"Vantril.uir", 1},       {"MAINUISPECTRA.UIR", 1},
    {"TESTOPTIONS.UIR", 1}, {"GetProduct.uir", 1},    {"GetProductIn.uir", 1},
    {"AboutSoft.uir", 1},   {"AboutFile.uir", 1},     {"DebugFile.uir", 1},
    {"COMCombo.uir", 1},    {"GraphUI.uir", 2},       {"GraphSpectrum.uir", 1},
    {"DEFAULTMENU.UIR", 1}};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Model helpers
// ---------------------------------------------------------------------------------------------

int ExitCallBakStandIn(int, int, int, void*, int, int) {
    // SetUp registers this under the name ExitCallBak, so a control whose file names that callback
    // resolves to this function. The control test then compares the pointer with
    // LookupCallbackName.
    return 0;
}

// A control's place in panel pixels.
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    // Half-open: edges that only touch do not overlap. A control at left 0 and width 10 and one at
    // left 10 give 10 < 10, which is false.
    bool overlaps(const Rect& o) const {
        return left < o.left + o.width && o.left < left + width && top < o.top + o.height &&
               o.top < top + height;
    }
};

// One control's attributes as Controls reads them, kept so the tests can compare many controls
// without reading attributes again.
struct Ctrl {
    int id = 0;
    std::string name, label, value, onText, offText;
    CtrlKind kind = KIND_NUMERIC;
    // The VAL_ constant reported by ATTR_DATA_TYPE.
    int dataType = 0;
    bool visible = true;
    Rect rect;
};

int IntAttr(int panel, int control, int attr) {
    // Starts at -12345, so a failed read shows up as an odd value next to the failed EXPECT.
    int v = -12345;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attr, &v), 0) << "attribute " << attr;
    return v;
}

std::string TextAttr(int panel, int control, int attr) {
    // Empty when the read fails.
    std::string v;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attr, &v), 0) << "attribute " << attr;
    return v;
}

// The controls of a panel in control order, read through the run-time's operations.
std::vector<Ctrl> Controls(int panel) {
    std::vector<Ctrl> out;
    int id = 0;
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id), 0);
    // Follows ATTR_NEXT_CTRL from the first control until an id of 0 or less. The cap of 200 ends
    // the walk if the chain never ends.
    while (id > 0 && out.size() < 200) {
        Ctrl c;
        c.id = id;
        c.name = TextAttr(panel, id, ATTR_CONSTANT_NAME);
        c.label = TextAttr(panel, id, ATTR_LABEL_TEXT);
        c.kind = GetCtrlKind(panel, id);
        c.dataType = IntAttr(panel, id, ATTR_DATA_TYPE);
        c.visible = IntAttr(panel, id, ATTR_VISIBLE) != 0;
        c.rect = {IntAttr(panel, id, ATTR_LEFT), IntAttr(panel, id, ATTR_TOP),
                  IntAttr(panel, id, ATTR_WIDTH), IntAttr(panel, id, ATTR_HEIGHT)};
        // Controls other than rings count as having one item, so the value read below is not
        // skipped for them. Decorations, graphs and command buttons are never read for a value.
        int items = 1;
        if (c.kind == KIND_RING) {
            EXPECT_EQ(GetNumListItems(panel, id, &items), 0);
        }
        // A ring without items (a port ring filled at run time) has no value yet.
        if (c.kind != KIND_DECORATION && c.kind != KIND_GRAPH && c.kind != KIND_COMMAND_BUTTON &&
            items > 0) {
            EXPECT_EQ(GetCtrlVal(panel, id, &c.value), 0) << c.name;
        }
        // Only two-state controls have on and off texts to read.
        if (c.kind == KIND_TOGGLE_BUTTON || c.kind == KIND_CHECK_BOX ||
            c.kind == KIND_BINARY_SWITCH) {
            c.onText = TextAttr(panel, id, ATTR_ON_TEXT);
            c.offText = TextAttr(panel, id, ATTR_OFF_TEXT);
        }
        out.push_back(std::move(c));
        EXPECT_EQ(GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &id), 0);
    }
    return out;
}

// Returns the first control with that name, or nullptr. The pointer points into the given vector,
// so it stays valid only while that vector lives unchanged.
const Ctrl* Find(const std::vector<Ctrl>& controls, const std::string& name) {
    for (const auto& c : controls)
        if (c.name == name) return &c;
    return nullptr;
}

// Starts at -1, so a failed read cannot pass as a real size.
int PanelInt(int panel, int attr) {
    int v = -1;
    EXPECT_EQ(GetPanelAttribute(panel, attr, &v), 0);
    return v;
}

class PanelCatalogue : public ::testing::Test {
  protected:
    // Each test starts from an empty model. ExitCallBak is registered before any load, so files
    // naming it resolve, and panel files are looked up in CORVANE_BIN_DIR.
    void SetUp() override {
        ResetUserInterfaceModelForTesting();
        RegisterCallbackName("ExitCallBak", ExitCallBakStandIn);
        SetPanelFileFolder(CORVANE_BIN_DIR);
    }
    // Resets the model and clears the folder, so tests that follow do not load from the build's
    // folder.
    void TearDown() override {
        ResetUserInterfaceModelForTesting();
        SetPanelFileFolder("");
    }

    int load(const char* file, int number) {
        // A failed load is reported here with the file and number; callers get the non-positive
        // result and skip their checks.
        int panel = LoadPanel(0, file, number);
        EXPECT_GT(panel, 0) << file << " panel " << number;
        return panel;
    }

    // Runs `check` on each panel of every shipped file, loaded afresh; its failures name the file
    // and the panel.
    void forEachShippedPanel(const std::function<void(int panel)>& check) {
        // kFiles also holds DEFAULTMENU.UIR, so its one panel is loaded and checked like the
        // others.
        for (const auto& [file, panels] : kFiles) {
            for (int number = 1; number <= panels; ++number) {
                SCOPED_TRACE(std::string(file) + " panel " + std::to_string(number));
                const int panel = load(file, number);
                // A failed load has already been reported by load, so the check is skipped rather
                // than run on an invalid handle.
                if (panel > 0) check(panel);
            }
        }
    }

    // Runs `check` on each panel of the catalogue (only those whose flag `only` is set, when
    // given), loaded afresh; its failures name the file and the panel.
    void forEachCataloguePanel(const std::function<void(const PanelEntry&, int panel)>& check,
                               bool PanelEntry::*only = nullptr) {
        // only points at a bool member: &PanelEntry::bound selects bound panels, and p.*only reads
        // that flag for each entry.
        for (const PanelEntry& p : Catalogue()) {
            if (only != nullptr && !(p.*only)) continue;
            SCOPED_TRACE(std::string(p.file) + " panel " + std::to_string(p.number));
            const int panel = load(p.file, p.number);
            if (panel > 0) check(p, panel);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Panels and controls
// ---------------------------------------------------------------------------------------------

TEST_F(PanelCatalogue, EveryPanelHoldsTheCatalogueControlsInOrder) {
    forEachCataloguePanel([&](const PanelEntry& p, int panel) {
        std::string text;
        // The constant name of the panel itself, not of a control.
        ASSERT_EQ(GetPanelAttribute(panel, ATTR_CONSTANT_NAME, &text), 0);
        EXPECT_EQ(text, p.name);
        if (p.title) {
            ASSERT_EQ(GetPanelAttribute(panel, ATTR_TITLE, &text), 0);
            EXPECT_EQ(text, p.title);
        }

        const std::vector<Ctrl> controls = Controls(panel);
        // An exact count: an added or lost control fails here before the per-control checks.
        ASSERT_EQ(controls.size(), p.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            const Ctrl& c = controls[i];
            const CtrlEntry& want = p.controls[i];
            SCOPED_TRACE(want.name);
            // Ids number the controls 1, 2, 3 in control order, so a row's place in the table is
            // the control's place in the file.
            EXPECT_EQ(c.id, static_cast<int>(i) + 1);
            EXPECT_EQ(c.name, want.name);
            EXPECT_EQ(c.kind, want.kind);
            if (want.label) {
                EXPECT_EQ(c.label, want.label);
            }
            if (want.value) {
                EXPECT_EQ(c.value, want.value);
            }
            if (want.onText) {
                EXPECT_EQ(c.onText, want.onText);
            }
            if (want.offText) {
                EXPECT_EQ(c.offText, want.offText);
            }

            // A callback that the row does not name fails the test, so every callback in a shipped
            // file must be in the catalogue.
            CtrlCallbackPtr fn = nullptr;
            void* data = nullptr;
            ASSERT_EQ(GetCtrlCallback(panel, c.id, &fn, &data), 0);
            if (want.callback)
                EXPECT_EQ(fn, LookupCallbackName(want.callback));
            else
                EXPECT_EQ(fn, nullptr) << "a callback that the catalogue does not name";

            // A ring with listed items must hold exactly those labels, in order.
            if (!want.items.empty()) {
                int count = 0;
                ASSERT_EQ(GetNumListItems(panel, c.id, &count), 0);
                ASSERT_EQ(count, static_cast<int>(want.items.size()));
                for (int k = 0; k < count; ++k) {
                    std::string label;
                    EXPECT_EQ(GetLabelFromIndex(panel, c.id, k, &label), 0);
                    EXPECT_EQ(label, want.items[static_cast<size_t>(k)]);
                }
            }
        }
    });
}

TEST_F(PanelCatalogue, EveryListedLabelIsShownByAControl) {
    forEachCataloguePanel([&](const PanelEntry& p, int panel) {
        // Panels with no listed labels are skipped.
        if (p.labels.empty()) return;
        // Multisets keep counts: a label listed twice, such as "LED Power" on MAINUISPECTRA, needs
        // at least two controls carrying it.
        std::multiset<std::string> carried;
        for (const Ctrl& c : Controls(panel))
            carried.insert(c.label);
        std::multiset<std::string> listed(p.labels.begin(), p.labels.end());
        for (const std::string& label : listed) {
            EXPECT_GE(carried.count(label), listed.count(label)) << "label \"" << label << "\"";
        }
    });
}

// The engine reads and writes a control by the value type at position 2 of its name; a control
// that holds another type would send or show the wrong thing.
TEST_F(PanelCatalogue, ControlsHoldTheValueTypeTheirNameDeclares) {
    forEachShippedPanel([&](int panel) {
        for (const Ctrl& c : Controls(panel)) {
            SCOPED_TRACE(c.name);
            // Classify splits a name into its prefix and its first part. "G_D_INQ_0" declares 'D'
            // and must hold VAL_INTEGER; "O_F_IN0_5" declares 'F' and must hold VAL_FLOAT.
            const ControlClassification cls = Classify(c.name);
            const CommandDescriptor& first = cls.first;
            // Only commands, timed commands and reply controls have a value that the engine reads
            // or writes by this type.
            const bool valued = first.kind == ControlKind::Command ||
                                first.kind == ControlKind::Timed || first.reply;
            if (valued && first.valueType == 'D') {
                EXPECT_EQ(c.dataType, VAL_INTEGER);
            }
            if (valued && first.valueType == 'F') {
                EXPECT_EQ(c.dataType, VAL_FLOAT);
            }
            if (valued && first.valueType == 'S') {
                EXPECT_EQ(c.dataType, VAL_STRING);
            }
            // Timed commands and controls with the time keyword hold integers, whatever their
            // value type character says.
            if (first.kind == ControlKind::Timed || first.keywords.has(Keyword::Time)) {
                EXPECT_EQ(c.dataType, VAL_INTEGER);
            }
            // A mapping is read as a single-precision scale factor.
            if (cls.prefix.kind == ControlKind::GroupMapping ||
                cls.prefix.kind == ControlKind::ReplyMapping) {
                EXPECT_EQ(c.dataType, VAL_FLOAT);
            }
            // Port rings hold port names as texts.
            if (c.name.starts_with("PORTCOMBO") && c.kind == KIND_RING) {
                EXPECT_EQ(c.dataType, VAL_STRING);
            }
            if (first.keywords.has(Keyword::ComPower)) {
                EXPECT_EQ(c.dataType, VAL_STRING);
            }
            // Spectrum settings are read as integers, the file prefix as a text.
            if (first.keywords.has(Keyword::Spc) && c.kind != KIND_COMMAND_BUTTON) {
                EXPECT_EQ(c.dataType, c.name == "SPC_PREF" ? VAL_STRING : VAL_INTEGER);
            }
        }
    });
}

// A single-precision command number goes out as a whole number (truncated) unless a mapping
// with another factor than 1 scales it first, or it is a percentage of the device's range ("P"
// and "I"). Such a number shows no decimals: what a person sees is what the device gets.
TEST_F(PanelCatalogue, NumbersSentAsWholeNumbersShowNoDecimals) {
    forEachShippedPanel([&](int panel) {
        const std::vector<Ctrl> controls = Controls(panel);
        for (const Ctrl& c : controls) {
            // Only single-precision commands are checked.
            const CommandDescriptor d = Classify(c.name).first;
            if (d.kind != ControlKind::Command || d.valueType != 'F') continue;
            if (d.letter == 'P' || d.letter == 'I') continue;
            double factor = 1.0;
            // The factor is the value of the control named "5_" followed by this name; without
            // such a control it stays 1.
            for (const Ctrl& m : controls)
                if (m.name == "5_" + c.name) factor = std::atof(m.value.c_str());
            // A factor of 0, which atof gives for an empty or non-numeric text, counts like 1: the
            // number goes out as shown. Vantril's O_F_IN0_5 takes its factor from 5_O_F_IN0_5, and
            // unless that reads another value, it must show no decimals.
            if (factor != 1.0 && factor != 0.0) continue;
            EXPECT_EQ(IntAttr(panel, c.id, ATTR_PRECISION), 0) << c.name;
        }
    });
}

// Numbers and texts that show a reply (_OUT, _OUO in the name) are indicators: a person reads
// them and cannot type over them. Every other control, reply check boxes and toggles among
// them, is operated by the person.
TEST_F(PanelCatalogue, ReplyDisplaysAreIndicatorsAndEveryOtherControlIsHot) {
    int indicators = 0;
    forEachShippedPanel([&](int panel) {
        for (const Ctrl& c : Controls(panel)) {
            SCOPED_TRACE(c.name);
            // A reply name holds "_OUT" or "_OUO" anywhere, so "5O_3_ALL_OUT" counts as one. It is
            // a toggle, though, so it must be hot.
            const bool replyName = c.name.find("_OUT") != std::string::npos ||
                                   c.name.find("_OUO") != std::string::npos;
            // Only numerics, strings and text boxes can be indicators. Check boxes and toggles
            // with reply names stay hot, as V_D_OUO_2 does.
            const bool display =
                c.kind == KIND_NUMERIC || c.kind == KIND_STRING || c.kind == KIND_TEXT_BOX;
            const int mode = IntAttr(panel, c.id, ATTR_CTRL_MODE);
            EXPECT_EQ(mode, replyName && display ? VAL_INDICATOR : VAL_HOT);
            if (mode == VAL_INDICATOR) ++indicators;
        }
    });
    // At least 12 indicators across all shipped panels, so the rule cannot pass merely because
    // there are none.
    EXPECT_GE(indicators, 12);

    struct Known {
        const char* file;
        const char* name;
        int mode;
    };
    // Named controls pin the rule in both directions on particular panels.
    const Known known[] = {
        {"Arvel7.uir", "D_S_OUT_0", VAL_INDICATOR},
        {"Arvel7.uir", "G_D_INQ_0", VAL_HOT},
        {"Arvel7.uir", "Y_D_OUT_0", VAL_INDICATOR},
        {"DebugFile.uir", "3_ALL_OUT", VAL_INDICATOR},
        {"DebugFile.uir", "5O_3_ALL_OUT", VAL_HOT},
        {"GetProduct.uir", "V_D_OUO_2", VAL_HOT},
        {"AboutFile.uir", "V_S_OUO_0", VAL_INDICATOR},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.file) + " " + k.name);
        const int panel = load(k.file, 1);
        // load has already reported the failure.
        if (panel <= 0) continue;
        const std::vector<Ctrl> controls = Controls(panel);
        const Ctrl* c = Find(controls, k.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(IntAttr(panel, c->id, ATTR_CTRL_MODE), k.mode);
    }
}

TEST_F(PanelCatalogue, StopAutoscrollIsAScaleOfOneWhenOn) {
    const int panel = load("DebugFile.uir", 1);
    ASSERT_GT(panel, 0);
    const std::vector<Ctrl> controls = Controls(panel);
    const Ctrl* c = Find(controls, "5O_3_ALL_OUT");
    ASSERT_NE(c, nullptr);
    // Start values opposite to those expected, so an attribute that was not read cannot pass.
    double on = 0.0, off = 1.0;
    EXPECT_EQ(GetCtrlAttribute(panel, c->id, ATTR_ON_VALUE, &on), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, c->id, ATTR_OFF_VALUE, &off), 0);
    // An on value of 1 and an off value of 0 make the toggle's value a scale of 1 or 0.
    EXPECT_EQ(on, 1.0);
    EXPECT_EQ(off, 0.0);
    // Starts at -1, so a failed read cannot pass as off.
    float value = -1.0f;
    EXPECT_EQ(GetCtrlVal(panel, c->id, &value), 0);
    EXPECT_EQ(value, 0.0f) << "autoscroll is on when the panel opens";
}

// The names that configuration texts and prefixed controls refer to must exist on the same
// panel; binding skips a missing name silently, so a typo would only show as a dead control.
TEST_F(PanelCatalogue, NamesReferToControlsOfTheirPanel) {
    // Only panels flagged bound are checked, so the COMCombo, GraphUI and GraphSpectrum rows are
    // left out.
    forEachCataloguePanel(
        [&](const PanelEntry&, int panel) {
            // True only for a control on this panel whose first part is a command, of the given
            // letter or, when the letter is 0, of any letter.
            const std::vector<Ctrl> controls = Controls(panel);
            auto isCommand = [&](const std::string& name, char letter) {
                const Ctrl* c = Find(controls, name);
                if (!c) return false;
                CommandDescriptor d = ClassifyFirstWalk(name);
                return d.kind == ControlKind::Command && (letter == 0 || d.letter == letter);
            };
            // True when any control of the panel is a command of that letter.
            auto commandWithLetter = [&](char letter) {
                return std::any_of(controls.begin(), controls.end(),
                                   [&](const Ctrl& c) { return isCommand(c.name, letter); });
            };
            for (const Ctrl& c : controls) {
                SCOPED_TRACE(c.name);
                const ControlClassification cls = Classify(c.name);
                if (cls.first.keywords.has(Keyword::BOud)) {
                    // "ON=" name ";" ... ";OFF=" name ";" ...
                    ASSERT_TRUE(c.value.starts_with("ON=")) << c.value;
                    const size_t off = c.value.find(";OFF=");
                    ASSERT_NE(off, std::string::npos) << c.value;
                    ASSERT_EQ(c.value.back(), ';') << c.value;
                    // Joins the ON and OFF names into one list: "ON=4_O;OFF=9_STOPCOMAND;" gives
                    // "4_O;9_STOPCOMAND;". An empty OFF list, as in MAINUISPECTRA's "…;OFF=;",
                    // yields an empty name, which is skipped.
                    std::string names = c.value.substr(3, off - 3) + ";" + c.value.substr(off + 5);
                    size_t start = 0;
                    // Splits at each ';'. Nothing follows the last ';', because the value was
                    // checked to end with one.
                    for (size_t end; (end = names.find(';', start)) != std::string::npos;
                         start = end + 1) {
                        std::string name = names.substr(start, end - start);
                        if (!name.empty()) {
                            EXPECT_NE(Find(controls, name), nullptr) << name;
                        }
                    }
                }
                if (cls.first.keywords.has(Keyword::One)) {
                    // ";" index ";" command control ";" ...
                    ASSERT_TRUE(c.value.starts_with(";")) << c.value;
                    ASSERT_TRUE(c.value.ends_with(";")) << c.value;
                    std::vector<std::string> tokens;
                    // Starts past the leading ';', so ";4;O_D_IN0_6;5;O_D_IN0_4;" gives "4",
                    // "O_D_IN0_6", "5", "O_D_IN0_4".
                    size_t start = 1;
                    for (size_t end; (end = c.value.find(';', start)) != std::string::npos;
                         start = end + 1) {
                        tokens.push_back(c.value.substr(start, end - start));
                    }
                    // Tokens come in pairs: a non-empty index, then the name of a command control
                    // on this panel.
                    ASSERT_EQ(tokens.size() % 2, 0u) << c.value;
                    for (size_t i = 0; i < tokens.size(); i += 2) {
                        EXPECT_FALSE(tokens[i].empty());
                        EXPECT_TRUE(isCommand(tokens[i + 1], 0)) << tokens[i + 1];
                    }
                }
                switch (cls.prefix.kind) {
                case ControlKind::TextSender:
                case ControlKind::Mirror:
                    // The control that a text sender or mirror names must be on the same panel.
                    EXPECT_NE(Find(controls, cls.prefix.target), nullptr) << cls.prefix.target;
                    break;
                case ControlKind::EnableSwitch:
                case ControlKind::GroupMapping: {
                    // A position of a command group of that letter, or (enable switch) a timed
                    // command of that letter.
                    const bool found =
                        std::any_of(controls.begin(), controls.end(), [&](const Ctrl& t) {
                            const CommandDescriptor d = ClassifyFirstWalk(t.name);
                            return (d.kind == ControlKind::Command &&
                                    d.letter == cls.prefix.letter && d.index == cls.prefix.index) ||
                                   (cls.prefix.kind == ControlKind::EnableSwitch &&
                                    d.kind == ControlKind::Timed && d.letter == cls.prefix.letter);
                        });
                    EXPECT_TRUE(found) << "nothing of letter " << cls.prefix.letter
                                       << " at position " << cls.prefix.index;
                    break;
                }
                case ControlKind::QueueButton:
                    // A queue button such as Vantril's "4_O" needs some command of its letter on
                    // the panel, here the O_ controls.
                    EXPECT_TRUE(commandWithLetter(cls.prefix.letter)) << cls.prefix.letter;
                    break;
                case ControlKind::ReplyMapping:
                    EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                            [&](const Ctrl& r) {
                                                const CommandDescriptor d =
                                                    ClassifyFirstWalk(r.name);
                                                // A reply mapping needs a reply control of its
                                                // letter on the panel.
                                                return d.reply && d.letter == cls.prefix.letter;
                                            }))
                        << "no reply control of letter " << cls.prefix.letter;
                    break;
                default:
                    break;
                }
            }
        },
        &PanelEntry::bound);
}

// Binding has room for 6 command groups and 10 reply entries and stops at the first control
// that finds no room, leaving the rest of the panel unbound; a group has 20 positions.
TEST_F(PanelCatalogue, BindingHasRoomForEveryControl) {
    // Counts what binding would take, over the bound panels only.
    forEachCataloguePanel(
        [&](const PanelEntry&, int panel) {
            std::vector<char> groups;
            int replies = 0;
            for (const Ctrl& c : Controls(panel)) {
                SCOPED_TRACE(c.name);
                const ControlClassification cls = Classify(c.name);
                const CommandDescriptor& d = cls.first;
                if (d.kind == ControlKind::Command) {
                    EXPECT_GE(d.index, 0);
                    EXPECT_LT(d.index, 20);
                    // A name of 9 or more characters joins an already counted group of its letter;
                    // a shorter name always starts a new group. In Arvel7, G_D_INQ_1 starts group
                    // G and G_D_INQ_0 joins it, while Z_D_INQ, at 7 characters, starts its own.
                    const bool joins = c.name.size() >= 9 && std::find(groups.begin(), groups.end(),
                                                                       d.letter) != groups.end();
                    if (!joins) groups.push_back(d.letter);
                }
                // Each reply control and each COM power control takes one reply entry.
                if (d.reply || d.keywords.has(Keyword::ComPower)) ++replies;
                if (cls.prefix.kind == ControlKind::EnableSwitch ||
                    cls.prefix.kind == ControlKind::GroupMapping) {
                    EXPECT_GE(cls.prefix.index, 0);
                    EXPECT_LT(cls.prefix.index, 20);
                }
                // Character 6 of "B_OUD_0" is '0'; it must lie between '0' and '3'.
                if (d.keywords.has(Keyword::BOud)) {
                    EXPECT_GE(c.name[6], '0');
                    EXPECT_LE(c.name[6], '3');
                }
                // The spectrum settings name their LED, 0 or 1, by their last character.
                for (const char* setting :
                     {"SPC_DRK", "SPC_SCN_AVRG", "SPC_DTCT", "SPC_INT_TIM", "SPC_BXWDITH"}) {
                    // A setting name that holds one of these texts must end in '0' or '1'.
                    if (c.name.find(setting) != std::string::npos) {
                        EXPECT_TRUE(c.name.back() == '0' || c.name.back() == '1');
                    }
                }
            }
            // At most 6 groups and at most 10 reply entries per panel.
            EXPECT_LE(groups.size(), 6u);
            EXPECT_LE(replies, 10);
        },
        &PanelEntry::bound);
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

// Every product panel carries the place of the connection panel, and it is the first control
// that start-up looks for, so the connection panel (not a port ring) is laid into it.
TEST_F(PanelCatalogue, ProductPanelsHoldAPlaceForTheConnectionPanel) {
    // The connection panel's size is what the place must hold.
    const int ports = load("COMCombo.uir", 1);
    ASSERT_GT(ports, 0);
    const int width = PanelInt(ports, ATTR_WIDTH), height = PanelInt(ports, ATTR_HEIGHT);
    forEachCataloguePanel(
        [&](const PanelEntry&, int panel) {
            const std::vector<Ctrl> controls = Controls(panel);
            // Finds the first control whose name holds PORTCOMBOUI or starts with PORTCOMBO. A
            // port ring placed ahead of the place would be found first and fail the name check.
            auto first = std::find_if(controls.begin(), controls.end(), [](const Ctrl& c) {
                return c.name.find("PORTCOMBOUI") != std::string::npos ||
                       c.name.starts_with("PORTCOMBO");
            });
            ASSERT_NE(first, controls.end());
            EXPECT_EQ(first->name, "PORTCOMBOUI");
            EXPECT_TRUE(first->visible);
            // The connection panel takes the place inset by 2 on every side.
            EXPECT_GE(first->rect.width - 4, width);
            // The 2-pixel inset on each side takes 4 off each dimension.
            EXPECT_GE(first->rect.height - 4, height);
            // Top left, clear of a menu bar laid over the panel's top.
            EXPECT_LE(first->rect.left, 20);
            EXPECT_GE(first->rect.top, 25);
            EXPECT_LE(first->rect.top, 40);
        },
        &PanelEntry::product);
}

// Visible controls lie inside their panel (a panel with a RESIZE_V toggle counts the width it
// can grow by) and do not cover one another.
TEST_F(PanelCatalogue, VisibleControlsFitTheirPanelWithoutOverlapping) {
    forEachShippedPanel([&](int panel) {
        const std::vector<Ctrl> controls = Controls(panel);
        // Not const, because RESIZE_V toggles add to it.
        int width = PanelInt(panel, ATTR_WIDTH);
        const int height = PanelInt(panel, ATTR_HEIGHT);
        EXPECT_LE(height, 760) << "taller than a 1280 x 800 screen leaves room for";
        EXPECT_LE(width, 1270);
        for (const Ctrl& c : controls) {
            // A RESIZE_V toggle adds the number at position 9 of its name: "RESIZE_V_920" adds
            // 920, so Arvel7's own width plus 920 must stay at most 1270.
            if (c.name.starts_with("RESIZE_V") && c.kind == KIND_TOGGLE_BUTTON)
                width += control_name::NumberAt(c.name, 9);
        }
        EXPECT_LE(width, 1270);
        // Compares each pair once, with j after i.
        for (size_t i = 0; i < controls.size(); ++i) {
            const Ctrl& a = controls[i];
            // Hidden controls are ignored in both roles.
            if (!a.visible) continue;
            EXPECT_GT(a.rect.width, 0) << a.name;
            EXPECT_GT(a.rect.height, 0) << a.name;
            EXPECT_GE(a.rect.left, 0) << a.name;
            EXPECT_GE(a.rect.top, 0) << a.name;
            EXPECT_LE(a.rect.left + a.rect.width, width) << a.name;
            EXPECT_LE(a.rect.top + a.rect.height, height) << a.name;
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const Ctrl& b = controls[j];
                if (b.visible) {
                    EXPECT_FALSE(a.rect.overlaps(b.rect)) << a.name << " and " << b.name;
                }
            }
        }
    });
}

// Labels are drawn above numerics, strings, text boxes and rings: the 18 pixels above such a
// control stay free of other controls.
TEST_F(PanelCatalogue, LabelsAboveControlsHaveRoom) {
    forEachShippedPanel([&](int panel) {
        const std::vector<Ctrl> controls = Controls(panel);
        for (const Ctrl& a : controls) {
            const bool labelAbove = a.kind == KIND_NUMERIC || a.kind == KIND_NUMERIC_SLIDE ||
                                    a.kind == KIND_STRING || a.kind == KIND_TEXT_BOX ||
                                    a.kind == KIND_RING;
            // Skips hidden controls, other kinds, controls without label text, and controls whose
            // label is hidden.
            if (!a.visible || !labelAbove || a.label.empty() ||
                !IntAttr(panel, a.id, ATTR_LABEL_VISIBLE))
                continue;
            // An 18-pixel strip above the control. Because overlaps is half-open, a control whose
            // bottom touches the strip's top does not count as covering it.
            const Rect room{a.rect.left, a.rect.top - 18, a.rect.width, 18};
            // The strip must not reach above the panel's top.
            EXPECT_GE(room.top, 0) << a.name;
            for (const Ctrl& b : controls) {
                if (b.visible && b.id != a.id) {
                    EXPECT_FALSE(room.overlaps(b.rect))
                        << "label of " << a.name << " under " << b.name;
                }
            }
        }
    });
}

// The LED group is built at the top of the LED_LEFTPIX marker: 300-high slides with their
// buttons 345 below and 28 high must fit in the panel.
TEST_F(PanelCatalogue, LedGroupAreaFitsItsPanel) {
    int panelsWithArea = 0;
    forEachCataloguePanel([&](const PanelEntry&, int panel) {
        const std::vector<Ctrl> controls = Controls(panel);
        for (const Ctrl& c : controls) {
            // Any control whose name holds LED_LEFTPIX marks the area.
            if (c.name.find("LED_LEFTPIX") == std::string::npos) continue;
            ++panelsWithArea;
            EXPECT_GE(c.rect.top, 20) << "the slide labels sit above the area";
            // 345 down to the buttons plus their 28 of height: the top plus 373 must not pass the
            // panel's height.
            EXPECT_LE(c.rect.top + 345 + 28, PanelInt(panel, ATTR_HEIGHT));
            // The area lies below the connection panel's place.
            const Ctrl* port = Find(controls, "PORTCOMBOUI");
            // Only when the area starts left of the right edge of the port place; then the area's
            // top, less 18 for the slide labels, must lie at or below the port place's bottom.
            if (port && c.rect.left < port->rect.left + port->rect.width) {
                EXPECT_GE(c.rect.top - 18, port->rect.top + port->rect.height);
            }
        }
    });
    EXPECT_EQ(panelsWithArea, 4); // Arvel7, Arvel7-STBL, DINAMIC_LEDS, TESTOPTIONS
    const int panel = load("DINAMIC_LEDS.uir", 1);
    ASSERT_GT(panel, 0);
    const std::vector<Ctrl> leds = Controls(panel);
    const Ctrl* area = Find(leds, "LED_LEFTPIX");
    ASSERT_NE(area, nullptr);
    // The area on DINAMIC_LEDS must be at least 900 wide.
    EXPECT_GE(area->rect.width, 900);
}

// A graph panel laid over its placeholder takes the placeholder inset by 2 and scales its
// contents: the placeholder keeps the graph panel's proportions, so the graph is not distorted.
TEST_F(PanelCatalogue, GraphPlaceholdersKeepTheGraphPanelsProportions) {
    struct Case {
        const char* host;
        const char* file;
        int number;
    };
    for (const Case& k :
         {Case{"Arvel7.uir", "GraphUI.uir", 2}, Case{"Arvel7-STBL.uir", "GraphUI.uir", 2},
          Case{"MAINUISPECTRA.UIR", "GraphSpectrum.uir", 1}}) {
        SCOPED_TRACE(k.host);
        const int graph = load(k.file, k.number);
        const int host = load(k.host, 1);
        if (graph <= 0 || host <= 0) continue;
        const Ctrl* place = nullptr;
        const std::vector<Ctrl> controls = Controls(host);
        for (const Ctrl& c : controls) {
            // The placeholder is the first control whose name holds GRAPH: GRAPHUI_0_1 on the
            // Arvel7 panels and GRAPH_SPC on MAINUISPECTRA.
            if (c.name.find("GRAPH") != std::string::npos && !place) place = &c;
        }
        ASSERT_NE(place, nullptr);
        // The scale of the graph panel inside the place after the 2-pixel inset: the place's width
        // less 4, divided by the graph panel's width.
        const double sx = (place->rect.width - 4) / double(PanelInt(graph, ATTR_WIDTH));
        const double sy = (place->rect.height - 4) / double(PanelInt(graph, ATTR_HEIGHT));
        // Within 5 percent. For example, a place 604 by 304 for a 600 by 300 panel gives sx = sy =
        // 1.
        EXPECT_NEAR(sx / sy, 1.0, 0.05);
        EXPECT_GE(sx, 1.0) << "the graph panel is not shrunk";
    }
}

// ---------------------------------------------------------------------------------------------
// Menu bars
// ---------------------------------------------------------------------------------------------

TEST_F(PanelCatalogue, MenuBarsHoldTheCatalogueItems) {
    for (const MenuBarEntry& m : MenuBars()) {
        SCOPED_TRACE(m.file);
        // A COMCombo panel is loaded afresh for each file, to carry the bar under test.
        const int panel = load("COMCombo.uir", 1);
        ASSERT_GT(panel, 0);
        const int bar = LoadMenuBar(panel, m.file, 1);
        ASSERT_GT(bar, 0);
        int menu = 0;
        // Menu ids are walked from the first through each next id until 0.
        ASSERT_EQ(GetMenuBarAttribute(bar, 0, ATTR_FIRST_MENU_ID, &menu), 0);
        for (const MenuEntry& menuWanted : m.menus) {
            SCOPED_TRACE(menuWanted.label);
            // A listed menu that the file lacks ends the chain early and fails here.
            ASSERT_GT(menu, 0) << "missing menu";
            std::string text;
            EXPECT_EQ(GetMenuBarAttribute(bar, menu, ATTR_MENU_NAME, &text), 0);
            EXPECT_EQ(text, menuWanted.label);
            if (menuWanted.name) {
                EXPECT_EQ(GetMenuBarAttribute(bar, menu, ATTR_MENU_CONSTANT_NAME, &text), 0);
                EXPECT_EQ(text, menuWanted.name);
            }
            int item = 0;
            ASSERT_EQ(GetMenuBarAttribute(bar, menu, ATTR_FIRST_ITEM_ID, &item), 0);
            for (const ItemEntry& itemWanted : menuWanted.items) {
                ASSERT_GT(item, 0) << "missing item " << itemWanted.name;
                EXPECT_EQ(GetMenuBarAttribute(bar, item, ATTR_MENU_CONSTANT_NAME, &text), 0);
                EXPECT_EQ(text, itemWanted.name);
                EXPECT_EQ(GetMenuBarAttribute(bar, item, ATTR_MENU_NAME, &text), 0);
                EXPECT_EQ(text, itemWanted.label);
                int submenu = -1;
                EXPECT_EQ(GetMenuBarAttribute(bar, item, ATTR_SUBMENU_ID, &submenu), 0);
                // No item may carry a submenu.
                EXPECT_EQ(submenu, 0);
                ASSERT_EQ(GetMenuBarAttribute(bar, item, ATTR_NEXT_ITEM_ID, &item), 0);
            }
            // After the listed items, the item chain must end.
            EXPECT_EQ(item, 0) << "an item the catalogue does not list";
            ASSERT_EQ(GetMenuBarAttribute(bar, menu, ATTR_NEXT_MENU_ID, &menu), 0);
        }
        EXPECT_EQ(menu, 0) << "a menu the catalogue does not list";
        // A file holds one menu bar.
        EXPECT_LT(LoadMenuBar(panel, m.file, 2), 0);
    }
}

// The panels with a menu bar of their own bring it along when they are loaded; the others
// have none until the program installs one.
TEST_F(PanelCatalogue, OnlyPanelsWithTheirOwnMenuBarBringOne) {
    const std::vector<std::string> own = {"Arvel7-STBL.uir", "Vantril.uir", "Nodal.uir",
                                          "AboutFile.uir"};
    forEachCataloguePanel([&](const PanelEntry& p, int panel) {
        // A panel listed in own must bring its own bar; every other catalogue panel must have
        // none.
        const bool hasOwn = std::find(own.begin(), own.end(), p.file) != own.end();
        if (hasOwn)
            EXPECT_GT(GetPanelMenuBar(panel), 0);
        else
            EXPECT_EQ(GetPanelMenuBar(panel), 0);
    });
}

// Files are found whatever the letter case of the name the configuration gives.
TEST_F(PanelCatalogue, FileNamesMatchWithoutRegardToLetterCase) {
    // Mixed-case spellings of shipped file names.
    for (const char* name : {"arvel7.UIR", "MainUiSpectra.uir", "comcombo.UIR", "graphui.UIR"})
        EXPECT_GT(LoadPanel(0, name, 1), 0) << name;
    const int panel = load("COMCombo.uir", 1);
    // Menu bar files are matched without regard to case as well.
    EXPECT_GT(LoadMenuBar(panel, "defaultmenu.uir", 1), 0);
}

} // namespace
