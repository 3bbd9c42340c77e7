// The serial operations by port number: a table of the open ports.
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "runtime/serial_port.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One table for the whole program, guarded by its mutex: the open ports by number, and the reason
// and code of the last failed open, which a successful open resets to "" and 0.
struct PortTable {
    std::mutex mutex;
    // Shared, so an operation that has found a port keeps it alive while CloseCom removes and
    // closes it on another thread; that operation then sees the closed port and returns its error.
    std::map<int, std::shared_ptr<ComPort>> ports;
    std::string lastOpenError;
    int lastOpenCode = 0;
};

// Never destroyed: reader and event threads may still end while the program exits.
PortTable& table() {
    static PortTable* t = new PortTable;
    return *t;
}

// Copies the pointer out under the lock and releases the lock before the caller uses it, so a port
// operation that blocks in a read or write does not hold up the table.
std::shared_ptr<ComPort> find(int portNumber) {
    PortTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.ports.find(portNumber);
    return it == t.ports.end() ? nullptr : it->second;
}

// Records the failure for GetComOpenErrorText and GetComOpenErrorCode and returns its code, so
// each failed path of OpenComConfig ends in a single return.
int openFailed(int code, const std::string& reason) {
    PortTable& t = table();
    std::lock_guard lock(t.mutex);
    t.lastOpenError = reason;
    t.lastOpenCode = code;
    return code;
}

std::string comName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

// "COM7" (any letter case) names the device of the map's port 7.
int comNumberIn(const std::string& name) {
    // Accepts "COM" in any case followed by one to four digits; anything else gives 0 and is then
    // opened as a device path. "com12" gives 12 and "COM0" gives 0.
    if (name.size() < 4 || name.size() > 7) return 0;
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    }
    int n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

} // namespace

int OpenComConfig(int portNumber, const std::string& deviceName, long baudRate, int parity,
                  int dataBits, int stopBits, int inputQueueSize, int outputQueueSize) {
    (void)outputQueueSize; // the device driver's own buffer holds the output
    if (portNumber < 1 || portNumber > COM_MAX_PORT) {
        return openFailed(COM_ERR_INVALID_PORT, comName(portNumber) + ": port numbers are 1 to " +
                                                    std::to_string(COM_MAX_PORT));
    }
    // Line settings are checked before any device is touched; the baud rate is checked later by
    // ComPort::open against its table of speeds. Queue sizes above 1 << 20 bytes are refused.
    if (parity < COM_PARITY_NONE || parity > COM_PARITY_SPACE || dataBits < 5 || dataBits > 8 ||
        (stopBits != 1 && stopBits != 2) || inputQueueSize > (1 << 20)) {
        return openFailed(COM_ERR_BAD_PARAMETER,
                          comName(portNumber) + ": unsupported line settings");
    }
    // Zero or negative asks for 512; the port still raises it to ten seconds of the line. For
    // example, 9600 baud 8N1 is 10 bits a byte, which gives 9600 bytes.
    if (inputQueueSize <= 0) inputQueueSize = COM_DEFAULT_QUEUE_SIZE;

    std::string device = deviceName;
    // An empty name or a "COMn" name goes through the map: OpenComConfig(5, "COM2", ...) opens the
    // map's COM2 device as port 5, and a missing device is reported under COM2.
    const int mapped = deviceName.empty() ? portNumber : comNumberIn(deviceName);
    if (mapped > 0) {
        device = SerialPortDevice(mapped);
        if (device.empty()) {
            return openFailed(COM_ERR_NO_DEVICE,
                              comName(mapped) + ": no serial device is present for this port");
        }
    }
    // An early refusal; the decisive check is the one under the table's lock below, since another
    // thread may open the same number while this one opens the device.
    if (find(portNumber)) {
        return openFailed(COM_ERR_BUSY, comName(portNumber) + ": the port is already open");
    }

    ComLineSettings settings;
    settings.baudRate = baudRate;
    settings.parity = parity;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    std::shared_ptr<ComPort> port;
    std::string reason;
    int result = ComPort::open(portNumber, device, settings, inputQueueSize, &port, &reason);
    if (result < 0) return openFailed(result, reason);
    if (port->start() < 0) {
        port->close();
        return openFailed(COM_ERR_THREAD, comName(portNumber) + ": cannot start the reader thread");
    }

    PortTable& t = table();
    std::unique_lock lock(t.mutex);
    // The lock is dropped before close(), which joins the new port's threads.
    if (t.ports.count(portNumber) != 0) { // opened by another thread meanwhile
        lock.unlock();
        port->close();
        return openFailed(COM_ERR_BUSY, comName(portNumber) + ": the port is already open");
    }
    t.ports.emplace(portNumber, std::move(port));
    t.lastOpenError.clear();
    t.lastOpenCode = 0;
    return 0;
}

int CloseCom(int portNumber) {
    std::shared_ptr<ComPort> port;
    {
        PortTable& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.ports.find(portNumber);
        if (it == t.ports.end()) return COM_ERR_NOT_OPEN;
        // Once the entry is gone, every other operation on this number returns COM_ERR_NOT_OPEN,
        // even while close() still waits for the threads.
        port = std::move(it->second);
        t.ports.erase(it);
    }
    // Outside the table's lock: the callback may still call the serial operations.
    port->close();
    return 0;
}

int SetXMode(int portNumber, int mode) {
    auto port = find(portNumber);
    return port ? port->setXMode(mode) : COM_ERR_NOT_OPEN;
}

int SetComTime(int portNumber, double timeoutSeconds) {
    auto port = find(portNumber);
    if (!port) return COM_ERR_NOT_OPEN;
    port->setReadTimeout(timeoutSeconds);
    return 0;
}

int FlushInQ(int portNumber) {
    auto port = find(portNumber);
    return port ? port->flushIn() : COM_ERR_NOT_OPEN;
}

int FlushOutQ(int portNumber) {
    auto port = find(portNumber);
    return port ? port->flushOut() : COM_ERR_NOT_OPEN;
}

int ComDiscardLeading(int portNumber, int byte) {
    auto port = find(portNumber);
    return port ? port->discardLeading(byte) : COM_ERR_NOT_OPEN;
}

int GetInQLen(int portNumber) {
    auto port = find(portNumber);
    return port ? port->inQueueLength() : COM_ERR_NOT_OPEN;
}

int GetOutQLen(int portNumber) {
    auto port = find(portNumber);
    return port ? port->outQueueLength() : COM_ERR_NOT_OPEN;
}

int InstallComCallback(int portNumber, int eventMask, int notifyCount, int eventCharacter,
                       ComCallbackPtr callback, void* callbackData) {
    auto port = find(portNumber);
    if (!port) return COM_ERR_NOT_OPEN;
    return port->installCallback(eventMask, notifyCount, eventCharacter, callback, callbackData);
}

int ComRdTerm(int portNumber, char* buffer, int maxCount, int terminationByte) {
    auto port = find(portNumber);
    return port ? port->read(buffer, maxCount, terminationByte) : COM_ERR_NOT_OPEN;
}

int ComTakeDroppedLines(int portNumber) {
    auto port = find(portNumber);
    return port ? port->takeDroppedLines() : COM_ERR_NOT_OPEN;
}

int ComWrt(int portNumber, const char* buffer, int count) {
    auto port = find(portNumber);
    return port ? port->write(buffer, count) : COM_ERR_NOT_OPEN;
}

std::string GetComOpenErrorText() {
    PortTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.lastOpenError;
}

int GetComOpenErrorCode() {
    PortTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.lastOpenCode;
}
