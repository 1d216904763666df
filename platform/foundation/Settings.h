// The maker's settings: resources/Settings.json in the bundle, overridden key by key by the user's
// $XDG_CONFIG_HOME/tavrin/Settings.json (else ~/.config/tavrin/Settings.json).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class Settings {
public:
    static Settings& shared();

    std::string text(std::string_view key, std::string_view fallback = {}) const;
    double number(std::string_view key, double fallback = 0) const;
    // A number within [minimum, maximum] (and whole, when asked), else the fallback: what a caller converts to an
    // integer or uses as a size is checked here first. Out-of-range numbers in the user's file are already left
    // out when it is read, with a message; this covers values set at run time too.
    double number(std::string_view key, double fallback, double minimum, double maximum, bool whole = false) const;

    // A duration in seconds from key, as milliseconds of at least 1: fallback when the value is missing, not a
    // number, not finite or not positive; at most a day.
    std::chrono::milliseconds seconds(std::string_view key, double fallback) const;
    // "requestTimeout": how long a transfer (the update request, a mail) may take as a whole; 30 s by default.
    std::chrono::milliseconds requestTimeout() const { return seconds("requestTimeout", 30); }

    // Replaces one value for the rest of the process (tests; the command line).
    void set(std::string_view key, const nlohmann::json& value);
    // Reads the bundle and user files again.
    void reload();

    // The user's own folder for Tavrin: $XDG_CONFIG_HOME/tavrin (an absolute path only), else ~/.config/tavrin;
    // empty when neither is known. The user defaults live there too.
    static std::filesystem::path userConfigDirectory();
    // The user's cache folder for Tavrin: $XDG_CACHE_HOME/tavrin (an absolute path only), else ~/.cache/tavrin;
    // empty when neither is known. What is kept there can be made again.
    static std::filesystem::path userCacheDirectory();

    struct Impl;
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    Impl* impl_;
};
