/*
 * Reads a whole file by handing the path and cap to host::readRegularFile.
 */
#include "NSData.h"

#include "host/FileRead.h"

std::optional<std::string> NSData::dataWithContentsOfFile(const std::filesystem::path& path, size_t maxBytes) {
    return host::readRegularFile(path, maxBytes);
}
