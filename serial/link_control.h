// The link controller: the one place where a port is stopped, chosen, refreshed, lost, watched
// and reopened, and where the orderly close of the link runs. The connection panel's ring, the
// product panel's own ring, the exit button and CloseAllNo are thin entry points to it.
//
// States (shown by port selection, see serial/port_combo.h):
//   no port     nothing open (start, refresh, shut-down)
//   failed      the chosen port could not be opened; the reason is shown with the state
//   connecting  the port is open, the device has not answered the version query
//   no answer   still no version answer LINK_NO_ANSWER_MS after the port opened
//   connected   the device answered the version query
//   silent      connected, but the write handshake has been claimed (an answer owed) for more
//               than LINK_NO_ANSWER_MS: nothing more is asked of the device until it sends
//               again, so the readings do not change. Shown as "no answer"; the indicators are
//               greyed as stale. Back to connected (not stale) as soon as data arrives.
//   lost        the open port hung up: the connection's threads stopped, the port closed, the
//               indicators greyed as stale; the port's device path is watched and the port
//               reopened and bound when the device is back
// Everything runs on the user-interface thread except Link_DeviceLost (the port's reader
// thread) and Link_Answered (the reply thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum LinkState : int32_t {
    LINK_NO_PORT = 0,
    LINK_FAILED,
    LINK_CONNECTING,
    LINK_NO_ANSWER,
    LINK_CONNECTED,
    LINK_LOST,
    LINK_SILENT,
};

// A device that has not answered the version query this long after the open is shown as silent.
constexpr int LINK_NO_ANSWER_MS = 5000;
// How often a lost device's path is looked at (a stat and a read of the port map).
constexpr int LINK_WATCH_MS = 250;
// How often an open link's write handshake is looked at for a connected device that went silent
// (one locked copy of the handshake's record).
constexpr int LINK_SILENCE_LOOK_MS = 250;

LinkState Link_State();
// The reason of the last failed open, in words (port, device, cause); "" otherwise.
std::string Link_FailureReason();
// The port number a lost link watches; 0 when no watch runs.
int Link_WatchedPort();

// Forgets every state and stops every timer (PortCombo_INIT_POINTERS).
void Link_Reset();

// Where the state is shown when there is no connection panel: a port ring on the product panel.
void Link_UseProductRing(int panel, int ring);

// Stops the running link: versionFlag 0, stopFlag 1 (the send and reply threads end), the watch,
// the silence timer and the look at the handshake end. The port stays as it is.
void Link_Stop();
// Opens port n (a port open before is closed first). Shows "connecting" and starts the
// silence timer and the look at the handshake (connected <-> silent), or shows the failure with its
// reason (also on stderr unless `quiet`). A port that is busy is tried again every 100 ms for up to
// `busyRetrySeconds`: a program that has just restarted itself finds its port still held while the
// ending instance says goodbye to the device. Other failures are final at once. Returns 1 when it
// opened.
int Link_Open(int n, bool quiet = false, double busyRetrySeconds = 0.0);
// Binds the product panel for the port just opened: control table, saved values, the send and
// reply threads (whose first act is the version query).
void Link_Bind(int productPanel);
// Link_Open, then Link_Bind when the port opened. Returns 1 when it opened.
int Link_OpenAndBind(int n, int productPanel, bool quiet = false, double busyRetrySeconds = 0.0);
// Whether a person's choice of port n opens it: another port than the open one, or the open
// one while its device is silent (choosing it again reconnects).
bool Link_ChoiceOpens(int n);
// A person chose port n: nothing unless Link_ChoiceOpens(n); otherwise stop, pause `pauseMs`
// (the old threads see stopFlag), open and bind.
void Link_Choose(int n, int productPanel, int pauseMs);
// A person chose Refresh: optionally tell the device "I:", lay out and list again (`relist`),
// stop, pause, close the port.
void Link_Refresh(bool tellDevice, const std::function<void()>& relist);
// The orderly close of the link, once: stopFlag, "O:0", 200 ms, "I:", 200 ms, port closed,
// handshake finished. A second call (also one made while the first is still writing) does
// nothing.
void Link_CloseAll();
bool Link_CloseAllDone();

// What port selection shows for a state.
struct LinkShown {
    LinkState state = LINK_NO_PORT;
    int port = 0;       // the open port, or the watched one while lost
    std::string brief;  // a failed open's cause in a few words
    std::string reason; // the same in full (port, device, cause)
};

// The open port hung up (called by the receive callback on the port's reader thread): the
// state changes on the user-interface thread.
void Link_DeviceLost(int portNumber);
// The device answered the version query (called by the version check on the reply thread).
void Link_Answered();
