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

std::filesystem::path Settings::userConfigDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "tavrin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "tavrin";
    return {};
}

Settings::Settings() : impl_(new Impl) { reload(); }

Settings::~Settings() { delete impl_; }

Settings& Settings::shared() {
    static Settings settings;
    return settings;
}

void Settings::reload() {
    nlohmann::json values = nlohmann::json::object();
    if (auto path = NSBundle::mainBundle().pathForResource("Settings", "json")) values = readObject(*path);
    if (auto dir = userConfigDirectory(); !dir.empty()) {
        const auto userFile = dir / "Settings.json";
        const nlohmann::json overrides = readObject(userFile);
        for (const auto& [key, value] : overrides.items()) {
            // A text where the maker has a number (or the reverse) would only turn into an empty host or a zero
            // time-out downstream: such a key keeps the maker's value.
            auto shipped = values.find(key);
            const bool sameKind = shipped == values.end() || (shipped->is_string() && value.is_string()) ||
                                  (shipped->is_number() && value.is_number()) ||
                                  (shipped->is_boolean() && value.is_boolean());
            if (!sameKind) {
                NSLog("Settings file %@: \"%@\" has the wrong type and is ignored", userFile.string(), key);
                continue;
            }
            values[key] = value;
        }
    }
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
