// A timeline under a device root: lines of (time, path, value) that rewrite the root's files as time passes, so
// that a captured device can be replayed as it changed (a battery discharging, a sensor drifting). The replay works
// on a private copy of the tree, never on the captured tree itself, and takes its time from a clock it is given,
// so that tests step through hours of a trace without waiting.
//
// The file is "timeline.txt" at the top of the root, beside device.json. One event a line:
//   <seconds> <path> <value>     the file at path (absolute, as on the device) reads value from that time on
//   <seconds> <path>             the file at path is gone from that time on
// Fields are separated by one or more spaces or tabs; the value is the rest of the line (its spaces kept, trailing
// white space removed). Times are seconds from the start of the replay (decimals allowed), never decreasing. Blank
// lines and lines starting with '#' are ignored.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

inline constexpr const char* kTimelineFileName = "timeline.txt";

struct TimelineEvent {
    double seconds = 0;
    std::string path;                 // "/sys/class/power_supply/BAT0/capacity"
    std::optional<std::string> value; // nothing: the file is removed
    bool operator==(const TimelineEvent&) const = default;
};

struct TimelineError {
    size_t line = 0; // 1-based; 0 for a problem of the whole file
    std::string message;
};

// The events of a timeline's text, in file order, or the first line that is wrong and why.
std::variant<std::vector<TimelineEvent>, TimelineError> parseTimeline(std::string_view text);

// Whether dir holds a timeline file (a regular file named kTimelineFileName at its top).
bool hasTimeline(const std::filesystem::path& dir);

// Seconds since the replay started. Tests hand in a clock they move by hand; the program a scaled steady clock.
using ReplayClock = std::function<double()>;

class TimelineReplay {
public:
    // Copies root into a new private folder (links are copied as links, so they still resolve inside the copy),
    // reads root's timeline, applies the events at time 0 or before and makes the copy the device root. The old
    // root comes back when the replay ends. An error text when the timeline is missing or wrong, or the copy fails.
    static std::variant<std::unique_ptr<TimelineReplay>, std::string> start(const std::filesystem::path& root,
                                                                            ReplayClock clock);
    ~TimelineReplay();
    TimelineReplay(const TimelineReplay&) = delete;
    TimelineReplay& operator=(const TimelineReplay&) = delete;

    // Applies every event up to the clock's time; returns how many were applied.
    size_t update();
    // Applies every event up to seconds (never back: a time before the position applies nothing).
    size_t advanceTo(double seconds);

    double position() const { return position_; }
    double duration() const;                     // the time of the last event
    bool finished() const;                       // every event applied
    std::optional<double> nextEventTime() const; // the time of the next event not yet applied
    // Every distinct event time, in order (the instants at which the tree changes).
    std::vector<double> eventTimes() const;
    double now() const { return clock_ ? clock_() : position_; }
    const std::filesystem::path& workingRoot() const { return working_; }

private:
    TimelineReplay() = default;
    void apply(const TimelineEvent& event);

    std::vector<TimelineEvent> events_;
    size_t next_ = 0;
    double position_ = 0;
    ReplayClock clock_;
    std::filesystem::path working_;      // the private folder that holds the copy
    std::filesystem::path previousRoot_; // the root chosen before the replay
};

} // namespace host
