// File-system attributes through statvfs on the live machine, from device.json on a captured device; writing files
// with POSIX calls.
#include "NSFileManager.h"

#include "host/DeviceRoot.h"
#include "host/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

constexpr uint64_t kMaxVolumeBytes = 1ull << 60;

// Accepts a non-negative JSON number of any kind; a missing key, a negative value or anything that
// is not a number gives nothing.
std::optional<uint64_t> describedBytes(const nlohmann::json& fileSystem, const char* key) {
    const auto found = fileSystem.find(key);
    if (found == fileSystem.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<uint64_t>();
    if (found->is_number_integer() && found->get<int64_t>() >= 0) return static_cast<uint64_t>(found->get<int64_t>());
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // The upper bound keeps the conversion of a float within the range of uint64_t; the
        // fraction is dropped.
        if (value >= 0 && value < 18446744073709551615.0) return static_cast<uint64_t>(value);
    }
    return std::nullopt;
}

// Saturates at the largest uint64_t rather than wrapping: the division test catches any product
// that would overflow. A block size of zero gives zero.
uint64_t blocksToBytes(unsigned long long blocks, unsigned long blockSize) {
    if (blockSize != 0 && blocks > std::numeric_limits<uint64_t>::max() / blockSize)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(blocks) * blockSize;
}

} // namespace

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

std::optional<NSFileSystemAttributes> NSFileManager::attributesOfFileSystemForPath(const std::string& path) const {
    // On a captured device the path is never consulted, so even an empty one gets the described
    // volume.
    if (!host::deviceRootIsLive()) {
        const auto& description = host::deviceDescription();
        const auto fileSystem = description.find("documentsFileSystem");
        if (fileSystem == description.end() || !fileSystem->is_object()) return std::nullopt;
        const auto size = describedBytes(*fileSystem, "size");
        const auto free = describedBytes(*fileSystem, "free");
        // A volume over 2^60 bytes (an exbibyte), or with more free than it holds, is not a real reading.
        if (!size || !free || *size > kMaxVolumeBytes || *free > *size) return std::nullopt;
        // Only the size and the free size are given here; the node counts come only from statvfs.
        return NSFileSystemAttributes{{NSFileSystemSize, *size}, {NSFileSystemFreeSize, *free}};
    }
    if (path.empty()) return std::nullopt;
    struct statvfs info {};
    int rc;
    // A call interrupted by a signal is retried; any other failure gives nothing.
    do {
        rc = statvfs(path.c_str(), &info);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::nullopt;
    // f_frsize is the unit of the block counts; f_bsize is only the preferred I/O size.
    const unsigned long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // f_bavail rather than f_bfree leaves out the superuser's reserve, and f_favail does the same
    // for nodes.
    return NSFileSystemAttributes{
        {NSFileSystemSize, blocksToBytes(info.f_blocks, unit)},
        {NSFileSystemFreeSize, blocksToBytes(info.f_bavail, unit)},
        {NSFileSystemNodes, static_cast<uint64_t>(info.f_files)},
        {NSFileSystemFreeNodes, static_cast<uint64_t>(info.f_favail)},
    };
}

namespace {

// Loops because write may take only part of the bytes; a zero-length write is turned into EIO so
// the loop cannot spin forever.
bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

bool NSFileManager::createFileAtPath_contents_attributes(const std::string& path, std::string_view contents,
                                                         const NSFileAttributes& attributes, NSError* error) const {
    // The message includes strerror of the code; *error is filled only when the caller passed one.
    auto fail = [&](const std::string& what, int code) {
        if (error) *error = NSError{NSPOSIXErrorDomain, code, what + ": " + std::strerror(code)};
        return false;
    };
    const auto permissions = attributes.find(NSFilePosixPermissions);
    // Only the permission bits are kept: 0100755 becomes 0755. Without the key, 0644 is used.
    const auto newMode = static_cast<mode_t>(permissions != attributes.end() ? permissions->second & 07777 : 0644);
    if (path.empty()) return fail("cannot write a file without a name", ENOENT);

    struct stat existing {};
    // lstat does not follow a symbolic link, so a link is seen as a link and takes the
    // write-through path below; open then follows it.
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return fail("cannot write " + path, errno);
    if (exists && S_ISDIR(existing.st_mode)) return fail("cannot write " + path, EISDIR);

    if (exists && !S_ISREG(existing.st_mode)) {
        // A device, a FIFO, a link or a socket: written through, never replaced (/dev/null stays a device).
        host::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, newMode));
        if (!fd) return fail("cannot open " + path, errno);
        if (!writeAll(fd.get(), contents)) return fail("cannot write " + path, errno);
        // release hands the descriptor over, so the UniqueFd does not close it a second time, and
        // a close error (such as a delayed write failure) is still reported.
        if (::close(fd.release()) != 0) return fail("cannot write " + path, errno);
        return true;
    }

    const std::filesystem::path file(path);
    const std::string directory = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    std::string temporary = (std::filesystem::path(directory) / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the trailing XXXXXX inside the string itself, which is why temporary
    // cannot be const; the name keeps the target's folder, so the rename stays on one file system.
    host::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC)); // made readable by its owner only
    if (!fd) return fail("cannot create a file in " + directory, errno);
    // The code is taken as an argument before the descriptor is reset and the file is unlinked, so
    // the errno of the failing call is the one that gets reported.
    auto failRemoving = [&](const std::string& what, int code) {
        fd.reset();
        ::unlink(temporary.c_str());
        return fail(what, code);
    };
    // Root replacing someone else's file keeps it theirs; for anyone else this fails, harmlessly.
    if (exists) (void)!::fchown(fd.get(), existing.st_uid, existing.st_gid);
    // Unlike the mode given to open, fchmod is not filtered by the umask: a replaced file keeps
    // its exact bits, including setuid and sticky, and a new file gets exactly newMode.
    if (::fchmod(fd.get(), exists ? (existing.st_mode & 07777) : newMode) != 0)
        return failRemoving("cannot set the permissions of " + temporary, errno);
    if (!writeAll(fd.get(), contents)) return failRemoving("cannot write " + temporary, errno);
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (::fsync(fd.get()) != 0) return failRemoving("cannot write " + temporary, errno);
    if (::close(fd.release()) != 0) return failRemoving("cannot write " + temporary, errno);
    // The rename swaps in the new file in one step; if it fails, the temporary file is removed and
    // the old file is left untouched.
    if (::rename(temporary.c_str(), path.c_str()) != 0) return failRemoving("cannot replace " + path, errno);
    return true;
}
