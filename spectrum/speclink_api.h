// The spectrometer library's interface: the seven entry points that the program looks up by
// name in libSpecLink.so, with their C signatures. The simulated library (tools/) exports
// exactly these. Results of the entry points are not relied on.
#pragma once

extern "C" {
using SpecLinkVoidFn = int (*)();
// dark correction (0/1), scans to average, detector non-linearity correction (0/1),
// integration time in microseconds, box width.
using SpecLinkSpectrumInitFn = int (*)(int dark, int scans, int detector, int integrationUs,
                                       int boxWidth);
// x (wavelength, nm, ascending) and y (intensity) arrays of n points, owned by the library and
// valid until SpectrumWork_FreeGraph.
using SpecLinkScannedGraphFn = int (*)(double** x, double** y, int* n);
}

constexpr const char* SPECLINK_FILE_NAME = "libSpecLink.so";
constexpr const char* SPECLINK_INIT = "SpectrumWork_INIT";
constexpr const char* SPECLINK_OPEN = "SpectrumWork_Open";
constexpr const char* SPECLINK_SPECTRUM_INIT = "SpectrumWork_SpectrumInit";
constexpr const char* SPECLINK_GET_SPECTRUM = "SpectrumWork_GetSpectrum";
constexpr const char* SPECLINK_GET_SCANNED_GRAPH = "SpectrumWork_GetScannedGraph";
constexpr const char* SPECLINK_FREE_GRAPH = "SpectrumWork_FreeGraph";
constexpr const char* SPECLINK_CLOSE = "SpectrumWork_Close";

// The entry points of a loaded library; all set, or the library does not count as loaded.
struct SpecLinkEntries {
    SpecLinkVoidFn init = nullptr;
    SpecLinkVoidFn open = nullptr;
    SpecLinkSpectrumInitFn spectrumInit = nullptr;
    SpecLinkVoidFn getSpectrum = nullptr;
    SpecLinkScannedGraphFn getScannedGraph = nullptr;
    SpecLinkVoidFn freeGraph = nullptr;
    SpecLinkVoidFn close = nullptr;
};
