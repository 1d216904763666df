// The user's folders on Linux, after the XDG base-directory and user-directory conventions.
#include "NSPathUtilities.h"

#include "host/FileRead.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables both count as absent.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    // Only an absolute path to an existing directory passes. A relative value such as "Documents"
    // is rejected, and a filesystem error gives false.
    return !path.empty() && path.front() == '/' && std::filesystem::is_directory(path, ec);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/Documents" or an absolute path, in double quotes.
std::optional<std::string> documentsFromUserDirs(const std::string& home) {
    const auto configHome = environment("XDG_CONFIG_HOME").value_or(home + "/.config");
    // The read is capped at 64 KiB. A missing or unreadable file gives no text, so the loop is
    // skipped and the result stays empty.
    const auto text = host::readRegularFile(std::filesystem::path(configHome) / "user-dirs.dirs", 64u << 10);
    std::optional<std::string> result;
    std::string_view remaining = text ? std::string_view(*text) : std::string_view();
    // Each valid XDG_DOCUMENTS_DIR line overwrites result, so the last one in the file wins.
    while (!remaining.empty()) {
        const auto end = remaining.find('\n');
        const std::string_view line = remaining.substr(0, end);
        remaining.remove_prefix(end == std::string_view::npos ? remaining.size() : end + 1);
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.substr(0, kKey.size()) != kKey) continue;
        rest.remove_prefix(kKey.size());
        if (rest.size() < 2 || rest.front() != '"') continue;
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view value = rest.substr(1, close - 1);
        constexpr std::string_view kHome = "$HOME";
        // With home "/home/u", the value "$HOME/Docs" gives "/home/u/Docs". A value that neither
        // starts with $HOME nor is absolute is ignored.
        if (value.substr(0, kHome.size()) == kHome) {
            result = home + std::string(value.substr(kHome.size()));
        } else if (!value.empty() && value.front() == '/') {
            result = std::string(value);
        }
    }
    return result;
}

std::string documentsDirectory() {
    const auto home = NSHomeDirectory();
    // The environment variable beats the file, and the file beats ~/Documents. A candidate that is
    // not an existing directory falls through to the next.
    if (auto dir = environment("XDG_DOCUMENTS_DIR"); dir && isDirectory(*dir)) return *dir;
    if (!home.empty()) {
        if (auto dir = documentsFromUserDirs(home); dir && isDirectory(*dir)) return *dir;
        if (isDirectory(home + "/Documents")) return home + "/Documents";
    }
    // This is the last fallback, and it is empty when the home directory is unknown.
    return home;
}

} // namespace

std::string NSHomeDirectory() {
    if (auto home = environment("HOME")) return *home;
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit, so 16384 bytes is used instead.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string NSStringByExpandingTildeInPath(const std::string& path) {
    // Only "~" and "~/..." are expanded, never "~user". When the home directory is unknown, the
    // path is returned unchanged.
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const auto home = NSHomeDirectory();
        if (!home.empty()) return home + path.substr(1);
    }
    return path;
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde) {
    if (directory != NSDocumentDirectory || !(domainMask & NSUserDomainMask)) return {};
    auto path = documentsDirectory();
    if (path.empty()) return {};
    if (!expandTilde) {
        const auto home = NSHomeDirectory();
        // With home "/home/u", "/home/u/Documents" becomes "~/Documents". The trailing slash in
        // the prefix test keeps "/home/uv" from matching, and a home of "/" is never abbreviated.
        if (!home.empty() && home != "/" && (path == home || path.rfind(home + "/", 0) == 0))
            path = "~" + path.substr(home.size());
    }
    return {path};
}
