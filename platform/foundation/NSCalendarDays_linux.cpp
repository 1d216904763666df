// Calendar days through the C library's zone rules: a day is added by moving the local date on and keeping the
// wall-clock time (mktime says which instant that is), exactly as a calendar adds days.
#include "NSCalendarDays.h"

#include <cmath>
#include <ctime>
#include <tuple>
#include <utility>

namespace {

// The instant that many calendar days after start (a whole second), at the same wall-clock time; start itself
// when the C library cannot say.
double afterDays(time_t start, long days) {
    tm local{};
    if (!localtime_r(&start, &local)) return static_cast<double>(start) + 86400.0 * static_cast<double>(days);
    local.tm_mday += static_cast<int>(days);
    local.tm_isdst = -1; // whichever offset holds on that day
    const time_t moved = mktime(&local);
    if (moved == static_cast<time_t>(-1)) return static_cast<double>(start) + 86400.0 * static_cast<double>(days);
    return static_cast<double>(moved);
}

} // namespace

NSDateComponents localDayDifference(unsigned long units, double from, double to) {
    NSDateComponents components;
    if (!std::isfinite(from) || !std::isfinite(to) || std::fabs(from) > 1e15 || std::fabs(to) > 1e15) {
        for (auto [unit, field] : {std::pair{NSCalendarUnitDay, &NSDateComponents::day},
                                   std::pair{NSCalendarUnitHour, &NSDateComponents::hour},
                                   std::pair{NSCalendarUnitMinute, &NSDateComponents::minute},
                                   std::pair{NSCalendarUnitSecond, &NSDateComponents::second}})
            if (units & unit) components.*field = 0;
        return components;
    }
    tzset(); // TZ may have changed since the last call
    double reached = from;
    if (units & NSCalendarUnitDay) {
        const double whole = std::floor(from);
        const time_t start = static_cast<time_t>(whole);
        const double fraction = from - whole;
        auto at = [&](long days) { return afterDays(start, days) + fraction; };
        // Start from the span in 24-hour days and correct by the odd hour that daylight saving adds or takes.
        long days = static_cast<long>((to - from) / 86400.0);
        if (to >= from) {
            while (days > 0 && at(days) > to) --days;
            while (at(days + 1) <= to) ++days;
        } else {
            while (days < 0 && at(days) < to) ++days;
            while (at(days - 1) >= to) --days;
        }
        components.day = days;
        reached = at(days);
    }
    // Hours, minutes and seconds are fixed lengths of time.
    double left = to - reached;
    for (auto [unit, field, length] : {std::tuple{NSCalendarUnitHour, &NSDateComponents::hour, 3600.0},
                                       std::tuple{NSCalendarUnitMinute, &NSDateComponents::minute, 60.0},
                                       std::tuple{NSCalendarUnitSecond, &NSDateComponents::second, 1.0}}) {
        if (!(units & unit)) continue;
        const double count = std::trunc(left / length);
        components.*field = static_cast<long>(count);
        left -= count * length;
    }
    return components;
}
