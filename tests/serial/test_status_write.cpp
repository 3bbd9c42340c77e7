// The write handshake: claims, refusals, the one-second take-over, release by arriving data,
// and shut-down. Timings use tolerances that hold on a loaded two-core machine.
#include "serial/status_write.h"

#include "runtime/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the steady-clock seconds elapsed since start as a double, so the waits can be checked
// against fractional bounds such as 0.2 or 1.3.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each test gets a freshly initialized handshake variable, which is discarded afterwards, so a
// claim or a finished state never carries over into the next test.
class StatusWriteTest : public ::testing::Test {
  protected:
    void SetUp() override { InitializeStatusWrite(); }
    void TearDown() override { UninitializeStatusWrite(); }
};

TEST_F(StatusWriteTest, BothFieldsStartAtZero) {
    const StatusWrite s = GetStatusWrite();
    EXPECT_EQ(s.waiting, 0);
    EXPECT_EQ(s.claimTime, 0.0);
}

// The claim time must lie between two MonotonicSeconds readings taken around the call, so the
// claim is stamped with that same clock and not with the steady clock.
TEST_F(StatusWriteTest, TheFirstWaitingWriteClaimsAtOnce) {
    const double before = MonotonicSeconds();
    const auto start = Clock::now();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    EXPECT_LT(secondsSince(start), 0.2);
    const StatusWrite s = GetStatusWrite();
    EXPECT_EQ(s.waiting, 1);
    EXPECT_GE(s.claimTime, before);
    EXPECT_LE(s.claimTime, MonotonicSeconds());
}

// The immediate answers of each mode on a free and on a claimed handshake.
struct ModeCase {
    // The value passed to SetWaitCom; it need not be a named mode, as the case with 7 shows.
    int32_t mode;
    // When true, the test claims the handshake itself before calling SetWaitCom.
    bool claimedBefore;
    // The expected return of SetWaitCom: 1 when the write may go out, 0 when it is refused.
    int expected;
};

class StatusWriteModeTest : public StatusWriteTest,
                            public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StatusWriteModeTest, AnswersWithoutWaitingWhenFreeOrRefused) {
    const ModeCase c = GetParam();
    // Claiming with the current time keeps the claim fresh, so a one-second take-over cannot
    // happen within this test.
    if (c.claimedBefore) SetStatusWrite(1, MonotonicSeconds());
    const auto start = Clock::now();
    EXPECT_EQ(SetWaitCom(c.mode), c.expected);
    EXPECT_LT(secondsSince(start), 0.2);
    EXPECT_EQ(GetStatusWrite().waiting, 1)
        << "a claimed handshake stays claimed, a free one is claimed";
}

// Only WAIT_MODE_IF_FREE on a claimed handshake is refused; every mode on a free handshake claims
// it and returns 1, including the unnamed mode 7.
INSTANTIATE_TEST_SUITE_P(Modes, StatusWriteModeTest,
                         ::testing::Values(ModeCase{WAIT_MODE_ANSWER, false, 1},
                                           ModeCase{WAIT_MODE_IF_FREE, false, 1},
                                           ModeCase{WAIT_MODE_NONE, false, 1},
                                           ModeCase{7, false, 1},
                                           ModeCase{WAIT_MODE_IF_FREE, true, 0}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) {
                             // Test names may hold only letters, digits and underscores, so a
                             // negative mode would be spelled with "Minus" before its magnitude;
                             // for example, -1 would give "Minus1".
                             const std::string mode = p.param.mode < 0
                                                          ? "Minus" + std::to_string(-p.param.mode)
                                                          : std::to_string(p.param.mode);
                             // For example, mode 7 on a free handshake gives "Mode7Free".
                             return "Mode" + mode + (p.param.claimedBefore ? "Claimed" : "Free");
                         });

// The second call finds a claim that got no answer, waits until that claim is one second old and
// then takes over; here the wait must fall between 1.0 and 1.3 s.
TEST_F(StatusWriteTest, WithoutAnAnswerTheNextWaitingWriteGoesOutAfterOneSecond) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const auto first = Clock::now();
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const double waited = secondsSince(first);
    EXPECT_GE(waited, 1.0);
    EXPECT_LE(waited, 1.3);
    EXPECT_EQ(GetStatusWrite().waiting, 1) << "a take-over leaves the answer owed";
}

// WAIT_MODE_NONE on a claimed handshake waits for the take-over instead of being refused, as
// ANSWER does.
TEST_F(StatusWriteTest, AnyModeOtherThanIfFreeWaitsLikeModeOne) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const auto first = Clock::now();
    ASSERT_EQ(SetWaitCom(WAIT_MODE_NONE), 1);
    EXPECT_GE(secondsSince(first), 1.0);
}

// A simulated device answers after 300 ms; the second write must leave within 0.25 s of that
// answer and well before the one-second take-over.
TEST_F(StatusWriteTest, AWaitingWriteGoesOutSoonAfterTheAnswerArrives) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    // The device thread writes this value and the test thread reads it.
    std::atomic<double> answeredAt{0.0};
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        answeredAt = MonotonicSeconds();
        FinishWaitCom();
    });
    const double start = MonotonicSeconds();
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const double done = MonotonicSeconds();
    device.join();
    EXPECT_GE(done, answeredAt.load()) << "went out before the answer";
    EXPECT_LT(done - answeredAt.load(), 0.25) << "the answer did not free the waiting write";
    EXPECT_LT(done - start, 0.9);
    EXPECT_EQ(GetStatusWrite().waiting, 1) << "the waiting write is the new claimant";
}

TEST_F(StatusWriteTest, AnAnswerAfterATakeOverFreesTheNextWriter) {
    // A claim dated two seconds back is already older than the take-over age, so the next waiting
    // write takes over without delay.
    const double oldClaim = MonotonicSeconds() - 2.0;
    SetStatusWrite(1, oldClaim);                // an old claim
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1); // take-over at once
    // The take-over renews the claim time, but the answer is owed since the old claim.
    EXPECT_GT(GetStatusWrite().claimTime, oldClaim + 1.5);
    // claimedSince keeps the time of the old claim while claimTime is renewed, and IF_FREE is
    // still refused because the answer is still owed.
    EXPECT_EQ(GetStatusWrite().claimedSince, oldClaim);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 0);
    FinishWaitCom(); // the late answer to the old command
    // Once the late answer has freed the handshake, IF_FREE claims it again, and claimedSince
    // restarts no earlier than this reading.
    const double freedAt = MonotonicSeconds();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 1);
    EXPECT_GE(GetStatusWrite().claimedSince, freedAt);
}

TEST_F(StatusWriteTest, ArrivingDataFreesTheHandshake) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 1);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 0);
    FinishWaitCom();
    EXPECT_EQ(GetStatusWrite().waiting, 0);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 1);
}

TEST_F(StatusWriteTest, SetAndGetReplaceAndCopyTheRecord) {
    SetStatusWrite(1, 42.5);
    StatusWrite s = GetStatusWrite();
    EXPECT_EQ(s.waiting, 1);
    EXPECT_EQ(s.claimTime, 42.5);
    SetStatusWrite(0, 7.0);
    s = GetStatusWrite();
    EXPECT_EQ(s.waiting, 0);
    EXPECT_EQ(s.claimTime, 7.0);
}

// GetPointerToStatusWrite hands out the record with its lock held: FinishWaitCom on another thread
// blocks for the 100 ms until ReleasePointerToStatusWrite, so every pointer taken must be
// released.
TEST_F(StatusWriteTest, ThePointerHoldsTheLockUntilReleased) {
    StatusWrite* record = GetPointerToStatusWrite();
    ASSERT_NE(record, nullptr);
    record->waiting = 1;
    std::atomic<bool> cleared{false};
    std::thread other([&] {
        FinishWaitCom();
        cleared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cleared.load()) << "another thread changed the record while it was locked";
    EXPECT_EQ(record->waiting, 1);
    ReleasePointerToStatusWrite();
    other.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(GetStatusWrite().waiting, 0);
}

// StatusWriteFinish waits for the open claim to reach the take-over age. Afterwards every waiting
// write is refused at once, the pointer is null and the record reads as free.
TEST_F(StatusWriteTest, FinishWaitsForTheClaimAndThenRefusesEveryWaitingWrite) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    const auto start = Clock::now();
    StatusWriteFinish();
    const double waited = secondsSince(start);
    EXPECT_GE(waited, 1.0);
    EXPECT_LE(waited, 1.3);

    const auto after = Clock::now();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 0);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 0);
    EXPECT_LT(secondsSince(after), 0.2) << "a refused write must not wait";
    FinishWaitCom(); // harmless without the variable
    EXPECT_EQ(GetPointerToStatusWrite(), nullptr);
    EXPECT_EQ(GetStatusWrite().waiting, 0);
}

// With no claim open, finishing returns at once, and even WAIT_MODE_ANSWER is refused afterwards.
TEST_F(StatusWriteTest, FinishOnAFreeHandshakeReturnsAtOnce) {
    const auto start = Clock::now();
    StatusWriteFinish();
    EXPECT_LT(secondsSince(start), 0.2);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 0);
}

// Uninitializing from another thread while a write waits wakes that write with 0 before its
// one-second take-over would come.
TEST_F(StatusWriteTest, AWriterWaitingWhenTheVariableIsDiscardedIsRefused) {
    ASSERT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        UninitializeStatusWrite();
    });
    const auto start = Clock::now();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 0);
    EXPECT_LT(secondsSince(start), 0.9);
    closer.join();
}

// This test uses no fixture because it drives the variable's lifetime itself; the second
// InitializeStatusWrite replaces a claimed variable with a free one.
TEST(StatusWriteLifetime, WithoutTheVariableEveryWaitingWriteIsRefused) {
    UninitializeStatusWrite();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 0);
    EXPECT_EQ(SetWaitCom(WAIT_MODE_IF_FREE), 0);
    InitializeStatusWrite();
    EXPECT_EQ(SetWaitCom(WAIT_MODE_ANSWER), 1);
    InitializeStatusWrite(); // a new variable starts free
    EXPECT_EQ(GetStatusWrite().waiting, 0);
    UninitializeStatusWrite();
}

} // namespace
