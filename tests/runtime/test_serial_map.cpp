// The serial-device map: numbering of detected devices, stable by-id names, persistence in
// the configuration file, absent devices, and opening ports by number.
#include "runtime/inifile.h"
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "tests/serial/pty_pair.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

using testpty::PtyPair;
using testpty::TempDir;

// Three pseudo-terminal pairs supply real device paths. The configuration file, the by-id folder
// and the detector all point into a temporary folder. The detector returns the current contents of
// detected, so a test changes which devices are found by assigning detected between calls.
class SerialMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(a.ok() && b.ok() && c.ok());
        config = dir.file("CRV_Config.ini");
        SetSerialMapConfigPath(config);
        SetSerialByIdFolderForTesting(dir.path() + "/by-id");
        SetSerialDetectorForTesting([this] { return detected; });
    }
    // Empty paths and a null detector put the defaults back for later tests.
    void TearDown() override {
        SetSerialMapConfigPath("");
        SetSerialByIdFolderForTesting("");
        SetSerialDetectorForTesting(nullptr);
    }

    // Reads the raw COMn line from the [Ports] section. The result is empty when the key is
    // missing, because the default value is "".
    std::string line(int number) {
        char value[512];
        const std::string key = "COM" + std::to_string(number);
        GetPrivateProfileString("Ports", key.c_str(), "", value, sizeof value, config.c_str());
        return value;
    }
    // Port numbers in the order ListSerialPorts gives them.
    std::vector<int> numbers() {
        std::vector<int> n;
        for (const SerialPortEntry& e : ListSerialPorts())
            n.push_back(e.number);
        return n;
    }

    TempDir dir;
    std::string config;
    PtyPair a, b, c;
    std::vector<DetectedSerialPort> detected;
};

TEST_F(SerialMapTest, WithoutDevicesOrFileTheListIsEmptyAndNothingIsWritten) {
    EXPECT_TRUE(ListSerialPorts().empty());
    EXPECT_EQ(SerialPortDevice(1), "");
    // Listing with nothing detected and no file must not create the file.
    EXPECT_FALSE(std::ifstream(config).good()) << "listing nothing created the file";
}

TEST_F(SerialMapTest, DetectedDevicesGetTheLowestFreeNumbersAndKeepThem) {
    // Two new devices get numbers 1 and 2 in detection order, and both are written to the file.
    detected = {{a.slavePath(), "USB serial A"}, {b.slavePath(), "USB serial B"}};
    std::vector<SerialPortEntry> ports = ListSerialPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[0].device, a.slavePath());
    EXPECT_EQ(ports[0].description, "USB serial A");
    EXPECT_EQ(ports[1].number, 2);
    EXPECT_EQ(line(1), a.slavePath());
    EXPECT_EQ(line(2), b.slavePath());

    // Another run, the devices listed in the other order: the same numbers, nothing added.
    detected = {{b.slavePath(), "USB serial B"}, {a.slavePath(), "USB serial A"}};
    // The stored lines decide the numbers, not the detection order: swapping the devices changes
    // nothing, and no COM3 line appears.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(line(3), "");
}

TEST_F(SerialMapTest, AbsentDevicesKeepTheirNumberButAreNotListed) {
    // COM1 names a device that is not there and COM3 names c's terminal. The newly detected a gets
    // 2, the lowest number not taken by any line.
    WritePrivateProfileString("Ports", "COM1", "/dev/corvane-unplugged", config.c_str());
    WritePrivateProfileString("Ports", "COM3", c.slavePath().c_str(), config.c_str());
    detected = {{a.slavePath(), "A"}};
    std::vector<SerialPortEntry> ports = ListSerialPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 2) << "1 and 3 are taken";
    EXPECT_EQ(ports[0].device, a.slavePath());
    EXPECT_EQ(ports[1].number, 3);
    // c was not reported by the detector, yet its line names an existing terminal, so it is listed
    // under its number with the description "pseudo-terminal".
    EXPECT_EQ(ports[1].description, "pseudo-terminal");
    EXPECT_EQ(line(1), "/dev/corvane-unplugged") << "an absent device keeps its line";
    // The absent device keeps its line, but SerialPortDevice gives nothing for it.
    EXPECT_EQ(SerialPortDevice(1), "");
    EXPECT_EQ(SerialPortDevice(3), c.slavePath());
}

TEST_F(SerialMapTest, ADeviceIsStoredUnderItsStableByIdName) {
    ASSERT_EQ(mkdir((dir.path() + "/by-id").c_str(), 0755), 0);
    // A link in the by-id folder that points at a's terminal gives a its stable name.
    const std::string stable = dir.path() + "/by-id/usb-Corvane_Arvel7_0042-if00-port0";
    ASSERT_EQ(symlink(a.slavePath().c_str(), stable.c_str()), 0);
    detected = {{a.slavePath(), "Arvel7"}};
    std::vector<SerialPortEntry> ports = ListSerialPorts();
    ASSERT_EQ(ports.size(), 1u);
    // The stable link, not the kernel path, is what is listed and stored.
    EXPECT_EQ(ports[0].device, stable);
    EXPECT_EQ(ports[0].description, "Arvel7");
    EXPECT_EQ(line(1), stable);

    // Re-plugged: the kernel gives it another name, its stable name follows it.
    ASSERT_EQ(unlink(stable.c_str()), 0);
    // The link now points at b. b resolves to the same stable name, so it keeps number 1 and no
    // second line is written.
    ASSERT_EQ(symlink(b.slavePath().c_str(), stable.c_str()), 0);
    detected = {{b.slavePath(), "Arvel7"}};
    ports = ListSerialPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].number, 1) << "the device kept its number";
    EXPECT_EQ(line(2), "");
    EXPECT_EQ(SerialPortDevice(1), stable);
}

TEST_F(SerialMapTest, HandWrittenLinesAreReadWhateverTheirFormAndMalformedOnesIgnored) {
    {
        std::ofstream out(config);
        // This hand-written file has several odd lines. The key is lowercase with spaces round the
        // '='. One key is non-numeric and one has no number. One value is empty. Numbers 0 and
        // 1000 are out of range. COM6 appears twice. Only com4 and the first COM6 line survive.
        out << "[Section]\nPower=3\n[Ports]\ncom4 = " << a.slavePath()
            << "\nCOMX=/dev/null\nCOM=/dev/null\n"
            << "COM5=\nCOM0=" << b.slavePath() << "\nCOM1000=" << b.slavePath()
            << "\nCOM6=" << c.slavePath() << "\nCOM6=" << b.slavePath() << "\n";
    }
    std::vector<SerialPortEntry> ports = ListSerialPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 4);
    EXPECT_EQ(ports[0].device, a.slavePath());
    EXPECT_EQ(ports[1].number, 6);
    EXPECT_EQ(ports[1].device, c.slavePath()) << "the first line of a number counts";
}

TEST_F(SerialMapTest, ReleaseRemovesALineOnlyWhileItNamesTheDevice) {
    // An explicit number is used as given and returned.
    ASSERT_EQ(AssignSerialPort(a.slavePath(), 3), 3);
    ASSERT_EQ(AssignSerialPort(b.slavePath(), 4), 4);
    // A release needs the number and the device to match. COM4 holds b, so releasing a from it
    // fails and the line stays.
    EXPECT_FALSE(ReleaseSerialPort(a.slavePath(), 4)) << "COM4 names another device";
    EXPECT_EQ(line(4), b.slavePath());
    EXPECT_TRUE(ReleaseSerialPort(a.slavePath(), 3));
    EXPECT_EQ(line(3), "");
    EXPECT_FALSE(ReleaseSerialPort(a.slavePath(), 3)) << "already gone";
    EXPECT_EQ(numbers(), (std::vector<int>{4}));
    // The watch of a lost device reads the line, present or not.
    WritePrivateProfileString("Ports", "COM7", "/dev/corvane-unplugged", config.c_str());
    // SerialPortMappedDevice returns the stored line whether or not the device exists. Presence is
    // checked separately with SerialDevicePresent.
    EXPECT_EQ(SerialPortMappedDevice(7), "/dev/corvane-unplugged");
    EXPECT_FALSE(SerialDevicePresent("/dev/corvane-unplugged"));
    EXPECT_EQ(SerialPortMappedDevice(4), b.slavePath());
    EXPECT_TRUE(SerialDevicePresent(b.slavePath()));
    EXPECT_EQ(SerialPortMappedDevice(9), "");
}

TEST_F(SerialMapTest, AssignPutsADeviceUnderANumber) {
    // Number 0 means choose one: a known device gets its existing number back, a new one gets the
    // lowest free number.
    EXPECT_EQ(AssignSerialPort(a.slavePath(), 0), 1);
    EXPECT_EQ(AssignSerialPort(a.slavePath(), 0), 1) << "a known device keeps its number";
    EXPECT_EQ(AssignSerialPort(b.slavePath(), 0), 2);
    // An explicit number replaces the device stored there. b loses COM2, so the list still shows
    // only 1 and 2.
    EXPECT_EQ(AssignSerialPort(c.slavePath(), 2), 2) << "an explicit number is replaced";
    EXPECT_EQ(line(2), c.slavePath());
    // 1000 is out of range: the result is -1 and nothing is written.
    EXPECT_EQ(AssignSerialPort(c.slavePath(), 1000), -1);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
}

TEST_F(SerialMapTest, APortOpensByItsNumberAndANumberWithoutADeviceFailsLikeAMissingPort) {
    ASSERT_EQ(AssignSerialPort(a.slavePath(), 12), 12);
    WritePrivateProfileString("Ports", "COM13", "/dev/corvane-unplugged", config.c_str());
    // An empty device name makes the open look up COM12 in the map, which gives a's terminal. The
    // read returns the 5 bytes before the CR.
    ASSERT_EQ(OpenComConfig(12, "", 57600, 0, 8, 1, 512, 512), 0) << GetComOpenErrorText();
    ASSERT_TRUE(a.send("hello\r"));
    SetComTime(12, 2.0);
    char buf[16];
    EXPECT_EQ(ComRdTerm(12, buf, 15, '\r'), 5);
    EXPECT_EQ(CloseCom(12), 0);

    // A device name of the form COMn is also looked up in the map, so port 14 opens the same
    // terminal as COM12, after port 12 is closed.
    ASSERT_EQ(OpenComConfig(14, "COM12", 57600, 0, 8, 1, 512, 512), 0)
        << "a device name COMn uses the map";
    EXPECT_EQ(CloseCom(14), 0);

    // COM13 names an absent device and COM14 has no line. Both fail with COM_ERR_NO_DEVICE and a
    // text that names the port.
    for (int missing : {13, 14}) {
        EXPECT_EQ(OpenComConfig(missing, "", 57600, 0, 8, 1, 512, 512), COM_ERR_NO_DEVICE);
        EXPECT_NE(GetComOpenErrorText().find("COM" + std::to_string(missing)), std::string::npos);
        EXPECT_NE(GetComOpenErrorText().find("no serial device"), std::string::npos)
            << GetComOpenErrorText();
    }
}

TEST_F(SerialMapTest, ADeviceDetectedAtOpenTimeGetsItsNumberThen) {
    // Port 1 has no line yet. Because the detector reports b when the port is opened, the open
    // gives b number 1 and writes the line.
    detected = {{b.slavePath(), "B"}};
    ASSERT_EQ(OpenComConfig(1, "", 57600, 0, 8, 1, 512, 512), 0) << GetComOpenErrorText();
    EXPECT_EQ(line(1), b.slavePath());
    CloseCom(1);
}

// This test has no fixture, so it resets both paths itself at the end. With no explicit path the
// file lies beside the executable; an explicit path overrides that.
TEST(SerialMapPath, TheDefaultConfigurationIsBesideTheProgram) {
    SetSerialMapConfigPath("");
    SetExecutablePathForTesting("/opt/corvane/bin/CorvaneControl");
    EXPECT_EQ(SerialMapConfigPath(), "/opt/corvane/bin/CRV_Config.ini");
    SetSerialMapConfigPath("/tmp/x.ini");
    EXPECT_EQ(SerialMapConfigPath(), "/tmp/x.ini");
    SetSerialMapConfigPath("");
    SetExecutablePathForTesting("");
}

} // namespace
