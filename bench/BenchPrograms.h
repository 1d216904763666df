// What the benchmarks that start the program share: where the program is, and a home folder of their own.
#pragma once

#include "foundation/NSBundle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench {

// The program beside the benchmarks' folder in the build tree.
inline std::string tavrinProgram() {
    const auto dir = NSBundle::executableDirectory().value_or(std::filesystem::current_path());
    return (dir.parent_path() / "tavrin").string();
}

// A folder made once per benchmark process for the user's files, so that its launches do not count as the user's;
// removed when the process ends.
inline std::string scratchHome() {
    struct Scratch {
        std::string path;
        ~Scratch() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return Scratch{made ? std::string(made) : std::string()};
    }();
    return home.path;
}

// Runs a program (found on PATH) to its end with its output discarded, in the scratch home (HOME and
// XDG_CONFIG_HOME), on the default display platform, with the given entries replacing the inherited ones of the same
// name. The wall time in seconds, or a negative value when it could not start or did not exit with 0.
inline double runToEnd(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = extraEnvironment;
    envStrings.push_back("HOME=" + scratchHome());
    envStrings.push_back("XDG_CONFIG_HOME=" + scratchHome() + "/config");
    auto replaced = [&](std::string_view entry) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        if (name == "QT_QPA_PLATFORM=") return true;
        for (const auto& given : envStrings)
            if (std::string_view(given).starts_with(name)) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace bench
