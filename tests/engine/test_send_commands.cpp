// The command passes of the send thread: group lines built from the control table, queued and
// repeated groups, text commands, retries and the spectrum hand-over. The port record's write
// operation is replaced by a recorder, which also tells whether the write claimed the handshake
// (wait modes 1 and -2) and then frees it, as an answering device would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "engine/pending_letters.h"
#include "runtime/userint.h"
#include "serial/port_work.h"
#include "serial/status_write.h"
#include "support_panels.h"

namespace {

// One recorded write: the text, and whether the handshake was claimed when the write began. The
// defaulted == lets a whole list be compared in one EXPECT_EQ.
struct Written {
    std::string text;
    bool claimed; // the handshake was claimed for this write
    bool operator==(const Written&) const = default;
};
// Every write of the current test, in order; SetUp clears it.
std::vector<Written> gWritten;
int gFailures = 0;                  // the next writes that fail
std::function<void()> gDuringWrite; // runs inside each write, as a person may act meanwhile

// Replaces port->write. It records whether the status write was waiting, runs gDuringWrite, then
// calls FinishWaitCom to free the handshake so the next write does not wait for it. While
// gFailures is above 0 it counts down by one and returns -4; otherwise it returns the text length
// plus 1.
int RecordingWrite(PortRecord*, const char* text, int32_t waitMode) {
    EXPECT_EQ(waitMode, WAIT_MODE_NONE) << "the handshake is waited for before the write";
    gWritten.push_back({text, GetStatusWrite().waiting == 1});
    if (gDuringWrite) gDuringWrite();
    FinishWaitCom();
    if (gFailures > 0) {
        --gFailures;
        return -4;
    }
    return static_cast<int>(std::string(text).size()) + 1;
}

// The texts of gWritten without their claim flags, for tests that check only order and content.
std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (const auto& w : gWritten)
        v.push_back(w.text);
    return v;
}

class SendCommands : public EngineTest {
  protected:
    AppRecord& app = TheAppRecord();
    PortRecord* port = PortWork_Record();

    // The status write is initialized before any write, so RecordingWrite can read the handshake
    // state. The hooks are reset, so failures or in-write actions from an earlier test do not
    // carry over.
    void SetUp() override {
        EngineTest::SetUp();
        InitializeStatusWrite();
        gWritten.clear();
        gFailures = 0;
        gDuringWrite = nullptr;
        port->write = RecordingWrite;
    }
    // Puts back PortWork_Write and frees the status write, undoing SetUp in reverse order.
    void TearDown() override {
        gDuringWrite = nullptr;
        port->write = PortWork_Write;
        UninitializeStatusWrite();
        EngineTest::TearDown();
    }
    // Takes the panel's control table afresh and keeps it in table_, so the returned pointer stays
    // valid until the next call. Returns nullptr when no group has the letter.
    const CommandGroup* Group(char letter) {
        table_ = app.mainPanel.table();
        for (int g = 0; g < table_->groupCount; ++g)
            if (table_->groups[g].letter == letter) return &table_->groups[g];
        return nullptr;
    }
    // Fires a commit on the named control, as a person changing it would.
    void Commit(int panel, const std::string& name) {
        FireCtrlEvent(panel, CtrlId(panel, name), EVENT_COMMIT);
    }

  private:
    // Holds the shared table, so a CommandGroup pointer returned by Group does not dangle.
    std::shared_ptr<ControlTable> table_;
};

// --- group lines ---------------------------------------------------------------------------

struct LineCase {
    // One case: a label for failure messages, the controls to bind, the letter of the group to
    // build, and the line expected.
    const char* what;
    std::vector<FixtureCtrl> controls;
    char letter;
    std::string line;
};

TEST_F(SendCommands, GroupLinesFollowThePositionsOfTheGroup) {
    // 300 characters is more than a line holds: "Y:" plus 247 characters already reaches the
    // 249-character limit.
    const std::string longText(300, 'a');
    // A line is the letter, a colon, and the position values joined by commas, from position 0 up
    // to the first absent position. G_D_INQ_3 is never reached because position 2 is absent. A
    // switched-off "1_" enable switch sends 0 for its position. The P values fit 4095 × percent /
    // 100 with the fraction dropped: 50 gives 2047.5, sent as 2047.
    const std::vector<LineCase> cases = {
        {"two positions", {Int("G_D_INQ_0", 50), Int("G_D_INQ_1", 0)}, 'G', "G:50,0"},
        {"enable switch off sends 0",
         {Int("G_D_INQ_0", 50), Int("G_D_INQ_1", 7), Toggle("1_G_D_INQ_1", false)},
         'G',
         "G:50,0"},
        {"enable switch on sends the value",
         {Int("G_D_INQ_0", 50), Int("G_D_INQ_1", 7), Toggle("1_G_D_INQ_1", true)},
         'G',
         "G:50,7"},
        {"a gap ends the line",
         {Int("G_D_INQ_0", 1), Int("G_D_INQ_1", 2), Int("G_D_INQ_3", 4)},
         'G',
         "G:1,2"},
        {"empty position 0 gives the bare letter", {Int("Z_D_INQ_1", 9)}, 'Z', "Z"},
        {"text value", {Text("Y_S_INL", "abc")}, 'Y', "Y:abc"},
        {"percent counts of P",
         {Float("P_F_INW_0", 50.0), Float("P_F_INW_1", 100.0)},
         'P',
         "P:2047,4095"},
        {"over-long text is cut to 249 characters",
         {Text("Y_S_INL", longText)},
         'Y',
         "Y:" + longText.substr(0, 247)},
    };
    // The model is reset and the panel bound again for each case, so no case sees controls from an
    // earlier one.
    for (const auto& c : cases) {
        ResetUserInterfaceModelForTesting();
        const int panel = BindMain(c.controls);
        const CommandGroup* group = Group(c.letter);
        ASSERT_NE(group, nullptr) << c.what;
        // Only the text is compared here; the position texts are checked by the tests below.
        EXPECT_EQ(MainWorking_BuildGroupLine(panel, *group).text, c.line) << c.what;
    }
}

TEST_F(SendCommands, ManyLongValuesAreCutAtTheLineLimitWithoutOverrun) {
    std::vector<FixtureCtrl> controls;
    // Twenty text positions Y_S_INL_0..19 of 40 letters each: 'a' for position 0, 'b' for position
    // 1, and so on.
    for (int i = 0; i < 20; ++i)
        controls.push_back(Text("Y_S_INL_" + std::to_string(i), std::string(40, 'a' + i % 26)));
    const int panel = BindMain(controls);
    const CommandGroup* group = Group('Y');
    ASSERT_NE(group, nullptr);
    const GroupLine built = MainWorking_BuildGroupLine(panel, *group);
    const std::string& line = built.text;
    // The line stops exactly at the limit and no further.
    ASSERT_EQ(line.size(), static_cast<size_t>(kGroupLineLimit));
    // "Y:", then 41 characters per value with its comma: the seventh value keeps one character.
    EXPECT_EQ(line.substr(0, 45), "Y:" + std::string(40, 'a') + ",bb");
    // The last four characters, at 245..248, are the end of the sixth value "ff", its comma, and
    // the single "g" kept from the seventh.
    EXPECT_EQ(line.substr(kGroupLineLimit - 4), "ff,g");
    // The position texts are what the line holds: six whole values and the one character kept.
    ASSERT_EQ(built.positions.size(), 7u);
    EXPECT_EQ(built.positions[0], std::string(40, 'a'));
    EXPECT_EQ(built.positions[5], std::string(40, 'f'));
    EXPECT_EQ(built.positions[6], "g");
}

// Each position's text is the one the line holds, also for a switched-off position.
TEST_F(SendCommands, GroupLineGivesTheTextOfEachPosition) {
    // Position 1 is switched off, so its 100 percent goes out as 0, and the positions hold "0"
    // rather than "4095".
    const int panel = BindMain(
        {Float("P_F_INW_0", 50.0), Float("P_F_INW_1", 100.0), Toggle("1_P_F_INW_1", false)});
    const CommandGroup* group = Group('P');
    ASSERT_NE(group, nullptr);
    const GroupLine built = MainWorking_BuildGroupLine(panel, *group);
    EXPECT_EQ(built.text, "P:2047,0");
    EXPECT_EQ(built.positions, (std::vector<std::string>{"2047", "0"}));
}

// --- passes ----------------------------------------------------------------------------------

TEST_F(SendCommands, QueuedGroupGoesOnlyWithItsLetterAndTakesOneCopy) {
    // H_D_IN0_0 goes on every pass in which the main panel is pending; G_D_INQ goes only when its
    // letter is queued.
    const int panel = BindMain({Int("G_D_INQ_0", 40), Int("G_D_INQ_1", 0), Int("H_D_IN0_0", 3)});
    // Marks the main panel as having something to send; the pass clears the mark.
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"H:3"})) << "a plain group goes on every run";
    EXPECT_EQ(app.mainPanel.pending.load(), 0);

    gWritten.clear();
    // Each commit of a G control queues one copy of 'G', so two commits fill two slots.
    Commit(panel, "G_D_INQ_0");
    Commit(panel, "G_D_INQ_1");
    // One pass takes a single copy: the G line goes once and is written before H.
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"G:40,0", "H:3"}));
    EXPECT_EQ(app.mainPanel.pendingLetters[0].load(), 0) << "the first copy was taken";
    EXPECT_EQ(app.mainPanel.pendingLetters[1].load(), 'G') << "the second waits for a later run";

    gWritten.clear();
    // The second copy goes out on this pass, and afterwards every slot is empty.
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"G:40,0", "H:3"}));
    for (const auto& slot : app.mainPanel.pendingLetters)
        EXPECT_EQ(slot.load(), 0);
}

// A number converted on its way out (a percentage in device counts, a mapped value) shows in its
// tip what the device got; a number sent as it is shown gets no such tip.
TEST_F(SendCommands, ConvertedNumbersShowTheValueSentInTheirTip) {
    // The mapping 5_K_D_IN0_0 holds 2.5, so K's 7 becomes 17.5 and goes out as 17.
    const int panel =
        BindMain({Float("P_F_INW_0", 50.0), Float("P_F_INW_1", 100.0), Int("H_D_IN0_0", 3),
                  Int("K_D_IN0_0", 7), Float("5_K_D_IN0_0", 2.5)});
    Commit(panel, "5_K_D_IN0_0"); // the mapping takes effect when it is committed
    Commit(panel, "P_F_INW_0");   // the "P" group goes when its letter is queued
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"P:2047,4095", "H:3", "K:17"}));
    // Reads a control's tooltip text; an empty text means no tip was set.
    auto tip = [&](const char* name) {
        std::string text;
        GetCtrlAttribute(panel, CtrlId(panel, name), ATTR_TOOLTIP_TEXT, &text);
        return text;
    };
    EXPECT_EQ(tip("P_F_INW_0"), "Sent to the device as 2047");
    EXPECT_EQ(tip("P_F_INW_1"), "Sent to the device as 4095");
    EXPECT_EQ(tip("K_D_IN0_0"), "Sent to the device as 17");
    // H is sent exactly as shown, so it gets no tip.
    EXPECT_EQ(tip("H_D_IN0_0"), "");
}

// The tip tells what went out, even when the value changes while its line is being written.
TEST_F(SendCommands, TipShowsTheValueOfTheLineThatWentOut) {
    const int panel = BindMain({Float("P_F_INW_0", 50.0), Float("P_F_INW_1", 100.0)});
    Commit(panel, "P_F_INW_0");
    // Runs inside the write of the P line and changes position 0 to 10 while that line is going
    // out.
    gDuringWrite = [panel] { SetCtrlVal(panel, CtrlId(panel, "P_F_INW_0"), 10.0f); };
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"P:2047,4095"}));
    std::string tip;
    GetCtrlAttribute(panel, CtrlId(panel, "P_F_INW_0"), ATTR_TOOLTIP_TEXT, &tip);
    // The tip comes from the line as it was built, not from the control read again after the
    // write.
    EXPECT_EQ(tip, "Sent to the device as 2047");
}

TEST_F(SendCommands, RepeatGroupIsWrittenTwiceAroundTheTextCommands) {
    // The written order is A, C, the text command X, then A again: A_D_INL goes both before and
    // after the text commands.
    const int panel =
        BindMain({Int("A_D_INL_0", 5), Int("C_D_IN0_0", 6), Text("CMD", "X:1"), Button("9_CMD")});
    // The "9_" button queues the text of CMD as a text command.
    Commit(panel, "9_CMD");
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"A:5", "C:6", "X:1", "A:5"}));
}

TEST_F(SendCommands, WaitModesFollowTheGroupsWaitReply) {
    // R and W lines claim the handshake for their write and Q does not. All three go out in the
    // order R, Q, W, although only Q and W were committed.
    const int panel = BindMain({Int("R_D_INR_0", 1), Int("Q_D_INQ_0", 2), Int("W_D_INW_0", 3)});
    Commit(panel, "Q_D_INQ_0");
    Commit(panel, "W_D_INW_0");
    MainWorking_SendInComands(&app);
    EXPECT_EQ(gWritten, (std::vector<Written>{{"R:1", true}, {"Q:2", false}, {"W:3", true}}));
}

TEST_F(SendCommands, TextCommandsAreSentOnceInSlotOrderAndCut) {
    const std::string longText(250, 'x');
    // THREE is empty, yet it is still written once, as an empty line.
    const int panel = BindMain({Text("ONE", "O:1"), Button("9_ONE"), Text("TWO", longText),
                                Button("9_TWO"), Text("THREE", ""), Button("9_THREE")});
    // Committed in the order TWO, ONE, THREE, each taking the next free slot. They go out in that
    // order.
    Commit(panel, "9_TWO");
    Commit(panel, "9_ONE");
    Commit(panel, "9_THREE");
    gFailures = 3; // a failed text command is not tried again
    MainWorking_SendInComands(&app);
    // The 250 x's are cut to kTextCommandLimit characters.
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{longText.substr(0, kTextCommandLimit), "O:1", ""}));
    // Every text slot is emptied by the pass, including those whose write failed.
    for (const auto& slot : app.mainPanel.pendingTextCtrls)
        EXPECT_EQ(slot.load(), 0);
}

TEST_F(SendCommands, FailingGroupLineIsTriedElevenTimesAtMost) {
    BindMain({Int("H_D_IN0_0", 3), Int("J_D_IN0_0", 4)});
    app.mainPanel.pending.store(1);
    // With three failures, H is written four times (three failing, one succeeding), then J once.
    gFailures = 3;
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"H:3", "H:3", "H:3", "H:3", "J:4"}));

    gWritten.clear();
    // With every write failing, each line is tried 11 times: H at 0..10 and J at 11..21, 22 writes
    // in all.
    gFailures = 100;
    MainWorking_SendInComands(&app);
    ASSERT_EQ(gWritten.size(), 22u);
    EXPECT_EQ(gWritten.front().text, "H:3");
    EXPECT_EQ(gWritten[11].text, "J:4") << "dropped after 11 attempts";
}

TEST_F(SendCommands, DialogPanelIsSentOnlyWhenItIsPending) {
    BindMain({Int("H_D_IN0_0", 3)});
    // A second panel holding a K control; it is bound below as the dialog.
    const int dialog = LoadFixturePanel({Int("K_D_IN0_0", 8)});
    MainWorking_InitOtherPanel(&app, nullptr, dialog);
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    // Only the main panel was pending, so K stays unsent.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"H:3"}));
    gWritten.clear();
    app.otherPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"H:3", "K:8"}));
    // The pass clears the dialog's pending flag, as it does the main panel's.
    EXPECT_EQ(app.otherPanel.pending.load(), 0);
}

int gSpectrumSignals = 0;
TEST_F(SendCommands, SpectrumHookOnlyAfterTheQueuedPGroupWasWritten) {
    gSpectrumSignals = 0;
    // Counts calls to spectrumLedCommandSent.
    MainWorking_Handovers().spectrumLedCommandSent = [](AppRecord*) { ++gSpectrumSignals; };
    // P_D_INQ is a queued group, so a pass writes it only once its letter is queued.
    BindMain({Int("P_D_INQ_0", 10), Int("P_D_INQ_1", 20), Int("H_D_IN0_0", 3)});
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(gSpectrumSignals, 0) << "no P letter was taken";
    // "4_P_SPC" queues 'P', the letter after the digit prefix.
    ASSERT_EQ(MainWorking_AddToBuf(&app.mainPanel, "4_P_SPC"), 1);
    MainWorking_SendInComands(&app);
    EXPECT_EQ(gSpectrumSignals, 1);
    EXPECT_EQ(Texts().back(), "H:3");
    // 10 and 20 percent fit 4095 × percent / 100 cut to whole numbers: 409.5 becomes 409, and 819
    // stays 819.
    EXPECT_EQ(Texts()[Texts().size() - 2], "P:409,819") << "percent counts of P";

    // A P line whose every write failed did not go out: the spectrum run is not told it did.
    gFailures = 1000;
    ASSERT_EQ(MainWorking_AddToBuf(&app.mainPanel, "4_P_SPC"), 1);
    MainWorking_SendInComands(&app);
    // Every write fails, so the P line never goes out and the count stays at 1.
    EXPECT_EQ(gSpectrumSignals, 1);
}

TEST_F(SendCommands, NothingIsWrittenOnceStopFlagIsSet) {
    BindMain({Int("H_D_IN0_0", 3)});
    // With stopFlag set before the pass, even a pending panel writes nothing.
    app.stopFlag.store(1);
    app.mainPanel.pending.store(1);
    MainWorking_SendInComands(&app);
    EXPECT_TRUE(gWritten.empty());
}

TEST_F(SendCommands, AddToBufQueuesTheLetterAfterTheDigitPrefix) {
    // The prefix "4_" is skipped, 'P' goes into slot 0, and pending is set.
    EXPECT_EQ(MainWorking_AddToBuf(&app.mainPanel, "4_P_SPC"), 1);
    EXPECT_EQ(app.mainPanel.pendingLetters[0].load(), 'P');
    EXPECT_EQ(app.mainPanel.pending.load(), 1);
    // Four more calls fill slots 1..4. Copies of the same letter each take a slot of their own.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MainWorking_AddToBuf(&app.mainPanel, "G"), 1);
    EXPECT_EQ(MainWorking_AddToBuf(&app.mainPanel, "G"), 0) << "all five slots are taken";
}

} // namespace
