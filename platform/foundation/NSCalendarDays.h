// Differences in days, hours, minutes and seconds in the system's time zone (TZ, else /etc/localtime), counted as
// the calendar counts them: a day is a calendar day, so one across a daylight-saving change is 23 or 25 hours.
#pragma once

#include "NSCalendar.h"

// units: any of day, hour, minute and second (never year or month); from and to in seconds since the epoch. Each
// unit counts whole units, toward zero, and the next one counts what is left.
NSDateComponents localDayDifference(unsigned long units, double from, double to);
