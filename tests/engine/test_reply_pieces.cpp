// What the reply thread makes of each piece: the entry rule (fixed fields, digit-addressed
// entries, whole lines, the traffic view), on/off reports, the version phase, PC control and the
// hand-overs to the data log and the graphs; and the thread taking every waiting piece.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/binding.h"
#include "engine/engine_thread_bodies.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "runtime/system.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/cyclic_buffer.h"
#include "support_panels.h"

namespace {

// Calls that the hooks below record, in the order they arrive, as "version ", "log " or "graph "
// followed by the piece. SetUp clears it, so each test compares only its own calls.
std::vector<std::string> gCalls;

// SetUp puts this into app.ops.CheckVersionStatus. It reads the line as a terminated string and
// ignores the length.
void RecordVersion(AppRecord*, const char* line, int) {
    gCalls.push_back(std::string("version ") + line);
}
// Copies exactly length bytes, so a piece need not be terminated, and a comma or semicolon inside
// it survives in the recorded text.
void RecordLog(void*, const char* piece, int length) {
    gCalls.push_back("log " + std::string(piece, static_cast<size_t>(length)));
}
void RecordGraph(void*, const char* piece, int length) {
    gCalls.push_back("graph " + std::string(piece, static_cast<size_t>(length)));
}

// A plain text box with no starting text; the traffic view tests use it for 3_ALL_OUT.
FixtureCtrl TextBox(const std::string& name) {
    return {"QPlainTextEdit", name, ""};
}

// Reads a control's value as text whatever its type, so a numeric control compares as its printed
// number: D_D_OUT_1 reads "20".
std::string Shown(int panel, int control) {
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}

class ReplyPieces : public EngineTest {
  protected:
    AppRecord& app = TheAppRecord();
    // Every test starts past the version phase (versionFlag 1), with the version hook recording
    // and the reply ring set up by CYCLICK_BUF_INIT_POINTERS. A test that needs the version phase
    // sets the flag back to 0 itself.
    void SetUp() override {
        EngineTest::SetUp();
        gCalls.clear();
        app.ops.CheckVersionStatus = RecordVersion;
        app.versionFlag.store(1);
        CYCLICK_BUF_INIT_POINTERS();
    }
    // Hands over the piece with its explicit length, as the reply thread passes what it read.
    void Dispatch(const std::string& piece) {
        MainWorking_DispatchPiece(&app, piece.c_str(), static_cast<int>(piece.size()));
    }
};

// One table row: a label for failure messages, the piece to dispatch, and the controls to check
// afterwards. Controls that are not listed are not checked.
struct EntryCase {
    const char* what;
    std::string piece;
    std::vector<std::pair<const char*, std::string>> expected; // control -> text afterwards
};

TEST_F(ReplyPieces, EntriesTakeTheirFieldsOfThePiece) {
    // Every control starts at "-" (or -1), so a control the piece did not reach still reads its
    // start value.
    const std::vector<FixtureCtrl> controls = {Text("D_S_OUT_0", "-"), Text("D_S_OUT_1", "-"),
                                               Text("D_S_OUT", "-"),   Text("D_S_OUT_2", "-"),
                                               Int("D_D_OUT_1", -1),   Text("V_S_OUO_1", "-"),
                                               Text("V_S_OUO_0", "-"), Text("B_S_OUT", "-")};
    // Fields sit at fixed offsets: the letter, then five characters per field and one separator.
    // Field 0 is characters 1..5, field 1 is 7..11 and field 2 is 13..17. In "D00010," field 1
    // would begin at 7, which equals the length, so D_S_OUT_1 stays "-". A "V" piece takes its
    // second character as the address and the rest as the text: "V1ABC" writes "ABC" into
    // V_S_OUO_1.
    const std::vector<EntryCase> cases = {
        {"fixed fields and the whole line",
         "D00010,00020",
         {{"D_S_OUT_0", "00010"},
          {"D_S_OUT_1", "00020"},
          {"D_S_OUT", "D00010,00020"},
          {"D_S_OUT_2", "-"},
          {"D_D_OUT_1", "20"}}},
        {"three fields", "D01234,00567,01000", {{"D_S_OUT_1", "00567"}, {"D_S_OUT_2", "01000"}}},
        {"a short last field takes what is there", "D01234,005", {{"D_S_OUT_1", "005"}}},
        {"a field starting at the end leaves the control", "D00010,", {{"D_S_OUT_1", "-"}}},
        {"a field beyond the end leaves the control",
         "D1",
         {{"D_S_OUT_0", "1"}, {"D_S_OUT_1", "-"}}},
        {"another separator is kept in the whole line",
         "D00010;00020",
         {{"D_S_OUT_0", "00010"}, {"D_S_OUT", "D00010;00020"}}},
        {"digit-addressed", "V1ABC", {{"V_S_OUO_1", "ABC"}, {"V_S_OUO_0", "-"}}},
        {"another digit", "V0xy", {{"V_S_OUO_1", "-"}, {"V_S_OUO_0", "xy"}}},
        {"a digit-addressed piece of one character", "V", {{"V_S_OUO_1", "-"}, {"V_S_OUO_0", "-"}}},
        {"another letter changes nothing", "X00001,00002", {{"D_S_OUT_0", "-"}, {"D_S_OUT", "-"}}},
        {"on/off reports reach no entry", "B0,1", {{"B_S_OUT", "-"}}},
    };
    for (const auto& c : cases) {
        // The model is reset and the panel bound again for each case, so no case sees what an
        // earlier one wrote.
        ResetUserInterfaceModelForTesting();
        const int panel = BindMain(controls);
        Dispatch(c.piece);
        for (const auto& [name, text] : c.expected)
            EXPECT_EQ(Shown(panel, CtrlId(panel, name)), text) << c.what << ": " << name;
    }
}

TEST_F(ReplyPieces, ThePieceReachesBothPanelsAndTheHandOversFirst) {
    // Both hand-overs record into gCalls, so their order relative to each other is visible.
    MainWorking_Handovers().logAddPoints = RecordLog;
    MainWorking_Handovers().graphAddPoints = RecordGraph;
    const int panel = BindMain({Text("D_S_OUT_0", "")});
    const int dialog = LoadFixturePanel({Text("D_S_OUT_1", "")});
    // Binds the dialog as the second panel. Field 0 then lands on the main panel and field 1 on
    // the dialog.
    MainWorking_InitOtherPanel(&app, nullptr, dialog);
    Dispatch("D00001,00002");
    EXPECT_EQ(Shown(panel, CtrlId(panel, "D_S_OUT_0")), "00001");
    EXPECT_EQ(Shown(dialog, CtrlId(dialog, "D_S_OUT_1")), "00002");
    // An on/off report fills no entry, but it is still handed to the data log and the graphs.
    Dispatch("B0,1");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"log D00001,00002", "graph D00001,00002",
                                                "log B0,1", "graph B0,1"}));
}

TEST_F(ReplyPieces, OnOffReportSwitchesTheLists) {
    // B_OUD_0 holds the ON and OFF lists of control names; STOPCOMAND holds its configured text.
    const int panel = BindMain({Button("4_O"), Button("9_STOPCOMAND"), Text("STOPCOMAND", "O:0"),
                                Text("B_OUD_0", "ON=4_O;OFF=9_STOPCOMAND;")});
    // Starts at -1, so a failed attribute read cannot pass as either 0 or 1.
    auto dimmed = [&](const char* name) {
        int d = -1;
        GetCtrlAttribute(panel, CtrlId(panel, name), ATTR_DIMMED, &d);
        return d;
    };
    // Report value 1 dims the controls on the ON list and undims those on the OFF list; value 0
    // swaps them.
    Dispatch("B0,1");
    EXPECT_EQ(dimmed("4_O"), 1);
    EXPECT_EQ(dimmed("9_STOPCOMAND"), 0);
    Dispatch("B0,0");
    EXPECT_EQ(dimmed("4_O"), 0);
    EXPECT_EQ(dimmed("9_STOPCOMAND"), 1);
}

TEST_F(ReplyPieces, BeforeTheVersionAnswerEveryPieceGoesToTheVersionCheck) {
    MainWorking_Handovers().logAddPoints = RecordLog;
    const int panel = BindMain({Text("D_S_OUT_0", "-")});
    // With versionFlag 0 the piece goes only to the version check. No entry changes, and the log
    // hand-over is not called even though it is set.
    app.versionFlag.store(0);
    Dispatch("D01234");
    EXPECT_EQ(Shown(panel, CtrlId(panel, "D_S_OUT_0")), "-");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"version D01234"}));
}

TEST_F(ReplyPieces, WithoutPcControlPiecesAreDropped) {
    MainWorking_Handovers().logAddPoints = RecordLog;
    MainWorking_Handovers().graphAddPoints = RecordGraph;
    const int panel = BindMain({Text("D_S_OUT_0", "-")});
    // Without PC control the piece reaches neither the entries nor either hand-over.
    app.pcControl.store(0);
    Dispatch("D01234");
    EXPECT_EQ(Shown(panel, CtrlId(panel, "D_S_OUT_0")), "-");
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ReplyPieces, AStoppedConnectionChangesNoControl) {
    const int panel = BindMain({Text("D_S_OUT_0", "-")});
    // With stopFlag set, the piece does not reach the entry.
    app.stopFlag.store(1);
    Dispatch("D01234");
    EXPECT_EQ(Shown(panel, CtrlId(panel, "D_S_OUT_0")), "-");
}

TEST_F(ReplyPieces, TrafficViewGetsATimeStampLineAndEveryPiece) {
    BindMain({Text("D_S_OUT_0", "")});
    const int dialog = LoadFixturePanel({TextBox("3_ALL_OUT"), Toggle("5O_3_ALL_OUT", false)});
    MainWorking_InitOtherPanel(&app, nullptr, dialog);
    const int view = CtrlId(dialog, "3_ALL_OUT");
    double now = 0.0;
    GetCurrentDateTime(&now);
    // Moving the start two seconds back makes the printed seconds at least 2. The upper bound of
    // 30 leaves room for a slow run.
    app.startTime.store(now - 2.0);
    Dispatch("D00001");
    // A piece with an unknown letter fills no entry, but it still gets its own line in the traffic
    // view.
    Dispatch("X");
    const std::string text = Shown(dialog, view);
    // "\n<seconds>  ,    <piece>" per piece, the seconds counted from startTime.
    ASSERT_EQ(text.rfind("\n", 0), 0u) << text;
    // The first line lies between the leading newline and the next one.
    const size_t second = text.find('\n', 1);
    ASSERT_NE(second, std::string::npos) << text;
    const std::string first = text.substr(1, second - 1);
    const size_t comma = first.find("  ,    ");
    ASSERT_NE(comma, std::string::npos) << first;
    // The separator (two spaces, a comma, four spaces) is 7 characters long, so the piece starts 7
    // past where the separator is found.
    EXPECT_EQ(first.substr(comma + 7), "D00001");
    const double seconds = std::stod(first.substr(0, comma));
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 30.0);
    // With seconds between 2 and 10, the text is one digit, a point and six decimals: 8
    // characters, such as "2.000153".
    EXPECT_EQ(first.substr(0, comma).size(), 8u) << "%f gives six decimals";
    // Searching from the end of the first line finds the second piece's line.
    EXPECT_NE(text.find("  ,    X", second), std::string::npos);
}

TEST_F(ReplyPieces, KeepViewFlagPutsTheScrollPositionBack) {
    BindMain({});
    // The Stop Autoscroll toggle starts on.
    const int dialog = LoadFixturePanel({TextBox("3_ALL_OUT"), Toggle("5O_3_ALL_OUT", true)});
    MainWorking_InitOtherPanel(&app, nullptr, dialog);
    const int view = CtrlId(dialog, "3_ALL_OUT");
    // Five lines first, so the view has lines to scroll back over.
    for (int i = 0; i < 5; ++i)
        Dispatch("D0000" + std::to_string(i));
    // Scrolls the view back, as a person would, before the next piece arrives.
    ASSERT_EQ(SetCtrlAttribute(dialog, view, ATTR_FIRST_VISIBLE_LINE, 2), 0);
    Dispatch("D00009");
    int line = -1;
    GetCtrlAttribute(dialog, view, ATTR_FIRST_VISIBLE_LINE, &line);
    EXPECT_EQ(line, 2) << "Stop Autoscroll keeps the view";

    // Switched off (its mapping callback copies the value): the view follows the end again.
    const int keep = CtrlId(dialog, "5O_3_ALL_OUT");
    // Setting the value alone is not enough: the commit event runs the callback, and the engine
    // sees the new value only through that callback.
    SetCtrlVal(dialog, keep, 0);
    FireCtrlEvent(dialog, keep, EVENT_COMMIT);
    Dispatch("D00010");
    GetCtrlAttribute(dialog, view, ATTR_FIRST_VISIBLE_LINE, &line);
    // With autoscroll back on, the new piece moves the first visible line past 2.
    EXPECT_GT(line, 2);
}

TEST_F(ReplyPieces, ArriveOutBufStoresAPieceAsTheReceiveCallbackDoes) {
    // Three bytes with no terminator, the first with bit 7 set. 0xC4 with bit 7 cleared is 0x44,
    // which is "D".
    const char raw[] = {'\xC4', '1', '2'};
    EXPECT_EQ(MainWorking_ArriveOutBuf(nullptr, raw, 3), 1);
    // Goes through the ops table, as the receive callback calls it. A length of 258 modulo 256 is
    // 2, so "D9" is stored with length 2.
    EXPECT_EQ(app.ops.ArriveOutBuf(nullptr, "D9", 2 + 256), 1) << "length modulo 256";
    // A negative length is refused with -1.
    EXPECT_EQ(MainWorking_ArriveOutBuf(nullptr, "x", -1), -1);
    char piece[256];
    // Pieces come out one per read, in the order they were stored.
    ASSERT_EQ(CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255), 3);
    EXPECT_STREQ(piece, "D12") << "bit 7 cleared";
    ASSERT_EQ(CYCLIC_Read(CYCLIC_ReplyBuffer(), piece, 255), 2);
    EXPECT_STREQ(piece, "D9");
}

std::vector<double> gTimes;
TEST_F(ReplyPieces, ReplyThreadTakesEveryWaitingPieceAtOnce) {
    // Besides recording, the log hook notes when each piece reached it, so the test can measure
    // how far apart the pieces were taken.
    MainWorking_Handovers().logAddPoints = [](void*, const char* piece, int length) {
        RecordLog(nullptr, piece, length);
        gTimes.push_back(MonotonicSeconds());
    };
    gTimes.clear();
    const int panel = BindMain({Text("D_S_OUT_0", "")});
    // 20 pieces of 18 bytes (19 places each) and an empty piece fill the 399-byte ring.
    std::vector<std::string> sent;
    // Every piece is stored before the reader starts, so a single wake-up finds all of them
    // waiting.
    for (int i = 0; i < 20; ++i) {
        char piece[32];
        // Each piece is 18 characters: "D", five digits, then ",00000,00000". The numbers
        // 00000..00019 keep the pieces distinct, and field 0 of the last one reads "00019".
        std::snprintf(piece, sizeof piece, "D%05d,00000,00000", i);
        sent.push_back(std::string("log ") + piece);
        ASSERT_EQ(MainWorking_ArriveOutBuf(nullptr, piece, 18), 1) << i;
        if (i == 9) {
            // The empty piece after the tenth produces no log call: the expected list holds only
            // the 20 real pieces.
            ASSERT_EQ(MainWorking_ArriveOutBuf(nullptr, "", 0), 1);
        }
    }
    // The thread is given the current generation, so it runs as the reply thread of the present
    // connection.
    std::thread reader(
        [&] { MainWorking_RunReplyThread(&app, MainWorking_ConnectionGeneration()); });
    // Polls until the last piece is shown, and gives up after ten seconds so that a stuck thread
    // fails the test instead of hanging it.
    const double end = MonotonicSeconds() + 10.0;
    while (Shown(panel, CtrlId(panel, "D_S_OUT_0")) != "00019" && MonotonicSeconds() < end)
        SleepMs(5);
    // The stop flag ends the thread's loop, and join waits for the thread to finish.
    app.stopFlag.store(1);
    reader.join();
    EXPECT_EQ(gCalls, sent);
    ASSERT_EQ(gTimes.size(), 20u);
    // Taken in one wake-up: one piece per 50 ms would spread them over 950 ms.
    EXPECT_LT(gTimes.back() - gTimes.front(), 0.4);
}

// Wraps the ring's read: notes when a second reader comes in while one is inside, and stays
// inside for a while so that a reader of a replaced connection would meet its successor.
std::atomic<int> gReaders{0};
std::atomic<int> gOverlaps{0};
// fetch_add returns the count from before this reader came in, so a value above 0 means another
// reader is already inside. The 1 ms pause keeps a reader inside long enough for a successor
// started meanwhile to meet it.
int SlowRead(CyclicBuffer* buffer, char* destination, int capacity) {
    if (gReaders.fetch_add(1) > 0) gOverlaps.fetch_add(1);
    SleepMs(1);
    const int n = CYCLIC_Read(buffer, destination, capacity);
    gReaders.fetch_sub(1);
    return n;
}

TEST_F(ReplyPieces, AReplacedConnectionsReplyThreadNeverReadsBesideItsSuccessor) {
    // Pieces go to the version check, which notes their sequence numbers.
    static std::mutex seenMutex;
    // Static, so the lambda below can use them without captures. The mutex guards the vector
    // because reply threads of several connections may call the hook.
    static std::vector<int> seen;
    seen.clear();
    // Version phase: every piece goes to CheckVersionStatus and to nothing else.
    app.versionFlag.store(0);
    app.ops.CheckVersionStatus = [](AppRecord*, const char* piece, int) {
        std::lock_guard guard(seenMutex);
        // Takes the number after the letter: "V00042" gives 42.
        seen.push_back(std::atoi(piece + 1));
    };
    CyclicBuffer* buffer = CYCLIC_ReplyBuffer();
    // Replaces the ring's read, so every read by every reply thread passes through SlowRead.
    buffer->read = SlowRead;
    gOverlaps.store(0);

    std::atomic<bool> stopProducer{false};
    std::thread producer([&] {
        // i advances only after its piece is stored, so each number enters the ring once and in
        // rising order.
        for (int i = 0; !stopProducer.load(); ++i) {
            char piece[16];
            std::snprintf(piece, sizeof piece, "V%05d", i);
            // When the ring is full, the producer waits for room for 6 bytes, with 10 as the wait
            // limit, then tries again. Checking stopProducer lets it end even while the ring stays
            // full.
            while (!stopProducer.load() && MainWorking_ArriveOutBuf(nullptr, piece, 6) != 1)
                CYCLIC_WaitForRoom(buffer, 6, 10);
        }
    });
    // Connections replaced without a pause, as the product panel's port ring does: each new
    // reply thread starts while the previous one may still be inside a read.
    std::vector<std::thread> readers;
    for (int k = 0; k < 25; ++k) {
        // Starts a new connection; the generation read right after it belongs to that connection,
        // while older threads keep older generations.
        MainWorking_BeginConnection();
        const uint32_t generation = MainWorking_ConnectionGeneration();
        readers.emplace_back([this, generation] { MainWorking_RunReplyThread(&app, generation); });
        // Starting a thread every 8 ms keeps several alive at once, so a replaced thread may still
        // be inside a read when its successor starts.
        SleepMs(8);
    }
    // One stop flag ends every reply thread. The producer is stopped only after the readers are
    // joined; its wait loop checks stopProducer, so it ends even with the ring full.
    app.stopFlag.store(1);
    for (auto& reader : readers)
        reader.join();
    stopProducer.store(true);
    producer.join();
    // Restores the ring's own read for the tests that follow.
    buffer->read = CYCLIC_Read;

    // Zero overlaps means no two reply threads were ever inside a read at the same time.
    EXPECT_EQ(gOverlaps.load(), 0);
    // Pieces that a replaced thread took may be dropped, but none is taken twice or out of order.
    ASSERT_FALSE(seen.empty());
    // Strictly rising: no number was seen twice, and none came after a larger one.
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1], seen[i]) << "at " << i;
}

} // namespace
