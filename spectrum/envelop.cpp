/*
 * Evaluates stored spectra for the Calculate buttons of the spectrum panel. Envelop_CalCulateEvent
 * reads the centre, width and source from the block's own controls. Envelop_CalculatePower then
 * walks the files through Envelop_GetNextFile, reads each one within 250..700, and sums the window
 * with Envelop_CalculateSumYFromTo. It divides every sum by the largest and hands the series to
 * the graph. The last run's list is shared with the spectrum thread, so every access to it holds
 * filesLock.
 */
#include "spectrum/envelop.h"

#include <mutex>

#include "display/data_files.h"
#include "display/graph_working.h"
#include "display/log_file.h"
#include "engine/app_record.h"
#include "engine/binding.h"
#include "runtime/events.h"
#include "runtime/userint.h"
#include "spectrum/spectrum_params.h"
#include "spectrum/spectrum_state.h"

namespace {

constexpr int kSpectrumLowerX = 250;
constexpr int kSpectrumUpperX = 700;
constexpr int kNoBound = -1;

// Source 1 is the last run's list, read under filesLock; any other value means the files selected
// in the log-file record.
int FileCount(SpectrumState* state, int source) {
    if (source == 1) {
        std::lock_guard<std::mutex> guard(state->filesLock);
        return state->lastRunFiles.count;
    }
    return static_cast<int>(LogFile_Record()->selectedFiles.size());
}

} // namespace

double Envelop_CalculateSumYFromTo(const double* x, const double* y, int centre, int half, int n) {
    // The bounds are widened to long long so that centre ± half cannot overflow int. For example,
    // centre 500 and half 10 give the window 490..510: x = 489.5 is skipped, 510.0 counts, and
    // 510.5 ends the scan.
    const long long lower = static_cast<long long>(centre) - half;
    const long long upper = static_cast<long long>(centre) + half;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        if (x[j] < static_cast<double>(lower)) continue;
        // This relies on ascending x, so the first point past the window ends the scan.
        if (x[j] > static_cast<double>(upper)) break;
        sum += y[j];
    }
    return sum;
}

bool Envelop_GetNextFile(SpectrumState* state, int i, int source, std::string* name) {
    name->clear();
    if (i < 0) return false;
    if (source == 1) {
        std::lock_guard<std::mutex> guard(state->filesLock);
        const FileNameList& list = state->lastRunFiles;
        if (i >= list.count || list.names == nullptr || list.names[i] == nullptr) return false;
        *name = list.names[i];
        return true;
    }
    const auto& selected = LogFile_Record()->selectedFiles;
    if (i >= static_cast<int>(selected.size())) return false;
    *name = selected[static_cast<size_t>(i)];
    return true;
}

EnvelopResult Envelop_CalculatePower(SpectrumState* state, int centre, int width, int source,
                                     int group) {
    EnvelopResult r;
    const int files = FileCount(state, source);
    // An odd width loses its remainder: widths 20 and 21 both give half 10, so the window is
    // centre ± 10.
    const int half = width / 2; // toward zero
    double max = 0.0;
    for (int i = 0; i < files; ++i) {
        std::string name;
        // A name that cannot be fetched ends the loop, so no file after it is evaluated.
        if (!Envelop_GetNextFile(state, i, source, &name)) break;
        if (source == 1) {
            // Measurement files end in "_<led>.csv". Block 1 keeps the LED 1 files and block 0 the
            // LED 0 files; any other group keeps both.
            if (group == 1 && name.find("_0.csv") != std::string::npos) continue;
            if (group == 0 && name.find("_1.csv") != std::string::npos) continue;
        }
        std::vector<double> x, y;
        int n = 0;
        // A file that cannot be read counts with the sum 0, so the numbers stay those of the
        // run's cycles.
        LogFile_ReadBufToDouble(nullptr, name, &x, &y, &n, kSpectrumLowerX, kSpectrumUpperX);
        const double sum = Envelop_CalculateSumYFromTo(x.data(), y.data(), centre, half, n);
        // File numbers count the files kept after filtering (1, 2, 3, …), not their positions in
        // the list.
        r.fileNumbers.push_back(static_cast<double>(r.fileNumbers.size() + 1));
        r.powers.push_back(sum);
        if (sum > max) max = sum;
    }
    // Without a sum above 0 there is nothing to relate to: the sums are shown as they are.
    if (max > 0.0)
        for (double& p : r.powers)
            p /= max;
    GraphWorking_AddXYArrayDouble(GraphWorking_Record(), r.fileNumbers.data(), r.powers.data(),
                                  static_cast<int>(r.powers.size()), group, group + 2, kNoBound,
                                  kNoBound);
    return r;
}

int Envelop_CalCulateEvent(int panel, int control, int event, void* callbackData, int, int) {
    if (event != EVENT_COMMIT) return 0;
    auto* ctx = static_cast<PanelContext*>(callbackData);
    std::string name;
    GetCtrlAttribute(panel, control, ATTR_CONSTANT_NAME, &name);
    // A button whose constant name begins with SPC_CALCULATE_0 belongs to block 0; every other
    // button belongs to block 1.
    const int g = name.rfind("SPC_CALCULATE_0", 0) == 0 ? 0 : 1;
    // The suffix "_0" or "_1" picks out the block's own wavelength, width and source controls.
    const std::string suffix = "_" + std::to_string(g);
    const int centre =
        Spectrum_CtrlInt(panel, MainWorking_GetIdCtrlFromName(ctx, "SPC_WAVELENGTH" + suffix));
    const int width =
        Spectrum_CtrlInt(panel, MainWorking_GetIdCtrlFromName(ctx, "SPC_WIDTHW" + suffix));
    const int source =
        Spectrum_CtrlInt(panel, MainWorking_GetIdCtrlFromName(ctx, "SPC_WORKON" + suffix));
    Envelop_CalculatePower(Spectrum_Record(), centre, width, source, g);
    return 0;
}
