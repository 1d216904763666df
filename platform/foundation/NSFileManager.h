// File-system attributes of the volume that holds a path.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Keys of the attribute dictionary; every value is a count (bytes or file nodes).
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";
inline constexpr const char* NSFileSystemNodes = "NSFileSystemNodes";
inline constexpr const char* NSFileSystemFreeNodes = "NSFileSystemFreeNodes";

using NSFileSystemAttributes = std::map<std::string, uint64_t, std::less<>>;

class NSFileManager {
public:
    static NSFileManager& defaultManager();

    // The attributes of the file system holding path; nothing when they cannot be read. The free size is the
    // space an ordinary user may still fill (the blocks reserved for the superuser are not counted).
    // On a captured device the one file system it describes ("documentsFileSystem" in device.json, with "size"
    // and "free" in bytes) answers for every path, since its folders do not exist here.
    std::optional<NSFileSystemAttributes> attributesOfFileSystemForPath(const std::string& path) const;
};
