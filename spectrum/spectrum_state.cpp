#include "spectrum/spectrum_state.h"

#include <cstring>
#include <iostream>
#include <string_view>
#include <sys/stat.h>

#include "display/data_files.h"
#include "display/log_file.h"
#include "engine/app_record.h"
#include "engine/handovers.h"
#include "engine/pending_letters.h"
#include "runtime/dynamic_library.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/this_path.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "spectrum/envelop.h"
#include "spectrum/spectrum_run.h"

namespace {

// How long the shut-down waits for the spectrum thread before and after the library's close
// (which ends an acquisition that never answers).
constexpr int kThreadEndMs = 2000;
constexpr int kThreadEndAfterCloseMs = 3000;

bool BeginsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Loads the library: a libSpecLink.so in the program folder is the one meant; otherwise the
// standard search. The reason of a failure names both places.
void* LoadLibraryFile(std::string* error) {
    char folder[500] = {};
    std::string beside;
    if (GetThisPath(folder, sizeof folder) != nullptr)
        beside = std::string(folder) + "/" + SPECLINK_FILE_NAME;
    if (!beside.empty() && FileExists(beside)) return LoadSharedLibrary(beside, error);
    std::string searchError;
    void* library = LoadSharedLibrary(SPECLINK_FILE_NAME, &searchError);
    if (library == nullptr)
        *error = std::string(SPECLINK_FILE_NAME) + " is neither in the program folder (" +
                 (folder[0] != 0 ? folder : "unknown") + ") nor in the library search path (" +
                 searchError + ")";
    return library;
}

template <class Fn> bool LookUp(void* library, const char* name, Fn* fn, std::string* missing) {
    std::string error;
    *fn = reinterpret_cast<Fn>(GetSharedLibraryFunction(library, name, &error));
    if (*fn == nullptr) *missing += (missing->empty() ? "" : ", ") + std::string(name);
    return *fn != nullptr;
}

// Shows the state of the library on the start buttons: the reason when none is in use.
void ShowLibraryOnStartButtons(SpectrumState* s) {
    const std::string tip = s->state.load() == SPECTRUM_OFF ? Spectrum_NoLibraryText() : "";
    std::lock_guard<std::mutex> guard(s->startLock);
    for (int32_t control : s->startCtrls)
        SetCtrlAttribute(s->startPanel, control, ATTR_TOOLTIP_TEXT, tip);
}

void RememberStartButton(SpectrumState* s, int panel, int control) {
    std::lock_guard<std::mutex> guard(s->startLock);
    if (s->startPanel != panel) {
        s->startCtrls.clear();
        s->startPanel = panel;
    }
    for (int32_t c : s->startCtrls)
        if (c == control) return;
    s->startCtrls.push_back(control);
}

// Said on stderr once per reason, not at every binding.
void SayWhyNoLibrary(const SpectrumState* s) {
    static std::string said;
    if (s->loadError == said) return;
    said = s->loadError;
    std::cerr << "corvane-control: " << Spectrum_NoLibraryText() << "\n";
}

void DropBackgrounds(SpectrumState* s) {
    std::lock_guard<std::mutex> guard(s->backgroundLock);
    for (auto& b : s->background)
        b = SpectrumBackground{};
}

void EmptyLastRunFiles(SpectrumState* s) {
    std::lock_guard<std::mutex> guard(s->filesLock);
    HelpFilesName_Free(&s->lastRunFiles);
}

// The send thread wrote the "P" command that a run queued: the run's wait ends.
void LedCommandSent(AppRecord*) {
    SpectrumState* s = Spectrum_Record();
    const int event = s->event.load();
    if (s->state.load() == SPECTRUM_WAITING && event > 0) SetNamedEvent(event);
}

void CloseSpectrumHandover() {
    MainWorking_CloseSpectrum();
}

// Ends the spectrum thread (stop, then the library's close for an acquisition that hangs).
void EndThread(SpectrumState* s, bool closeLibrary) {
    s->stop.store(1);
    const bool running = s->threadId > 0;
    if (running && CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, s->threadId,
                                                          kThreadEndMs) == 0)
        s->threadId = 0;
    if (closeLibrary && s->library != nullptr && s->state.load() > SPECTRUM_OFF &&
        s->entries.close != nullptr)
        s->entries.close();
    if (s->threadId > 0) {
        CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, s->threadId,
                                               kThreadEndAfterCloseMs);
        s->threadId = 0;
    }
}

} // namespace

SpectrumState* Spectrum_Record() {
    static SpectrumState record;
    return &record;
}

std::string Spectrum_NoLibraryText() {
    const SpectrumState* s = Spectrum_Record();
    return "No spectrometer library was found, so spectra cannot be taken: " +
           (s->loadError.empty() ? std::string("the library was not loaded yet") : s->loadError) +
           ".";
}

SpectrumState* SpectrumWork_INIT_POINTERS() {
    SpectrumState* s = Spectrum_Record();
    EndThread(s, false);
    if (s->event.load() > 0) CloseNamedEvent(s->event.load());
    s->event.store(0);
    s->threadStarted.store(0);
    s->state.store(SPECTRUM_OFF);
    s->mode.store(SPECTRUM_MEASUREMENT);
    s->cycles.store(0);
    s->stop.store(0);
    s->prefixCtrl.store(0);
    s->cyclesCtrl.store(0);
    s->waitCtrl.store(0);
    for (auto& param : s->paramCtrl)
        for (auto& c : param)
            c.store(0);
    {
        std::lock_guard<std::mutex> guard(s->startLock);
        s->startCtrls.clear();
        s->startPanel = 0;
    }
    DropBackgrounds(s);
    EmptyLastRunFiles(s);
    EngineHandovers& h = MainWorking_Handovers();
    h.specInitParams = Envelop_InitSpecParams;
    h.spectrumLedCommandSent = LedCommandSent;
    h.spectrumClose = CloseSpectrumHandover;
    return s;
}

int Envelop_LoadSpectInitFunc() {
    SpectrumState* s = Spectrum_Record();
    if (s->library == nullptr) {
        std::string error;
        s->library = LoadLibraryFile(&error);
        if (s->library == nullptr) {
            s->loadError = error;
            return 0;
        }
    }
    SpecLinkEntries e;
    std::string missing;
    LookUp(s->library, SPECLINK_INIT, &e.init, &missing);
    LookUp(s->library, SPECLINK_OPEN, &e.open, &missing);
    LookUp(s->library, SPECLINK_SPECTRUM_INIT, &e.spectrumInit, &missing);
    LookUp(s->library, SPECLINK_GET_SPECTRUM, &e.getSpectrum, &missing);
    LookUp(s->library, SPECLINK_GET_SCANNED_GRAPH, &e.getScannedGraph, &missing);
    LookUp(s->library, SPECLINK_FREE_GRAPH, &e.freeGraph, &missing);
    LookUp(s->library, SPECLINK_CLOSE, &e.close, &missing);
    if (!missing.empty()) {
        // A library without all seven entry points is not used at all; it is let go, so that
        // a later binding loads the file again (a corrected library put in its place).
        s->loadError = std::string(SPECLINK_FILE_NAME) + " lacks " + missing;
        UnloadSharedLibrary(s->library);
        s->library = nullptr;
        s->entries = SpecLinkEntries{};
        return 0;
    }
    // The spectrum thread may be calling the entry points: a library that stays loaded keeps
    // its addresses, so they are written only when they change.
    if (std::memcmp(&s->entries, &e, sizeof e) != 0) s->entries = e;
    s->loadError.clear();
    return 1;
}

void Envelop_InitSpecParams(const std::string& name, PanelContext* ctx, int control) {
    SpectrumState* s = Spectrum_Record();
    const int panel = ctx->panel.load();
    if (BeginsWith(name, "SPC_1")) {
        RememberStartButton(s, panel, control);
        // The button says why it cannot start a run, also when clicked.
        InstallCtrlCallback(panel, control, Envelop_SpectrumAdd0, ctx);
        if (Envelop_LoadSpectInitFunc() == 0) {
            s->state.store(SPECTRUM_OFF);
            SayWhyNoLibrary(s);
            ShowLibraryOnStartButtons(s);
            return;
        }
        s->entries.init();
        // A run that is going keeps its state: the panel is bound again after each version
        // answer, and "ready" here would let a second run start beside it.
        const int32_t running = s->state.load();
        if (running < SPECTRUM_REQUESTED || running > SPECTRUM_WAITING)
            s->state.store(SPECTRUM_READY);
        MainWorking_CreatePendingLetterLock();
        DropBackgrounds(s);
        s->entries.open();
        if (s->threadStarted.load() == 0) {
            s->threadStarted.store(1);
            s->stop.store(0);
            int id = 0;
            if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, DataAcqThreadSpectraWork,
                                              ctx, &id) == 0)
                s->threadId = id;
        }
        ShowLibraryOnStartButtons(s);
    }
    if (BeginsWith(name, "SPC_2")) {
        RememberStartButton(s, panel, control);
        InstallCtrlCallback(panel, control, Envelop_SpectrumAdd, ctx);
        if (s->state.load() == SPECTRUM_OFF && !s->loadError.empty())
            SetCtrlAttribute(panel, control, ATTR_TOOLTIP_TEXT, Spectrum_NoLibraryText());
    }
    if (BeginsWith(name, "SPC_CALCULATE_0") || BeginsWith(name, "SPC_CALCULATE_1"))
        InstallCtrlCallback(panel, control, Envelop_CalCulateEvent, ctx);
    if (BeginsWith(name, "SPC_PREF")) {
        s->prefixCtrl.store(control);
        return;
    }
    if (BeginsWith(name, "SPC_SAVE_FILE")) return;
    static constexpr const char* kParamNames[SPEC_PARAMS] = {"SPC_DRK", "SPC_SCN_AVRG", "SPC_DTCT",
                                                             "SPC_INT_TIM", "SPC_BXWDITH"};
    const int led = name.empty() ? -1 : name.back() - '0';
    for (int p = 0; p < SPEC_PARAMS; ++p)
        // A parameter whose name does not end in 0 or 1 belongs to no LED.
        if (name.find(kParamNames[p]) != std::string::npos && (led == 0 || led == 1))
            s->paramCtrl[p][led].store(control);
    if (name.find("SPC_SYCL") != std::string::npos) s->cyclesCtrl.store(control);
    if (name.find("SPC_TIMEBT") != std::string::npos) s->waitCtrl.store(control);
    EmptyLastRunFiles(s);
}

namespace {

int RequestRun(int event, SpectrumRunMode mode) {
    if (event != EVENT_COMMIT) return 0;
    SpectrumState* s = Spectrum_Record();
    if (s->state.load() == SPECTRUM_OFF) {
        MessagePopup(SPECTRUM_TITLE, Spectrum_NoLibraryText());
        return 0;
    }
    if (s->state.load() != SPECTRUM_READY) return 0;
    s->mode.store(mode);
    s->cycles.store(1);
    int32_t ready = SPECTRUM_READY;
    s->state.compare_exchange_strong(ready, SPECTRUM_REQUESTED);
    return 0;
}

} // namespace

int Envelop_SpectrumAdd0(int, int, int event, void*, int, int) {
    return RequestRun(event, SPECTRUM_MEASUREMENT);
}

int Envelop_SpectrumAdd(int, int, int event, void*, int, int) {
    return RequestRun(event, SPECTRUM_BACKGROUND);
}

void MainWorking_CloseSpectrum() {
    SpectrumState* s = Spectrum_Record();
    s->stop.store(1);
    if (MainWorking_PendingLetterLockExists()) MainWorking_DeletePendingLetterLock();
    LogFile_FreeList(LogFile_Record());
    EndThread(s, true);
    CloseEventSpect();
}

void CloseEventSpect() {
    SpectrumState* s = Spectrum_Record();
    const int event = s->event.load();
    if (event > 0 && s->state.load() != SPECTRUM_OFF) {
        CloseNamedEvent(event);
        s->event.store(0);
    }
}
