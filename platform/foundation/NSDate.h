// Instants as seconds since the Unix epoch, with the platform's distant-future date.
#pragma once

class NSDate {
public:
    static NSDate date();         // now
    static NSDate distantFuture(); // 4001-01-01T00:00:00Z
    explicit NSDate(double secondsSince1970) : seconds_(secondsSince1970) {}
    double timeIntervalSince1970() const { return seconds_; }
    double timeIntervalSinceNow() const;
    NSDate dateByAddingTimeInterval(double seconds) const { return NSDate(seconds_ + seconds); }

private:
    double seconds_;
};
