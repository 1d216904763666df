// Atomic file writes on Linux: a temporary file beside the target, fsync, then
// rename (replace) or renameat2 with RENAME_NOREPLACE, falling back to link() where the file system lacks it.
#include "NSDataWriting.h"

#include "host/FileRead.h"
#include "host/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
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

namespace {

// Far more than any file updated this way holds; a larger one is not ours.
constexpr size_t kMaxUpdatedFileBytes = 1u << 20;

} // namespace

std::optional<std::string> NSDataUpdateFileAtomically(
    const std::filesystem::path& file,
    const std::function<std::optional<std::string>(const std::optional<std::string>& current)>& change,
    NSDataWritingOptions options) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return "Cannot write " + file.string() + ": " + ec.message();
        ::chmod(folder.c_str(), 0700);
    }
    // Only a regular file serves as the lock; a FIFO or a device in its place is refused, not waited on.
    const std::string lockName = file.string() + ".lock";
    host::UniqueFd lock(open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
    struct stat info {};
    if (!lock || fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return "Cannot lock " + file.string() + ": " + reason(lock ? EINVAL : errno);
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return "Cannot lock " + file.string() + ": " + reason(errno);
    }
    const auto current = host::readRegularFile(file, kMaxUpdatedFileBytes);
    const auto changed = change(current);
    if (!changed) return std::nullopt;
    return NSDataWriteToFileAtomically(file, *changed, options);
}
