// Dates to and from text in a locale and a time zone. By default the user's locale for dates (LC_TIME, then LANG)
// and time zone (TZ, else the system's), read when the formatter is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "NSDate.h"

enum class NSDateFormatterStyle { NoStyle, ShortStyle, MediumStyle, LongStyle, FullStyle };

class NSDateFormatter {
public:
    NSDateFormatter();
    ~NSDateFormatter();
    NSDateFormatter(const NSDateFormatter&) = delete;
    NSDateFormatter& operator=(const NSDateFormatter&) = delete;

    // A fixed pattern ("yyyy-MM-dd", Unicode date-field symbols); replaces the styles.
    void setDateFormat(std::string pattern);
    // The locale's own layout for the date and the time parts; replaces a pattern.
    void setDateStyle(NSDateFormatterStyle style);
    void setTimeStyle(NSDateFormatterStyle style);
    void setLocaleIdentifier(std::string identifier); // "de_DE"
    void setTimeZoneIdentifier(std::string identifier); // "Europe/Berlin", "UTC"

    // Nothing unless the whole text matches the format exactly (no leniency: "24.09.2021" and "2021-02-30" are not
    // "yyyy-MM-dd" dates). A day whose midnight does not exist in the time zone reads as its first moment.
    std::optional<NSDate> dateFromString(std::string_view text) const;
    std::string stringFromDate(const NSDate& date) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
