// The pieces of a spectrum run: the spectrometer parameters of an LED, switching the LEDs
// through the device's "P" command, the parameter file and one acquisition (plot and file).
#pragma once

#include <cstdint>
#include <string>

class PanelContext;

// Reads the five parameter controls of `led` (0 or 1); a control that is missing reads 0.
void SpectrumParamters_GetParamSpec(PanelContext* ctx, int* dark, int* scans, int* detector,
                                    int* integrationMs, int* boxWidth, int led);
// Configures the spectrometer for `led`; returns the integration time in milliseconds.
int SpectrumParamters_InitSpect(PanelContext* ctx, int led);
// Puts p1 and p0 into the two power controls, queues the "P" command and waits until the send
// thread has written it. 1 when it went out; 0 when it never can (the port is closed, the link
// stopped or lost, the run is being stopped), which ends the run.
int SpectrumParamters_SetLedWait(PanelContext* ctx, int ctrl0, int ctrl1, int p0, int p1);
// Writes the parameter file of a run: twelve lines "<name>_<led>=<value>". 1, or -1 when the
// file cannot be written (after a message naming it).
int SpectrumParamters_WriteParams(PanelContext* ctx, const std::string& stem, int p0, int p1);
// One acquisition of `led` in cycle `cycle`: takes the spectrum, keeps it as the background
// (background run) or subtracts the LED's background, plots it and, in a measurement run,
// writes its file and lists it in the files of the last run. 1.
int SpectrumParamters_PaintGraph(int led, const std::string& stem, int cycle, PanelContext* ctx);

// The names of a run's files: the stem with the run counter and the run's start time.
std::string SpectrumParamters_ParamFileName(const std::string& stem, int counter,
                                            uint32_t startTime);
std::string SpectrumParamters_SpectrumFileName(const std::string& stem, int counter,
                                               uint32_t startTime, int plot, int led);

// The integer value of a control; 0 for a missing control.
int Spectrum_CtrlInt(int panel, int control);
// A line for the debug panel's traffic window (dropped while it is closed). Any thread.
void Spectrum_DebugLine(const std::string& text);

// The run counter (incremented when a request is taken up) and the current run's start time.
int Spectrum_RunCounter();
int Spectrum_NextRunCounter();
uint32_t Spectrum_RunStartTime();
void Spectrum_SetRunStartTime(uint32_t seconds);
