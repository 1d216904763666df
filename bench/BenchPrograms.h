// What the benchmarks that start the program share: where the program is, and a home folder of their own.
#pragma once

#include "foundation/NSBundle.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// The program beside the benchmarks' folder in the build tree.
inline std::string tavrinProgram() {
    const auto dir = NSBundle::executableDirectory().value_or(std::filesystem::current_path());
    return (dir.parent_path() / "tavrin").string();
}

// A folder made once per benchmark process for the user's files, so that its launches do not count as the user's.
inline std::string scratchHome() {
    static const std::string home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return home;
}

} // namespace bench
