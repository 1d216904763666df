// The application bundle: the resources/ folder found beside the executable (build tree) or in the installed
// share folder. Resource look-up by name and type, the information dictionary and the localised string tables.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class NSBundle {
public:
    static NSBundle& mainBundle();
    // Points the main bundle at another folder (tests, or a relocated install).
    static void setMainBundlePath(const std::filesystem::path& path);
    // The folder of the running program, where the bundle and the program's modules are looked for; nothing when
    // /proc cannot say.
    static std::optional<std::filesystem::path> executableDirectory();

    const std::filesystem::path& bundlePath() const { return path_; }
    // "deviceData", "json" -> <bundle>/deviceData.json when it exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;

    // Info.json; an empty object when it is missing or malformed.
    const nlohmann::json& infoDictionary() const;
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const;

    // The label's translation in the table of the user's language (LC_ALL, LC_MESSAGES, LANG), else value when it
    // is not empty, else the key itself.
    std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                      std::string_view table = "Localizable") const;

    // Called with the table and key of every look-up in any bundle, whatever the language (tests collect the keys
    // that the screens and the catalogue look up and check that every table has them). Nothing by default.
    using LookupObserver = std::function<void(std::string_view table, std::string_view key)>;
    static void setLocalizedStringLookupObserver(LookupObserver observer);

    explicit NSBundle(std::filesystem::path path);
    ~NSBundle();
    NSBundle(const NSBundle&) = delete;
    NSBundle& operator=(const NSBundle&) = delete;

    struct Impl;

private:
    std::filesystem::path path_;
    Impl* impl_;
};

// NSLocalizedString(key, comment): the label in the default table with an empty default.
inline std::string NSLocalizedString(std::string_view key, std::string_view /*comment*/ = {}) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "Localizable");
}
