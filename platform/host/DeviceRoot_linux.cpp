// The device root and the file reads beneath it.
#include "DeviceRoot.h"
#include "DeviceRootDiscard.h"

#include "FileRead.h"
#include "HostLog.h"
#include "JsonRead.h"
#include "ReadOnce.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace {

// A sysfs attribute is at most a page; EDID blobs and uevent files stay well below this.
constexpr size_t kMaxAttributeBytes = 64u << 10;
// A captured description lists interfaces, cameras and a few figures: far below this.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
// As deep as the platform reads any document (NSJSONSerialization::maximumNestingDepth).
constexpr size_t kMaxDescriptionDepth = 512;

struct RootState {
    std::filesystem::path root = "/";
    std::shared_ptr<const nlohmann::json> description;
};

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}
RootState& state() {
    static RootState s;
    return s;
}

// The root's path and whether it is the live one, taken together under the lock.
std::filesystem::path currentRoot() {
    std::lock_guard lock(rootMutex());
    return state().root;
}

// Where absolutePath ("/sys/...", or a path under the root such as underRoot() gives) lies inside root, as an
// absolute path of the device; nothing for a path outside it.
std::optional<std::string> insideRoot(const std::filesystem::path& root, const std::filesystem::path& file) {
    if (file.is_relative()) return "/" + file.string();
    const auto relative = file.lexically_relative(root);
    if (relative.empty()) return std::nullopt;
    const auto text = relative.string();
    if (text == ".") return std::string("/");
    if (text == ".." || text.rfind("../", 0) == 0) return std::nullopt;
    return "/" + text;
}

// The whole file at absolutePath of the device: the path itself on the live root, resolved inside a captured one.
std::optional<std::string> readUnderRoot(const std::filesystem::path& root, const std::string& absolutePath,
                                         size_t maxBytes, FileReadError* error = nullptr) {
    if (root == "/") return readRegularFile(absolutePath, maxBytes, error);
    UniqueFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto shownAs = root / std::string_view(absolutePath).substr(1);
    if (!rootFd) return readRegularFile(shownAs, maxBytes, error); // gone: reports why, as a missing file would
    return readRegularFileInRoot(rootFd.get(), absolutePath, shownAs, maxBytes, error);
}

std::string absoluteOf(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return "/" + std::string(path);
}

} // namespace

UniqueFd openDeviceFile(const std::filesystem::path& file, int flags) {
    const auto root = currentRoot();
    if (root == "/") return UniqueFd(::open(file.c_str(), flags | O_CLOEXEC));
    const auto inside = insideRoot(root, file);
    if (!inside) {
        errno = ENOENT;
        return UniqueFd();
    }
    UniqueFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) return UniqueFd();
    return openInRoot(rootFd.get(), *inside, flags);
}

std::vector<std::string> deviceDirectoryEntries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    UniqueFd fd = openDeviceFile(directory, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!fd) return names;
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) return names;
    fd.release(); // the listing owns it now
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

const std::filesystem::path& deviceRoot() {
    std::lock_guard lock(rootMutex());
    return state().root;
}

bool setDeviceRoot(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return false;
    auto canonical = std::filesystem::weakly_canonical(dir, ec);
    std::lock_guard lock(rootMutex());
    state().root = ec ? dir : canonical;
    // Descriptions handed out earlier stay valid: they are retired, never freed.
    static std::vector<std::shared_ptr<const nlohmann::json>> retired;
    if (state().description) retired.push_back(std::move(state().description));
    state().description.reset();
    return true;
}

std::optional<std::string> deviceRootProblem(const std::filesystem::path& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        if (errno == ENOENT) return "does not exist";
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "is not a directory";
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return std::string("cannot be read: ") + std::strerror(errno);
    bool empty = true;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    const int readError = errno;
    ::closedir(listing);
    if (empty && readError != 0) return std::string("cannot be read: ") + std::strerror(readError);
    if (empty) return "is empty";
    return std::nullopt;
}

bool deviceRootIsLive() { return deviceRoot() == "/"; }

std::filesystem::path underRoot(std::string_view absolutePath) {
    std::string_view relative = absolutePath;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return deviceRoot() / relative;
}

namespace {

// An attribute file's value: its first line without trailing white space; nothing when that is empty.
std::optional<std::string> attributeLine(const std::optional<std::string>& content) {
    if (!content) return std::nullopt;
    std::string line = content->substr(0, content->find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' || line.back() == '\0'))
        line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

struct DirectoryCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using UniqueDirectory = std::unique_ptr<DIR, DirectoryCloser>;

} // namespace

std::optional<std::string> readAttributeAt(const std::filesystem::path& file) {
    const auto root = currentRoot();
    std::optional<std::string> content;
    if (root == "/")
        content = readRegularFile(file, kMaxAttributeBytes);
    else if (const auto inside = insideRoot(root, file))
        content = readUnderRoot(root, *inside, kMaxAttributeBytes);
    return attributeLine(content);
}

std::map<std::string, std::string, std::less<>> readDirectoryAttributes(const std::filesystem::path& directory,
                                                                        std::span<const char* const> names) {
    std::map<std::string, std::string, std::less<>> values;
    UniqueFd fd = openDeviceFile(directory, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!fd) return values;
    UniqueDirectory listing(::fdopendir(fd.get()));
    if (!listing) return values;
    fd.release(); // the listing owns it now
    // Each name with the kind of entry the listing says it is.
    std::map<std::string, unsigned char, std::less<>> listed;
    while (const dirent* entry = ::readdir(listing.get())) listed.emplace(entry->d_name, entry->d_type);
    for (const char* name : names) {
        const auto found = listed.find(std::string_view(name));
        if (found == listed.end()) continue;
        std::optional<std::string> value;
        if (found->second == DT_REG) {
            // A plain file of the directory: opened beneath it (a plain name resolves to that file alone).
            value = attributeLine(
                readRegularFileInRoot(::dirfd(listing.get()), name, directory / name, kMaxAttributeBytes));
        } else {
            // A link (which may lead anywhere in the root), or a type the listing does not tell: the whole path.
            value = readAttributeAt(directory / name);
        }
        if (value) values.emplace(name, std::move(*value));
    }
    return values;
}

std::optional<std::string> readDeviceFile(std::string_view absolutePath, size_t maxBytes) {
    return readUnderRoot(currentRoot(), absoluteOf(absolutePath), maxBytes);
}

std::optional<std::string> readDeviceFile(std::string_view absolutePath, size_t maxBytes, FileReadError& error) {
    return readUnderRoot(currentRoot(), absoluteOf(absolutePath), maxBytes, &error);
}

std::optional<std::string> osReleaseText() {
    static const char key = 0;
    return ReadOnceScope::reading<std::optional<std::string>>(&key, []() -> std::optional<std::string> {
        for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
            if (auto text = readDeviceFile(file, 64u << 10)) return text;
        }
        return std::nullopt;
    });
}

std::optional<std::string> readDeviceAttribute(std::string_view absolutePath) {
    return readAttributeAt(underRoot(absolutePath));
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void discardDeviceDescription() {
    std::lock_guard lock(rootMutex());
    state().description.reset();
}

const nlohmann::json& deviceDescription() {
    static const nlohmann::json empty = nlohmann::json::object();
    std::lock_guard lock(rootMutex());
    auto& s = state();
    if (s.root == "/") return empty;
    if (!s.description) {
        auto parsed = std::make_shared<nlohmann::json>(nlohmann::json::object());
        const auto file = s.root / "device.json";
        if (const auto text = readUnderRoot(s.root, "/device.json", kMaxDescriptionBytes)) {
            std::string error;
            if (auto value = readJSON(*text, kMaxDescriptionDepth, &error)) {
                if (value->is_object())
                    *parsed = std::move(*value);
                else
                    hostLogLine("Device description " + file.string() + " is not a JSON object");
            } else {
                hostLogLine("Device description " + file.string() + " is not valid JSON: " + error);
            }
        }
        s.description = parsed;
    }
    return *s.description;
}

} // namespace host
