/*
 * Runs the spectrum thread. DataAcqThreadSpectraWork polls SpectrumState every 50 ms, takes a
 * request by moving REQUESTED to RUNNING, and hands it to a Run. Run::go checks the prefix and
 * makes DATA/<prefix> below the program folder. Then, in each cycle, for each LED that has a
 * power, it configures the spectrometer, switches that LED on through
 * SpectrumParamters_SetLedWait, waits the integration time and paints the acquisition. Every wait
 * goes through Spectrum_Wait, so the stop flag ends a run at its next step and ends the thread at
 * its next poll.
 */
#include "spectrum/spectrum_run.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include "display/graph_working.h"
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/handovers.h"
#include "engine/on_off_lists.h"
#include "runtime/events.h"
#include "runtime/popups.h"
#include "runtime/system.h"
#include "runtime/this_path.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "spectrum/spectrum_params.h"
#include "spectrum/spectrum_state.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kPrefixMax = 99;
constexpr int kStepMs = 10;

// Creates the run's folder below DATA (DATA too, when it is missing). True to go on; false
// when the user declined or the folder cannot be made.
bool MakeRunFolder(const std::string& data, const std::string& folder) {
    // EEXIST is accepted here, because an existing DATA folder is the usual case.
    if (::mkdir(data.c_str(), 0777) != 0 && errno != EEXIST) {
        MessagePopup(SPECTRUM_TITLE,
                     "The folder " + data + " cannot be created: " + std::strerror(errno));
        return false;
    }
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    // An existing run folder is reused only when the user confirms.
    if (errno == EEXIST)
        return ConfirmPopup(SPECTRUM_TITLE, "Directory is exist. To continue?") == 1;
    MessagePopup(SPECTRUM_TITLE,
                 "The folder " + folder + " cannot be created: " + std::strerror(errno));
    return false;
}

// Carries one request: prepare reads the controls and powers, cycles_ uses them, and go puts them
// back. A new Run is built for each request on the spectrum thread.
class Run {
  public:
    explicit Run(PanelContext* ctx) : ctx_(ctx), s_(Spectrum_Record()), panel_(ctx->panel.load()) {}

    // One run from the start request to its end; the state is ready again afterwards.
    void go() {
        std::string stem;
        if (!prepare(&stem)) {
            end();
            return;
        }
        const bool background = s_->mode.load() == SPECTRUM_BACKGROUND;
        // A background run forces both powers to 0 for the cycles, so the user's values are kept
        // here to be written back into the controls.
        const int remembered0 = p0_, remembered1 = p1_;
        int cycles = 1;
        if (background) {
            s_->cycles.store(1);
            p0_ = p1_ = 0;
        } else {
            cycles = std::max(0, Spectrum_CtrlInt(panel_, s_->cyclesCtrl.load()));
            s_->cycles.store(cycles);
            {
                std::lock_guard<std::mutex> guard(s_->filesLock);
                // Two slots per cycle, one per LED, so a run of 3 cycles can list 6 files.
                HelpFilesName_initTotalFiles(&s_->lastRunFiles, 2 * cycles);
            }
            SpectrumParamters_WriteParams(ctx_, stem, p0_, p1_);
        }
        const int waitMs = Spectrum_CtrlInt(panel_, s_->waitCtrl.load());
        Spectrum_DebugLine("*** Begin Loop");
        Spectrum_DebugLine(stem);
        const bool done = cycles_(stem, cycles, waitMs, background);
        // After a completed measurement both LEDs are switched off; an early end leaves them as
        // the last command set them.
        if (done && !background) SpectrumParamters_SetLedWait(ctx_, ctrl0_, ctrl1_, 0, 0);
        // The power controls show what the user set; the device's LEDs stay as they are now.
        SetCtrlVal(panel_, ctrl1_, background ? remembered1 : p1_);
        SetCtrlVal(panel_, ctrl0_, background ? remembered0 : p0_);
        if (done && !background) sayWhenNothingWasMeasured(cycles);
        end();
        Spectrum_DebugLine("*** End Loop");
    }

  private:
    // A run without a cycle or without an LED power records nothing; the person learns why
    // instead of seeing the buttons come back with nothing drawn.
    void sayWhenNothingWasMeasured(int cycles) const {
        if (cycles <= 0) {
            MessagePopup(SPECTRUM_TITLE, "Nothing was measured: the number of cycles is 0.\n"
                                         "Set \"Sycle number\" to 1 or more and start again.");
        } else if (p0_ == 0 && p1_ == 0) {
            MessagePopup(SPECTRUM_TITLE, "Nothing was measured: no LED has a power.\n"
                                         "Set \"LED Power\" of LED 0 or LED 1 and start again.");
        }
    }

    bool prepare(std::string* stem) {
        char prefix[kPrefixMax + 1] = {};
        GetCtrlValText(panel_, s_->prefixCtrl.load(), prefix, sizeof prefix);
        std::string p = prefix;
        // Trailing spaces and tabs are trimmed, so a prefix made only of blanks counts as empty.
        while (!p.empty() && (p.back() == ' ' || p.back() == '\t'))
            p.pop_back();
        // The counter moves on before the prefix is checked, so a refused start also uses up a
        // number.
        Spectrum_NextRunCounter();
        if (p.empty()) {
            MessagePopup(SPECTRUM_TITLE, "You must give PrefixFileName ");
            return false;
        }
        char folder[500] = {};
        const std::string programFolder =
            GetThisPath(folder, sizeof folder) != nullptr ? folder : ".";
        const std::string data = programFolder + "/DATA";
        const std::string runFolder = data + "/" + p;
        if (!MakeRunFolder(data, runFolder)) return false;
        *stem = runFolder + "/" + p + p;
        ctrl0_ = MainWorking_GetIdCtrlFromName(ctx_, "P_D_INQ_0");
        ctrl1_ = MainWorking_GetIdCtrlFromName(ctx_, "P_D_INQ_1");
        p0_ = Spectrum_CtrlInt(panel_, ctrl0_);
        p1_ = Spectrum_CtrlInt(panel_, ctrl1_);
        GraphWorking_ClearGraphFunc(GraphWorking_Record());
        double now = 0.0;
        GetCurrentDateTime(&now);
        // The current date-time value, cut to an integer, becomes the start time that names every
        // file of this run.
        Spectrum_SetRunStartTime(static_cast<uint32_t>(now));
        return true;
    }

    // The cycles; false when the run had to end early (an LED command that cannot go out, or
    // the spectrum thread is stopping).
    bool cycles_(const std::string& stem, int cycles, int waitMs, bool background) {
        for (int c = 0; c < cycles; ++c) {
            if (c > 0 && !Spectrum_Wait(waitMs)) return false;
            // In a background run both branches run with powers 0, so each LED's parameters take
            // one acquisition with both LEDs off.
            if (p0_ != 0 || background) {
                const int t = SpectrumParamters_InitSpect(ctx_, 0);
                if (!SpectrumParamters_SetLedWait(ctx_, ctrl0_, ctrl1_, p0_, 0)) return false;
                if (!Spectrum_Wait(t)) return false;
                SpectrumParamters_PaintGraph(0, stem, c, ctx_);
                // When both LEDs have a power, LED 0 is switched off with a 1 ms pause before LED
                // 1 goes on.
                if (p0_ != 0 && p1_ != 0) {
                    if (!SpectrumParamters_SetLedWait(ctx_, ctrl0_, ctrl1_, 0, 0)) return false;
                    if (!Spectrum_Wait(1)) return false;
                }
            }
            if (p1_ != 0 || background) {
                const int t = SpectrumParamters_InitSpect(ctx_, 1);
                if (!SpectrumParamters_SetLedWait(ctx_, ctrl0_, ctrl1_, 0, p1_)) return false;
                if (!Spectrum_Wait(t)) return false;
                SpectrumParamters_PaintGraph(1, stem, c, ctx_);
            }
        }
        return true;
    }

    void end() {
        s_->state.store(SPECTRUM_READY);
        // Returns the state to READY and applies the "B0,0" on/off list, the counterpart of the
        // "B0,1" list applied when the request was taken.
        B_working_SetOnOff(&TheBWorkingTable(), ctx_, "B0,0");
    }

    PanelContext* ctx_;
    SpectrumState* s_;
    int panel_;
    int ctrl0_ = 0, ctrl1_ = 0;
    int p0_ = 0, p1_ = 0;
};

} // namespace

bool Spectrum_Wait(int ms) {
    const SpectrumState* s = Spectrum_Record();
    const double end = MonotonicSeconds() + std::max(0, ms) / 1000.0;
    for (;;) {
        if (s->stop.load() != 0) return false;
        const double left = end - MonotonicSeconds();
        if (left <= 0.0) return true;
        // Sleeps in slices of at most 10 ms and at least 1 ms, checking the stop flag between
        // slices: a 25 ms wait sleeps about 10, 10 and 5 ms. A negative duration counts as 0.
        SleepMs(std::min(kStepMs, std::max(1, static_cast<int>(left * 1000.0))));
    }
}

int DataAcqThreadSpectraWork(void* data) {
    auto* ctx = static_cast<PanelContext*>(data);
    SpectrumState* s = Spectrum_Record();
    // The event that SetLedWait waits on is created once, when the thread starts.
    s->event.store(CreateNamedEvent(SPECTRUM_EVENT_NAME, true, false));
    for (;;) {
        SleepMs(kPollMs);
        if (s->stop.load() != 0) return 0;
        if (s->state.load() != SPECTRUM_REQUESTED) continue;
        B_working_SetOnOff(&TheBWorkingTable(), ctx, "B0,1");
        int32_t requested = SPECTRUM_REQUESTED;
        // Only the thread that moves REQUESTED to RUNNING carries out the run; if the state
        // changed in the meantime, the request is dropped with a debug line.
        if (!s->state.compare_exchange_strong(requested, SPECTRUM_RUNNING)) {
            Spectrum_DebugLine("???? StatusWork >2\n");
            continue;
        }
        Run(ctx).go();
    }
}
