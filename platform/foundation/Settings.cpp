// The bundle's Settings.json with the user's overrides laid over it key by key.
#include "Settings.h"

#include "NSBundle.h"
#include "NSJSONSerialization.h"
#include "NSLog.h"
#include "NSURLSession.h"
#include "host/FileRead.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

struct Settings::Impl {
    mutable std::mutex mutex;
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json assigned = nlohmann::json::object(); // set() values, kept across reload()
};

namespace {

// The same limits as an update answer: a size cap and the parser's nesting limit, so that a hostile file is
// refused here instead of overflowing the stack when its values are copied.
nlohmann::json readObject(const std::filesystem::path& path) {
    host::FileReadError readError;
    const auto text = host::readRegularFile(path, NSURLSession::maximumBodyBytes, &readError);
    if (!text) {
        if (readError.code != ENOENT && readError.code != ENOTDIR)
            NSLog("Settings file %@ cannot be read and is ignored: %@", path.string(), readError.reason);
        return nlohmann::json::object();
    }
    NSError error;
    auto parsed = NSJSONSerialization::JSONObjectWithData(*text, NSJSONReadingNone, &error);
    if (!parsed) {
        NSLog("Settings file %@ is not valid JSON and is ignored: %@", path.string(), error.localizedDescription());
        return nlohmann::json::object();
    }
    if (!parsed->is_object()) {
        NSLog("Settings file %@ is not a JSON object and is ignored", path.string());
        return nlohmann::json::object();
    }
    return std::move(*parsed);
}

// The numbers the program reads, with what they may be: a value outside its range, not finite or (where whole
// numbers are meant) with a fraction would only turn into a nonsense time-out, speed or port downstream, or into
// an integer conversion that is undefined.
struct NumberRange {
    std::string_view key;
    double minimum, maximum;
    bool whole;
};
constexpr NumberRange kNumberRanges[] = {
    {"requestTimeout", 0.001, 86400, false}, // seconds
    {"gpsBaudRate", 1, 4000000, true},       // bits per second
    {"gpsdPort", 1, 65535, true},
};

bool withinRange(double value, double minimum, double maximum, bool whole) {
    return std::isfinite(value) && value >= minimum && value <= maximum && (!whole || value == std::trunc(value));
}

// Whether a number from the user's file may replace the maker's.
bool acceptableNumber(const std::string& key, const nlohmann::json& value) {
    if (!value.is_number()) return true;
    for (const auto& range : kNumberRanges) {
        if (range.key == key) return withinRange(value.get<double>(), range.minimum, range.maximum, range.whole);
    }
    return true;
}

} // namespace

namespace {

// A base directory of the XDG conventions with Tavrin's folder in it: the variable when it holds an absolute path,
// else the fallback below the home folder.
std::filesystem::path userFolder(const char* variable, const char* underHome) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return std::filesystem::path(xdg) / "tavrin";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / underHome / "tavrin";
    return {};
}

} // namespace

std::filesystem::path Settings::userConfigDirectory() { return userFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path Settings::userCacheDirectory() { return userFolder("XDG_CACHE_HOME", ".cache"); }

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
            if (!acceptableNumber(key, value)) {
                NSLog("Settings file %@: \"%@\" is out of range and ignored", userFile.string(), key);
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

std::chrono::milliseconds Settings::seconds(std::string_view key, double fallback) const {
    double value = number(key, fallback);
    if (!std::isfinite(value) || value <= 0) value = fallback;
    value = std::min(value, 86400.0);
    return std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<long long>(value * 1000)));
}

double Settings::number(std::string_view key, double fallback, double minimum, double maximum, bool whole) const {
    const double value = number(key, fallback);
    return withinRange(value, minimum, maximum, whole) ? value : fallback;
}

void Settings::set(std::string_view key, const nlohmann::json& value) {
    std::lock_guard lock(impl_->mutex);
    impl_->assigned[std::string(key)] = value;
    impl_->values[std::string(key)] = value;
}
