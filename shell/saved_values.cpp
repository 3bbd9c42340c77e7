#include "shell/saved_values.h"

#include <cmath>
#include <vector>

#include "engine/binding.h"
#include "engine/conversion.h"
#include "engine/handovers.h"
#include "engine/help_parse.h"
#include "runtime/events.h"
#include "runtime/ini_document.h"
#include "runtime/inifile.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_work.h"
#include "shell/config_path.h"

namespace {

// Where a control is a command position: the first group in table order and the first
// position in it, up to the group's first free position.
struct GroupPosition {
    const CommandGroup* group = nullptr;
    int position = -1;
};

GroupPosition FindGroupPosition(const ControlTable& table, int ctrl) {
    for (int g = 0; g < table.groupCount && g < kMaxGroups; ++g) {
        const CommandGroup& group = table.groups[g];
        for (int p = 0; p < kPositions && group.ctrl[p] != 0; ++p)
            if (group.ctrl[p] == ctrl) return {&group, p};
    }
    return {};
}

// A "SAVE" line cut at its first "=": the key and the value. False without "=".
bool SplitLine(const std::string& line, std::string* key, std::string* value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = TrimBlanks(line.substr(0, eq));
    *value = TrimBlanks(line.substr(eq + 1));
    return true;
}

std::string ValueText(int panel, const GroupPosition& at) {
    char text[kGroupLineLimit + 1];
    MainWorking_GetCtrlValAsChar(panel, at.position, *at.group, text, sizeof text);
    return text;
}

// The control value that renders as `saved`: a percent letter ("P", "I") or a mapping scale
// renders a control value as device counts, which are turned back here, so that a value comes
// back as it was saved rather than as its count.
double RestoredNumber(const GroupPosition& at, int saved) {
    if (at.group == nullptr) return saved;
    const float scale = at.group->scale[at.position].load();
    if (conversion::MappingApplies(scale)) return std::round(saved / static_cast<double>(scale));
    return conversion::CountsToPercent(at.group->letter, saved);
}

void RestoreOne(const PanelContext* ctx, const ControlTable& table, const std::string& key,
                const std::string& value, int* restored) {
    if (key.size() < 3) return;
    const char type = key[2];
    if (type != 'D' && type != 'S') return; // saved, never restored
    const int ctrl = MainWorking_GetIdCtrlFromName(ctx, key);
    if (ctrl < 1) return;
    const int panel = ctx->panel.load();
    if (type == 'D') {
        const GroupPosition at = FindGroupPosition(table, ctrl);
        const double v = RestoredNumber(at, conversion::DecimalValue(value.c_str()));
        if (SetCtrlVal(panel, ctrl, static_cast<int>(v)) >= 0) ++*restored;
        return;
    }
    ReplyEntry entry;
    entry.valueType = 'S';
    entry.ctrl = ctrl;
    if (MainWorking_SetCtrlValAsChar(panel, entry, value.c_str()) >= 0) ++*restored;
}

void SendOnLoad(const std::string& command) {
    PortRecord* port = PortWork_Record();
    auto write = port->write ? port->write : PortWork_Write;
    for (int attempt = 0; attempt <= ONLOAD_RETRIES; ++attempt) {
        if (attempt > 0) SleepMs(ONLOAD_RETRY_MS);
        if (write(port, command.c_str(), 0) >= 0) return;
    }
}

} // namespace

std::string MainWorking_OnLoadCommand(const PanelContext* ctx, const std::string& name,
                                      const std::string& list) {
    std::string command = name.empty() ? std::string(":") : std::string(1, name[0]) + ":";
    ParseList parts;
    const int count = HelpParseBufMore(&parts, list.c_str(), ';', HELP_PARSE_POSITIONS);
    const auto token = [&](int i) {
        const int from = parts.items[i - 1];
        const int to = parts.items[i] - 1;
        return list.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };
    const auto table = ctx->table();
    const int panel = ctx->panel.load();
    std::string separator;
    // Pairs: the index is token i, the control token i + 1; a list that ends after an index
    // has no control for it.
    for (int i = 1; i + 1 < count; i += 2) {
        const std::string index = token(i).substr(0, ONLOAD_INDEX_LIMIT);
        const std::string control = token(i + 1);
        if (control.size() > static_cast<std::size_t>(ONLOAD_NAME_LIMIT)) continue;
        const GroupPosition at =
            FindGroupPosition(*table, MainWorking_GetIdCtrlFromName(ctx, control));
        if (at.group == nullptr) continue;
        command += separator + index + "," + ValueText(panel, at);
        separator = ",";
    }
    FreeHelpParseBuf(&parts);
    if (command.size() > static_cast<std::size_t>(ONLOAD_COMMAND_LIMIT))
        command.resize(ONLOAD_COMMAND_LIMIT);
    return command;
}

int MainWorking_InitSaveAndSendOne(PanelContext* ctx, int sendFlag) {
    if (ctx == nullptr) return 0;
    const std::string path = MainWorking_ConfigFilePath();
    const auto table = ctx->table();
    int restored = 0;
    // The whole section: a fixed read buffer would silently forget the lines beyond it.
    for (const std::string& line :
         GetPrivateProfileSectionLines(SAVED_VALUES_SECTION, path.c_str())) {
        std::string key, value;
        if (SplitLine(line, &key, &value)) RestoreOne(ctx, *table, key, value, &restored);
    }
    if (sendFlag != 1) return restored;
    for (const PanelControl& c : MainWorking_ListControls(ctx->panel.load())) {
        if (c.name.find("_ONE") == std::string::npos) continue;
        std::string list;
        GetCtrlVal(ctx->panel.load(), c.id, &list);
        SendOnLoad(MainWorking_OnLoadCommand(ctx, c.name, list));
    }
    return restored;
}

int MainWorking_SaveToIni() {
    const std::string path = MainWorking_ConfigFilePath();
    if (path.empty()) return 1;
    const PanelContext& main = TheAppRecord().mainPanel;
    const auto table = main.table();
    const int panel = main.panel.load();
    std::vector<ProfileEntry> changes;
    for (const std::string& line :
         GetPrivateProfileSectionLines(SAVED_VALUES_SECTION, path.c_str())) {
        std::string key, value;
        if (!SplitLine(line, &key, &value)) continue;
        const GroupPosition at =
            FindGroupPosition(*table, MainWorking_GetIdCtrlFromName(&main, key));
        if (at.group == nullptr) continue; // keeps its old value
        const std::string text = ValueText(panel, at);
        // A text with a line break cannot be one line of the file: the old value stays.
        if (text.find_first_of("\r\n") != std::string::npos) continue;
        changes.push_back({SAVED_VALUES_SECTION, key, text});
    }
    // One replacement of the file: a crash leaves the old values or the new ones, never a mix.
    if (!changes.empty()) WritePrivateProfileEntries(changes, path.c_str());
    return 1;
}

int MainWorking_QuitCallback(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                             int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    MainWorking_SaveToIni();
    QuitUserInterface(0);
    return 0;
}

void SavedValues_INIT_POINTERS() {
    MainWorking_Handovers().initSaveAndSendOne = [](PanelContext* ctx, int sendFlag) {
        MainWorking_InitSaveAndSendOne(ctx, sendFlag);
    };
    TheAppRecord().ops.QuitCallback = MainWorking_QuitCallback;
}
