// Timers on a run loop. A scheduled timer is kept by its run loop until it is invalidated.
#pragma once

#include <functional>
#include <memory>

class NSRunLoop;

class NSTimer : public std::enable_shared_from_this<NSTimer> {
public:
    using Action = std::function<void(NSTimer&)>;

    // Schedules on the calling thread's run loop. Intervals beyond what the loop can wait are capped at about
    // 24 days, which in practice means never.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action);
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action,
                                                                   NSRunLoop& runLoop);

    void invalidate();
    bool isValid() const;
    double timeInterval() const { return interval_; }
    void fire(); // runs the action now; a repeating timer stays scheduled

    struct Impl;
    NSTimer(double seconds, bool repeats, Action action);
    ~NSTimer();

private:
    double interval_;
    bool repeats_;
    Action action_;
    std::unique_ptr<Impl> impl_;
    friend struct Impl;
};
