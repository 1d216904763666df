// The device root and the file reads beneath it.
#include "DeviceRoot.h"

#include "foundation/NSLog.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace host {
namespace {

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

} // namespace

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

bool deviceRootIsLive() { return deviceRoot() == "/"; }

std::filesystem::path underRoot(std::string_view absolutePath) {
    std::string_view relative = absolutePath;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return deviceRoot() / relative;
}

std::optional<std::string> readAttributeAt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t' ||
                             line.back() == '\0'))
        line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

std::optional<std::string> readDeviceFile(std::string_view absolutePath, size_t maxBytes) {
    std::ifstream in(underRoot(absolutePath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<size_t>(in.gcount()));
        if (content.size() > maxBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return content;
}

std::optional<std::string> readDeviceAttribute(std::string_view absolutePath) {
    return readAttributeAt(underRoot(absolutePath));
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const nlohmann::json& deviceDescription() {
    static const nlohmann::json empty = nlohmann::json::object();
    std::lock_guard lock(rootMutex());
    auto& s = state();
    if (s.root == "/") return empty;
    if (!s.description) {
        auto parsed = std::make_shared<nlohmann::json>(nlohmann::json::object());
        std::ifstream in(s.root / "device.json");
        if (in) {
            try {
                *parsed = nlohmann::json::parse(in);
                if (!parsed->is_object()) *parsed = nlohmann::json::object();
            } catch (const nlohmann::json::exception& e) {
                NSLog("Device description %@ is not valid JSON: %@", (s.root / "device.json").string(), e.what());
            }
        }
        s.description = parsed;
    }
    return *s.description;
}

} // namespace host
