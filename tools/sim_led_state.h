// What the simulated device's LEDs do, shared with the simulated spectrometer library: the
// device writes the LED powers (device counts 0..4095, one per LED) into a small state file at
// every "P" command; the library reads it when it takes a spectrum.
#pragma once

#include <string>
#include <vector>

// The environment variable that names the state file for the library (and is the default of
// the simulator's --led-state).
constexpr const char* SIM_LED_STATE_ENV = "CORVANE_SIM_LED_STATE";

// The state file used when none is named: $CORVANE_SIM_LED_STATE, else
// ${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/corvane-sim-leds-<uid>.
std::string SimLedState_DefaultPath();
// Replaces the file's contents whole (a reader sees the old powers or the new ones). False on
// failure.
bool SimLedState_Write(const std::string& path, const std::vector<long>& powers);
// The powers in the file; empty when it is missing or unreadable (all LEDs off).
std::vector<long> SimLedState_Read(const std::string& path);
