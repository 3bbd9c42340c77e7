// Test helper: keeps the machine's own serial ports out of a test. No port is detected, the port
// map is `config` ("": the program folder's configuration) and by-id links are looked for in
// `byIdFolder` ("": the system's folder), so a test sees only the devices it starts.
#pragma once

#include "runtime/serial_map.h"

#include <string>
#include <vector>

namespace testpty {

inline void IsolateSerialPorts(const std::string& byIdFolder = "", const std::string& config = "") {
    SetSerialMapConfigPath(config);
    SetSerialDetectorForTesting([] { return std::vector<DetectedSerialPort>{}; });
    SetSerialByIdFolderForTesting(byIdFolder);
}

// Gives the machine's ports back.
inline void RestoreSerialPorts() {
    SetSerialMapConfigPath("");
    SetSerialDetectorForTesting(nullptr);
    SetSerialByIdFolderForTesting("");
}

} // namespace testpty
