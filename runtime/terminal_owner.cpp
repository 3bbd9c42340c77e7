#include "runtime/terminal_owner.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// tty_nr of one /proc/<pid>/stat, -1 when it cannot be read. The command name (field 2) is in
// parentheses and may itself hold blanks and parentheses: the fields after it are counted from
// its last ')'.
long ControllingTerminalOf(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) return -1;
    char line[1024];
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    const char* p = std::strrchr(line, ')');
    if (p == nullptr) return -1;
    // After ")": state, ppid, pgrp, session, tty_nr.
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0, tty = 0;
    if (std::sscanf(p + 1, " %c %ld %ld %ld %ld", &state, &ppid, &pgrp, &session, &tty) != 5)
        return -1;
    return tty;
}

// The kernel's encoding of tty_nr: minor bits 0-7 and 20-31, major bits 8-19.
dev_t DeviceOfTtyNr(unsigned long nr) {
    const unsigned major = (nr >> 8) & 0xFFF;
    const unsigned minor = (nr & 0xFF) | ((nr >> 12) & 0xFFF00);
    return makedev(major, minor);
}

} // namespace

bool IsControllingTerminalDevice(dev_t rdev) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (dirent* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const long tty = ControllingTerminalOf(e->d_name);
        if (tty > 0 && DeviceOfTtyNr(static_cast<unsigned long>(tty)) == rdev) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

bool IsControllingTerminalPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    return IsControllingTerminalDevice(st.st_rdev);
}
