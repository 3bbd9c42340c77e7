/*
 * Simulates a serial device's answers to text command lines. answer() first handles the commands
 * every product shares (D, V, E, P, Y, I, J) and then product-specific ones, returning zero or
 * more reply lines. Each reply is built from zero-padded five-digit fields made by field(). State
 * set by commands (LED power and gain, per-channel powers, the pulse train) feeds the data()
 * reply. Channel powers are mirrored into a shared state file whenever they change, and the
 * destructor removes that file. The generator seeded in the constructor drives both the data noise
 * and garbage().
 */
#include "tools/sim_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/sim_led_state.h"

namespace {

// Gain factors indexed by the G command's second value; that index is clamped to 0..5, so it
// always stays within these six entries.
constexpr long kSensorGains[] = {1, 2, 4, 8, 48, 96};
// Largest power a command can set; larger values are clamped to it.
constexpr long kMaxCounts = 4095;
constexpr long kMaxField = 99999;

// The numbers of "X:a,b,c" (after the colon); a field that is no number counts as 0.
std::vector<long> numbersAfterColon(const std::string& line) {
    std::vector<long> values;
    const auto colon = line.find(':');
    if (colon == std::string::npos) return values;
    size_t pos = colon + 1;
    // The loop runs while pos <= size so that a trailing empty field still counts: "P:1," gives
    // {1, 0} and a bare "P:" gives {0}.
    while (pos <= line.size()) {
        const auto comma = line.find(',', pos);
        const std::string field =
            line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(field.c_str(), &end, 10);
        // strtol reads a leading number and ignores the rest, so "12ab" gives 12; an empty,
        // non-numeric or out-of-range field gives 0.
        if (errno != 0 || end == field.c_str()) v = 0;
        values.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return values;
}

std::string field(long value) {
    char text[16];
    // Clamped to 0..99999 and zero-padded to five digits: 42 gives "00042", -3 gives "00000",
    // 123456 gives "99999".
    std::snprintf(text, sizeof text, "%05ld", std::clamp(value, 0L, kMaxField));
    return text;
}

} // namespace

SimDevice::SimDevice(SimProduct product, int channels, unsigned seed)
    : product_(product), random_(seed) {
    if (channels <= 0) {
        // A count of zero or less picks the product's default: 4 for Leds, 2 for Spectrum, 1
        // otherwise; powers_ then gets one zeroed entry per channel.
        channels = product == SimProduct::Leds ? 4 : product == SimProduct::Spectrum ? 2 : 1;
    }
    channels_ = channels;
    powers_.assign(static_cast<size_t>(channels_), 0);
}

std::string SimDevice::version() const {
    // The reply carries the channel count, e.g. "V_1_4" for four channels.
    return "V_1_" + std::to_string(channels_);
}

std::string SimDevice::streamReply(long sequence, long long sendTimeUs) {
    // Keeps the last ten decimal digits of the time and splits them into two fields: 12345678901
    // us gives t = 2345678901, then "23456" and "78901"; the sequence wraps at 100000.
    const long long t = sendTimeUs % 10000000000LL;
    return "D" + field(sequence % 100000) + "," + field(static_cast<long>(t / 100000)) + "," +
           field(static_cast<long>(t % 100000));
}

std::string SimDevice::data() {
    std::normal_distribution<double> noise(0.0, 1.0);
    switch (product_) {
    case SimProduct::Arvel7: {
        // The light reading follows the LED power and the sensor gain, with 0.5 % noise.
        const double light = static_cast<double>(power_ * kSensorGains[gainIndex_]) / 4.0;
        const long reading =
            std::lround(light * (1.0 + 0.005 * noise(random_)) + 2.0 * noise(random_));
        const long temperature = 2500 + std::lround(5.0 * noise(random_)); // 0.01 degC
        const long supply = 12000 + std::lround(10.0 * noise(random_));    // mV
        return "D" + field(reading) + "," + field(temperature) + "," + field(supply);
    }
    case SimProduct::Vantril: {
        long pulses = 0;
        if (running_) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - startedAt_)
                                .count();
            // One pulse per interval since the train started: 2.5 s at 1000 us gives 2500; the
            // interval is taken as at least 1 so the division never sees zero, and the count wraps
            // at 100000.
            pulses = static_cast<long>(us / std::max(1L, pulseIntervalUs_)) % 100000;
        }
        return "D" + field(running_ ? 1 : 0) + "," + field(pulses);
    }
    case SimProduct::Leds:
    case SimProduct::Spectrum: {
        std::string reply = "D";
        // One field per channel: powers {0, 4095} give "D00000,04095".
        for (size_t k = 0; k < powers_.size(); ++k)
            reply += (k > 0 ? "," : "") + field(powers_[k]);
        return reply;
    }
    }
    return "D";
}

void SimDevice::setPowers(const std::vector<long>& values) {
    // Only the first min(channels, values) entries change; extra values are ignored and channels
    // without a value keep their power, yet each state-file write carries every channel.
    for (size_t k = 0; k < powers_.size() && k < values.size(); ++k) {
        powers_[k] = std::clamp(values[k], 0L, kMaxCounts);
    }
    if (!ledStateFile_.empty()) SimLedState_Write(ledStateFile_, powers_);
}

void SimDevice::shareLedState(const std::string& path) {
    ledStateFile_ = path;
    // Written at once, so a reader sees the current powers before any P command arrives.
    if (!ledStateFile_.empty()) SimLedState_Write(ledStateFile_, powers_);
}

SimDevice::~SimDevice() {
    // A device that is gone lights nothing.
    if (!ledStateFile_.empty()) std::remove(ledStateFile_.c_str());
}

std::vector<std::string> SimDevice::pulseCommand(const std::vector<long>& values) {
    // "O:0" and a bare "O:" (which parses to {0}) stop the train and reply "B0,0".
    if (values.size() == 1 && values[0] == 0) {
        running_ = false;
        return {"B0,0"};
    }
    // O:<duration>,<interval>,... configures the train and starts it.
    if (values.size() > 1 && values[1] > 0) pulseIntervalUs_ = values[1];
    running_ = true;
    startedAt_ = std::chrono::steady_clock::now();
    return {"B0,1"};
}

std::vector<std::string> SimDevice::answer(const std::string& line) {
    if (line.empty()) return {};
    // Commands are matched either exactly or by prefix through rfind(..., 0), which only checks
    // position 0.
    if (line == "D") return {data()};
    if (line.rfind("V:", 0) == 0) return {version()};
    if (line.rfind("E:", 0) == 0) {
        const auto v = numbersAfterColon(line);
        if (!v.empty()) exposure_ = v[0];
        return {};
    }
    // Commands that a panel sends waiting for the answer are answered, so that the program's
    // write handshake is freed and its data requests go on.
    if (line.rfind("P:", 0) == 0) {
        // Echoes the clamped powers of all channels: "P:5000,10" on a fresh four-channel device
        // gives "P04095,00010,00000,00000".
        setPowers(numbersAfterColon(line));
        std::string reply = "P";
        for (size_t k = 0; k < powers_.size(); ++k)
            reply += (k > 0 ? "," : "") + field(powers_[k]);
        return {reply};
    }
    if (line.rfind("Y:", 0) == 0) {
        const auto v = numbersAfterColon(line);
        // Echoes the first value; "Y:" alone gives "Y00000".
        return {"Y" + field(v.empty() ? 0 : v[0])};
    }
    if (line == "I:") return {}; // leaving PC control
    // Any other I: line echoes every value as a field, "I:1,2" giving "I00001,00002".
    if (line.rfind("I:", 0) == 0) {
        std::string reply = "I";
        const auto v = numbersAfterColon(line);
        for (size_t k = 0; k < v.size(); ++k)
            reply += (k > 0 ? "," : "") + field(v[k]);
        return {reply};
    }
    if (line.rfind("J:", 0) == 0) {
        onLoadValues_ = numbersAfterColon(line);
        return {};
    }
    // Product-specific commands; a line none of them matches gets no reply.
    switch (product_) {
    case SimProduct::Arvel7:
        if (line.rfind("G:", 0) == 0) {
            const auto v = numbersAfterColon(line);
            // G sets the power (clamped to 0..4095) and, if a second value is given, the gain
            // index; it gets no reply.
            if (!v.empty()) power_ = std::clamp(v[0], 0L, kMaxCounts);
            if (v.size() > 1) gainIndex_ = static_cast<int>(std::clamp(v[1], 0L, 5L));
        }
        return {};
    case SimProduct::Vantril:
        if (line.rfind("O:", 0) == 0) return pulseCommand(numbersAfterColon(line));
        return {};
    case SimProduct::Leds:
    case SimProduct::Spectrum:
        return {};
    }
    return {};
}

std::vector<std::string> SimDevice::garbage() {
    // Printable characters that start no reply of the protocol (no letters at all).
    static const char kChars[] = "#%&*+-=?@^~!0123456789 .;/<>[]{}|";
    std::uniform_int_distribution<int> lines(1, 2), length(1, 30);
    // sizeof counts the terminating NUL, so the last index is sizeof - 2 and the NUL is never
    // picked.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::vector<std::string> out;
    for (int i = lines(random_); i > 0; --i) {
        // Each garbage line is '#' followed by 1 to 30 random characters, and each call returns
        // one or two such lines.
        std::string s(1, '#');
        for (int k = length(random_); k > 0; --k)
            s += kChars[pick(random_)];
        out.push_back(s);
    }
    return out;
}
