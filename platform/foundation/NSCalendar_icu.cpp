// Calendar differences through ICU's calendar, which owns the rules for time zones and calendar systems. Days,
// hours, minutes and seconds in the system's own time zone, which every calendar system counts alike, come from
// the C library's zone rules instead (NSCalendarDays_linux.cpp): opening ICU's calendar and zone data costs a
// command-line report several milliseconds.
#include "NSCalendar.h"
#include "NSCalendarDays.h"

#include <unicode/ucal.h>

#include <memory>
#include <utility>

namespace {

struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
using CalendarHandle = std::unique_ptr<UCalendar, CalendarCloser>;

CalendarHandle openCalendar(const std::string& locale, const std::string& zone) {
    std::u16string zoneId(zone.begin(), zone.end()); // time-zone identifiers are ASCII
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(zone.empty() ? nullptr : zoneId.data(), zone.empty() ? 0 : int32_t(zoneId.size()),
                                    locale.empty() ? nullptr : locale.c_str(), UCAL_DEFAULT, &status);
    if (U_FAILURE(status)) {
        if (calendar) ucal_close(calendar);
        return nullptr;
    }
    return CalendarHandle(calendar);
}

struct UnitField {
    NSCalendarUnit unit;
    UCalendarDateFields field;
    long NSDateComponents::*component;
};

// Largest first: each difference moves the calendar forward, and the next unit counts what is left.
constexpr UnitField kUnitFields[] = {
    {NSCalendarUnitYear, UCAL_YEAR, &NSDateComponents::year},
    {NSCalendarUnitMonth, UCAL_MONTH, &NSDateComponents::month},
    {NSCalendarUnitDay, UCAL_DATE, &NSDateComponents::day},
    {NSCalendarUnitHour, UCAL_HOUR_OF_DAY, &NSDateComponents::hour},
    {NSCalendarUnitMinute, UCAL_MINUTE, &NSDateComponents::minute},
    {NSCalendarUnitSecond, UCAL_SECOND, &NSDateComponents::second},
};

} // namespace

NSCalendar::NSCalendar(std::string localeIdentifier, std::string timeZoneIdentifier)
    : localeIdentifier_(std::move(localeIdentifier)), timeZoneIdentifier_(std::move(timeZoneIdentifier)) {}

NSCalendar NSCalendar::currentCalendar() { return NSCalendar("", ""); }

NSDateComponents NSCalendar::components_fromDate_toDate_options(unsigned long units, const NSDate& from,
                                                                const NSDate& to, unsigned long) const {
    if (timeZoneIdentifier_.empty() && !(units & (NSCalendarUnitYear | NSCalendarUnitMonth)))
        return localDayDifference(units, from.timeIntervalSince1970(), to.timeIntervalSince1970());
    NSDateComponents components;
    const auto calendar = openCalendar(localeIdentifier_, timeZoneIdentifier_);
    UErrorCode status = U_ZERO_ERROR;
    if (calendar) ucal_setMillis(calendar.get(), from.timeIntervalSince1970() * 1000.0, &status);
    const UDate target = to.timeIntervalSince1970() * 1000.0;
    for (const auto& entry : kUnitFields) {
        if (!(units & entry.unit)) continue;
        long value = 0;
        if (calendar && U_SUCCESS(status)) {
            const int32_t difference = ucal_getFieldDifference(calendar.get(), target, entry.field, &status);
            if (U_SUCCESS(status)) value = difference;
        }
        components.*entry.component = value;
    }
    return components;
}
