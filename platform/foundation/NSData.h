// Whole files as bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class NSData {
public:
    // The file's bytes, or nothing when it cannot be opened or read to the end.
    static std::optional<std::string> dataWithContentsOfFile(const std::filesystem::path& path);
};
