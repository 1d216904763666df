// File-system attributes of the volume that holds a path, and writing a file.
#pragma once

#include "NSError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Keys of the attribute dictionary; every value is a count (bytes or file nodes).
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";
inline constexpr const char* NSFileSystemNodes = "NSFileSystemNodes";
inline constexpr const char* NSFileSystemFreeNodes = "NSFileSystemFreeNodes";

using NSFileSystemAttributes = std::map<std::string, uint64_t, std::less<>>;

// Key of the attributes given to a file that is created: its permission bits.
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";
using NSFileAttributes = std::map<std::string, uint64_t, std::less<>>;

inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

class NSFileManager {
public:
    static NSFileManager& defaultManager();

    // The attributes of the file system holding path; nothing when they cannot be read. The free size is the
    // space an ordinary user may still fill (the blocks reserved for the superuser are not counted).
    // On a captured device the one file system it describes ("documentsFileSystem" in device.json, with "size"
    // and "free" in bytes) answers for every path, since its folders do not exist here.
    std::optional<NSFileSystemAttributes> attributesOfFileSystemForPath(const std::string& path) const;

    // Writes contents to path; false with the reason in *error (naming the path) when it cannot. Where nothing is
    // yet, or over a regular file, the file is replaced in one step through a temporary file beside it and a
    // rename, so readers never see half a file and a failed write leaves the old one: the new file keeps the
    // permissions (and, where allowed, the owner) of the file it replaces, and a file that is new gets the
    // permissions in attributes (NSFilePosixPermissions; 0644 when not given). A device, a FIFO or a symbolic
    // link is never replaced: it is written through as it is. A directory is refused.
    bool createFileAtPath_contents_attributes(const std::string& path, std::string_view contents,
                                              const NSFileAttributes& attributes, NSError* error = nullptr) const;
};
