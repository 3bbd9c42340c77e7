// Test helper: the lines of a device simulator's log ("<seconds> <direction> <line>").
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testpty {

inline std::string ReadWholeText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of a simulator's log: seconds since its start, the direction ("RX" received, "TX"
// sent, "--" a note) and the line without its end.
struct SimLogLine {
    double time = 0.0;
    std::string direction;
    std::string line;
};

// The lines of the log in `direction` (every line when it is empty), in order.
inline std::vector<SimLogLine> ReadSimLog(const std::string& logFile,
                                          const std::string& direction) {
    std::vector<SimLogLine> lines;
    std::istringstream in(ReadWholeText(logFile));
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        SimLogLine l;
        if (!(fields >> l.time >> l.direction)) continue;
        if (!direction.empty() && l.direction != direction) continue;
        std::getline(fields, l.line);
        if (!l.line.empty() && l.line[0] == ' ') l.line.erase(0, 1);
        lines.push_back(std::move(l));
    }
    return lines;
}

// The received lines in order.
inline std::vector<std::string> ReceivedLines(const std::string& logFile) {
    std::vector<std::string> lines;
    for (SimLogLine& l : ReadSimLog(logFile, "RX"))
        lines.push_back(std::move(l.line));
    return lines;
}

inline int CountReceived(const std::string& logFile, const std::string& line) {
    int n = 0;
    for (const auto& r : ReceivedLines(logFile))
        n += r == line ? 1 : 0;
    return n;
}

} // namespace testpty
