// The port record on a real pseudo-terminal: the line buffer, the bytes on the wire, the
// receive callback's pieces in the reply buffer, the handshake, hang-up, close and reopen.
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "serial/cyclic_buffer.h"
#include "serial/port_work.h"
#include "serial/status_write.h"
#include "tests/serial/isolated_ports.h"
#include "tests/serial/pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using testpty::PtyPair;
using testpty::TempDir;
using testpty::waitFor;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 7;

class PortWorkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        // Port lookups now go to the configuration in the temporary directory, so AssignSerialPort
        // below writes its mapping there and not into a shared map.
        testpty::IsolateSerialPorts("", dir.file("CRV_Config.ini"));
        // AssignSerialPort returns the number it assigned, so equality proves the slave side is
        // COM7 and not some other free number.
        ASSERT_EQ(AssignSerialPort(pty.slavePath(), kPort), kPort);
        // The reply buffer and the port record are both set up before PortWork_Record is fetched,
        // so every test starts from the state checked below: no port open, capacity 14, handshake
        // present.
        CYCLICK_BUF_INIT_POINTERS();
        PortWork_INIT_POINTERS();
        record = PortWork_Record();
    }
    void TearDown() override {
        // Runs even for tests that never opened or already closed the port; a second close still
        // returns 1, as CloseReleasesTheLineBufferAndTheNextOpenWorks shows.
        record->close(record);
        // Clears the handshake that tests claim through SetWaitCom, SetStatusWrite or waiting
        // writes, so no answer stays owed into the next test.
        UninitializeStatusWrite();
        testpty::RestoreSerialPorts();
    }

    // init returns 1 on success; on failure the open error text is added to the assertion message.
    void open() { ASSERT_EQ(record->init(record, kPort), 1) << GetComOpenErrorText(); }

    // The next piece of the reply buffer, waiting up to `seconds` for one.
    std::string nextPiece(double seconds = 2.0) {
        char piece[256];
        int n = 0;
        waitFor([&] { return (n = CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255)) > 0; }, seconds);
        return n > 0 ? std::string(piece, static_cast<size_t>(n)) : "<none>";
    }
    bool replyBufferEmpty() {
        CyclicBuffer* b = CYCLIC_ReplyBuffer();
        // Both positions are reduced modulo CYCLIC_BUF_SIZE before comparing, so the buffer counts
        // as empty whenever they land on the same slot, however far the counters have run.
        return b->readPos.load() % CYCLIC_BUF_SIZE == b->writePos.load() % CYCLIC_BUF_SIZE;
    }

    TempDir dir;
    PtyPair pty;
    PortRecord* record = nullptr;
};

TEST_F(PortWorkTest, InitPointersFillsTheRecordAndCreatesTheHandshake) {
    // -1 marks a record with no port open.
    EXPECT_EQ(record->portNumber.load(), -1);
    EXPECT_NE(record->lineBuffer, nullptr);
    // A capacity of 14 goes with the first 15-byte buffer, leaving one byte for the terminating
    // zero.
    EXPECT_EQ(record->capacity, 14);
    EXPECT_EQ(record->init, &PortWork_Init);
    EXPECT_EQ(record->write, &PortWork_Write);
    EXPECT_EQ(record->close, &PortWork_Close);
    // A result of 1 here serves as the proof that INIT_POINTERS created the handshake.
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 1);
}

// The line buffer grows when a text is at least capacity - 3 characters long, to length + 8.
TEST_F(PortWorkTest, TheLineBufferGrowsByItsRule) {
    struct Step {
        std::string text;
        int32_t capacity;
    };
    // Tracing the rule: 10 < 14 - 3 keeps 14; 11 >= 11 gives 11 + 8 = 19; 15 < 19 - 3 = 16 keeps
    // 19; 16 >= 16 gives 24. A text ending in LF skips the buffer, and the short texts after it
    // leave 24 as it is.
    const std::vector<Step> steps = {
        {std::string(10, 'a'), 14}, // fits the first buffer of 15 bytes
        {std::string(11, 'b'), 19}, // 11 >= 14 - 3: 11 + 8
        {std::string(15, 'c'), 19}, // 15 < 16
        {std::string(16, 'd'), 24},
        {"D\r\n", 24}, // ends in LF: used unchanged, no buffer needed
        {"", 24},
        {std::string(3, 'e'), 24}, // never shrinks
    };
    for (const Step& s : steps) {
        // With no port open, the text is still formatted into the line buffer and the write
        // returns 1, so capacity can be checked without a device.
        EXPECT_EQ(record->write(record, s.text.c_str(), WAIT_MODE_NONE), 1) << "no port is open";
        EXPECT_EQ(record->capacity, s.capacity) << "after a text of " << s.text.size();
        // Texts ending in LF are sent unchanged, so the buffer is checked only for the others,
        // which must hold the text plus one LF.
        if (s.text.empty() || s.text.back() != '\n') {
            EXPECT_EQ(std::string(record->lineBuffer.get()), s.text + "\n");
        }
    }
}

TEST_F(PortWorkTest, WithNoPortOpenAWaitingWriteSendsNothingButStillClaims) {
    // A write that waits for an answer claims the handshake even with no port to send on: waiting
    // becomes 1.
    EXPECT_EQ(record->write(record, "V:0", WAIT_MODE_ANSWER), 1);
    EXPECT_EQ(GetStatusWrite().waiting, 1);
    // -1 means the write was refused because an answer is still owed.
    EXPECT_EQ(record->write(record, "D\r\n", WAIT_MODE_IF_FREE), -1);
    open();
    EXPECT_EQ(record->write(record, "D\r\n", WAIT_MODE_IF_FREE), -1) << "still owed";
    // receive waits up to 0.2 s for one byte; "" shows the refused write put nothing on the line.
    EXPECT_EQ(pty.receive(1, 0.2), "") << "a refused write sent bytes";
}

TEST_F(PortWorkTest, TheBytesOnTheWire) {
    open();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V:0", "V:0\n"},
        {"D\r\n", "D\r\n"},
        {"G:40,0", "G:40,0\n"},
        {"", "\n"},
        {"X\n", "X\n"},
        {"E:15", "E:15\n"},
        {std::string(60, 'P'), std::string(60, 'P') + "\n"},
    };
    // The return value is the count of bytes on the wire, including an added LF. "D\r\n" and "X\n"
    // go out unchanged, "" becomes a lone LF, and the 60-character text, longer than the first
    // buffer, still leaves as one whole line.
    for (const auto& [text, wire] : cases) {
        EXPECT_EQ(record->write(record, text.c_str(), WAIT_MODE_NONE),
                  static_cast<int>(wire.size()));
        EXPECT_EQ(pty.receive(wire.size(), 2.0), wire) << "for " << text;
    }
    // Nothing beyond the expected bytes arrives within 0.1 s.
    EXPECT_EQ(pty.receive(1, 0.1), "") << "extra bytes";
}

TEST_F(PortWorkTest, APortThatCannotOpenLeavesTheRecordClosed) {
    open();
    // A port number with no device makes init return 0, but only after the old port has been
    // closed: the record shows -1 and COM7 reports that it is not open.
    EXPECT_EQ(record->init(record, 77), 0) << "COM77 has no device";
    EXPECT_EQ(record->portNumber.load(), -1);
    EXPECT_EQ(GetInQLen(kPort), COM_ERR_NOT_OPEN) << "the old port is closed";
    // The record is then back in the no-port state, where a write only formats the line and
    // returns 1.
    EXPECT_EQ(record->write(record, "V:0", WAIT_MODE_NONE), 1);
}

TEST_F(PortWorkTest, OpeningTheOpenPortAgainReopensItWithEmptyQueues) {
    open();
    ASSERT_TRUE(pty.send("stale"));
    // The five bytes of "stale" sit in COM7's input queue before the second open.
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 5; }, 2.0));
    open();
    EXPECT_EQ(record->portNumber.load(), kPort);
    // Reopening the open port flushes its queue, so "stale" never becomes a piece and the next
    // piece is "fresh".
    EXPECT_EQ(GetInQLen(kPort), 0);
    ASSERT_TRUE(pty.send("fresh\r"));
    EXPECT_EQ(nextPiece(), "fresh");
}

TEST_F(PortWorkTest, AReplyArrivesInTheReplyBufferWithoutItsCR) {
    open();
    ASSERT_TRUE(pty.send("D01234,00567\r"));
    // The CR ends the piece and is not stored with it.
    EXPECT_EQ(nextPiece(), "D01234,00567");
    ASSERT_TRUE(pty.send("V_1_4\r"));
    EXPECT_EQ(nextPiece(), "V_1_4");
    // Two replies give exactly two pieces, with no empty piece left behind.
    EXPECT_TRUE(replyBufferEmpty());
}

// Many devices end their replies with CR LF: the LF makes no piece of its own, does not lead the
// next piece and does not hold the receive side up.
TEST_F(PortWorkTest, RepliesEndedByCRLFGiveThePiecesAlone) {
    // A read that waited for a CR after the trailing LF would last the full 3 s time-out; getting
    // the handshake freed within 1.5 s shows the LF was consumed straight away.
    open();
    ASSERT_EQ(SetComTime(kPort, 3.0), 0); // a read waiting for a CR after the LF would take 3 s
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const double sent = MonotonicSeconds();
    ASSERT_TRUE(pty.send("D01234,00567\r\nV_1_4\r\n"));
    ASSERT_TRUE(waitFor([] { return GetStatusWrite().waiting == 0; }, 2.0));
    EXPECT_LT(MonotonicSeconds() - sent, 1.5) << "the receive side waited for a CR after the LF";
    EXPECT_EQ(nextPiece(), "D01234,00567");
    EXPECT_EQ(nextPiece(), "V_1_4");
    // A leading LF, then N_2, then LF and CR give one piece "N_2". The empty pieces around it are
    // not stored, as the emptiness check after it confirms.
    ASSERT_TRUE(pty.send("\nN_2\n\r"));
    EXPECT_EQ(nextPiece(), "N_2");
    EXPECT_TRUE(replyBufferEmpty());
}

TEST_F(PortWorkTest, BitSevenIsClearedOnTheWayIn) {
    open();
    // The literal is split so the hex escape ends before the digit 0, which would otherwise be
    // read as part of the escape. The expected piece shows bit 7 cleared from every byte.
    ASSERT_TRUE(pty.send("\xC4"
                         "01234,\xB0\xB0\xB5\xB6\xB7\r"));
    EXPECT_EQ(nextPiece(), "D01234,00567");
}

TEST_F(PortWorkTest, TwoPiecesInOneReadAreStoredInOrderBeforeTheHandshakeIsFreed) {
    open();
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    ASSERT_TRUE(pty.send("A1\rB2\r"));
    // The handshake is freed only after the callback has stored what it read, so both reads below
    // must succeed at once; a 0 would mean the handshake was freed first.
    ASSERT_TRUE(waitFor([] { return GetStatusWrite().waiting == 0; }, 2.0));
    char piece[256];
    ASSERT_EQ(CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255), 2) << "freed before the first piece";
    EXPECT_STREQ(piece, "A1");
    ASSERT_EQ(CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255), 2) << "freed before the second piece";
    EXPECT_STREQ(piece, "B2");
}

TEST_F(PortWorkTest, APieceIsAtMostOneHundredBytes) {
    open();
    // 150 bytes before one CR are stored as a piece of 100 and then a piece of 50.
    ASSERT_TRUE(pty.send(std::string(150, 'x') + "\r"));
    EXPECT_EQ(nextPiece(), std::string(100, 'x'));
    EXPECT_EQ(nextPiece(), std::string(50, 'x'));
}

TEST_F(PortWorkTest, APieceThatArrivesInPartsIsStoredWhole) {
    open();
    ASSERT_TRUE(pty.send("D012"));
    // The pauses make the reply arrive across several reads; the callback must keep "D012" and
    // then "D2" until their CRs come.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(pty.send("34,00567\rD2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(pty.send("\r"));
    EXPECT_EQ(nextPiece(), "D01234,00567");
    EXPECT_EQ(nextPiece(), "D2");
}

TEST_F(PortWorkTest, PiecesThatDoNotFitTheReplyBufferWaitForRoomAndAllArriveInOrder) {
    open();
    std::string burst;
    // Each line is "D000", two digits (10 to 69), ",00000" and CR: 4 + 2 + 6 + 1 = 13 bytes,
    // stored as a 12-byte piece without the CR.
    for (int i = 0; i < 60; ++i)
        burst += "D000" + std::to_string(10 + i) + ",00000\r"; // 60 x 13: twice the buffer
    ASSERT_TRUE(pty.send(burst));
    // Nobody reads the reply buffer yet: the callback waits with the rest in the port's queue.
    ASSERT_TRUE(waitFor([] { return !CYCLIC_Fits(CYCLIC_ReplyBuffer(), 12); }, 2.0));
    // Failing to fit a 12-byte piece means the buffer is full. The pause gives the callback time
    // to drop lines if it were going to; it must wait instead, so the dropped count stays 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ComTakeDroppedLines(kPort), 0);
    // Each read frees room, so the waiting callback goes on and every line comes out in the order
    // it was sent.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(nextPiece(), "D000" + std::to_string(10 + i) + ",00000") << i;
    // The receive side still works once the backlog has been read.
    ASSERT_TRUE(pty.send("after\r"));
    EXPECT_EQ(nextPiece(), "after");
}

// A callback that waits for room in the reply buffer does not keep the port from closing.
TEST_F(PortWorkTest, ACallbackWaitingForRoomEndsWhenThePortCloses) {
    open();
    std::string burst;
    for (int i = 0; i < 60; ++i)
        burst += "D00000,00000\r";
    ASSERT_TRUE(pty.send(burst));
    // The reply buffer is full and the callback is blocked waiting for room when the close begins.
    ASSERT_TRUE(waitFor([] { return !CYCLIC_Fits(CYCLIC_ReplyBuffer(), 12); }, 2.0));
    const auto start = Clock::now();
    // Close still returns 1 and finishes within 2 s even though the callback is blocked.
    EXPECT_EQ(record->close(record), 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    EXPECT_EQ(GetInQLen(kPort), COM_ERR_NOT_OPEN);
}

TEST_F(PortWorkTest, AnAnswerFreesTheNextWaitingWrite) {
    open();
    // 4 is "V:0" plus the added LF; this write claims the handshake.
    ASSERT_EQ(record->write(record, "V:0", WAIT_MODE_ANSWER), 4);
    EXPECT_EQ(pty.receive(4, 2.0), "V:0\n");
    // An IF_FREE write is refused while the answer to V:0 is still owed.
    EXPECT_EQ(record->write(record, "D\r\n", WAIT_MODE_IF_FREE), -1) << "the answer is owed";
    ASSERT_TRUE(pty.send("V_1_1\r"));
    const auto start = Clock::now();
    // The device's answer frees the handshake, so a second waiting write goes out within 0.8 s
    // instead of blocking.
    ASSERT_EQ(record->write(record, "V:0", WAIT_MODE_ANSWER), 4);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.8);
    EXPECT_EQ(nextPiece(), "V_1_1");
}

TEST_F(PortWorkTest, WritesFromThreeThreadsAtOnceArriveAsWholeLines) {
    open();
    constexpr int kLines = 40;
    // Every line is distinct: a thread letter, the index, a comma and a filler of 5 to 64 letters.
    // For example t = 1, i = 2 gives (14 + 13) % 60 = 27, so 32 copies of 'b'.
    auto lineOf = [](int t, int i) {
        return std::string(1, static_cast<char>('A' + t)) + ":" + std::to_string(i) + "," +
               std::string(static_cast<size_t>(5 + (i * 7 + t * 13) % 60),
                           static_cast<char>('a' + t));
    };
    std::set<std::string> expected;
    size_t total = 0;
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert(lineOf(t, i));
            // One extra byte per line for the LF that write adds.
            total += lineOf(t, i).size() + 1;
        }
    }
    std::string received;
    // The device side reads all expected bytes, up to 20 s, in parallel with the writers.
    std::thread device([&] { received = pty.receive(total, 20.0); });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string l = lineOf(t, i);
                // Each write must report its whole line plus the LF.
                if (record->write(record, l.c_str(), WAIT_MODE_NONE) !=
                    static_cast<int>(l.size() + 1)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& w : writers)
        w.join();
    device.join();
    EXPECT_EQ(failures.load(), 0);
    std::istringstream in(received);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // A line mixed from two writers would not be in the set, and the total count catches lines
        // that are lost or split.
        EXPECT_EQ(expected.count(line), 1u) << "mixed or broken line: " << line;
        ++count;
    }
    EXPECT_EQ(count, 3 * kLines);
}

TEST_F(PortWorkTest, AHangUpFreesTheHandshakeAndTheProgramGoesOn) {
    open();
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    // The handshake is claimed before the hang-up, so only the line-status error can free it.
    pty.hangUp();
    ASSERT_TRUE(waitFor([] { return GetStatusWrite().waiting == 0; }, 2.0))
        << "the line-status error did not free the handshake";
    // Once the line has hung up, a write returns a negative error.
    EXPECT_LT(record->write(record, "V:0", WAIT_MODE_NONE), 0);
    // The hang-up stores no piece in the reply buffer.
    EXPECT_TRUE(replyBufferEmpty());
    EXPECT_EQ(record->close(record), 1);
    EXPECT_EQ(record->portNumber.load(), -1);
}

TEST_F(PortWorkTest, CloseReleasesTheLineBufferAndTheNextOpenWorks) {
    open();
    EXPECT_EQ(record->close(record), 1);
    EXPECT_EQ(record->portNumber.load(), -1);
    // Close frees the line buffer and sets its capacity to 0.
    EXPECT_EQ(record->capacity, 0);
    EXPECT_EQ(record->lineBuffer, nullptr);
    EXPECT_EQ(record->close(record), 1) << "closing twice";

    open();
    // Reopening builds the line buffer again at its first capacity.
    EXPECT_EQ(record->capacity, 14) << "the open creates the line buffer again";
    ASSERT_TRUE(pty.send("B0,1\r"));
    EXPECT_EQ(nextPiece(), "B0,1");
    EXPECT_EQ(record->write(record, "O:0", WAIT_MODE_NONE), 4);
    EXPECT_EQ(pty.receive(4, 2.0), "O:0\n");
}

TEST_F(PortWorkTest, AWriteAfterCloseSendsNothingAndBuildsANewLineBuffer) {
    record->close(record);
    EXPECT_EQ(record->write(record, "I:", WAIT_MODE_NONE), 1);
    // After close the capacity is 0; "I:" has 2 >= 0 - 3 characters, so the buffer grows to 2 + 8
    // = 10.
    EXPECT_EQ(record->capacity, 10) << "text length 2 + 8";
    EXPECT_STREQ(record->lineBuffer.get(), "I:\n");
}

// The notify-count case reads one piece up to LF; a line error in the same call then empties
// the queue.
TEST_F(PortWorkTest, TheNotifyCountCaseTakesOnePieceAndALineErrorEmptiesTheRest) {
    // The port is opened directly, not through the record, and the test then drives ComCallback
    // itself with chosen event bits.
    ASSERT_EQ(OpenComConfig(kPort, "", 57600, 0, 8, 1, 512, 512), 0);
    // Marks an answer as owed, so the test can see the line error free it.
    SetStatusWrite(1, 0.0);
    // Seven bytes in all: "ab", a byte with bit 7 set, LF, then "def".
    ASSERT_TRUE(pty.send("ab\xE3\ndef"));
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 7; }, 2.0));
    ComCallback(kPort, COM_EVENT_NOTIFY_COUNT | COM_EVENT_LINE_ERROR, nullptr);
    // The notify-count case takes the bytes up to the LF, with bit 7 cleared and the LF dropped.
    // The line error then flushes "def" and frees the handshake.
    EXPECT_EQ(nextPiece(0.1), "abc");
    EXPECT_EQ(GetInQLen(kPort), 0);
    EXPECT_EQ(GetStatusWrite().waiting, 0);
    CloseCom(kPort);
}

TEST_F(PortWorkTest, WithBothEventsOnlyTheEventCharacterCaseRuns) {
    ASSERT_EQ(OpenComConfig(kPort, "", 57600, 0, 8, 1, 512, 512), 0);
    ASSERT_TRUE(pty.send("one\rtwo\r"));
    ASSERT_TRUE(waitFor([] { return GetInQLen(kPort) == 8; }, 2.0));
    // With the event-character bit also set, only that case runs, splitting the queue at each CR.
    ComCallback(kPort, COM_EVENT_CHAR | COM_EVENT_NOTIFY_COUNT | COM_EVENT_LINE_ERROR, nullptr);
    EXPECT_EQ(nextPiece(0.1), "one");
    EXPECT_EQ(nextPiece(0.1), "two");
    EXPECT_TRUE(replyBufferEmpty()) << "the notify case read again";
    CloseCom(kPort);
}

TEST(DelBit8, ClearsBitSevenAndTerminates) {
    struct Case {
        std::string in;
        int length;
        std::string out;
    };
    // buf is filled with '#' first, so a missing terminator or a changed byte past length shows
    // up; the case with length 0 only writes the zero.
    const std::vector<Case> cases = {
        {"\xC4"
         "01",
         3, "D01"},
        {"\x80\xFF\x7F", 3, std::string("\x00\x7F\x7F", 3)},
        {"abc", 0, ""},
        {"\xC1\xC2zz", 2, "AB"}, // only the first length bytes; a zero after them
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        // The input is copied without its terminator, so the zero checked after length must come
        // from DelBit8.
        std::memcpy(buf, c.in.data(), c.in.size());
        DelBit8(buf, c.length);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(c.length)), c.out);
        EXPECT_EQ(buf[c.length], '\0');
    }
}

} // namespace
