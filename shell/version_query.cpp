/*
 * Handles the device's reply to the version query on the reply thread, then completes the product
 * panel on the user-interface thread. MainWorking_CheckVersionStatus accepts the answer, stores
 * versionFlag and channelCount in the AppRecord, writes the exposure command and schedules
 * VersionDelayFunction in the default thread pool. The end-of-function event of that pool function
 * runs Callback on the main thread. The connection generation travels as the callback data, so a
 * completion scheduled for an earlier connection finds a different generation and does nothing.
 */
#include "shell/version_query.h"

#include <cstdio>

#include "display/dinamic_control.h"
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "engine/help_parse.h"
#include "runtime/threads.h"
#include "serial/link_control.h"
#include "serial/port_combo.h"
#include "serial/status_write.h"

namespace {

void ShowLinkColor(int32_t color) {
    PortComboRecord* ports = PortCombo_Record();
    if (ports->setColor != nullptr) ports->setColor(ports, color);
}

// The generation number is carried inside the pointer value itself, so nothing is allocated and
// nothing needs freeing when the callback is dropped; GenerationOf reverses the packing.
void* GenerationData(uint32_t generation) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(generation));
}

uint32_t GenerationOf(void* data) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

} // namespace

void MainWorking_CheckVersionStatus(AppRecord* app, const char* line, int /*length*/) {
    if (app == nullptr || line == nullptr) return;
    const char first = line[0];
    if (first != 'D' && first != 'N' && first != 'V') {
        // Once an answer has been accepted, later lines that are not answers leave the green
        // status unchanged.
        if (app->versionFlag.load() != 1) ShowLinkColor(VERSION_COLOR_FAILED);
        return;
    }
    app->versionFlag.store(1);
    Link_Answered();
    ShowLinkColor(VERSION_COLOR_CONNECTED);

    ParseList numbers;
    HelpParseBuf(&numbers, line);
    // Takes the second parsed number; the count becomes -1 when parsing gives no list at all.
    app->channelCount.store(numbers.items != nullptr ? numbers.items[1] : -1);
    FreeHelpParseBuf(&numbers);

    int functionId = 0;
    // Only a successful schedule (result 0) has its function id tracked.
    if (CmtScheduleThreadPoolFunctionAdv(DEFAULT_THREAD_POOL_HANDLE, VersionDelayFunction, nullptr,
                                         THREAD_PRIORITY_NORMAL, Callback,
                                         EVENT_TP_THREAD_FUNCTION_END,
                                         GenerationData(MainWorking_ConnectionGeneration()),
                                         CmtGetMainThreadID(), &functionId) == 0) {
        MainWorking_TrackPoolFunction(functionId);
    }

    char exposure[32];
    // With exposeTime 5 the command written is "E:15".
    std::snprintf(exposure, sizeof exposure, "E:1%d", app->exposeTime.load());
    MainWorking_WriteForConnection(app, exposure, WAIT_MODE_NONE);
}

void VersionQuery_INIT_POINTERS(AppRecord* app) {
    if (app != nullptr) app->ops.CheckVersionStatus = MainWorking_CheckVersionStatus;
}

int VersionDelayFunction(void* /*unused*/) {
    SleepMs(VERSION_DELAY_MS);
    return 0;
}

void Callback(int /*poolHandle*/, int /*functionId*/, unsigned int /*event*/, int /*value*/,
              void* callbackData) {
    AppRecord& app = TheAppRecord();
    if (GenerationOf(callbackData) != MainWorking_ConnectionGeneration() ||
        app.stopFlag.load() != 0) {
        return; // the port changed or the program is ending: that answer is out of date
    }
    const int panel = app.mainPanel.panel.load();
    LedGroupRecord* leds = DinamicControl_Record();
    if (leds->AddGroupLeds != nullptr) leds->AddGroupLeds(leds, panel, app.channelCount.load());
    if (panel != 0) {
        // A filled operation-table entry takes precedence over the engine's own binding.
        auto bind = app.ops.InitAllControls ? app.ops.InitAllControls : MainWorking_InitAllControls;
        bind(&app.mainPanel, panel, nullptr);
        const EngineHandovers& h = MainWorking_Handovers();
        if (h.initSaveAndSendOne) h.initSaveAndSendOne(&app.mainPanel, 1);
    }
    PortComboRecord* ports = PortCombo_Record();
    if (ports->restoreAll != nullptr) ports->restoreAll(ports);
}
