// The bundle's Settings.json with the user's overrides laid over it key by key.
#include "Settings.h"

#include "NSBundle.h"
#include "NSLog.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

struct Settings::Impl {
    mutable std::mutex mutex;
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json assigned = nlohmann::json::object(); // set() values, kept across reload()
};

namespace {

std::filesystem::path userConfigDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "tavrin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "tavrin";
    return {};
}

nlohmann::json readObject(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (!parsed.is_object()) {
        NSLog("Settings file %@ is not a JSON object and is ignored", path.string());
        return nlohmann::json::object();
    }
    return parsed;
}

} // namespace

Settings::Settings() : impl_(new Impl) { reload(); }

Settings::~Settings() { delete impl_; }

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

void Settings::reload() {
    nlohmann::json values = nlohmann::json::object();
    if (auto path = NSBundle::mainBundle().pathForResource("Settings", "json")) values = readObject(*path);
    if (auto dir = userConfigDirectory(); !dir.empty()) values.update(readObject(dir / "Settings.json"));
    std::lock_guard lock(impl_->mutex);
    values.update(impl_->assigned);
    impl_->values = std::move(values);
}

std::string Settings::text(std::string_view key, std::string_view fallback) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(std::string(key));
    if (it == impl_->values.end() || !it->is_string()) return std::string(fallback);
    return it->get<std::string>();
}

double Settings::number(std::string_view key, double fallback) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(std::string(key));
    if (it == impl_->values.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

void Settings::set(std::string_view key, const nlohmann::json& value) {
    std::lock_guard lock(impl_->mutex);
    impl_->assigned[std::string(key)] = value;
    impl_->values[std::string(key)] = value;
}
