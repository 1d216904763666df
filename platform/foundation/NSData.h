// Whole files as bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

class NSData {
public:
    // Far above any resource of the bundle.
    static constexpr size_t defaultMaximumBytes = 64u << 20;

    // The file's bytes, or nothing when it is not a regular file, cannot be read to the end, or holds more than
    // maxBytes (host/FileRead.h: never blocks, reason logged once).
    static std::optional<std::string> dataWithContentsOfFile(const std::filesystem::path& path,
                                                             size_t maxBytes = defaultMaximumBytes);
};
