// NSDate: instants as seconds since the Unix epoch, from the system clock.
#include "NSDate.h"

#include <chrono>

NSDate NSDate::date() {
    using namespace std::chrono;
    return NSDate(duration<double>(system_clock::now().time_since_epoch()).count());
}

NSDate NSDate::distantFuture() { return NSDate(64092211200.0); }

double NSDate::timeIntervalSinceNow() const { return seconds_ - date().seconds_; }
