/*
 * Reads whole regular files, replaces files by writing a hidden sibling that is flushed and
 * renamed over the target, and sweeps away such siblings when they are left behind.
 * ReplaceFileAtomically and RemoveLeftoverTemporaries both name the sibling ".<name>.XXXXXX"
 * beside the given name, and both split the path the same way. A new file gets 0666 less the umask
 * that currentUmask reads; an existing one keeps its mode bits.
 */
#include "runtime/atomic_file.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's umask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is octal, e.g. "Umask:\t0027" gives 027; strtoul skips the tab.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// write may take fewer bytes than asked, so 10000 bytes with a first write of 4096 leave 5904 to
// go; EINTR retries, while an error or a zero-byte write gives false.
bool writeAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::string* content) {
    content->clear();
    // Not blocking in open(): a named pipe would wait there for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // ENOENT and ENOTDIR (a path through a regular file, such as "f/x" where f is a file) count as
    // Missing; other errors count as Failed.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    // Only regular files: a pipe or a device could block or never end.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ReadResult::Failed;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        content->append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ReadResult::Ok;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content) {
    std::string target = path;
    struct stat info {};
    // The link is resolved so that the rename replaces the link's target, not the link itself; a
    // dangling link makes realpath fail, and so the call.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) return false;
        target = resolved;
    }
    bool exists = stat(target.c_str(), &info) == 0;
    // Only a regular file is replaced: never a device, a pipe or a folder.
    if (exists && !S_ISREG(info.st_mode)) return false;
    // Example: with umask 022 a new file gets 0644.
    mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~currentUmask());

    std::size_t slash = target.rfind('/');
    std::string folder =
        slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fchmod comes first because mkostemp creates the file as 0600; fsync before the rename puts
    // the data on disk before the name points at it.
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    // close runs even after a failure, and its own error also fails the call.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

int RemoveLeftoverTemporaries(const std::string& path, double minAgeSeconds) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = "." + name + ".";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        // The name mkostemp makes: the prefix and six characters.
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string file = folder + "/" + entry;
        struct stat info {};
        if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // With the default 10 seconds, a temporary modified 3 seconds ago stays.
        if (difftime(now, info.st_mtime) < minAgeSeconds) continue;
        if (unlink(file.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}
