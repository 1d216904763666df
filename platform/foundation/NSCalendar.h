// Calendar arithmetic between two instants, in the user's calendar and time zone, so that days are calendar days
// (a day across a daylight-saving change is 23 or 25 hours long, as the calendar counts it).
#pragma once

#include "NSDate.h"

#include <climits>
#include <string>

enum NSCalendarUnit : unsigned long {
    NSCalendarUnitYear = 1ul << 2,
    NSCalendarUnitMonth = 1ul << 3,
    NSCalendarUnitDay = 1ul << 4,
    NSCalendarUnitHour = 1ul << 5,
    NSCalendarUnitMinute = 1ul << 6,
    NSCalendarUnitSecond = 1ul << 7,
};

inline constexpr long NSDateComponentUndefined = LONG_MAX;

struct NSDateComponents {
    long year = NSDateComponentUndefined;
    long month = NSDateComponentUndefined;
    long day = NSDateComponentUndefined;
    long hour = NSDateComponentUndefined;
    long minute = NSDateComponentUndefined;
    long second = NSDateComponentUndefined;
};

class NSCalendar {
public:
    // The user's calendar: the default locale's calendar system in the default time zone (TZ, else the system's).
    static NSCalendar currentCalendar();
    // A calendar for a given ICU locale ("de_DE", "th_TH@calendar=buddhist") and time-zone identifier
    // ("Europe/Berlin"); an empty identifier means the default.
    NSCalendar(std::string localeIdentifier, std::string timeZoneIdentifier);

    // The difference from one instant to another in the requested units, largest unit first; units not asked for
    // stay NSDateComponentUndefined. Every requested unit reads 0 when the calendar cannot be opened.
    NSDateComponents components_fromDate_toDate_options(unsigned long units, const NSDate& from, const NSDate& to,
                                                        unsigned long options) const;

private:
    std::string localeIdentifier_;
    std::string timeZoneIdentifier_;
};
