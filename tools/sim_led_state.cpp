/*
 * Keeps the LED powers in a one-line, comma-separated text file that a writer replaces and a
 * reader parses. The default path tries the named environment variable first, then a runtime or
 * temporary directory with the user id appended. Writes go to a per-process temporary file that is
 * renamed over the target, so a reader sees one whole file.
 */
#include "tools/sim_led_state.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string SimLedState_DefaultPath() {
    if (const char* named = std::getenv(SIM_LED_STATE_ENV); named != nullptr && *named != 0)
        return named;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == 0) dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == 0) dir = "/tmp";
    return std::string(dir) + "/corvane-sim-leds-" + std::to_string(::getuid());
}

bool SimLedState_Write(const std::string& path, const std::vector<long>& powers) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        for (size_t k = 0; k < powers.size(); ++k)
            out << (k > 0 ? "," : "") << powers[k];
        out << "\n";
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::vector<long> SimLedState_Read(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<long> powers;
    if (!std::getline(in, line)) return powers;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
        powers.push_back(std::strtol(field.c_str(), nullptr, 10));
    return powers;
}
