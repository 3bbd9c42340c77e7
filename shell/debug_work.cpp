/*
 * Runs the debug panel's behaviour. One DebugRecord names the traffic window; text from any thread
 * is appended there under the record's recursive lock. Whenever the record's panel no longer
 * matches the open other panel, the window is found again from that panel's reply table. A
 * CommandLine, used on the user-interface thread only, keeps the command field's history and wraps
 * the Send button. DebugWork_INIT_POINTERS hands the engine its close and add-text entry points
 * and routes drop notices into the window; DebugWork_AttachPanel installs the field, Send and Save
 * callbacks on a dialog.
 */
#include "shell/debug_work.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/callbacks.h"
#include "engine/handovers.h"
#include "runtime/atomic_file.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/this_path.h"
#include "runtime/userint.h"
#include "serial/port_work.h"
#include "serial/receive_drops.h"

namespace {

// The single record behind DebugWork_Record and every hand-over of this file.
DebugRecord theRecord;

// The command field's history and the Send button's own callback, which the history wraps.
// User-interface thread only.
struct CommandLine {
    int panel = 0;
    int field = 0;
    int button = 0;
    // The button's earlier callback and its data, taken before SendButton replaced it, so each
    // event can be forwarded.
    CtrlCallbackPtr send = nullptr;
    void* sendData = nullptr;
    std::vector<std::string> history;
    std::size_t cursor = 0; // history.size() = the line being typed
    int window = 0;         // the traffic window, for saving
} line;

// Window time stamps are differences of two of these values.
double Now() {
    double now = 0.0;
    GetCurrentDateTime(&now);
    return now;
}

// The reply entry of the dialog's table that shows `control`, for its keep-view flag.
bool KeepView(const AppRecord& app, int control) {
    const auto table = app.otherPanel.table();
    // The loop is bounded by kMaxReplies as well as replyCount, so a larger count never reads past
    // the array.
    for (int i = 0; i < table->replyCount && i < kMaxReplies; ++i)
        if (table->replies[i].letter == '3' && table->replies[i].ctrl == control)
            return table->replies[i].scale.load() != 0.0f;
    return false;
}

// Appends to the record's window, keeping the view where the person left it while Stop
// Autoscroll is on. The caller holds the record's lock.
void Append(DebugRecord* record, const AppRecord& app, const std::string& text) {
    const bool keep = KeepView(app, record->control);
    int first = 0;
    // The first visible line is read before the append and put back after it, so the view does not
    // scroll.
    if (keep) GetCtrlAttribute(record->panel, record->control, ATTR_FIRST_VISIBLE_LINE, &first);
    SetCtrlVal(record->panel, record->control, text);
    if (keep) SetCtrlAttribute(record->panel, record->control, ATTR_FIRST_VISIBLE_LINE, first);
}

// Step 1 of an append: the window of the open debug panel, found again when needed.
bool FindWindow(DebugRecord* record, const AppRecord& app) {
    const int other = app.otherPanel.panel.load();
    // A remembered window is kept only while its panel is still the open other panel.
    if (record->panel != 0 && record->panel == other && record->control > 0) return true;
    // Otherwise it is cleared first, so a stale window is never written even when no new one is
    // found.
    record->panel = 0;
    record->control = 0;
    if (other == 0 || app.stopFlag.load() != 0) return false;
    const auto table = app.otherPanel.table();
    // The first reply entry with letter '3' becomes the traffic window.
    for (int i = 0; i < table->replyCount && i < kMaxReplies; ++i) {
        if (table->replies[i].letter == '3') {
            record->panel = table->panel;
            record->control = table->replies[i].ctrl;
            return true;
        }
    }
    return false;
}

std::string HistoryPath() {
    char folder[500];
    if (GetThisPath(folder, sizeof folder) == nullptr) return {};
    return std::string(folder) + DEBUG_HISTORY_FILE;
}

std::vector<std::string> LoadHistory() {
    std::vector<std::string> history;
    std::string content;
    // A missing or unreadable file gives an empty history.
    if (ReadWholeFile(HistoryPath(), &content) != ReadResult::Ok) return history;
    std::istringstream in(content);
    std::string entry;
    while (std::getline(in, entry))
        if (!entry.empty()) history.push_back(entry);
    // Only the newest DEBUG_HISTORY_SIZE entries are kept; 130 lines lose their first 30.
    if (history.size() > DEBUG_HISTORY_SIZE)
        history.erase(history.begin(), history.end() - DEBUG_HISTORY_SIZE);
    return history;
}

void Remember(const std::string& command) {
    // Empty or multi-line commands are not kept, because the file holds one entry per line.
    if (command.empty() || command.find_first_of("\r\n") != std::string::npos) return;
    // A command equal to the last entry is not added twice.
    if (line.history.empty() || line.history.back() != command) line.history.push_back(command);
    if (line.history.size() > DEBUG_HISTORY_SIZE) line.history.erase(line.history.begin());
    // The cursor goes back to the line being typed.
    line.cursor = line.history.size();
    std::string content;
    for (const std::string& h : line.history)
        content += h + "\n";
    const std::string path = HistoryPath();
    // The whole file is rewritten on every command; with no path, the history lives only in
    // memory.
    if (!path.empty()) ReplaceFileAtomically(path, content);
}

// The Send button: the command goes into the history, then the button's own callback queues it.
int SendButton(int panel, int control, int event, void* /*data*/, int eventData1, int eventData2) {
    // Only commits on the attached panel enter the history; every event still reaches the original
    // callback.
    if (event == EVENT_COMMIT && panel == line.panel) {
        std::string command;
        GetCtrlVal(panel, line.field, &command);
        Remember(command);
    }
    return line.send ? line.send(panel, control, event, line.sendData, eventData1, eventData2) : 0;
}

// The command field: Up and Down walk the history; Enter sends.
int CommandField(int panel, int /*control*/, int event, void* /*data*/, int eventData1,
                 int /*eventData2*/) {
    if (event != EVENT_KEYPRESS || panel != line.panel) return 0;
    // Only the virtual-key and character bits of the key code are compared.
    const int key = eventData1 & (VAL_VKEY_MASK | 0xFF);
    if (key == VAL_ENTER_VKEY) {
        // The field commits its text first, then the command goes as if Send were pressed.
        PostDeferredCall([panel] {
            if (panel == line.panel && PanelExists(panel))
                SendButton(panel, line.button, EVENT_COMMIT, nullptr, 0, 0);
        });
        // Returning 0 leaves Enter its normal handling.
        return 0;
    }
    if (key != DEBUG_UP_KEY && key != DEBUG_DOWN_KEY) return 0;
    // With no history, Up and Down are swallowed and the field is unchanged.
    if (line.history.empty()) return 1;
    if (key == DEBUG_UP_KEY && line.cursor > 0) --line.cursor;
    // The cursor ranges from 0 to history.size(). Example: with 3 entries, Up from 3 shows entry
    // 2, the newest; Down back to 3 empties the field.
    if (key == DEBUG_DOWN_KEY && line.cursor < line.history.size()) ++line.cursor;
    const std::string text = line.cursor < line.history.size() ? line.history[line.cursor] : "";
    SetCtrlVal(panel, line.field, text);
    return 1; // the key moved through the history, not the cursor
}

int SaveButton(int panel, int /*control*/, int event, void* /*data*/, int /*eventData1*/,
               int /*eventData2*/) {
    if (event != EVENT_COMMIT || panel != line.panel) return 0;
    std::string path;
    const int chosen = FileSelectPopupEx("", "traffic.txt", "text files(*.txt);all files(*.*)",
                                         "Save the traffic", VAL_SAVE_BUTTON, false, false, &path);
    // A cancel or an empty path writes nothing.
    if (chosen == VAL_NO_FILE_SELECTED || path.empty()) return 0;
    // line.window is the "3_ALL_OUT" control found when the panel was attached.
    if (DebugWork_SaveTraffic(panel, line.window, path) != 1)
        MessagePopup("Save the traffic", "The traffic could not be written to " + path + ".");
    return 0;
}

void AddTextFromAnyThread(const char* text, int withTime, int newLine) {
    // A null text is ignored.
    if (text != nullptr) DebugWork_AddBuf(&theRecord, &TheAppRecord(), text, withTime, newLine);
}

// Replies the receive side had to drop are said in the traffic window too.
void DropNotice(const char* text) {
    AddTextFromAnyThread(text, 1, 1);
}

void ClosePanel() {
    // Wraps DebugWork_ClosePanel in the no-argument form the hand-over takes.
    DebugWork_ClosePanel(&theRecord);
}

} // namespace

DebugRecord* DebugWork_Record() {
    return &theRecord;
}

void DebugWork_INIT_POINTERS() {
    DebugWork_ClosePanel(&theRecord);
    EngineHandovers& h = MainWorking_Handovers();
    h.debugClosePanel = ClosePanel;
    h.debugAddText = AddTextFromAnyThread;
    PortWork_SetDropNotice(DropNotice);
    TheAppRecord().ops.DEBUG_OPT = MainWorking_DEBUG_OPT;
}

int MainWorking_DEBUG_OPT(int panel, int control, int event, void* ctx, int /*eventData1*/,
                          int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    int window = 0;
    // The window is the first '3' entry of the panel's context. With none found, panel 0 is
    // passed, so the ramp lists nothing.
    if (ctx != nullptr) {
        const auto table = static_cast<PanelContext*>(ctx)->table();
        for (int i = 0; i < table->replyCount && i < kMaxReplies && window == 0; ++i)
            if (table->replies[i].letter == '3') window = table->replies[i].ctrl;
    }
    int mode = 0;
    GetCtrlVal(panel, control, &mode);
    // The whole ramp runs inside this callback before it returns.
    RunLoop(SetModeWork(&theRecord, mode, window != 0 ? panel : 0, window));
    return 0;
}

DebugRecord* SetModeWork(DebugRecord* record, int mode, int panel, int control) {
    std::lock_guard guard(record->lock);
    record->mode = mode;
    record->panel = panel;
    record->control = control;
    return record;
}

int RunLoop(DebugRecord* record) {
    const double t0 = Now();
    PortRecord* port = PortWork_Record();
    // The port's own write function is used when set. Mode 0 is WAIT_MODE_NONE, so no command
    // waits for an answer.
    auto write = port->write ? port->write : PortWork_Write;
    int n = 0;
    int step = DEBUG_RAMP_STEP;
    while (true) {
        char command[32];
        std::snprintf(command, sizeof command, "M:%d", n);
        write(port, command, 0);
        {
            std::lock_guard guard(record->lock);
            // A command is listed only while a window is set; it is sent either way.
            if (record->panel != 0 && record->control > 0) {
                char text[96];
                // The stamp is seconds since the ramp began.
                std::snprintf(text, sizeof text, "%f  , %s \r\n   ", Now() - t0, command);
                Append(record, TheAppRecord(), text);
            }
        }
        const int next = n + step;
        // n climbs 0, 20 … 1020; 1040 exceeds 1023, so n becomes 1000 with step -20. From 0, next
        // is -20 and the loop ends, after 52 + 51 = 103 commands.
        if (next < 0) break;
        if (next > DEBUG_RAMP_TOP) {
            n -= step;
            step = -step;
        } else {
            n = next;
        }
    }
    return 0;
}

void DebugWork_AddBuf(DebugRecord* record, AppRecord* app, const std::string& text, int withTime,
                      int newLine) {
    if (record == nullptr || app == nullptr) return;
    std::lock_guard guard(record->lock);
    // With no open window, the text is dropped.
    if (!FindWindow(record, *app)) return;
    std::string all;
    if (withTime == 1) {
        char stamp[64];
        // The stamp is seconds since the program's start; newLine puts a line feed before it.
        std::snprintf(stamp, sizeof stamp, newLine == 1 ? "\n%f  ,    " : "%f  ,    ",
                      Now() - app->startTime.load());
        all = stamp;
    }
    Append(record, *app, all + text);
}

DebugRecord* DebugWork_ClosePanel(DebugRecord* record) {
    // Holding the lock lets an append already running finish before the window is forgotten.
    std::lock_guard guard(record->lock);
    record->panel = 0;
    record->control = 0;
    return record;
}

void DebugWork_AttachPanel(int panel) {
    const int field = GetCtrlIdFromConstantName(panel, "COMMANDSEND");
    const int button = GetCtrlIdFromConstantName(panel, "9_COMMANDSEND");
    const int save = GetCtrlIdFromConstantName(panel, "DEBUG_SAVE");
    // A panel with neither the field-and-button pair nor Save leaves the current attachment
    // untouched.
    if ((field <= 0 || button <= 0) && save <= 0) return;
    // Attaching resets everything, dropping the previous panel's history and Send callback.
    line = CommandLine{};
    line.panel = panel;
    line.window = GetCtrlIdFromConstantName(panel, "3_ALL_OUT");
    if (field > 0 && button > 0) {
        line.field = field;
        line.button = button;
        // The old callback is taken before SendButton is installed, so it can still be forwarded.
        GetCtrlCallback(panel, button, &line.send, &line.sendData);
        InstallCtrlCallback(panel, button, SendButton, nullptr);
        InstallCtrlCallback(panel, field, CommandField, nullptr);
        line.history = LoadHistory();
        line.cursor = line.history.size();
    }
    if (save > 0) InstallCtrlCallback(panel, save, SaveButton, nullptr);
}

std::vector<std::string> DebugWork_History() {
    // Before any panel is attached with a history, the file is read instead.
    return line.history.empty() ? LoadHistory() : line.history;
}

int DebugWork_SaveTraffic(int panel, int control, const std::string& path) {
    std::string text;
    if (control <= 0 || GetCtrlVal(panel, control, &text) < 0) return 0;
    // The file is truncated and written in binary, so the window's text goes out byte for byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // The stream state after the flush decides the result; a failed open also gives 0.
    return out ? 1 : 0;
}
