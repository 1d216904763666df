// The user's locale, from the locale environment (LC_ALL, then the category's variable, then LANG).
#pragma once

#include <string>

class NSLocale {
public:
    static NSLocale currentLocale();
    explicit NSLocale(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& localeIdentifier() const { return identifier_; } // ICU form, "de_DE"
    // NSLocaleUsesMetricSystem: false where the region measures in US or imperial units.
    bool usesMetricSystem() const;

private:
    std::string identifier_;
};
