// The spectrum measurement's one record and its set-up: binding of the "SPC_" controls, the
// library, the start buttons, the spectrum thread's lifetime and the shut-down.
//
// Threads: the user-interface thread binds and requests runs (state 2); the spectrum thread
// runs them; the send thread tells the run when its LED command has gone out (the
// "EventSpectra" event). Values read across threads are atomics; the backgrounds and the files
// of the last run are guarded by their own locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "spectrum/file_name_list.h"
#include "spectrum/speclink_api.h"

class PanelContext;

enum SpectrumRunState : int32_t {
    SPECTRUM_OFF = 0,       // no library
    SPECTRUM_READY = 1,     // waiting for a start button
    SPECTRUM_REQUESTED = 2, // a run was requested
    SPECTRUM_RUNNING = 3,   // acquisitions
    SPECTRUM_WAITING = 4,   // the "P" command is queued
};
enum SpectrumRunMode : int32_t { SPECTRUM_MEASUREMENT = 0, SPECTRUM_BACKGROUND = 1 };

// The five spectrometer parameters of one LED, in the order of the parameter controls.
enum SpectrumParam : int {
    SPEC_DARK = 0,
    SPEC_SCANS = 1,
    SPEC_DETECTOR = 2,
    SPEC_INTEGRATION_MS = 3,
    SPEC_BOX_WIDTH = 4,
    SPEC_PARAMS = 5,
};

constexpr const char* SPECTRUM_EVENT_NAME = "EventSpectra";
constexpr const char* SPECTRUM_TITLE = "Spectrum";

struct SpectrumBackground {
    std::vector<double> x, y; // empty: no background
};

struct SpectrumState {
    // The library (loaded once and kept) and its entry points (looked up at each binding).
    void* library = nullptr;
    SpecLinkEntries entries;
    std::string loadError; // why the library is not in use; "" when it is

    std::atomic<int32_t> threadStarted{0};
    std::atomic<int32_t> state{SPECTRUM_OFF};
    std::atomic<int32_t> mode{SPECTRUM_MEASUREMENT};
    std::atomic<int32_t> cycles{0};
    std::atomic<int32_t> event{0}; // handle of "EventSpectra", 0 = none
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> prefixCtrl{0}, cyclesCtrl{0}, waitCtrl{0};
    std::atomic<int32_t> paramCtrl[SPEC_PARAMS][2] = {};
    int threadId = 0; // pool function id of the spectrum thread

    // The start buttons bound on the panel (for the reason shown when no library is in use).
    std::mutex startLock;
    std::vector<int32_t> startCtrls;
    int32_t startPanel = 0;

    std::mutex backgroundLock;
    SpectrumBackground background[2];

    std::mutex filesLock; // the spectrum thread adds while the evaluation reads
    FileNameList lastRunFiles;
};

// The program's one record.
SpectrumState* Spectrum_Record();
// Prepares the record: ends a spectrum thread of an earlier set-up, releases the backgrounds
// and the file list, state off; fills the engine's "SPC_" and LED-command hand-overs. The
// library stays loaded.
SpectrumState* SpectrumWork_INIT_POINTERS();

// Binding of one "SPC_" control of the spectrum panel.
void Envelop_InitSpecParams(const std::string& name, PanelContext* ctx, int control);
// Loads the library (the program folder first, then the standard search) unless it is loaded,
// and looks the seven entry points up. 1 when all are found; 0 with the reason in loadError.
int Envelop_LoadSpectInitFunc();

// Start buttons: a measurement run (SPC_1...) and a background run (SPC_2...). Without a
// library they say why nothing can run.
int Envelop_SpectrumAdd0(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int Envelop_SpectrumAdd(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);

// Shut-down: ends the spectrum thread, deletes the pending-letter lock, forgets the selected
// files, closes the library's spectrometer and the event.
void MainWorking_CloseSpectrum();
void CloseEventSpect();

// The text shown on the start buttons and said on stderr when no library is in use.
std::string Spectrum_NoLibraryText();
