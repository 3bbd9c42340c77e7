// Whether a terminal device is some process's controlling terminal (a person's shell, a login
// terminal). Such a device is never a serial device of ours: opening it would take over a
// stranger's terminal. Linux keeps a reused /dev/pts/N number for a new terminal, so a port map
// line left behind by an ended pseudo-terminal can name one.
#pragma once

#include <string>
#include <sys/types.h>

// True when a process on the system has the character device `rdev` as its controlling
// terminal (field tty_nr of /proc/<pid>/stat).
bool IsControllingTerminalDevice(dev_t rdev);
// The same for the device a path names (symbolic links followed); false when it is not there.
bool IsControllingTerminalPath(const std::string& path);
