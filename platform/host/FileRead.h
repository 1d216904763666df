// The one way the program reads a whole file: opened without blocking, only when it is a regular file (sysfs and
// procfs attributes are regular files, whatever size they report), and read with a cap rather than by its stated
// size. A directory, FIFO, socket or device node, or a link to one, is refused before it is opened; a file that
// runs past the cap is refused rather than cut. The reason is logged once per file and the value is absent.
//
// Under a captured device root every path is resolved as if that root were "/": absolute links and ".." stay
// inside it, so a link in someone else's capture names a file of the capture, never one of the user's.
#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct FileReadError {
    int code = 0;       // errno: ENOENT for a missing file, EFTYPE-like EINVAL for a non-regular one, EFBIG
    std::string reason; // "is a directory", "is larger than 1048576 bytes", "Permission denied", ...
};

// The file's bytes, at most maxBytes of them. With error given, the caller learns why and reports it itself;
// without, a failure other than a missing file is logged, once per path.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t maxBytes,
                                           FileReadError* error = nullptr);

// Logs why a file could not be read, once per path, as readRegularFile does without an error out-parameter; for a
// caller that asked for the error to keep it as well.
void logReadFailureOnce(const std::filesystem::path& file, const std::string& reason);

// The same read of path resolved inside the directory rootFd as if it were "/" (see openInRoot). shownAs names
// the file in the log line and in error.
std::optional<std::string> readRegularFileInRoot(int rootFd, std::string_view path,
                                                 const std::filesystem::path& shownAs, size_t maxBytes,
                                                 FileReadError* error = nullptr);

// Opens path inside the directory rootFd as if rootFd were "/": absolute links restart at rootFd, ".." never
// climbs above it, and the kernel's magic links (/proc/PID/fd/...) are refused. openat2 with RESOLVE_IN_ROOT does
// it where the kernel offers it; elsewhere a walk, one component at a time, with the same meaning. flags are
// open(2)'s; an empty descriptor with errno set on failure.
UniqueFd openInRoot(int rootFd, std::string_view path, int flags);

// Makes openInRoot walk even where openat2 is offered, so that tests cover both ways.
void resolveInRootByWalking(bool walk);

} // namespace host
