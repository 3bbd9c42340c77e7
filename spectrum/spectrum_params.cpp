/*
 * Supplies the steps that a spectrum run calls in order. These are: reading an LED's parameter
 * controls, configuring the spectrometer through the library's entry points, and switching the
 * LEDs by queuing a "P" letter and waiting for the send thread to write it. The remaining steps
 * write the parameter file and take, plot and save one acquisition. The run counter and start time
 * are atomics shared between threads, and together they name every file of a run. The background
 * spectra and the last run's file list sit in SpectrumState, each under its own mutex.
 */
#include "spectrum/spectrum_params.h"

#include <atomic>
#include <cstdio>

#include "display/data_files.h"
#include "display/graph_working.h"
#include "engine/app_record.h"
#include "engine/handovers.h"
#include "engine/pending_letters.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_work.h"
#include "spectrum/spectrum_run.h"
#include "spectrum/spectrum_state.h"

namespace {

// Longest wait for the LED command once the link looks able to send it: the send thread
// writes a queued letter within 50 ms, or within a handshake wait (about 1 s) of a busy line.
constexpr double kLedCommandLimitS = 30.0;
constexpr int kEventSliceMs = 50;
constexpr int kSpectrumLowerX = 250;
constexpr int kSpectrumUpperX = 700;

std::atomic<int> gRunCounter{0};
std::atomic<uint32_t> gRunStartTime{0};

// The letter counts as pending while any of the context's letter slots still holds it.
bool LetterPending(const PanelContext* ctx, char letter) {
    for (const auto& slot : ctx->pendingLetters)
        if (slot.load() == letter) return true;
    return false;
}

// Why the queued "P" command can never go out, or "" while it can.
std::string WhyLedCommandCannotGo(const PanelContext* ctx) {
    // Checked in this order, and the first reason found is the one reported.
    if (Spectrum_Record()->stop.load() != 0) return "the spectrum measurement is closing";
    const AppRecord* app = ctx->app != nullptr ? ctx->app : &TheAppRecord();
    if (app->stopFlag.load() != 0) return "the link to the device was stopped or lost";
    if (PortWork_Record()->portNumber.load() <= 0) return "no port is open";
    if (app->senderThreadId.load() == 0) return "the send thread has ended";
    return "";
}

} // namespace

int Spectrum_CtrlInt(int panel, int control) {
    int v = 0;
    // A control id of 0 or below, or a failed read, gives 0 rather than an error.
    if (control <= 0 || GetCtrlVal(panel, control, &v) < 0) return 0;
    return v;
}

void Spectrum_DebugLine(const std::string& text) {
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.debugAddText) h.debugAddText(text.c_str(), 1, 1);
}

int Spectrum_RunCounter() {
    return gRunCounter.load();
}
int Spectrum_NextRunCounter() {
    // fetch_add returns the old value, so the first call moves 0 to 1 and returns 1.
    return gRunCounter.fetch_add(1) + 1;
}
uint32_t Spectrum_RunStartTime() {
    return gRunStartTime.load();
}
void Spectrum_SetRunStartTime(uint32_t seconds) {
    gRunStartTime.store(seconds);
}

std::string SpectrumParamters_ParamFileName(const std::string& stem, int counter,
                                            uint32_t startTime) {
    char tail[64];
    // Counter 3 with start time 42 gives stem + "_00003_42.txt".
    std::snprintf(tail, sizeof tail, "_%05d_%u.txt", counter, startTime);
    return stem + tail;
}

std::string SpectrumParamters_SpectrumFileName(const std::string& stem, int counter,
                                               uint32_t startTime, int plot, int led) {
    char tail[96];
    // Counter 3, start time 42, plot 5 and LED 1 give stem + "_00003_42_5_1.csv"; the trailing LED
    // field is the one the envelope evaluation filters on.
    std::snprintf(tail, sizeof tail, "_%05d_%u_%d_%d.csv", counter, startTime, plot, led);
    return stem + tail;
}

void SpectrumParamters_GetParamSpec(PanelContext* ctx, int* dark, int* scans, int* detector,
                                    int* integrationMs, int* boxWidth, int led) {
    const SpectrumState* s = Spectrum_Record();
    const int panel = ctx->panel.load();
    // Any led value other than 1 reads the LED 0 controls.
    const int l = led == 1 ? 1 : 0;
    *dark = Spectrum_CtrlInt(panel, s->paramCtrl[SPEC_DARK][l].load());
    *scans = Spectrum_CtrlInt(panel, s->paramCtrl[SPEC_SCANS][l].load());
    *detector = Spectrum_CtrlInt(panel, s->paramCtrl[SPEC_DETECTOR][l].load());
    *integrationMs = Spectrum_CtrlInt(panel, s->paramCtrl[SPEC_INTEGRATION_MS][l].load());
    *boxWidth = Spectrum_CtrlInt(panel, s->paramCtrl[SPEC_BOX_WIDTH][l].load());
}

int SpectrumParamters_InitSpect(PanelContext* ctx, int led) {
    int dark = 0, scans = 0, detector = 0, integrationMs = 0, boxWidth = 0;
    SpectrumParamters_GetParamSpec(ctx, &dark, &scans, &detector, &integrationMs, &boxWidth, led);
    const SpectrumState* s = Spectrum_Record();
    if (s->entries.spectrumInit != nullptr)
        s->entries.spectrumInit(dark, scans, detector, integrationMs * 1000, boxWidth);
    return integrationMs;
}

int SpectrumParamters_SetLedWait(PanelContext* ctx, int ctrl0, int ctrl1, int p0, int p1) {
    SpectrumState* s = Spectrum_Record();
    const int panel = ctx->panel.load();
    SetCtrlVal(panel, ctrl1, p1);
    SetCtrlVal(panel, ctrl0, p0);
    const int event = s->event.load();
    // Reset before queuing, so that a signal left over from an earlier command is not taken for
    // this one.
    if (event > 0) ResetNamedEvent(event);
    s->state.store(SPECTRUM_WAITING);
    // A single deadline covers both the queuing and the wait for the send thread.
    const double end = MonotonicSeconds() + kLedCommandLimitS;
    std::string why;
    // All five letter slots may be taken for a moment: the send thread frees them.
    while (MainWorking_AddToBuf(ctx, "4_P_SPC") != 1) {
        why = WhyLedCommandCannotGo(ctx);
        if (why.empty() && MonotonicSeconds() > end) why = "no room to queue it";
        if (!why.empty()) break;
        SleepMs(10);
    }
    while (why.empty()) {
        // Without an event there is nothing to wait on, so r = -1 ends the wait with a reason.
        const int r = event > 0 ? WaitForNamedEvent(event, kEventSliceMs) : -1;
        if (r < 0) {
            why = "the spectrum event is closed";
            break;
        }
        // A pass that took another "P" letter (queued before this one) signals as well: the
        // command went out only once no "P" is pending any more.
        if (r == 1) {
            ResetNamedEvent(event);
            if (!LetterPending(ctx, 'P')) break;
        }
        why = WhyLedCommandCannotGo(ctx);
        if (why.empty() && MonotonicSeconds() > end) why = "the send thread did not write it";
    }
    // The state returns to RUNNING whether or not the command went out; on 0 the caller ends the
    // run.
    s->state.store(SPECTRUM_RUNNING);
    if (why.empty()) return 1;
    Spectrum_DebugLine("*** Run abandoned: the LED command could not be sent (" + why + ")");
    return 0;
}

int SpectrumParamters_WriteParams(PanelContext* ctx, const std::string& stem, int p0, int p1) {
    static constexpr const char* kNames[] = {"Dark",      "ScanAvg", "Detect", "Integration Time",
                                             "Box Width", "POWER"};
    std::string text;
    for (int led = 0; led < 2; ++led) {
        int v[6] = {};
        SpectrumParamters_GetParamSpec(ctx, &v[0], &v[1], &v[2], &v[3], &v[4], led);
        // The power lines carry the p0 and p1 passed in, not the values in the controls.
        v[5] = led == 0 ? p0 : p1;
        for (int k = 0; k < 6; ++k) {
            char line[64];
            // Produces lines such as "Dark_0=1" or "POWER_1=50".
            std::snprintf(line, sizeof line, "%s_%d=%d\n", kNames[k], led, v[k]);
            text += line;
        }
    }
    const std::string file =
        SpectrumParamters_ParamFileName(stem, Spectrum_RunCounter(), Spectrum_RunStartTime());
    // The file uses the current run counter and start time, so it sits beside the run's spectrum
    // files.
    if (LogFile_WriteWholeFile(file, text) == 1) return 1;
    MessagePopup("Error", file);
    return -1;
}

int SpectrumParamters_PaintGraph(int led, const std::string& stem, int cycle, PanelContext*) {
    SpectrumState* s = Spectrum_Record();
    const SpecLinkEntries& e = s->entries;
    if (e.getSpectrum == nullptr || e.getScannedGraph == nullptr) return 1;
    e.getSpectrum();
    double* libX = nullptr;
    double* libY = nullptr;
    int n = 0;
    e.getScannedGraph(&libX, &libY, &n);
    // A null array or a negative count is treated as an empty spectrum.
    if (libX == nullptr || libY == nullptr || n < 0) n = 0;
    const int l = led == 1 ? 1 : 0;
    const std::vector<double> x(libX, libX + n);
    std::vector<double> y(libY, libY + n);
    if (e.freeGraph != nullptr) e.freeGraph(); // the copies are used from here on

    const bool background = s->mode.load() == SPECTRUM_BACKGROUND;
    {
        std::lock_guard<std::mutex> guard(s->backgroundLock);
        SpectrumBackground& b = s->background[l];
        // A background acquisition replaces the LED's stored background. A measurement subtracts
        // that background point by point, up to the shorter of the two arrays.
        if (background) {
            b.x = x;
            b.y = y;
        } else {
            // Matched by index: the spectrometer's pixels do not move between acquisitions.
            for (size_t i = 0; i < y.size() && i < b.y.size(); ++i)
                y[i] -= b.y[i];
        }
    }
    // The plot index is led + 2 * cycle, so cycle 2 of LED 1 becomes plot 5.
    GraphWorking_AddXYArrayDouble(GraphWorking_Record(), x.data(), y.data(), n, led + 2 * cycle,
                                  led, kSpectrumLowerX, kSpectrumUpperX);
    // Background acquisitions are plotted but write no file and add no list entry.
    if (background) return 1;

    const std::string file = SpectrumParamters_SpectrumFileName(
        stem, Spectrum_RunCounter(), Spectrum_RunStartTime(), led + 2 * cycle, led);
    char line[64];
    std::snprintf(line, sizeof line, "nmPixels=%d,NmLoop=%d,LedNum=%d,File=", n, cycle, led);
    Spectrum_DebugLine(line + file);
    if (LogFile_OpenWriteDouble(nullptr, x.data(), y.data(), n, file, kSpectrumLowerX,
                                kSpectrumUpperX) < 0)
        MessagePopup("Error", file);
    // Once the list holds the 2 × cycles names that Run sized it for, AddFile returns -1 and the
    // written file is not listed.
    std::lock_guard<std::mutex> guard(s->filesLock);
    HelpFilesName_AddFile(&s->lastRunFiles, file.c_str());
    return 1;
}
