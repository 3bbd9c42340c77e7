// Test helper: the engine's record prepared as start-up prepares it for a link to a device, for
// tests and benchmarks that run the engine without the program's own start-up.
#pragma once

#include "display/dinamic_control.h"
#include "engine/app_record.h"
#include "engine/handovers.h"
#include "runtime/popups.h"
#include "runtime/userint.h"
#include "shell/version_query.h"

namespace testengine {

// A fresh panel model and scripted pop-ups; no hand-overs; the operation table with the version
// check; an empty LED group; the exposure setting 5.
inline void PrepareLinkRecord(AppRecord& app) {
    ResetUserInterfaceModelForTesting();
    ResetScriptedPopups();
    MainWorking_Handovers() = EngineHandovers{};
    MainWorking_INIT_POINTERS(&app);
    VersionQuery_INIT_POINTERS(&app);
    DinamicControl_INIT_POINTERS();
    app.exposeTime.store(5);
}

} // namespace testengine
