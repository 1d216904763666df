// Whole-file reads with open(O_NONBLOCK), fstat and a read loop bounded by the caller's cap.
#include "FileRead.h"

#include "UniqueFd.h"
#include "HostLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace host {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device node";
    return "is not a regular file";
}

// Once per path for the life of the process: a file read on every battery event must not flood the log.
void logOnce(const std::filesystem::path& file, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard lock(mutex);
        if (logged.size() > 4096 || !logged.insert(file.string()).second) return;
    }
    hostLogLine("Cannot read " + file.string() + ": " + reason);
}

} // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, FileReadError* error) {
    auto fail = [&](int code, std::string reason, bool log) -> std::optional<std::string> {
        if (error)
            *error = {code, std::move(reason)};
        else if (log)
            logOnce(file, reason);
        return std::nullopt;
    };
    // Looked at before opening: opening a FIFO or a device can block or act on the device.
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) {
        const int code = errno;
        return fail(code, std::strerror(code), code != ENOENT && code != ENOTDIR);
    }
    if (!S_ISREG(before.st_mode)) return fail(EINVAL, kindOf(before.st_mode), true);

    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        const int code = errno;
        return fail(code, std::strerror(code), code != ENOENT && code != ENOTDIR);
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        const int code = errno;
        return fail(code, std::strerror(code), true);
    }
    if (!S_ISREG(opened.st_mode)) return fail(EINVAL, kindOf(opened.st_mode), true); // swapped since the stat

    // The stated size is only a hint (sysfs says 4096, procfs 0): read until the end or past the cap.
    std::string content;
    if (opened.st_size > 0 && static_cast<unsigned long long>(opened.st_size) <= maxBytes)
        content.reserve(static_cast<size_t>(opened.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            // A driver that has no reading answers the read with an error: not worth a log line.
            return fail(code, std::strerror(code), false);
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > maxBytes - content.size())
            return fail(EFBIG, "is larger than " + std::to_string(maxBytes) + " bytes", true);
        content.append(buffer, static_cast<size_t>(n));
    }
    return content;
}

void logReadFailureOnce(const std::filesystem::path& file, const std::string& reason) { logOnce(file, reason); }

} // namespace host
