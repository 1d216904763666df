// Date formatting and parsing through ICU's SimpleDateFormat.
#include "NSDateFormatter.h"

#include "NSLocale.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

// Holds only settings and builds a new ICU format from them on each use; a non-empty pattern takes
// precedence over the two styles.
struct NSDateFormatter::Impl {
    std::string pattern;
    NSDateFormatterStyle dateStyle = NSDateFormatterStyle::NoStyle;
    NSDateFormatterStyle timeStyle = NSDateFormatterStyle::NoStyle;
    std::string locale = NSLocale::currentLocaleForCategory("LC_TIME").localeIdentifier();
    // When this is empty, make sets no zone, and the format keeps the zone ICU gave it.
    std::unique_ptr<icu::TimeZone> timeZone{icu::TimeZone::detectHostTimeZone()};

    // A fresh format per call, so the const methods share no ICU object; nothing when ICU cannot
    // build one. lenientCalendar relaxes only the calendar, while matching of the text stays
    // strict.
    std::unique_ptr<icu::DateFormat> make(bool lenientCalendar = false) const {
        const icu::Locale icuLocale(locale.c_str());
        std::unique_ptr<icu::DateFormat> format;
        if (!pattern.empty()) {
            UErrorCode status = U_ZERO_ERROR;
            format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), icuLocale, status);
            if (U_FAILURE(status)) return nullptr;
        } else {
            format.reset(icu::DateFormat::createDateTimeInstance(style(dateStyle), style(timeStyle), icuLocale));
            if (!format) return nullptr;
        }
        // setLenient also turns the calendar's leniency off, so setCalendarLenient has to come
        // after it.
        format->setLenient(false);
        if (lenientCalendar) format->setCalendarLenient(true);
        if (timeZone) format->setTimeZone(*timeZone);
        return format;
    }

    // NoStyle maps to kNone, which leaves the date or time part out of the layout.
    static icu::DateFormat::EStyle style(NSDateFormatterStyle s) {
        switch (s) {
        case NSDateFormatterStyle::ShortStyle: return icu::DateFormat::kShort;
        case NSDateFormatterStyle::MediumStyle: return icu::DateFormat::kMedium;
        case NSDateFormatterStyle::LongStyle: return icu::DateFormat::kLong;
        case NSDateFormatterStyle::FullStyle: return icu::DateFormat::kFull;
        case NSDateFormatterStyle::NoStyle: break;
        }
        return icu::DateFormat::kNone;
    }
};

NSDateFormatter::NSDateFormatter() : impl_(std::make_unique<Impl>()) {}
NSDateFormatter::~NSDateFormatter() = default;

// The styles are kept; they take effect again only once a style setter clears the pattern.
void NSDateFormatter::setDateFormat(std::string pattern) { impl_->pattern = std::move(pattern); }
void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
    impl_->pattern.clear();
    impl_->dateStyle = style;
}
void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
    impl_->pattern.clear();
    impl_->timeStyle = style;
}
void NSDateFormatter::setLocaleIdentifier(std::string identifier) { impl_->locale = std::move(identifier); }
void NSDateFormatter::setTimeZoneIdentifier(std::string identifier) {
    // Replaces the zone with whatever ICU makes of the identifier, converted from UTF-8.
    impl_->timeZone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
}

std::optional<NSDate> NSDateFormatter::dateFromString(std::string_view text) const {
    // No pattern or style yields a date from a text this long; refusing it early keeps hostile input cheap.
    if (text.empty() || text.size() > 1024) return std::nullopt;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // A parse succeeds only with no error and the index at the very end: "2021-09-24x" stops one
    // short of the length and gives nothing.
    auto parseWhole = [&](icu::DateFormat& format) -> std::optional<UDate> {
        icu::ParsePosition position(0);
        const UDate millis = format.parse(input, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
        return millis;
    };
    auto strict = impl_->make();
    if (!strict) return std::nullopt;
    // ICU's UDate is in milliseconds; NSDate takes seconds.
    if (auto millis = parseWhole(*strict)) return NSDate(*millis / 1000.0);
    // A strict calendar also refuses a wall time that does not exist, such as midnight of a day on which
    // daylight-saving time begins at midnight. A lenient calendar moves it forward; formatting the result again
    // tells such a day apart from a text like "2021-02-30", which would roll over into March.
    auto lenient = impl_->make(true);
    if (!lenient) return std::nullopt;
    auto millis = parseWhole(*lenient);
    if (!millis) return std::nullopt;
    icu::UnicodeString again;
    lenient->format(*millis, again);
    // The comparison is exact: with "yyyy-MM-dd", "2021-02-30" formats back as "2021-03-02" and is
    // refused, while a day whose midnight was skipped formats back to the same date.
    if (again != input) return std::nullopt;
    return NSDate(*millis / 1000.0);
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    auto format = impl_->make();
    // An empty string when no format can be built from the settings.
    if (!format) return {};
    icu::UnicodeString out;
    // Seconds are scaled to ICU's milliseconds.
    format->format(date.timeIntervalSince1970() * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}
