// Test helper: the lines a device simulator received, read from its log ("<seconds> RX <line>").
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testpty {

inline std::string ReadWholeText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The received lines in order.
inline std::vector<std::string> ReceivedLines(const std::string& logFile) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeText(logFile));
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        double t = 0;
        std::string direction;
        if (!(fields >> t >> direction) || direction != "RX") continue;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        lines.push_back(rest);
    }
    return lines;
}

inline int CountReceived(const std::string& logFile, const std::string& line) {
    int n = 0;
    for (const auto& r : ReceivedLines(logFile))
        n += r == line ? 1 : 0;
    return n;
}

} // namespace testpty
