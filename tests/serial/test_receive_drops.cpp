// Replies dropped by the receive side are said, on stderr and to the debug panel's hand-over:
// the first drop at once, then at most once a second, and what is left when the port closes.
#include "serial/receive_drops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every notice passed to Collect is kept here, and each access goes through g_mutex.
std::mutex g_mutex;
std::vector<std::string> g_said;

void Collect(const char* text) {
    std::lock_guard lock(g_mutex);
    g_said.emplace_back(text);
}

std::vector<std::string> Said() {
    std::lock_guard lock(g_mutex);
    return g_said;
}

class ReceiveDrops : public ::testing::Test {
  protected:
    void SetUp() override {
        // Flushing before the list is cleared sends any count left by an earlier test somewhere
        // other than this test's list.
        PortWork_FlushDropNotice(); // nothing left from an earlier test
        {
            std::lock_guard lock(g_mutex);
            g_said.clear();
        }
        PortWork_SetDropNotice(Collect);
    }
    void TearDown() override { PortWork_SetDropNotice(nullptr); }
};

TEST_F(ReceiveDrops, TheFirstDropIsSaidAtOnceAndLaterOnesAtMostOnceASecond) {
    // The drop total keeps running across tests, so only the difference from this starting value
    // is checked.
    const long before = PortWork_DroppedReplies();
    PortWork_NoteDroppedReplies(0);
    EXPECT_TRUE(Said().empty()) << "nothing dropped, nothing said";
    // Waiting over a second lets any earlier notice's one-second limit pass, so the next drop is
    // announced at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    PortWork_NoteDroppedReplies(3);
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_EQ(Said()[0], "3 replies dropped: the program fell behind");

    // These drops come within the second after the last notice, so they are held; the next note
    // after the second has passed, even of 0, announces 2 + 5 = 7.
    PortWork_NoteDroppedReplies(2);
    PortWork_NoteDroppedReplies(5);
    EXPECT_EQ(Said().size(), 1u) << "a flood of notices";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    PortWork_NoteDroppedReplies(0);
    ASSERT_EQ(Said().size(), 2u);
    EXPECT_EQ(Said()[1], "7 replies dropped: the program fell behind");

    PortWork_NoteDroppedReplies(4);
    // The flush announces the 4 still held and returns that count.
    EXPECT_EQ(PortWork_FlushDropNotice(), 4) << "the rest is said when the port closes";
    ASSERT_EQ(Said().size(), 3u);
    EXPECT_EQ(Said()[2], "4 replies dropped: the program fell behind");
    EXPECT_EQ(PortWork_FlushDropNotice(), 0);
    // 3 + 2 + 5 + 4 = 14 dropped during this test.
    EXPECT_EQ(PortWork_DroppedReplies() - before, 14);
}

TEST_F(ReceiveDrops, WithoutADebugPanelTheNoticeStillGoesToStderr) {
    // With no panel callback set, the notice must still reach stderr.
    PortWork_SetDropNotice(nullptr);
    testing::internal::CaptureStderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    PortWork_NoteDroppedReplies(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("2 replies dropped: the program fell behind\n"), std::string::npos) << err;
    // The collector was removed, so nothing reaches the list.
    EXPECT_TRUE(Said().empty());
}

} // namespace
