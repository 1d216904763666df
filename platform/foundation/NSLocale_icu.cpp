// Locale identity and the measurement system through ICU.
#include "NSLocale.h"

#include <unicode/ulocdata.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {
std::string localeFromEnvironment(const char* categoryVariable) {
    for (const char* var : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            std::string name(value);
            name = name.substr(0, name.find_first_of(".@"));
            if (name == "C" || name == "POSIX") return "en_US_POSIX";
            return name;
        }
    }
    return "en_US_POSIX";
}
// The region subtag of an identifier in ICU form ("en_US", "sr_Latn_RS", "es_419"), upper case; empty when it
// names none ("de", "en_US_POSIX" names US).
std::string regionOf(const std::string& identifier) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= identifier.size();) {
        const size_t end = identifier.find_first_of("_-@", start);
        parts.push_back(identifier.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos || identifier[end] == '@') break;
        start = end + 1;
    }
    auto all = [](const std::string& text, int (*test)(int)) {
        for (unsigned char c : text)
            if (!test(c)) return false;
        return true;
    };
    size_t next = 1;
    if (next < parts.size() && parts[next].size() == 4 && all(parts[next], std::isalpha)) ++next; // the script
    if (next >= parts.size()) return {};
    std::string region = parts[next];
    if (!((region.size() == 2 && all(region, std::isalpha)) || (region.size() == 3 && all(region, std::isdigit))))
        return {};
    for (auto& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return region;
}

} // namespace

NSLocale NSLocale::currentLocale() { return NSLocale(localeFromEnvironment("LC_MEASUREMENT")); }

NSLocale NSLocale::currentLocaleForCategory(const char* categoryVariable) {
    return NSLocale(localeFromEnvironment(categoryVariable));
}

bool NSLocale::usesMetricSystem() const {
    // Where the identifier names its region, the answer is the short and settled list of regions that measure in
    // US customary units; asking ICU would load its supplemental data, which a command-line report does without.
    // Without a region ("en"), ICU answers by the language's likely region.
    if (const auto region = regionOf(identifier_); !region.empty()) return region != "US" && region != "LR";
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(identifier_.c_str(), &status);
    if (U_FAILURE(status)) return true;
    return system != UMS_US;
}
