#include "serial/link_control.h"

#include "engine/app_record.h"
#include "engine/binding.h"
#include "engine/engine_threads.h"
#include "engine/handovers.h"
#include "runtime/events.h"
#include "runtime/serial.h"
#include "runtime/serial_map.h"
#include "runtime/system.h"
#include "runtime/threads.h"
#include "runtime/userint.h"
#include "serial/port_combo.h"
#include "serial/port_work.h"
#include "serial/status_write.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<int32_t> gState{LINK_NO_PORT};
// Changes with every stop and open: a timer of an earlier link finds another token and does
// nothing.
std::atomic<uint32_t> gToken{1};
std::atomic<bool> gCloseStarted{false};
std::atomic<bool> gCloseDone{false};
// The silence timer; cancelled by the version answer on the reply thread as well.
std::atomic<int> gNoAnswerCall{0};

// User-interface thread only.
struct Link {
    std::string reason;   // of the last failed open, in words
    std::string brief;    // the same in a few words, shown with the state
    int productPanel = 0; // the panel the last open bound
    int watchedPort = 0;
    int watchCall = 0;
    int silenceCall = 0;         // the look at the handshake while the port is open
    int ringPanel = 0, ring = 0; // product panel's own ring, when it shows the state
} gLink;

// Controls greyed as stale when the device was lost; their values count again once a device
// answers. Written on the user-interface thread, cleared by the reply thread.
std::mutex gStaleMutex;
std::vector<std::pair<int, int>> gStale;

void Show(LinkState state) {
    LinkShown shown;
    shown.state = state;
    shown.port = state == LINK_LOST ? gLink.watchedPort : PortWork_Record()->portNumber.load();
    shown.brief = gLink.brief;
    shown.reason = gLink.reason;
    if (PortCombo_Record()->connectionPanel.load() > 0) {
        PortCombo_ShowLinkState(PortCombo_Record(), shown);
    } else if (gLink.ringPanel > 0) {
        ProductRing_ShowLinkState(gLink.ringPanel, gLink.ring, shown);
    }
}

// A failed open's cause in a few words, for the status text itself.
std::string BriefReason(int error) {
    switch (error) {
    case COM_ERR_NO_DEVICE:
        return "no such device";
    case COM_ERR_NO_PERMISSION:
        return "permission denied (join the group dialout)";
    case COM_ERR_BUSY:
        return "busy (open in another program)";
    case COM_ERR_TERMINAL:
        return "in use as a terminal";
    case COM_ERR_NOT_SERIAL:
        return "not a serial device";
    default:
        return "cannot be opened";
    }
}

void Enter(LinkState state) {
    gState.store(state);
    Show(state);
}

void CancelTimers() {
    if (const int call = gNoAnswerCall.exchange(0); call > 0) CancelDelayedCall(call);
    if (gLink.watchCall > 0) CancelDelayedCall(gLink.watchCall);
    gLink.watchCall = 0;
    if (gLink.silenceCall > 0) CancelDelayedCall(gLink.silenceCall);
    gLink.silenceCall = 0;
    gLink.watchedPort = 0;
}

void MarkStale(bool stale) {
    std::vector<std::pair<int, int>> controls;
    if (stale) {
        const auto table = TheAppRecord().mainPanel.table();
        for (int i = 0; i < table->replyCount && i < kMaxReplies; ++i) {
            if (table->replies[i].ctrl > 0)
                controls.emplace_back(table->panel, table->replies[i].ctrl);
        }
    }
    {
        std::lock_guard lock(gStaleMutex);
        if (!stale)
            controls.swap(gStale);
        else
            gStale = controls;
    }
    for (const auto& [panel, control] : controls)
        SetCtrlAttribute(panel, control, ATTR_STALE, stale ? 1 : 0);
}

void CheckAnswer(uint32_t token) {
    if (token != gToken.load()) return;
    gNoAnswerCall.store(0);
    int32_t connecting = LINK_CONNECTING;
    if (gState.compare_exchange_strong(connecting, LINK_NO_ANSWER)) Show(LINK_NO_ANSWER);
}

// True while the device owes an answer for longer than LINK_NO_ANSWER_MS. The periodic data
// request is refused while the handshake is claimed, so no reading changes until it is freed.
bool HandshakeOverdue() {
    const StatusWrite handshake = GetStatusWrite();
    return handshake.waiting == 1 &&
           MonotonicSeconds() - handshake.claimedSince > LINK_NO_ANSWER_MS / 1000.0;
}

void SilenceLook(uint32_t token);

void ScheduleSilenceLook(uint32_t token) {
    gLink.silenceCall = PostDelayedCall(LINK_SILENCE_LOOK_MS, [token] { SilenceLook(token); });
}

// Connected <-> silent, from the handshake only: nothing is written here.
void SilenceLook(uint32_t token) {
    if (token != gToken.load()) return;
    gLink.silenceCall = 0;
    const bool overdue = HandshakeOverdue();
    int32_t state = overdue ? LINK_CONNECTED : LINK_SILENT;
    if (gState.compare_exchange_strong(state, overdue ? LINK_SILENT : LINK_CONNECTED)) {
        MarkStale(overdue);
        Show(overdue ? LINK_SILENT : LINK_CONNECTED);
    }
    ScheduleSilenceLook(token);
}

void WatchTick(uint32_t token);

void ScheduleWatch(uint32_t token) {
    gLink.watchCall = PostDelayedCall(LINK_WATCH_MS, [token] { WatchTick(token); });
}

// The lost device's path is there again: the port reopens and binds as a person's choice of it
// does. A device that is back but cannot be opened yet (its permissions come a moment after
// it) is tried again at the next look.
void WatchTick(uint32_t token) {
    if (token != gToken.load() || gState.load() != LINK_LOST) return;
    gLink.watchCall = 0;
    const int port = gLink.watchedPort;
    if (!SerialDevicePresent(SerialPortMappedDevice(port))) {
        ScheduleWatch(token);
        return;
    }
    if (Link_Open(port, true) == 1) {
        Link_Bind(gLink.productPanel);
        return;
    }
    // Back but not to be opened yet: the state stays "lost" (with the reason) and the watch
    // goes on.
    gLink.watchedPort = port;
    Enter(LINK_LOST);
    ScheduleWatch(gToken.load());
}

void OnDeviceLost(int port, uint32_t generation) {
    const LinkState state = static_cast<LinkState>(gState.load());
    if (state != LINK_CONNECTING && state != LINK_NO_ANSWER && state != LINK_CONNECTED &&
        state != LINK_SILENT) {
        return;
    }
    if (port != PortWork_Record()->portNumber.load() ||
        generation != MainWorking_ConnectionGeneration()) {
        return; // another port was chosen meanwhile
    }
    std::cerr << "corvane-control: COM" << port << ": the device was lost (hang-up)\n";
    Link_Stop();
    MarkStale(true);
    PortWork_Close(PortWork_Record()); // nothing more is written; the device path is free
    gLink.reason.clear();
    gLink.brief.clear();
    gLink.watchedPort = port;
    Enter(LINK_LOST);
    ScheduleWatch(gToken.load());
}

} // namespace

LinkState Link_State() {
    return static_cast<LinkState>(gState.load());
}

std::string Link_FailureReason() {
    return gLink.reason;
}

int Link_WatchedPort() {
    return gLink.watchedPort;
}

void Link_Reset() {
    gToken.fetch_add(1);
    CancelTimers();
    gState.store(LINK_NO_PORT);
    gCloseStarted.store(false);
    gCloseDone.store(false);
    gLink = Link{};
    std::lock_guard lock(gStaleMutex);
    gStale.clear();
}

void Link_UseProductRing(int panel, int ring) {
    gLink.ringPanel = panel;
    gLink.ring = ring;
}

namespace {
// How often a busy port is tried again while a restarting program's predecessor still holds it.
constexpr int kBusyRetryMs = 100;
} // namespace

void Link_Stop() {
    AppRecord& app = TheAppRecord();
    app.versionFlag.store(0);
    app.stopFlag.store(1);
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.graphDeleteGraphes) h.graphDeleteGraphes(h.graphRecord, -1);
    gToken.fetch_add(1);
    CancelTimers();
}

int Link_Open(int n, bool quiet, double busyRetrySeconds) {
    gToken.fetch_add(1);
    CancelTimers();
    const double until = MonotonicSeconds() + busyRetrySeconds;
    int opened = PortWork_Init(PortWork_Record(), n);
    while (opened != 1 && GetComOpenError() == COM_ERR_BUSY && MonotonicSeconds() < until) {
        SleepMs(kBusyRetryMs);
        opened = PortWork_Init(PortWork_Record(), n);
    }
    if (opened != 1) {
        gLink.reason = GetComOpenErrorText();
        if (gLink.reason.empty()) gLink.reason = "COM" + std::to_string(n) + ": cannot be opened";
        gLink.brief = BriefReason(GetComOpenError());
        if (!quiet) std::cerr << "corvane-control: " << gLink.reason << "\n";
        Enter(LINK_FAILED);
        return 0;
    }
    gLink.reason.clear();
    gLink.brief.clear();
    Enter(LINK_CONNECTING);
    const uint32_t token = gToken.load();
    gNoAnswerCall.store(PostDelayedCall(LINK_NO_ANSWER_MS, [token] { CheckAnswer(token); }));
    ScheduleSilenceLook(token);
    return 1;
}

void Link_Bind(int productPanel) {
    gLink.productPanel = productPanel;
    MainWorking_InitAllControlsBegin(&TheAppRecord().mainPanel, productPanel);
}

int Link_OpenAndBind(int n, int productPanel, bool quiet, double busyRetrySeconds) {
    if (Link_Open(n, quiet, busyRetrySeconds) != 1) return 0;
    Link_Bind(productPanel);
    return 1;
}

bool Link_ChoiceOpens(int n) {
    return n != PortWork_Record()->portNumber.load() || gState.load() == LINK_SILENT;
}

void Link_Choose(int n, int productPanel, int pauseMs) {
    if (!Link_ChoiceOpens(n)) return;
    Link_Stop();
    PortCombo_SetColorPort(PortCombo_Record(), PORTCOMBO_RED);
    if (pauseMs > 0) SleepMs(pauseMs);
    if (Link_OpenAndBind(n, productPanel) != 1) Link_Stop(); // the old port is closed as well
}

void Link_Refresh(bool tellDevice, const std::function<void()>& relist) {
    PortRecord* port = PortWork_Record();
    if (tellDevice) PortWork_Write(port, "I:", WAIT_MODE_NONE);
    if (relist) relist();
    Link_Stop();
    gLink.reason.clear();
    gLink.brief.clear();
    Enter(LINK_NO_PORT);
    SleepMs(PORTCOMBO_REFRESH_PAUSE_MS);
    PortWork_Close(port);
    TheAppRecord().versionFlag.store(0);
}

void Link_CloseAll() {
    // Marked before anything is written: a second request while this one still writes (a
    // double click on Exit, the end of the loop after Exit) sends nothing twice.
    if (gCloseStarted.exchange(true)) return;
    const EngineHandovers& h = MainWorking_Handovers();
    if (h.spectrumClose) h.spectrumClose(); // MainWorking_CloseSpectrum
    if (h.graphStop) h.graphStop(h.graphRecord);
    TheAppRecord().versionFlag.store(0);
    TheAppRecord().stopFlag.store(1);
    gToken.fetch_add(1);
    CancelTimers();
    gState.store(LINK_NO_PORT); // a hang-up reported now changes nothing
    PortRecord* port = PortWork_Record();
    PortWork_Write(port, "O:0", WAIT_MODE_NONE);
    SleepMs(PORTCOMBO_SHUTDOWN_PAUSE_MS);
    PortWork_Write(port, "I:", WAIT_MODE_NONE);
    SleepMs(PORTCOMBO_SHUTDOWN_PAUSE_MS);
    if (h.logClose) h.logClose(h.logRecord);
    PortWork_Close(port);
    StatusWriteFinish();
    gCloseDone.store(true);
}

bool Link_CloseAllDone() {
    return gCloseDone.load();
}

void Link_DeviceLost(int portNumber) {
    const uint32_t generation = MainWorking_ConnectionGeneration();
    PostDeferredCall([portNumber, generation] { OnDeviceLost(portNumber, generation); });
}

void Link_Answered() {
    int32_t state = gState.load();
    for (;;) {
        if (state != LINK_CONNECTING && state != LINK_NO_ANSWER) return;
        if (gState.compare_exchange_weak(state, LINK_CONNECTED)) break;
    }
    if (const int call = gNoAnswerCall.exchange(0); call > 0) CancelDelayedCall(call);
    MarkStale(false);
}
