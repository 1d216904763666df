// The user's locale, from the locale environment (LC_ALL, then the category's variable, then LANG).
#pragma once

#include <string>

class NSLocale {
public:
    // The locale of the measurement category (LC_MEASUREMENT), which decides the metric flag.
    static NSLocale currentLocale();
    // The locale of another category, named by its environment variable ("LC_TIME" for dates).
    static NSLocale currentLocaleForCategory(const char* categoryVariable);
    explicit NSLocale(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& localeIdentifier() const { return identifier_; } // ICU form, "de_DE"
    // NSLocaleUsesMetricSystem: false only where the region measures in US customary units (the United States and
    // Liberia, in the measurement data ICU carries); the United Kingdom and Myanmar count as metric, as on the
    // platform.
    bool usesMetricSystem() const;

private:
    std::string identifier_;
};
