// Evaluation of stored spectra: the intensity inside a wavelength window, file by file,
// relative to the largest, plotted against the file's sequence number.
#pragma once

#include <string>
#include <vector>

struct SpectrumState;

// The "Calculate" buttons (callback data: the PanelContext of the spectrum panel).
int Envelop_CalCulateEvent(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);

// The evaluation result: file numbers 1..k and relative powers.
struct EnvelopResult {
    std::vector<double> fileNumbers;
    std::vector<double> powers;
};

// Evaluates the files of `source` (1: the last run's files, filtered by the LED of block
// `group`; otherwise the selected files) and plots the result in slot `group` of the spectrum
// graph. When no window sum is above 0 the sums are plotted undivided.
EnvelopResult Envelop_CalculatePower(SpectrumState* state, int centre, int width, int source,
                                     int group);
// The i-th file of the source, or "" (with false) when i is not below its count.
bool Envelop_GetNextFile(SpectrumState* state, int i, int source, std::string* name);
// The sum of y over the points with centre - half <= x <= centre + half, scanning ascending x
// and stopping at the first point above the window.
double Envelop_CalculateSumYFromTo(const double* x, const double* y, int centre, int half, int n);
