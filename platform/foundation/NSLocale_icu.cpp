// Locale identity and the measurement system through ICU.
#include "NSLocale.h"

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
} // namespace

NSLocale NSLocale::currentLocale() { return NSLocale(localeFromEnvironment("LC_MEASUREMENT")); }

NSLocale NSLocale::currentLocaleForCategory(const char* categoryVariable) {
    return NSLocale(localeFromEnvironment(categoryVariable));
}

bool NSLocale::usesMetricSystem() const {
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(identifier_.c_str(), &status);
    if (U_FAILURE(status)) return true;
    return system != UMS_US;
}
