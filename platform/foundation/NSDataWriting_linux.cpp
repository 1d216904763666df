// Atomic file writes on Linux: a temporary file beside the target, fsync, then
// rename (replace) or renameat2 with RENAME_NOREPLACE, falling back to link() where the file system lacks it.
#include "NSDataWriting.h"

#include "host/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string reason(int error) { return std::strerror(error); }

} // namespace

std::optional<std::string> NSDataWriteToFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                                       NSDataWritingOptions options) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // A fresh name opened exclusively; the permissions pass through the umask as for any new file.
    std::random_device random;
    std::string temporary;
    host::UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = (folder / ("." + file.filename().string() + "." + std::to_string(random()))).string();
        fd.reset(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      static_cast<mode_t>(options.permissions)));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return "Cannot write " + file.string() + ": " + reason(errno);
    auto fail = [&](int error) {
        fd.reset();
        unlink(temporary.c_str());
        return "Cannot write " + file.string() + ": " + reason(error);
    };
    while (!bytes.empty()) {
        const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (fsync(fd.get()) != 0) return fail(errno);
    if (!fd.close()) return fail(errno);

    if (options.replaceExisting) {
        if (rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
        return std::nullopt;
    }
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    // File systems without RENAME_NOREPLACE: link() also refuses an existing name.
    if (link(temporary.c_str(), file.c_str()) != 0) return fail(errno);
    unlink(temporary.c_str());
    return std::nullopt;
}

std::filesystem::path NSDataUnusedFileName(const std::filesystem::path& folder, const std::string& stem,
                                           const std::string& extension) {
    std::error_code ignored;
    auto candidate = folder / (stem + extension);
    for (int n = 2;
         std::filesystem::symlink_status(candidate, ignored).type() != std::filesystem::file_type::not_found &&
         n < 10000;
         ++n)
        candidate = folder / (stem + " " + std::to_string(n) + extension);
    return candidate;
}
