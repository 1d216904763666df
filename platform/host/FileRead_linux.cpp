// Whole-file reads with open(O_NONBLOCK), fstat and a read loop bounded by the caller's cap, and the opening of
// paths inside a directory that stands for "/" (openat2 RESOLVE_IN_ROOT, or a walk of the same meaning).
#include "FileRead.h"

#include "UniqueFd.h"
#include "HostLog.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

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

// open(2) with the given flags, returning a descriptor or -1 with errno set.
using Opener = std::function<int(int flags)>;
// stat(2) of the same file, following links as the opener does; false with errno set.
using Looker = std::function<bool(struct stat&)>;

std::optional<std::string> readWith(const Opener& open, const Looker& look, const std::filesystem::path& file,
                                    size_t maxBytes, FileReadError* error) {
    auto fail = [&](int code, std::string reason, bool log) -> std::optional<std::string> {
        if (error)
            *error = {code, std::move(reason)};
        else if (log)
            logOnce(file, reason);
        return std::nullopt;
    };
    // Looked at before opening: opening a FIFO or a device can block or act on the device.
    struct stat before {};
    if (!look(before)) {
        const int code = errno;
        return fail(code, std::strerror(code), code != ENOENT && code != ENOTDIR);
    }
    if (!S_ISREG(before.st_mode)) return fail(EINVAL, kindOf(before.st_mode), true);

    UniqueFd fd(open(O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

std::atomic<bool> walkOnly{false};
std::atomic<bool> kernelLacksOpenat2{false};

// As many links as the kernel follows in one lookup (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::vector<std::string> componentsOf(std::string_view path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// The walk: every component is opened with O_NOFOLLOW beneath the directory reached so far; a link's text is put
// in front of what remains, from the root again when it is absolute. ".." pops the directories walked (never the
// root) instead of asking the file system, so it cannot leave the root.
int walkInRoot(int rootFd, std::string_view path, int flags) {
    std::vector<UniqueFd> walked; // directories below the root, outermost first
    auto top = [&] { return walked.empty() ? rootFd : walked.back().get(); };
    std::vector<std::string> pending = componentsOf(path);
    std::reverse(pending.begin(), pending.end()); // the next component at the back
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (!walked.empty()) walked.pop_back();
            continue;
        }
        UniqueFd next(::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return -1;
        struct stat info {};
        if (::fstat(next.get(), &info) != 0) return -1;
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(next.get(), "", target, sizeof target);
            if (n < 0) return -1;
            if (static_cast<size_t>(n) >= sizeof target) {
                errno = ENAMETOOLONG;
                return -1;
            }
            const std::string_view text(target, static_cast<size_t>(n));
            if (!text.empty() && text.front() == '/') walked.clear();
            auto parts = componentsOf(text);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            continue;
        }
        if (pending.empty()) {
            // The last component, known not to be a link: opened for real, still without following one that
            // took its place since.
            if ((flags & O_PATH) != 0) return next.release();
            return ::openat(top(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        walked.push_back(std::move(next));
    }
    return ::openat(top(), ".", flags | O_CLOEXEC); // the path named a directory ("/", "a/..")
}

} // namespace

void resolveInRootByWalking(bool walk) { walkOnly = walk; }

UniqueFd openInRoot(int rootFd, std::string_view path, int flags) {
    const std::string text(path.empty() ? std::string_view(".") : path);
    if (!walkOnly && !kernelLacksOpenat2) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, rootFd, text.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        // Older kernels lack the call; a container's filter may refuse it outright.
        if (errno != ENOSYS && errno != EPERM) return UniqueFd();
        kernelLacksOpenat2 = true;
    }
    return UniqueFd(walkInRoot(rootFd, text, flags));
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes, FileReadError* error) {
    return readWith([&](int flags) { return ::open(file.c_str(), flags); },
                    [&](struct stat& info) { return ::stat(file.c_str(), &info) == 0; }, file, maxBytes, error);
}

std::optional<std::string> readRegularFileInRoot(int rootFd, std::string_view path,
                                                 const std::filesystem::path& shownAs, size_t maxBytes,
                                                 FileReadError* error) {
    // Inside a root, the path is resolved as the root's own (an O_PATH descriptor opens nothing).
    return readWith([&](int flags) { return openInRoot(rootFd, path, flags).release(); },
                    [&](struct stat& info) {
                        const UniqueFd probe = openInRoot(rootFd, path, O_PATH);
                        return probe && ::fstat(probe.get(), &info) == 0;
                    },
                    shownAs, maxBytes, error);
}

void logReadFailureOnce(const std::filesystem::path& file, const std::string& reason) { logOnce(file, reason); }

} // namespace host
