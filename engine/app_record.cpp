/*
 * Holds the program's application record and, for each panel, the control table that engine
 * threads read. Each PanelContext swaps in a newly built ControlTable under one lock, and readers
 * take a copy of the shared pointer, so a table stays alive while any thread still uses it. A
 * replaced table waits in a retired list until nothing else holds it and no control callback on
 * its panel carries an address inside it. MainWorking_INIT_POINTERS stops and waits for the engine
 * threads of an earlier connection before it resets the record, both panel contexts and the
 * operation table.
 */
#include "engine/app_record.h"

#include "engine/binding.h"
#include "engine/callbacks.h"
#include "engine/conversion.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "engine/on_off_lists.h"

#include <initializer_list>
#include <memory>

namespace {

// True when a control callback of the table's panel still has an address inside the table
// as its data (a mapping control whose binding was not repeated).
bool ReachedByCallback(const ControlTable& table) {
    // Comparing as byte addresses catches a pointer to any member of the table, not only to its
    // start.
    const auto* begin = reinterpret_cast<const char*>(&table);
    const auto* end = begin + sizeof(ControlTable);
    int id = 0;
    // A panel whose first control cannot be read counts as not reaching the table, so the table
    // can be released.
    if (GetPanelAttribute(table.panel, ATTR_PANEL_FIRST_CTRL, &id) < 0) return false;
    while (id > 0) {
        CtrlCallbackPtr fn = nullptr;
        void* data = nullptr;
        if (GetCtrlCallback(table.panel, id, &fn, &data) >= 0) {
            const auto* p = static_cast<const char*>(data);
            if (p >= begin && p < end) return true;
        }
        int next = 0;
        if (GetCtrlAttribute(table.panel, id, ATTR_NEXT_CTRL, &next) < 0) break;
        id = next;
    }
    return false;
}

} // namespace

PanelContext::PanelContext() : table_(std::make_shared<ControlTable>()) {}

// The copy is taken under the lock, so the caller keeps this table alive even if publish replaces
// it a moment later.
std::shared_ptr<ControlTable> PanelContext::table() const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return table_;
}

void PanelContext::publish(std::shared_ptr<ControlTable> table) {
    // A null argument becomes an empty table, so table() never hands out null.
    if (!table) table = std::make_shared<ControlTable>();
    std::shared_ptr<ControlTable> old;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        old = std::move(table_);
        table_ = std::move(table);
    }
    // retiredLock_ is taken only after tableLock_ is released, so the two locks are never held
    // together.
    std::lock_guard<std::mutex> guard(retiredLock_);
    if (old) retired_.push_back(std::move(old));
    // Each publish also sweeps earlier retired tables, for example one whose last reader has since
    // dropped it.
    releaseUnreachable();
}

void PanelContext::releaseUnreachable() {
    // A retired table is released when no thread holds it (only this list does) and no
    // control callback points into it.
    std::erase_if(retired_, [](const std::shared_ptr<ControlTable>& t) {
        // This runs under retiredLock_, which publish holds while it sweeps.
        return t.use_count() == 1 && !ReachedByCallback(*t);
    });
}

std::size_t PanelContext::retiredTableCount() const {
    std::lock_guard<std::mutex> guard(retiredLock_);
    return retired_.size();
}

void PanelContext::clearQueues() {
    for (auto& l : pendingLetters)
        l.store(0);
    for (auto& t : pendingTextCtrls)
        t.store(0);
}

AppRecord& TheAppRecord() {
    // Function-local static: built on the first call, and every later call returns the same
    // object.
    static AppRecord app;
    return app;
}

void MainWorking_INIT_POINTERS(AppRecord* app) {
    // Engine threads of an earlier connection end before the record they read is reset.
    app->stopFlag.store(1);
    MainWorking_BeginConnection();
    MainWorking_WaitForEngineThreads(ENGINE_THREADS_END_MS);
    app->channelCount.store(0);
    app->ledLeftPixCtrl.store(0);
    app->replyThreadSysId.store(0);
    // Cleared only after the wait, so a new connection's threads can run.
    app->stopFlag.store(0);
    app->senderThreadId.store(0);
    app->replyThreadId.store(0);

    for (PanelContext* ctx : {&app->mainPanel, &app->otherPanel}) {
        ctx->app = app;
        ctx->panel.store(0);
        ctx->pending.store(0);
        ctx->clearQueues();
        // Publishing an empty table retires the context's old one.
        ctx->publish(std::make_shared<ControlTable>());
    }

    app->versionFlag.store(0);
    app->pcControl.store(1);
    app->pcControlCtrl.store(0);
    app->pcControlPanel.store(0);
    app->dataPeriodMs.store(0);
    app->exposeTime.store(-1);
    app->startTime.store(0.0);

    MainWorkingOps& ops = app->ops;
    // Every operation goes back to the struct's defaults before the assignments below.
    ops = MainWorkingOps{};
    ops.InitAllControls = MainWorking_InitAllControls;
    ops.InitAllControlsBegin = MainWorking_InitAllControlsBegin;
    ops.GetCtrlValAsInt = MainWorking_GetCtrlValAsInt;
    ops.GetCtrlValAsChar = MainWorking_GetCtrlValAsChar;
    ops.SetCtrlValAsChar = MainWorking_SetCtrlValAsChar;
    ops.GetIdCtrlFromName = MainWorking_GetIdCtrlFromName;
    ops.BrowseCB = MainWorking_BrowseCB;
    ops.CallBackAllIN = MainWorking_CallBackAllIN;
    ops.Resize = MainWorking_Resize;
    ops.Mapping = MainWorking_Mapping;
    ops.CloseOtherPanel = MainWorking_CloseOtherPanel;
    ops.InitOtherPanel = MainWorking_InitOtherPanel;
    ops.ArriveOutBuf = MainWorking_ArriveOutBuf;
    ops.SendInComands = MainWorking_SendInComands;
    MainWorking_Handovers().scheduleEngineThreads = MainWorking_ScheduleEngineThreads;
    // Supplied by their own modules: CheckVersionStatus (version query), QuitCallback (saved
    // values), DEBUG_OPT (debug panel).

    if (const auto& h = MainWorking_Handovers(); h.debugClosePanel) h.debugClosePanel();
    // The on/off lists' table is reset last.
    B_working_INIT_POINTERS(&TheBWorkingTable());
}
