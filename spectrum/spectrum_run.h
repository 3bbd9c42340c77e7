// The spectrum thread: takes up start requests and carries out measurement and background runs.
#pragma once

// Thread-pool function; data: the PanelContext of the spectrum panel. Runs until the spectrum
// record's stop is set.
int DataAcqThreadSpectraWork(void* ctx);

// Sleeps `ms` milliseconds in short steps; false as soon as the spectrum thread is told to stop.
bool Spectrum_Wait(int ms);
