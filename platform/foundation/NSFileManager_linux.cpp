// File-system attributes through statvfs on the live machine, from device.json on a captured device.
#include "NSFileManager.h"

#include "host/DeviceRoot.h"

#include <nlohmann/json.hpp>

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace {

constexpr uint64_t kMaxVolumeBytes = 1ull << 60;

std::optional<uint64_t> describedBytes(const nlohmann::json& fileSystem, const char* key) {
    const auto found = fileSystem.find(key);
    if (found == fileSystem.end()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<uint64_t>();
    if (found->is_number_integer() && found->get<int64_t>() >= 0) return static_cast<uint64_t>(found->get<int64_t>());
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (value >= 0 && value < 18446744073709551615.0) return static_cast<uint64_t>(value);
    }
    return std::nullopt;
}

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
    if (!host::deviceRootIsLive()) {
        const auto& description = host::deviceDescription();
        const auto fileSystem = description.find("documentsFileSystem");
        if (fileSystem == description.end() || !fileSystem->is_object()) return std::nullopt;
        const auto size = describedBytes(*fileSystem, "size");
        const auto free = describedBytes(*fileSystem, "free");
        // A volume over 2^60 bytes (an exbibyte), or with more free than it holds, is not a real reading.
        if (!size || !free || *size > kMaxVolumeBytes || *free > *size) return std::nullopt;
        return NSFileSystemAttributes{{NSFileSystemSize, *size}, {NSFileSystemFreeSize, *free}};
    }
    if (path.empty()) return std::nullopt;
    struct statvfs info {};
    int rc;
    do {
        rc = statvfs(path.c_str(), &info);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::nullopt;
    // f_frsize is the unit of the block counts; f_bsize is only the preferred I/O size.
    const unsigned long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return NSFileSystemAttributes{
        {NSFileSystemSize, blocksToBytes(info.f_blocks, unit)},
        {NSFileSystemFreeSize, blocksToBytes(info.f_bavail, unit)},
        {NSFileSystemNodes, static_cast<uint64_t>(info.f_files)},
        {NSFileSystemFreeNodes, static_cast<uint64_t>(info.f_favail)},
    };
}
