#include "shell/product_selection.h"

#include <iostream>
#include <string>
#include <vector>

#include "engine/handovers.h"
#include "runtime/events.h"
#include "runtime/inifile.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "shell/config_path.h"

namespace {

void SaveAndReload(int mode, int event, void* callbackData) {
    if (event != EVENT_COMMIT) return;
    MainWorking_SaveCnfig(mode, static_cast<PanelContext*>(callbackData));
    const std::string program = GetExecutablePath();
    SleepMs(RELOAD_PAUSE_MS);
    QuitUserInterface(0);
    // The new instance waits for the port while this one still closes it.
    if (program.empty() || LaunchExecutable(program) < 0) {
        const std::string text = "The program could not be started again (" +
                                 (program.empty() ? std::string("its path is unknown") : program) +
                                 "). The configuration is saved: start the program by hand.";
        std::cerr << "corvane-control: " << text << "\n";
        MessagePopup("Save Configuration and Reload", text);
    }
}

} // namespace

int MainWorking_SaveCnfig(int mode, PanelContext* ctx) {
    if (mode != 1 && mode != 2) return 1;
    int productFlag = -1;
    int port = -1;
    if (ctx != nullptr) {
        const auto table = ctx->table();
        for (int i = 0; i < table->replyCount && i < kMaxReplies; ++i) {
            const int ctrl = table->replies[i].ctrl;
            std::string name;
            GetCtrlAttribute(table->panel, ctrl, ATTR_CONSTANT_NAME, &name);
            if (name.rfind("V_D_OUO_2", 0) == 0) {
                GetCtrlVal(table->panel, ctrl, &productFlag);
            } else if (name.rfind("COM_POWER", 0) == 0) {
                std::string text;
                GetCtrlVal(table->panel, ctrl, &text);
                if (text.find("COM") != std::string::npos) port = PortCombo_PortNumber(text);
            }
        }
    }
    std::vector<ProfileEntry> entries{
        {CONFIG_SECTION, "Key", productFlag != 0 ? PRODUCT_WITH_SENSOR : PRODUCT_WITHOUT_SENSOR}};
    if (mode == 1) {
        entries.push_back(
            {CONFIG_SECTION, "Power", std::to_string(PortWork_Record()->portNumber.load())});
    } else if (port > 0) {
        entries.push_back({CONFIG_SECTION, "Power", std::to_string(port)});
    }
    const std::string path = MainWorking_ConfigFilePath();
    if (path.empty()) return 1;
    // A first start has no configuration: the product chosen now would come up without a menu
    // bar, and so without the way back to this choice (Options, Configuration). The shipped menu
    // bar is named when the file names none; a "Menu" that is there, even empty, stays.
    char menu[8];
    if (GetPrivateProfileString(CONFIG_SECTION, "Menu", "\x01", menu, sizeof menu, path.c_str()) ==
            1 &&
        menu[0] == '\x01') {
        entries.push_back({CONFIG_SECTION, "Menu", DEFAULT_MENU_BAR});
    }
    WritePrivateProfileEntries(entries, path.c_str());
    return 1;
}

int MainWorking_SaveAndReload(int /*panel*/, int /*control*/, int event, void* callbackData,
                              int /*eventData1*/, int /*eventData2*/) {
    SaveAndReload(1, event, callbackData);
    return 0;
}

int MainWorking_SaveAndReload2(int /*panel*/, int /*control*/, int event, void* callbackData,
                               int /*eventData1*/, int /*eventData2*/) {
    SaveAndReload(2, event, callbackData);
    return 0;
}

void ProductSelection_INIT_POINTERS() {
    EngineHandovers& h = MainWorking_Handovers();
    h.saveAndReload = MainWorking_SaveAndReload;
    h.saveAndReload2 = MainWorking_SaveAndReload2;
}
