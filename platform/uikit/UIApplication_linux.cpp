// Whether a URL could be opened: a handler for its scheme is registered with the desktop, after the XDG MIME
// applications associations (mimeapps.list) and the desktop entries' MimeType= lists, found through each
// applications folder's mimeinfo.cache while it is current. It runs nothing and opens nothing; it reads only those
// configuration files.
// Formats: freedesktop.org's "Association between MIME types and applications" and "Desktop Entry" standards.
#include "UIApplication.h"

#include "host/DeviceRoot.h"
#include "host/FileRead.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxConfigFileBytes = 1u << 20;
constexpr int kMaxApplicationsDepth = 8;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) (RFC 3986, section 3.1), lowered. Nothing when the URL
// does not start with one, so that no other text reaches the look-ups.
std::optional<std::string> urlScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto scheme = url.substr(0, colon);
    if (!isAsciiLetter(scheme.front())) return std::nullopt;
    for (char c : scheme) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return lowered(scheme);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const auto item = text.substr(0, end);
        if (!item.empty()) items.emplace_back(item);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return items;
}

// The base directories of the XDG base-directory convention; relative entries are ignored, as it demands.
struct XdgDirectories {
    fs::path configHome;
    std::vector<fs::path> configDirs;
    fs::path dataHome;
    std::vector<fs::path> dataDirs;
};

std::vector<fs::path> absolutePaths(const std::string& list) {
    std::vector<fs::path> paths;
    for (const auto& item : splitList(list, ':')) {
        if (item.front() == '/') paths.emplace_back(item);
    }
    return paths;
}

std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    auto value = environment(name);
    if (!value || value->front() != '/') return std::nullopt;
    return fs::path(*value);
}

XdgDirectories xdgDirectories() {
    XdgDirectories dirs;
    const auto home = environment("HOME");
    const fs::path homePath = home ? fs::path(*home) : fs::path();
    dirs.configHome = absoluteEnvironmentPath("XDG_CONFIG_HOME").value_or(homePath.empty() ? fs::path() : homePath / ".config");
    dirs.dataHome = absoluteEnvironmentPath("XDG_DATA_HOME").value_or(homePath.empty() ? fs::path() : homePath / ".local/share");
    dirs.configDirs = absolutePaths(environment("XDG_CONFIG_DIRS").value_or("/etc/xdg"));
    if (dirs.configDirs.empty()) dirs.configDirs = {"/etc/xdg"};
    dirs.dataDirs = absolutePaths(environment("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share"));
    if (dirs.dataDirs.empty()) dirs.dataDirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

std::optional<std::string> readSmallFile(const fs::path& file) {
    return host::readRegularFile(file, kMaxConfigFileBytes);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Calls visit(group, key, value) for every "key=value" line of a desktop-style key file.
template <class Visit>
void forEachEntry(std::string_view text, Visit visit) {
    std::string_view group;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            group = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string_view();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        visit(group, trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
}

// An installed desktop entry: its file and the applications folder it was found in.
struct InstalledEntry {
    fs::path file;
    size_t folder = 0;
};

// The installed desktop entries: desktop-file ID ("org.example.App.desktop", subfolders joined with "-") to
// file, the first of the applications folders in precedence order winning. newestFolderChange receives, per
// folder, the latest change time of the folder and its subfolders (an entry added, removed or renamed).
std::map<std::string, InstalledEntry> installedDesktopEntries(const std::vector<fs::path>& applicationsDirs,
                                                              std::vector<fs::file_time_type>& newestFolderChange) {
    std::map<std::string, InstalledEntry> entries;
    newestFolderChange.assign(applicationsDirs.size(), fs::file_time_type::min());
    for (size_t folder = 0; folder < applicationsDirs.size(); ++folder) {
        const auto& dir = applicationsDirs[folder];
        auto noteChange = [&](const fs::path& changed) {
            std::error_code timeError;
            const auto time = fs::last_write_time(changed, timeError);
            if (!timeError) newestFolderChange[folder] = std::max(newestFolderChange[folder], time);
            else newestFolderChange[folder] = fs::file_time_type::max(); // unknown: trust no cache
        };
        std::error_code ec;
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (!ec) noteChange(dir);
        for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (it.depth() >= kMaxApplicationsDepth) it.disable_recursion_pending();
            const auto& path = it->path();
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                noteChange(path);
                continue;
            }
            if (path.extension() != ".desktop" || !it->is_regular_file(typeError)) continue;
            std::string id = path.lexically_relative(dir).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            entries.emplace(std::move(id), InstalledEntry{path, folder});
        }
    }
    return entries;
}

struct DesktopEntry {
    bool hidden = false;
    std::set<std::string> mimeTypes; // lowered
};

DesktopEntry readDesktopEntry(const fs::path& file) {
    DesktopEntry entry;
    const auto text = readSmallFile(file);
    if (!text) {
        entry.hidden = true; // an entry that cannot be read cannot be launched either
        return entry;
    }
    forEachEntry(*text, [&](std::string_view group, std::string_view key, std::string_view value) {
        if (group != "Desktop Entry") return;
        if (key == "Hidden") entry.hidden = value == "true";
        else if (key == "MimeType")
            for (const auto& type : splitList(value, ';')) entry.mimeTypes.insert(lowered(trimmed(type)));
    });
    return entry;
}

// The desktop-file IDs that an applications folder's mimeinfo.cache (written by update-desktop-database from the
// entries' MimeType= lines) lists for a MIME type; nothing when the folder has no such cache, or when the folder
// changed after it was written, so that its entries must be read one by one. Writing the cache renames it into
// place, which changes the folder a moment after the file: a second's grace covers that.
std::optional<std::set<std::string>> cachedHandlers(const fs::path& dir, fs::file_time_type newestFolderChange,
                                                    const std::string& mimeType) {
    const auto cacheFile = dir / "mimeinfo.cache";
    std::error_code ec;
    const auto written = fs::last_write_time(cacheFile, ec);
    if (ec || newestFolderChange == fs::file_time_type::max() ||
        written + std::chrono::seconds(1) < newestFolderChange)
        return std::nullopt;
    const auto text = readSmallFile(cacheFile);
    if (!text) return std::nullopt;
    std::set<std::string> ids;
    forEachEntry(*text, [&](std::string_view group, std::string_view key, std::string_view value) {
        if (group != "MIME Cache" || lowered(key) != mimeType) return;
        for (auto& id : splitList(value, ';')) ids.insert(std::string(trimmed(id)));
    });
    return ids;
}

struct Associations {
    std::vector<std::string> added; // default and added applications, in order
    std::vector<std::string> removed;
};

Associations associationsFor(const std::string& text, const std::string& mimeType) {
    Associations result;
    forEachEntry(text, [&](std::string_view group, std::string_view key, std::string_view value) {
        if (lowered(key) != mimeType) return;
        auto ids = splitList(value, ';');
        if (group == "Default Applications" || group == "Added Associations")
            result.added.insert(result.added.end(), ids.begin(), ids.end());
        else if (group == "Removed Associations")
            result.removed.insert(result.removed.end(), ids.begin(), ids.end());
    });
    return result;
}

// The mimeapps.list files, most important first: user configuration, system configuration, then the
// (deprecated but still written) lists beside the applications folders. Desktop-specific lists come before the
// plain one of each folder.
std::vector<fs::path> mimeappsLists(const XdgDirectories& dirs) {
    std::vector<std::string> names;
    for (const auto& desktop : splitList(environment("XDG_CURRENT_DESKTOP").value_or(""), ':')) {
        if (desktop.find('/') == std::string::npos && desktop.front() != '.') names.push_back(lowered(desktop) + "-mimeapps.list");
    }
    names.push_back("mimeapps.list");
    std::vector<fs::path> folders;
    if (!dirs.configHome.empty()) folders.push_back(dirs.configHome);
    folders.insert(folders.end(), dirs.configDirs.begin(), dirs.configDirs.end());
    if (!dirs.dataHome.empty()) folders.push_back(dirs.dataHome / "applications");
    for (const auto& dir : dirs.dataDirs) folders.push_back(dir / "applications");
    std::vector<fs::path> lists;
    for (const auto& folder : folders)
        for (const auto& name : names) lists.push_back(folder / name);
    return lists;
}

bool handlerRegistered(const std::string& mimeType) {
    const auto dirs = xdgDirectories();
    std::vector<fs::path> applicationsDirs;
    if (!dirs.dataHome.empty()) applicationsDirs.push_back(dirs.dataHome / "applications");
    for (const auto& dir : dirs.dataDirs) applicationsDirs.push_back(dir / "applications");
    std::vector<fs::file_time_type> newestFolderChange;
    const auto installed = installedDesktopEntries(applicationsDirs, newestFolderChange);

    std::map<std::string, DesktopEntry> readEntries;
    auto entryFor = [&](const std::string& id) -> const DesktopEntry* {
        const auto found = installed.find(id);
        if (found == installed.end()) return nullptr;
        auto [it, inserted] = readEntries.try_emplace(id);
        if (inserted) it->second = readDesktopEntry(found->second.file);
        return &it->second;
    };

    // A removal in a more important list hides what the less important ones add.
    std::set<std::string> removed;
    for (const auto& list : mimeappsLists(dirs)) {
        const auto text = readSmallFile(list);
        if (!text) continue;
        const auto associations = associationsFor(*text, mimeType);
        for (const auto& id : associations.added) {
            if (removed.count(id)) continue;
            const auto* entry = entryFor(id);
            if (entry && !entry->hidden) return true;
        }
        removed.insert(associations.removed.begin(), associations.removed.end());
    }
    // A folder with a current cache names the entries worth reading; a desktop has hundreds, and reading each
    // one would cost milliseconds. Entries of the other folders are read one by one.
    std::vector<std::optional<std::set<std::string>>> cached;
    for (size_t folder = 0; folder < applicationsDirs.size(); ++folder)
        cached.push_back(cachedHandlers(applicationsDirs[folder], newestFolderChange[folder], mimeType));
    for (const auto& [id, installedEntry] : installed) {
        if (removed.count(id)) continue;
        const auto& folderCache = cached[installedEntry.folder];
        if (folderCache && !folderCache->count(id)) continue;
        const auto* entry = entryFor(id);
        if (entry && !entry->hidden && entry->mimeTypes.count(mimeType)) return true;
    }
    return false;
}

} // namespace

bool UIApplication::canOpenURL(std::string_view url) const {
    const auto scheme = urlScheme(url);
    if (!scheme) return false;
    // A captured device brings no record of its desktop's handlers; the live desktop's must not speak for it.
    if (!host::deviceRootIsLive()) return false;
    return handlerRegistered("x-scheme-handler/" + *scheme);
}
