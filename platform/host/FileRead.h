// The one way the program reads a whole file: opened without blocking, only when it is a regular file (sysfs and
// procfs attributes are regular files, whatever size they report), and read with a cap rather than by its stated
// size. A directory, FIFO, socket or device node, or a link to one, is refused before it is opened; a file that
// runs past the cap is refused rather than cut. The reason is logged once per file and the value is absent.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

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

} // namespace host
