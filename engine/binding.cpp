/*
 * Binds a panel's controls to the engine by their constant names and builds the ControlTable that
 * the engine threads read. A Binder lists the controls once, then walks them twice. The first walk
 * classifies each name, acts on its keywords and fills timed commands, command groups and reply
 * entries. The second walk binds prefixed controls to what the first walk made, by letter or by
 * name, and then names the graph traces. A live run installs callbacks and writes to the app
 * record and the hand-overs; a dry run (MainWorking_PlanBinding) only builds the table and fills
 * the report with notes and warnings.
 */
#include "engine/binding.h"

#include <cstdio>
#include <set>
#include <unordered_map>

#include "engine/callbacks.h"
#include "engine/control_name.h"
#include "engine/conversion.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "engine/on_off_lists.h"
#include "runtime/text_box.h"

// Follows the panel's control order, from ATTR_PANEL_FIRST_CTRL along ATTR_NEXT_CTRL. An
// unreadable first control gives an empty list, and a failed next-control read ends the list after
// the current control.
std::vector<PanelControl> MainWorking_ListControls(int panel) {
    std::vector<PanelControl> list;
    int id = 0;
    if (GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id) < 0) return list;
    while (id > 0) {
        PanelControl c;
        c.id = id;
        // The read's result is not checked, so a name that cannot be read stays empty.
        GetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, &c.name);
        list.push_back(std::move(c));
        int next = 0;
        if (GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &next) < 0) break;
        id = next;
    }
    return list;
}

namespace {

// Lines a traffic window (a reply control with letter "3") keeps: about six minutes of the full
// line rate, hours of polling every 500 ms; "Save..." keeps what must last.
constexpr int kTrafficLines = 100000;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string Letter(char c) {
    // A zero letter means the name ended before the letter's position.
    if (c == 0) return "(end of name)";
    return std::string(1, c);
}

const char* SendModeText(char m) {
    switch (m) {
    case 'W':
        return "queued-send, waits for the answer";
    case 'Q':
        return "queued-send";
    case 'R':
        return "waits for the answer";
    case 'L':
        return "sent twice";
    default:
        return "plain";
    }
}

// One binding run. In a dry run it builds the table and the report only.
class Binder {
  public:
    // With no context (the dry run), app_ falls back to the program's record. The new table
    // carries the panel, so ReachedByCallback can later walk that panel's callbacks.
    Binder(PanelContext* ctx, int panel, ExitHandler* exitHandler, bool live, BindingReport* report)
        : ctx_(ctx), panel_(panel), exit_(exitHandler), live_(live), report_(report),
          app_(ctx && ctx->app ? ctx->app : &TheAppRecord()), h_(MainWorking_Handovers()),
          table_(std::make_shared<ControlTable>()) {
        table_->panel = panel;
    }

    // The first walk ends at the first control that returns false, and in that case the second
    // walk and the trace names are skipped entirely. For example, a control that needs a seventh
    // command group stops binding: the controls after it, and every prefixed control, stay
    // unbound.
    int run() {
        controls_ = MainWorking_ListControls(panel_);
        for (const auto& c : controls_) {
            if (!firstWalk(c)) {
                stopped_ = true;
                break;
            }
        }
        if (!stopped_) {
            for (const auto& c : controls_)
                secondWalk(c);
            traceNames();
        }
        if (report_) report_->onLoadFlag = onLoad_;
        return onLoad_;
    }

    std::shared_ptr<ControlTable> table() const { return table_; }

  private:
    // Nothing is installed in a dry run or when the operation is null.
    void install(int control, CtrlCallbackPtr fn, void* data) {
        if (live_ && fn != nullptr) InstallCtrlCallback(panel_, control, fn, data);
    }
    void note(int control, std::string text) {
        if (report_) report_->notes[control].push_back(std::move(text));
    }
    void warn(const PanelControl& c, const std::string& text) {
        if (report_)
            report_->warnings.push_back("control " + std::to_string(c.id) + " " + Quoted(c.name) +
                                        ": " + text);
    }

    // In a dry run, the graph counts as bound once a GRAPH keyword has been seen. Later names are
    // classified with this answer.
    bool graphBound() const {
        if (!live_) return dryGraphBound_;
        return h_.graphIsBound != nullptr && h_.graphIsBound(h_.graphRecord) != 0;
    }

    // Returns false when binding stops at this control.
    bool firstWalk(const PanelControl& c) {
        const std::string& name = c.name;
        const CommandDescriptor d = ClassifyFirstWalk(name, graphBound());
        const KeywordSet& k = d.keywords;
        // Saved so that a control at which binding stops leaves no _ONE flag behind.
        const int onLoadBefore = onLoad_;

        if (k.has(Keyword::DebugOpt)) {
            install(c.id, app_->ops.DEBUG_OPT, ctx_);
            note(c.id, "keyword DEBUG_OPT: debug panel test ramp");
        }
        if (k.has(Keyword::ExitPage)) {
            if (exit_ != nullptr) install(c.id, exit_->closeOperation, exit_);
            note(c.id, "keyword EXIT_PAGE: closes the dialog");
        }
        if (k.has(Keyword::SetSoftName)) {
            if (live_) {
                std::string title;
                if (GetPanelAttribute(app_->mainPanel.panel.load(), ATTR_TITLE, &title) >= 0)
                    SetCtrlVal(panel_, c.id, title);
            }
            note(c.id, "keyword SET_SOFTNAME: shows the main panel title");
        }
        if (k.has(Keyword::LgFil)) {
            // A name that also carries LGFILE turns the time column off before logInit reads the
            // name's columns.
            const bool noTime = k.has(Keyword::LgFile);
            if (live_ && h_.logRecord != nullptr) {
                if (noTime && h_.logSetTimeColumn) h_.logSetTimeColumn(h_.logRecord, 0);
                if (h_.logInit) h_.logInit(h_.logRecord, panel_, 0, name);
                install(c.id, app_->ops.BrowseCB, h_.logRecord);
            }
            note(c.id, std::string("keyword LGFIL: data log switch") +
                           (noTime ? " without time column" : ""));
        }
        if (k.has(Keyword::LedLeftPix)) {
            if (live_) app_->ledLeftPixCtrl.store(c.id);
            note(c.id, "keyword LED_LEFTPIX: anchor of the dynamic LED group");
        }
        if (k.has(Keyword::Time)) {
            int period = 0;
            // The period is read in a dry run as well, so the note shows it.
            GetCtrlVal(panel_, c.id, &period);
            if (live_) app_->dataPeriodMs.store(period);
            note(c.id, "keyword TIME: data period " + std::to_string(period) + " ms");
        }
        if (k.has(Keyword::ComPower)) {
            if (live_ && h_.portFillRing) h_.portFillRing(panel_, c.id);
            // The port ring takes a reply entry with letter '-' when one is free. When none is
            // free, only a warning follows and binding goes on, which is not what reply() does.
            if (table_->replyCount < kMaxReplies) {
                ReplyEntry& e = table_->replies[table_->replyCount++];
                e = ReplyEntry{};
                e.letter = '-';
                e.valueType = 'S';
                e.index = 0;
                e.byDigit = 0;
                e.ctrl = c.id;
                note(c.id, "keyword COM_POWER: port ring of port selection, reply entry " +
                               std::to_string(table_->replyCount - 1));
            } else {
                note(c.id, "keyword COM_POWER: port ring of port selection, no reply entry");
                warn(c, "port ring finds all ten reply entries taken; it gets none");
            }
            install(c.id, h_.comSelectOnly, ctx_);
        }
        if (k.has(Keyword::Resize)) {
            install(c.id, app_->ops.Resize, ctx_);
            note(c.id, "keyword RESIZE_: panel resize");
        }
        if (k.has(Keyword::Save2Load)) {
            // Both save keywords mark the context pending.
            if (live_) ctx_->pending.store(1);
            install(c.id, h_.saveAndReload2, ctx_);
            note(c.id, "keyword SAVE2_LOAD: saved values, save (mode 2) and restart");
        }
        if (k.has(Keyword::SaveLoad)) {
            if (live_) ctx_->pending.store(1);
            install(c.id, h_.saveAndReload, ctx_);
            note(c.id, "keyword SAVE_LOAD: saved values, save (mode 1) and restart");
        }
        if (k.has(Keyword::Graph)) {
            const bool ownWindow = k.has(Keyword::GraphSpc) || k.has(Keyword::GraphUi);
            if (live_) {
                // GRAPH_SPC and GRAPHUI use the initializer that opens the graph's own window.
                auto init = ownWindow ? h_.graphInitAndUI : h_.graphInit;
                if (init) init(h_.graphRecord, panel_, c.id, -1, 50, 50, name);
            } else {
                dryGraphBound_ = true;
            }
            note(c.id, k.has(Keyword::GraphSpc)  ? "keyword GRAPH_SPC: spectrum graph window"
                       : k.has(Keyword::GraphUi) ? "keyword GRAPHUI: time graph window"
                                                 : "keyword GRAPH: time graph");
        }
        if (k.has(Keyword::One)) {
            onLoad_ = 1;
            note(c.id, "keyword _ONE: on-load command of saved values");
        }
        if (k.has(Keyword::TwoAll)) {
            if (live_) {
                // The PC-control switch turns pcControl off and records its control and panel.
                app_->pcControl.store(0);
                app_->pcControlCtrl.store(c.id);
                app_->pcControlPanel.store(panel_);
            }
            install(c.id, app_->ops.CallBackAllIN, ctx_);
            note(c.id, "keyword 2_ALL: PC-control switch");
        }
        if (k.has(Keyword::Spc)) {
            if (live_ && h_.specInitParams) h_.specInitParams(name, ctx_, c.id);
            note(c.id, "keyword SPC_: spectrum parameter");
        }
        // A control can carry keywords and also be a timed command, a command or a reply.
        if (d.kind == ControlKind::Timed) timed(c, d);
        // When binding stops here, the _ONE flag is restored to its value before this control.
        if (d.kind == ControlKind::Command && !command(c, d)) {
            onLoad_ = onLoadBefore;
            return false;
        }
        if (d.reply && !reply(c, d)) {
            onLoad_ = onLoadBefore;
            return false;
        }
        if (k.has(Keyword::BOud)) {
            // The slot is the digit at the seventh character, so '2' gives slot 2. A non-digit, or
            // the end of the name, gives a value outside the range, and the control then gets only
            // a warning.
            const int slot = control_name::At(name, 6) - '0';
            if (slot >= 0 && slot < kOnOffSlots) {
                if (live_) B_working_InitB_Command(&TheBWorkingTable(), ctx_, c.id, slot, 0);
                note(c.id, "keyword B_OUD_: on/off list slot " + std::to_string(slot));
            } else {
                note(c.id, "keyword B_OUD_: no on/off slot");
                warn(c, "on/off slot digit outside 0..3; the list is not read");
            }
        }
        return true;
    }

    void timed(const PanelControl& c, const CommandDescriptor& d) {
        // A full timed table refuses this control, but binding continues.
        if (table_->timedCount >= kMaxTimed) {
            note(c.id, "timed command refused: all six are in use");
            warn(c, "seventh timed command; not bound");
            return;
        }
        CommandGroup& t = table_->timed[table_->timedCount];
        t = CommandGroup{};
        t.letter = d.letter;
        t.valueType[0] = d.valueType;
        t.ctrl[0] = c.id;
        t.scale[0] = 0.0f;
        t.waitReply = 0;
        t.flags = 0;
        // Position 0 is filled first, and the period is then read through the group with index 0.
        t.periodMs = MainWorking_GetCtrlValAsInt(panel_, 0, t);
        ++table_->timedCount;
        note(c.id,
             "timed command " + Letter(d.letter) + " every " + std::to_string(t.periodMs) + " ms");
    }

    // Gives the first group with this letter, or -1 when there is none.
    int findGroup(char letter) const {
        for (int g = 0; g < table_->groupCount && g < kMaxGroups; ++g)
            if (table_->groups[g].letter == letter) return g;
        return -1;
    }

    int findTimed(char letter) const {
        for (int t = 0; t < table_->timedCount && t < kMaxTimed; ++t)
            if (table_->timed[t].letter == letter) return t;
        return -1;
    }

    int findReply(char letter) const {
        for (int r = 0; r < table_->replyCount && r < kMaxReplies; ++r)
            if (table_->replies[r].letter == letter) return r;
        return -1;
    }

    // Returns false when binding stops (no room for a seventh group).
    bool command(const PanelControl& c, const CommandDescriptor& d) {
        // Only names of nine or more characters join an existing group with their letter. Shorter
        // names each start a new group, so two eight-character names with letter 'A' use two
        // groups.
        int g = c.name.size() >= 9 ? findGroup(d.letter) : -1;
        if (g < 0) g = table_->groupCount;
        // This is reached only when no group matches and all groups are taken.
        if (g >= kMaxGroups) {
            note(c.id, "binding stops here: no room for a seventh command group");
            warn(c, "seventh command group; binding stops here: later controls and every "
                    "prefixed control stay unbound");
            return false;
        }
        const int n = d.index;
        // A bad index refuses only this control: no group is created for it, and binding goes on.
        if (n < 0 || n >= kPositions) {
            note(c.id, "command refused: index " + std::to_string(n) + " outside 0..19");
            warn(c, "command index " + std::to_string(n) + " outside 0..19; not bound");
            return true;
        }
        CommandGroup& grp = table_->groups[g];
        // A new group is cleared and counted only once its first position is valid.
        if (g == table_->groupCount) {
            grp = CommandGroup{};
            ++table_->groupCount;
        }
        grp.letter = d.letter;
        grp.valueType[n] = d.valueType;
        grp.ctrl[n] = c.id;
        // Each control of the group sets waitReply again, so the last bound control's send mode
        // decides it. The flags, by contrast, accumulate.
        grp.waitReply = (d.sendMode == 'R' || d.sendMode == 'W') ? 1 : 0;
        grp.scale[n] = 1.0f;
        // Send modes W and Q send through the queue. Any other mode uses the all-inputs callback,
        // and mode L also marks the group for repeat.
        if (d.sendMode == 'W' || d.sendMode == 'Q') {
            grp.flags |= GROUP_QUEUED_SEND;
            install(c.id, MainWorking_CallBackSetSend, ctx_);
        } else {
            if (d.sendMode == 'L') grp.flags |= GROUP_REPEAT;
            install(c.id, app_->ops.CallBackAllIN, ctx_);
        }
        note(c.id, "command group " + Letter(d.letter) + " position " + std::to_string(n) +
                       ", send mode " + Letter(d.sendMode) + " (" + SendModeText(d.sendMode) + ")");
        return true;
    }

    // Returns false when binding stops (no room for an eleventh reply entry).
    bool reply(const PanelControl& c, const CommandDescriptor& d) {
        // Unlike the port ring, a reply with no free entry stops binding.
        if (table_->replyCount >= kMaxReplies) {
            note(c.id, "binding stops here: no room for an eleventh reply entry");
            warn(c, "eleventh reply entry; binding stops here: later controls and every "
                    "prefixed control stay unbound");
            return false;
        }
        ReplyEntry& e = table_->replies[table_->replyCount++];
        e = ReplyEntry{};
        e.letter = d.letter;
        e.valueType = d.valueType;
        e.index = d.replyIndex;
        e.byDigit = d.byDigit ? 1 : 0;
        e.ctrl = c.id;
        e.scale = 0.0f;
        // A traffic window keeps the newest lines, not every line of a long session.
        if (live_ && d.letter == '3') SetTextBoxLineLimit(panel_, c.id, kTrafficLines);
        // A negative replyIndex stands for the whole line.
        std::string how = d.byDigit          ? "by digit " + std::to_string(d.replyIndex)
                          : d.replyIndex < 0 ? std::string("whole line")
                                             : "field " + std::to_string(d.replyIndex);
        note(c.id, "reply entry " + Letter(d.letter) + " " + how);
        return true;
    }

    void secondWalk(const PanelControl& c) {
        // The second walk looks only at the name's prefix classification.
        const CommandDescriptor p = ClassifyPrefix(c.name);
        switch (p.kind) {
        case ControlKind::EnableSwitch:
            enableSwitch(c, p);
            break;
        case ControlKind::TextSender:
            textSender(c, p);
            break;
        case ControlKind::QueueButton:
            queueButton(c, p);
            break;
        case ControlKind::GroupMapping:
            groupMapping(c, p);
            break;
        case ControlKind::ReplyMapping:
            replyMapping(c, p);
            break;
        case ControlKind::Mirror:
            mirror(c, p);
            break;
        default:
            break;
        }
    }

    void enableSwitch(const PanelControl& c, const CommandDescriptor& p) {
        // The letter is matched against command groups first, and only then against timed
        // commands.
        const int g = findGroup(p.letter);
        if (g >= 0) {
            if (p.index < 0 || p.index >= kPositions) {
                note(c.id,
                     "enable switch refused: index " + std::to_string(p.index) + " outside 0..19");
                warn(c, "enable switch index " + std::to_string(p.index) +
                            " outside 0..19; not bound");
                return;
            }
            CommandGroup& grp = table_->groups[g];
            grp.enableCtrl[p.index] = c.id;
            // The callback follows the queued-send flag as it stands when this control is reached;
            // a queue button later in the walk can still set it.
            if (grp.flags & GROUP_QUEUED_SEND)
                install(c.id, MainWorking_CallBackSetSend, ctx_);
            else
                install(c.id, app_->ops.CallBackAllIN, ctx_);
            note(c.id, "enable switch of command group " + Letter(p.letter) + " position " +
                           std::to_string(p.index));
            return;
        }
        const int t = findTimed(p.letter);
        if (t >= 0) {
            // A timed command has a single enable slot: the index is ignored, and no callback is
            // installed.
            table_->timed[t].enableCtrl[0] = c.id;
            note(c.id, "enable switch of timed command " + Letter(p.letter));
            return;
        }
        note(c.id, "enable switch of letter " + Letter(p.letter) + ": matches nothing");
        warn(c,
             "enable switch: no command group or timed command has the letter " + Letter(p.letter));
    }

    // Where each constant name stands in the walk: its first and its last control.
    struct NamePlaces {
        size_t first = 0, last = 0;
    };

    // Built on first use and reused for the rest of the run. A repeated name keeps the indexes of
    // its first and its last control. Empty names go in the map but add no length.
    const std::unordered_map<std::string_view, NamePlaces>& names() {
        if (names_.empty()) {
            std::set<size_t> lengths;
            for (size_t i = 0; i < controls_.size(); ++i) {
                auto [it, added] = names_.try_emplace(controls_[i].name, NamePlaces{i, i});
                if (!added) it->second.last = i;
                if (!controls_[i].name.empty()) lengths.insert(controls_[i].name.size());
            }
            nameLengths_.assign(lengths.begin(), lengths.end());
        }
        return names_;
    }

    void textSender(const PanelControl& c, const CommandDescriptor& p) {
        // The target is the last control whose name first occurs in the sender's name at its
        // third character; only names that begin there can, so those are looked up.
        const PanelControl* target = nullptr;
        const std::string_view name = c.name;
        const auto& places = names();
        for (size_t length : nameLengths_) {
            // Lengths are ascending, so once one does not fit after the first two characters, no
            // later length can fit either.
            if (length + 2 > name.size()) break;
            const std::string_view candidate = name.substr(2, length);
            auto it = places.find(candidate);
            // find returns the first occurrence, so a candidate that also appears earlier is
            // skipped. With sender name "XAAB", candidate "A" is found at index 1, not 2.
            if (it == places.end() || name.find(candidate) != 2) continue;
            const PanelControl* other = &controls_[it->second.last];
            // Addresses in controls_ follow walk order, so the candidate whose last control comes
            // later wins. For "ABMOTOR1" with controls named "MOTOR" and "MOTOR1", both fit, and
            // the later of their last controls becomes the target.
            if (target == nullptr || other > target) target = other;
        }
        if (target == nullptr) {
            note(c.id, "text sender of " + Quoted(p.target) + ": no such control");
            warn(c, "text sender: no control named " + Quoted(p.target) + " or a beginning of it");
            return;
        }
        // The callback data is the target's id, not an address.
        install(c.id, MainWorking_ControNmPointer, CtrlIdData(target->id));
        note(c.id, "text sender of " + Quoted(target->name) + " (control " +
                       std::to_string(target->id) + ")");
    }

    void queueButton(const PanelControl& c, const CommandDescriptor& p) {
        int marked = 0;
        // Marks every group with the letter, since short names can give one letter several groups.
        // The button's callback is installed even when no group matches.
        for (int g = 0; g < table_->groupCount && g < kMaxGroups; ++g) {
            if (table_->groups[g].letter == p.letter) {
                table_->groups[g].flags |= GROUP_QUEUED_SEND;
                ++marked;
            }
        }
        install(c.id, MainWorking_CallBackSetSend, ctx_);
        note(c.id, "queue button of letter " + Letter(p.letter) +
                       (marked ? "" : " (no command group has it)"));
    }

    void groupMapping(const PanelControl& c, const CommandDescriptor& p) {
        const int g = findGroup(p.letter);
        if (g < 0) {
            note(c.id, "group mapping of letter " + Letter(p.letter) + ": matches nothing");
            warn(c, "group mapping: no command group has the letter " + Letter(p.letter));
            return;
        }
        if (p.index < 0 || p.index >= kPositions) {
            note(c.id,
                 "group mapping refused: index " + std::to_string(p.index) + " outside 0..19");
            warn(c, "group mapping index " + std::to_string(p.index) + " outside 0..19; not bound");
            return;
        }
        // The cell's address inside the table becomes the callback data; ReachedByCallback looks
        // for such addresses. The cell starts from the control's current value when it can be
        // read.
        ScaleCell& cell = table_->groups[g].scale[p.index];
        float f = 0.0f;
        if (GetCtrlVal(panel_, c.id, &f) >= 0) cell.store(f);
        install(c.id, app_->ops.Mapping, &cell);
        note(c.id, "group mapping of command group " + Letter(p.letter) + " position " +
                       std::to_string(p.index));
    }

    void replyMapping(const PanelControl& c, const CommandDescriptor& p) {
        const int r = findReply(p.letter);
        if (r < 0) {
            note(c.id, "reply mapping of letter " + Letter(p.letter) + ": matches nothing");
            warn(c, "reply mapping: no reply entry has the letter " + Letter(p.letter));
            return;
        }
        // The first reply entry with the letter is the one that gets the mapping.
        ScaleCell& cell = table_->replies[r].scale;
        float f = 0.0f;
        if (GetCtrlVal(panel_, c.id, &f) >= 0) cell.store(f);
        install(c.id, app_->ops.Mapping, &cell);
        note(c.id, "reply mapping of reply entry " + std::to_string(r) + " (letter " +
                       Letter(p.letter) + ")");
    }

    void mirror(const PanelControl& c, const CommandDescriptor& p) {
        if (auto it = names().find(p.target); it != names().end()) {
            // A mirror uses the first control with the name, whereas a text sender uses the last.
            const PanelControl& other = controls_[it->second.first];
            install(c.id, MainWorking_UpdateValOtherCnrl, CtrlIdData(other.id));
            note(c.id,
                 "mirror to " + Quoted(other.name) + " (control " + std::to_string(other.id) + ")");
            return;
        }
        note(c.id, "mirror to " + Quoted(p.target) + ": no such control");
        warn(c, "mirror: no control named " + Quoted(p.target));
    }

    void traceNames() {
        for (int r = 0; r < table_->replyCount && r < kMaxReplies; ++r) {
            const ReplyEntry& e = table_->replies[r];
            // Only 'D' entries with a field index name a trace, using the control's label.
            // Whole-line entries and the port ring's '-' entry are skipped.
            if (e.letter != 'D' || e.index < 0) continue;
            std::string label;
            GetCtrlAttribute(panel_, e.ctrl, ATTR_LABEL_TEXT, &label);
            if (live_ && h_.graphInitName) h_.graphInitName(h_.graphRecord, label, e.index);
            note(e.ctrl, "names graph trace " + std::to_string(e.index));
        }
    }

    PanelContext* ctx_;
    int panel_;
    ExitHandler* exit_;
    bool live_;
    BindingReport* report_;
    AppRecord* app_;
    const EngineHandovers& h_;
    std::shared_ptr<ControlTable> table_;
    std::vector<PanelControl> controls_;
    // The views stay valid because controls_ is not changed after run() has filled it.
    std::unordered_map<std::string_view, NamePlaces> names_; // views into controls_
    std::vector<size_t> nameLengths_;                        // of the names, ascending
    int onLoad_ = 0;
    bool stopped_ = false;
    bool dryGraphBound_ = false;
};

} // namespace

int MainWorking_InitAllControls(PanelContext* ctx, int panel, ExitHandler* exitHandler) {
    // A null context binds nothing and returns 0.
    if (ctx == nullptr) return 0;
    Binder binder(ctx, panel, exitHandler, true, nullptr);
    const int onLoad = binder.run();
    // The table is published even when binding stopped partway, so it holds what was bound up to
    // that control.
    ctx->publish(binder.table());
    return onLoad;
}

void MainWorking_InitAllControlsBegin(PanelContext* ctx, int panel) {
    if (ctx == nullptr) return;
    AppRecord* app = ctx->app ? ctx->app : &TheAppRecord();
    // A newly opened port: threads of the previous connection stop touching port and panels
    // before stopFlag is cleared below.
    MainWorking_BeginConnection();
    // Order matters here: begin the connection, store the panel, bind, hand over the on-load flag,
    // clear stopFlag, and only then schedule the engine threads.
    ctx->panel.store(panel);
    const int flag = MainWorking_InitAllControls(ctx, panel, nullptr);
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.initSaveAndSendOne) h.initSaveAndSendOne(ctx, flag);
    app->stopFlag.store(0);
    if (h.scheduleEngineThreads) h.scheduleEngineThreads(app);
}

void MainWorking_InitOtherPanel(AppRecord* app, ExitHandler* exitHandler, int panel) {
    if (app == nullptr) return;
    PanelContext& other = app->otherPanel;
    other.app = app;
    other.panel.store(panel);
    // The other panel's on-load flag is not used.
    MainWorking_InitAllControls(&other, panel, exitHandler);
}

void MainWorking_CloseOtherPanel(AppRecord* app) {
    if (app == nullptr) return;
    PanelContext& other = app->otherPanel;
    other.panel.store(0);
    // Publishing an empty table retires the other panel's old one, which is released once no
    // callback and no thread still reaches it.
    other.publish(std::make_shared<ControlTable>());
    other.pending.store(0);
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.debugClosePanel) h.debugClosePanel();
    other.clearQueues();
}

int MainWorking_GetIdCtrlFromName(const PanelContext* ctx, std::string_view name) {
    if (ctx == nullptr) return -1;
    const int id = GetCtrlIdFromConstantName(ctx->panel.load(), std::string(name));
    // Any id of zero or below becomes -1.
    return id > 0 ? id : -1;
}

std::shared_ptr<ControlTable> MainWorking_PlanBinding(int panel, BindingReport* report) {
    // The dry run has no context or exit handler. It still reads control values from the panel,
    // but installs nothing and changes nothing.
    Binder binder(nullptr, panel, nullptr, false, report);
    binder.run();
    return binder.table();
}
