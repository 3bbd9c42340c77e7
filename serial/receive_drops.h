// Replies that the receive side had to drop because the program fell behind by more than the
// port's whole reserve: counted and said, on stderr and through a hand-over that the debug
// panel fills (its traffic window), never silently.
#pragma once

// Receives the text of one notice; called on the port's event thread.
using ReceiveDropNoticeFn = void (*)(const char* text);

// The hand-over: the debug module sets it when it prepares its record; nullptr removes it.
void PortWork_SetDropNotice(ReceiveDropNoticeFn notice);
// Notes `count` dropped replies. Says "N replies dropped: the program fell behind" at once for
// the first drop, then at most once a second for the drops since the last notice.
void PortWork_NoteDroppedReplies(int count);
// Says the drops not yet said (the port closes). Returns how many there were.
int PortWork_FlushDropNotice();
// Replies dropped since the program started (for the benchmarks and tests).
long PortWork_DroppedReplies();
