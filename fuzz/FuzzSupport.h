// What the fuzz targets share: the libFuzzer entry point they define, and a private folder for the inputs that
// the program reads as files (settings, user defaults, a captured device's description).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "foundation/NSLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzsupport {

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One folder per process, with HOME and XDG_CONFIG_HOME pointing into it so that nothing of the user's is read
// or written; removed when the process ends normally.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/tavrin-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        const std::filesystem::path path = made ? made : "/tmp";
        std::filesystem::create_directories(path / "config" / "tavrin");
        std::filesystem::create_directories(path / "Documents");
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path / "Documents").c_str(), 1);
        static const std::string kept = path.string();
        std::atexit([] {
            std::error_code ec;
            if (kept != "/tmp") std::filesystem::remove_all(kept, ec);
        });
        return path;
    }();
    // Log lines of hostile inputs stay out of standard error and syslog; what one input logged is dropped before
    // the next.
    static LogCapture quiet(true);
    quiet.clear();
    return dir;
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace fuzzsupport
