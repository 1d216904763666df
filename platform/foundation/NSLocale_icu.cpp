// Locale identity and the measurement system through ICU.
#include "NSLocale.h"

#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <cstdlib>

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
// The region subtag of an identifier in ICU form ("en_US", "sr_Latn_RS", "es_419"), as ICU's own parser reads it
// (no locale data is loaded for that); empty when it names none ("de").
std::string regionOf(const std::string& identifier) {
    char region[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getCountry(identifier.c_str(), region, sizeof region, &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof region)) return {};
    return std::string(region, static_cast<size_t>(length));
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
