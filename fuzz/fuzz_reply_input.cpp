// The receive side and the reply dispatch of bound shipped panels. Input: a flags byte (bit 0:
// the device has not answered the version query yet), then the bytes of the line as the port's
// reader delivers them, cut into pieces as the receive callback reads them (at each CR, at most
// 100 bytes). Each piece goes into the reply buffer through the program's store operation;
// when the buffer is full, and at the end, the pieces are taken out and dispatched as the reply
// thread does. Vantril.uir is the bound main panel (its on/off list "ON=4_O;OFF=9_STOPCOMAND;"
// follows "B" reports), Arvel7.uir the bound dialog panel (its "D" reply indicators).
// Checked: the buffer gives back every piece in order with bit 7 cleared; the version check
// accepts exactly the answers beginning with D, N or V and then sends the exposure setting once;
// a "B" report switches the list's controls exactly when it is well formed; a "D" reply shows
// the whole line and its first field, other replies leave them alone.
#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/connection.h"
#include "engine/engine_thread_bodies.h"
#include "engine/engine_threads.h"
#include "engine/on_off_lists.h"
#include "fuzz/fuzz_check.h"
#include "runtime/events.h"
#include "runtime/userint.h"
#include "serial/cyclic_buffer.h"
#include "serial/port_work.h"
#include "shell/version_query.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kPieceMax = PORT_PIECE_MAX;

AppRecord& gApp = TheAppRecord();
int gMain = 0, gDialog = 0;
int gOn = 0, gOff = 0;            // the on/off list's controls on the main panel
int gLine = 0, gField0 = 0;       // "D_S_OUT" (whole line) and "D_S_OUT_0" on the dialog panel
std::vector<std::string> gWrites; // lines written to the port
std::deque<std::string> gStored;  // pieces stored, not yet taken

int RecordWrite(PortRecord*, const char* text, int32_t) {
    gWrites.emplace_back(text);
    return 1;
}

std::string Text(int panel, int control) {
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}

int Dimmed(int panel, int control) {
    int d = 0;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &d);
    return d;
}

int Id(int panel, const char* name) {
    const int id = GetCtrlIdFromConstantName(panel, name);
    if (id <= 0) std::abort();
    return id;
}

void Dispatch(const std::string& piece) {
    const int versionBefore = gApp.versionFlag.load();
    const size_t writesBefore = gWrites.size();
    const int onBefore = Dimmed(gMain, gOn), offBefore = Dimmed(gMain, gOff);
    const std::string lineBefore = Text(gDialog, gLine), fieldBefore = Text(gDialog, gField0);

    MainWorking_DispatchPiece(&gApp, piece.c_str(), static_cast<int>(piece.size()));

    const char first = piece[0];
    const std::string shown = piece.c_str(); // a control shows the piece up to a zero byte
    if (versionBefore == 0) {
        const bool answer = first == 'D' || first == 'N' || first == 'V';
        FUZZ_CHECK(gApp.versionFlag.load() == (answer ? 1 : 0), "version check of '%s'",
                   shown.c_str());
        FUZZ_CHECK(gWrites.size() == writesBefore + (answer ? 1 : 0) &&
                       (!answer || gWrites.back() == "E:15"),
                   "writes after the version piece '%s'", shown.c_str());
        FUZZ_CHECK(Text(gDialog, gLine) == lineBefore, "a reply reached a control before the "
                                                       "version answer");
        return;
    }
    FUZZ_CHECK(gWrites.size() == writesBefore, "a reply made the program write");
    if (first == 'B') {
        const bool wellFormed = piece.size() >= 4 && piece[1] == '0' && piece[3] >= '0' &&
                                piece[3] <= '9' && shown.size() >= 4;
        const int state = wellFormed ? piece[3] - '0' : 0;
        FUZZ_CHECK(Dimmed(gMain, gOn) == (wellFormed ? (state != 0) : onBefore) &&
                       Dimmed(gMain, gOff) == (wellFormed ? ((state ^ 1) != 0) : offBefore),
                   "on/off lists after '%s'", shown.c_str());
        FUZZ_CHECK(Text(gDialog, gLine) == lineBefore, "a B report reached a reply control");
        return;
    }
    FUZZ_CHECK(Dimmed(gMain, gOn) == onBefore && Dimmed(gMain, gOff) == offBefore,
               "a reply that is no B report switched the lists");
    if (first != 'D') {
        FUZZ_CHECK(Text(gDialog, gLine) == lineBefore && Text(gDialog, gField0) == fieldBefore,
                   "'%s' reached the D reply controls", shown.c_str());
        return;
    }
    FUZZ_CHECK(Text(gDialog, gLine) == shown, "whole line shows '%s' for '%s'",
               Text(gDialog, gLine).c_str(), shown.c_str());
    const std::string field =
        piece.size() > 1 ? std::string(piece.substr(1, 5).c_str()) : fieldBefore;
    FUZZ_CHECK(Text(gDialog, gField0) == field, "field 0 shows '%s' for '%s', expected '%s'",
               Text(gDialog, gField0).c_str(), shown.c_str(), field.c_str());
}

// The reply thread's taking of every waiting piece.
void TakeAll() {
    CyclicBuffer* buffer = CYCLIC_ReplyBuffer();
    char piece[ENGINE_PIECE_MAX + 1];
    for (;;) {
        const int n = buffer->read(buffer, piece, ENGINE_PIECE_MAX);
        FUZZ_CHECK(n >= 0, "a piece of %d bytes does not fit the reply thread's buffer", -n);
        if (n == 0 && (gStored.empty() || !gStored.front().empty())) break; // empty buffer
        FUZZ_CHECK(!gStored.empty(), "the reply buffer gave a piece nobody stored");
        const std::string expected = gStored.front();
        gStored.pop_front();
        FUZZ_CHECK(std::string(piece, static_cast<size_t>(n)) == expected,
                   "the reply buffer gave back another piece (%d bytes, %zu stored)", n,
                   expected.size());
        if (n > 0) Dispatch(expected);
    }
    FUZZ_CHECK(gStored.empty(), "%zu stored pieces were lost", gStored.size());
}

void Store(const std::string& bytes) {
    std::string cleared = bytes;
    for (char& c : cleared)
        c = static_cast<char>(c & 0x7F);
    if (MainWorking_ArriveOutBuf(nullptr, bytes.data(), static_cast<int>(bytes.size())) != 1) {
        TakeAll(); // full: the reply thread is behind
        FUZZ_CHECK(
            MainWorking_ArriveOutBuf(nullptr, bytes.data(), static_cast<int>(bytes.size())) == 1,
            "an empty reply buffer refused a piece of %zu bytes", bytes.size());
    }
    gStored.push_back(cleared);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitUserInterface(0, nullptr);
    MainWorking_INIT_POINTERS(&gApp);
    VersionQuery_INIT_POINTERS(&gApp);
    CYCLICK_BUF_INIT_POINTERS();
    PortWork_INIT_POINTERS();
    PortWork_Record()->write = RecordWrite;
    gApp.exposeTime.store(5);
    SetPanelFileFolder(CORVANE_SOURCE_DIR "/panels");
    gMain = LoadPanel(0, "Vantril.uir", 1);
    gDialog = LoadPanel(0, "Arvel7.uir", 1);
    if (gMain <= 0 || gDialog <= 0) std::abort();
    gApp.mainPanel.panel.store(gMain);
    MainWorking_InitAllControls(&gApp.mainPanel, gMain, nullptr);
    MainWorking_InitOtherPanel(&gApp, nullptr, gDialog);
    gOn = Id(gMain, "4_O");
    gOff = Id(gMain, "9_STOPCOMAND");
    gLine = Id(gDialog, "D_S_OUT");
    gField0 = Id(gDialog, "D_S_OUT_0");
    std::atexit([] { // the delay functions of the last version answers end before the program
        gApp.stopFlag.store(1);
        MainWorking_WaitForEngineThreads(5000);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    MainWorking_BeginConnection();
    ProcessSystemEvents(); // completions of earlier version answers find their connection over
    gApp.stopFlag.store(0);
    gApp.pcControl.store(1);
    gApp.versionFlag.store((data[0] & 1) != 0 ? 0 : 1);
    EngineThreadScope scope(MainWorking_ConnectionGeneration());
    CYCLIC_InitBuffer(CYCLIC_ReplyBuffer());
    gStored.clear();

    std::string piece;
    for (size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\r') piece += c;
        if (c == '\r' || piece.size() == static_cast<size_t>(kPieceMax)) {
            Store(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) Store(piece);
    TakeAll();
    return 0;
}
