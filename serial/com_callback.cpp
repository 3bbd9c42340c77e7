// The receive callback: cuts the bytes of the port's input queue into pieces, stores them in
// the reply buffer and marks the write handshake as answered.
#include "runtime/serial.h"
#include "serial/cyclic_buffer.h"
#include "serial/link_control.h"
#include "serial/port_work.h"
#include "serial/receive_drops.h"
#include "serial/status_write.h"

namespace {

// How often a callback that waits for room in the reply buffer looks whether its port closes.
constexpr int kRoomCheckMs = 20;

// Says the lines that the port's reserve had to drop.
void noteDrops(int portNumber) {
    const int dropped = ComTakeDroppedLines(portNumber);
    PortWork_NoteDroppedReplies(dropped > 0 ? dropped : 0);
}

// Devices end their replies with CR; many send CR LF. The LF belongs to no piece: it is dropped
// at the head of the queue before each read and from the ends of a piece.
int withoutLineFeeds(char* piece, int length) {
    int start = 0;
    while (start < length && piece[start] == '\n')
        ++start;
    int end = length;
    while (end > start && piece[end - 1] == '\n')
        --end;
    if (start > 0)
        for (int i = start; i < end; ++i)
            piece[i - start] = piece[i];
    return end - start;
}

// Stores the piece in the reply buffer. A piece that does not fit waits for the reply thread to
// make room; meanwhile the device's bytes wait in the port's reserve. The wait ends only when
// the port closes (the piece goes with the port's unread bytes).
void store(int portNumber, char* piece, int length) {
    DelBit8(piece, length);
    length = withoutLineFeeds(piece, length);
    piece[length] = '\0';
    CyclicBuffer* reply = CYCLIC_ReplyBuffer();
    const CyclicWriteFn write = reply->write != nullptr ? reply->write : CYCLIC_Write;
    const auto n = static_cast<unsigned int>(length);
    bool waited = false;
    while (write(reply, piece, n) < 0) {
        // The device has answered: a writer waiting for that answer need not wait for room.
        if (!waited) FinishWaitCom();
        waited = true;
        noteDrops(portNumber);
        if (GetInQLen(portNumber) == COM_ERR_NOT_OPEN) return;
        CYCLIC_WaitForRoom(reply, n, kRoomCheckMs);
    }
}

} // namespace

void DelBit8(char* buffer, int length) {
    if (buffer == nullptr || length < 0) return;
    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<char>(buffer[i] & 0x7F);
    buffer[length] = '\0';
}

void ComCallback(int portNumber, int eventMask, void* /*callbackData*/) {
    // The device vanished (hang-up, unplugged): the link controller stops the link and watches
    // for the device's return. Reported whichever case below runs.
    if ((eventMask & COM_EVENT_LINE_ERROR) != 0) Link_DeviceLost(portNumber);
    char piece[PORT_PIECE_MAX + 1];
    noteDrops(portNumber);
    if ((eventMask & COM_EVENT_CHAR) != 0) {
        // The pieces that are in the queue when the call begins are all stored before the
        // handshake is freed. The port's reader goes on while this loop runs, so at the line
        // rate the loop may run on for a long time: from then on each piece stored frees the
        // handshake at once, as a call of its own would have.
        const int present = GetInQLen(portNumber);
        int taken = 0;
        bool failed = false;
        int discarded = 0;
        while ((discarded = ComDiscardLeading(portNumber, '\n')) >= 0 &&
               GetInQLen(portNumber) > 0) {
            const int n = ComRdTerm(portNumber, piece, PORT_PIECE_MAX, PORT_REPLY_END);
            if (n < 0) { // nothing was read: nothing reaches the reply buffer
                failed = true;
                break;
            }
            store(portNumber, piece, n);
            noteDrops(portNumber);
            taken += discarded + n + (n < PORT_PIECE_MAX ? 1 : 0);
            if (taken >= present) FinishWaitCom();
        }
        FinishWaitCom();
        // Only bytes that a failed read left behind are discarded. The port's reader goes on
        // while this runs: after a complete pass, bytes in the queue are the next reply.
        if (failed && GetInQLen(portNumber) > 0) FlushInQ(portNumber);
        return;
    }
    if ((eventMask & COM_EVENT_NOTIFY_COUNT) != 0) {
        const int n = ComRdTerm(portNumber, piece, PORT_PIECE_MAX, PORT_NOTIFY_END);
        if (n >= 0) store(portNumber, piece, n);
        FinishWaitCom();
    }
    if ((eventMask & COM_EVENT_LINE_ERROR) != 0) {
        FlushInQ(portNumber);
        FinishWaitCom();
    }
}
