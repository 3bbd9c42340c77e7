// The reply buffer: positions, wrap-around, the one free place, refusals, and the ordering
// between one producer and one consumer thread.
#include "serial/cyclic_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test starts from a freshly initialised buffer. placeBoth sets both positions equal, which
// reads as empty, so a test can start anywhere on the ring.
class CyclicBufferTest : public ::testing::Test {
  protected:
    void SetUp() override { CYCLIC_InitBuffer(&buf); }

    void placeBoth(int32_t place) {
        buf.readPos.store(place);
        buf.writePos.store(place);
    }
    // Returns 1 when the piece is stored and -1 when it is refused.
    int write(const std::string& s) { return CYCLIC_Write(&buf, s.data(), s.size()); }
    int write(size_t n, char fill = 'x') { return write(std::string(n, fill)); }

    CyclicBuffer buf;
    char out[256] = {};
};

TEST_F(CyclicBufferTest, ReadingAnEmptyBufferReturnsZeroAndChangesNothing) {
    placeBoth(123);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 0);
    EXPECT_EQ(buf.readPos.load(), 123);
    EXPECT_EQ(buf.writePos.load(), 123);
}

TEST_F(CyclicBufferTest, InitFillsTheOperationsAndResetsPositions) {
    placeBoth(50);
    CYCLIC_InitBuffer(&buf);
    EXPECT_EQ(buf.readPos.load(), 0);
    EXPECT_EQ(buf.writePos.load(), 0);
    ASSERT_NE(buf.write, nullptr);
    ASSERT_NE(buf.read, nullptr);
    // The operation pointers behave as CYCLIC_Write and CYCLIC_Read: 1 for a stored piece, the
    // piece's length for a read.
    EXPECT_EQ(buf.write(&buf, "AB", 2), 1);
    EXPECT_EQ(buf.read(&buf, out, 255), 2);
    EXPECT_STREQ(out, "AB");
}

// CYCLICK_BUF_INIT_POINTERS resets positions and operations of the one shared reply buffer, and
// CYCLIC_ReplyBuffer keeps returning the same pointer.
TEST_F(CyclicBufferTest, TheReplyBufferIsPreparedByItsInit) {
    CyclicBuffer* reply = CYCLIC_ReplyBuffer();
    reply->writePos.store(7);
    CYCLICK_BUF_INIT_POINTERS();
    EXPECT_EQ(reply->writePos.load(), 0);
    EXPECT_EQ(reply->readPos.load(), 0);
    EXPECT_EQ(reply->read, &CYCLIC_Read);
    EXPECT_EQ(reply->write, &CYCLIC_Write);
    EXPECT_EQ(CYCLIC_ReplyBuffer(), reply);
}

// Which pieces fit: one place always stays free, wherever the unread pieces lie.
struct FitCase {
    const char* name;
    int32_t start;
    std::vector<size_t> lengths;
    std::vector<int> results;
};

class CyclicFitTest : public CyclicBufferTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(CyclicFitTest, StoresOrRefusesEachPiece) {
    const FitCase& c = GetParam();
    placeBoth(c.start);
    for (size_t i = 0; i < c.lengths.size(); ++i) {
        const int32_t before = buf.writePos.load();
        const int result = write(c.lengths[i]);
        EXPECT_EQ(result, c.results[i]) << "piece " << i << " of " << c.lengths[i] << " bytes";
        // A refused piece must leave writePos unchanged so later pieces can still be stored.
        if (result < 0) {
            EXPECT_EQ(buf.writePos.load(), before) << "a refused piece moved the position";
        }
    }
}

// A piece takes its length plus one length byte, and a ring of 400 keeps one place free, so 399
// are usable: 255 and 142 take 256 + 143 = 399, while 143 would need 400. A zero-length piece
// still needs one place, so it is refused once 399 are taken. Starting at 390 or 399, the same
// sums hold across the wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, CyclicFitTest,
    ::testing::Values(FitCase{"Full255Then142", 0, {255, 142}, {1, 1}},
                      FitCase{"Full255Then143", 0, {255, 143}, {1, -1}},
                      FitCase{"NothingAfter255And142", 0, {255, 142, 0}, {1, 1, -1}},
                      FitCase{"WrappedFull255Then143", 390, {255, 143, 142}, {1, -1, 1}},
                      FitCase{"StartAtLastPlace", 399, {255, 142, 0}, {1, 1, -1}},
                      FitCase{"ManySmallUntilFull", 0, std::vector<size_t>(40, 9),
                              [] {
                                  std::vector<int> r(40, 1); // 39 pieces of 10 places fill 390
                                  r[39] = -1;                // the 40th would leave no free place
                                  return r;
                              }()}),
    [](const ::testing::TestParamInfo<FitCase>& p) { return std::string(p.param.name); });

// From 390, the length byte takes 390, 'a'..'i' fill 391..399 and the last 11 bytes go to 0..10,
// so writePos ends at 11 and the read joins both parts.
TEST_F(CyclicBufferTest, APieceWrapsAroundTheEndOfTheRing) {
    placeBoth(390);
    std::string piece;
    for (int i = 0; i < 20; ++i)
        piece += static_cast<char>('a' + i);
    ASSERT_EQ(write(piece), 1);
    EXPECT_EQ(buf.ring[390], 20);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(buf.ring[391 + i], 'a' + i);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(buf.ring[i], 'a' + 9 + i);
    EXPECT_EQ(buf.writePos.load(), 11);

    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 20);
    EXPECT_EQ(std::string(out), piece);
    EXPECT_EQ(buf.readPos.load(), 11);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 0);
}

// writePos is left at 400 rather than 0; reads treat 400 and 0 as one place, and the next write
// starts at 0.
TEST_F(CyclicBufferTest, APieceEndingAtTheLastPlaceLeavesTheBufferEmptyAndTheNextStartsAtZero) {
    placeBoth(390);
    ASSERT_EQ(write("123456789"), 1); // length byte at 390, data 391..399
    EXPECT_EQ(buf.writePos.load(), CYCLIC_BUF_SIZE);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 9);
    EXPECT_STREQ(out, "123456789");
    EXPECT_EQ(buf.readPos.load(), CYCLIC_BUF_SIZE);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 0) << "400 and 0 are the same place: empty";

    ASSERT_EQ(write("AB"), 1);
    EXPECT_EQ(buf.ring[0], 2);
    EXPECT_EQ(buf.ring[1], 'A');
    EXPECT_EQ(buf.writePos.load(), 3);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 2);
    EXPECT_STREQ(out, "AB");
}

// The empty piece is its length byte alone: 1 place plus 2 for "Z" gives writePos 3. Its read
// returns 0 yet writes the terminator and advances readPos, which a read of an empty buffer does
// not.
TEST_F(CyclicBufferTest, AnEmptyPieceTakesOnePlaceAndIsRemovedByARead) {
    ASSERT_EQ(CYCLIC_Write(&buf, nullptr, 0), 1);
    ASSERT_EQ(write("Z"), 1);
    EXPECT_EQ(buf.writePos.load(), 3);
    out[0] = 'q';
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(buf.readPos.load(), 1);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 1);
    EXPECT_STREQ(out, "Z");
}

// A negative return is the negated length of the waiting piece, and readPos stays put; a capacity
// equal to the length is enough.
TEST_F(CyclicBufferTest, ATooSmallCapacityOrNoDestinationLeavesThePieceInPlace) {
    ASSERT_EQ(write(20, 'k'), 1);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 10), -20);
    EXPECT_EQ(CYCLIC_Read(&buf, nullptr, 255), -20);
    EXPECT_EQ(buf.readPos.load(), 0);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 20), 20);
    EXPECT_EQ(std::string(out), std::string(20, 'k'));
}

// Only one length byte is kept, so 300 is recorded as 300 - 256 = 44 and a read returns just the
// first 44 bytes.
TEST_F(CyclicBufferTest, TheLengthIsTakenModulo256) {
    std::string data(300, 'm');
    data[0] = 'A';
    ASSERT_EQ(write(data), 1);
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 300 - 256);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(std::string(out).size(), 44u);
}

// An empty piece and a NUL inside a piece show that lengths come from the length byte, not from
// terminators; every read still puts '\0' after the data.
TEST_F(CyclicBufferTest, PiecesComeOutInOrderWithTheirBytesUnchanged) {
    const std::vector<std::string> pieces = {"D01234,00567", "", std::string("\x01\x7f\x00z", 4),
                                             "B0,1"};
    for (const auto& p : pieces)
        ASSERT_EQ(write(p), 1);
    for (const auto& p : pieces) {
        ASSERT_EQ(CYCLIC_Read(&buf, out, 255), static_cast<int>(p.size()));
        EXPECT_EQ(std::string(out, p.size()), p);
        EXPECT_EQ(out[p.size()], '\0');
    }
    EXPECT_EQ(CYCLIC_Read(&buf, out, 255), 0);
}

// One producer and one consumer thread without a lock: every piece arrives whole and in order.
TEST(CyclicBufferThreads, OneProducerAndOneConsumerSeeEveryPieceInOrder) {
    static CyclicBuffer shared;
    CYCLIC_InitBuffer(&shared);
    // The largest piece, "19999:" plus 89 letters, is 95 bytes, below the 255 capacity, so a
    // negative read is not expected and the assertion on n catches one.
    constexpr int kPieces = 20000;

    auto pieceFor = [](int i) {
        std::string s = std::to_string(i) + ":";
        s.append(static_cast<size_t>(i % 90), static_cast<char>('A' + i % 26));
        return s;
    };

    std::thread producer([&] {
        for (int i = 0; i < kPieces; ++i) {
            const std::string p = pieceFor(i);
            // A refused write is retried after yielding, so no piece is dropped and all 20000 must
            // arrive in order.
            while (CYCLIC_Write(&shared, p.data(), p.size()) != 1)
                std::this_thread::yield();
        }
    });

    char piece[256];
    int next = 0;
    int mismatches = 0;
    while (next < kPieces) {
        const int n = CYCLIC_Read(&shared, piece, 255);
        if (n <= 0) {
            ASSERT_EQ(n, 0);
            std::this_thread::yield();
            continue;
        }
        if (std::string(piece, n) != pieceFor(next)) ++mismatches;
        ++next;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    // After the producer has joined and every piece was read, the buffer must be empty.
    EXPECT_EQ(CYCLIC_Read(&shared, piece, 255), 0);
}

// The two sides sleep until the other has moved, and wake as soon as it has.
TEST(CyclicBufferWakeUps, AStoredPieceWakesTheConsumerAndARemovedOneTheProducer) {
    static CyclicBuffer shared;
    CYCLIC_InitBuffer(&shared);
    // With nothing stored, the wait gives up after its 20 ms and returns false.
    EXPECT_FALSE(CYCLIC_WaitForPiece(&shared, 20)) << "an empty buffer has no piece";

    std::atomic<bool> woke{false};
    std::thread consumer([&] { woke = CYCLIC_WaitForPiece(&shared, 10000); });
    // The 50 ms pause checks the consumer is still waiting before the write; the 5 s bound shows
    // the write woke it, not its 10 s timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woke.load());
    const auto stored = std::chrono::steady_clock::now();
    ASSERT_EQ(CYCLIC_Write(&shared, "D1", 2), 1);
    consumer.join();
    EXPECT_TRUE(woke.load());
    EXPECT_LT(std::chrono::steady_clock::now() - stored, std::chrono::seconds(5));

    // Fill the ring: 3 pieces of 100 bytes (303 places) leave no room for a fourth.
    const std::string hundred(100, 'x');
    char out[256];
    // Removes "D1" so the three 100-byte pieces start from an empty ring.
    ASSERT_EQ(CYCLIC_Read(&shared, out, 255), 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(CYCLIC_Write(&shared, hundred.data(), 100), 1);
    // A fourth 100-byte piece would need 101 more places, 404 in all; a 10-byte piece needs 11,
    // giving 314, which fits.
    EXPECT_FALSE(CYCLIC_Fits(&shared, 100));
    EXPECT_FALSE(CYCLIC_WaitForRoom(&shared, 100, 20));
    EXPECT_TRUE(CYCLIC_WaitForRoom(&shared, 10, 20)) << "a small piece still fits";

    woke = false;
    std::thread producer([&] { woke = CYCLIC_WaitForRoom(&shared, 100, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woke.load());
    // Reading one 100-byte piece frees 101 places and must wake the waiting producer; two pieces
    // remain, so HasPiece is still true.
    ASSERT_EQ(CYCLIC_Read(&shared, out, 255), 100);
    producer.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(CYCLIC_HasPiece(&shared));
}

// A producer that waits for room instead of dropping: every piece arrives, in order, with a
// consumer that sleeps until pieces are stored.
TEST(CyclicBufferWakeUps, AProducerThatWaitsForRoomLosesNothing) {
    static CyclicBuffer shared;
    CYCLIC_InitBuffer(&shared);
    constexpr int kPieces = 5000;
    std::thread producer([&] {
        for (int i = 0; i < kPieces; ++i) {
            const std::string p =
                "D" + std::to_string(i) + std::string(static_cast<size_t>(i % 80), 'y');
            // The wait's result is ignored: the write is retried after every wake or 1 s timeout,
            // so a piece is never given up.
            while (CYCLIC_Write(&shared, p.data(), p.size()) != 1)
                CYCLIC_WaitForRoom(&shared, static_cast<unsigned>(p.size()), 1000);
        }
    });
    char piece[256];
    int next = 0;
    int wrong = 0;
    while (next < kPieces) {
        // A 5 s wait with no piece ends the loop early, so the count check below fails instead of
        // the test hanging.
        if (!CYCLIC_WaitForPiece(&shared, 5000)) break;
        int n;
        // Each wake drains every stored piece, since one wake can follow several writes.
        while ((n = CYCLIC_Read(&shared, piece, 255)) > 0) {
            const std::string expected =
                "D" + std::to_string(next) + std::string(static_cast<size_t>(next % 80), 'y');
            if (std::string(piece, static_cast<size_t>(n)) != expected) ++wrong;
            ++next;
        }
    }
    producer.join();
    EXPECT_EQ(next, kPieces);
    EXPECT_EQ(wrong, 0);
}

} // namespace
