// NMEA sources: a serial receiver, a gpsd server and a captured log. The first two read lines from a descriptor on
// a thread of their own, which a stop request (an eventfd) wakes; the log is replayed on a thread that sleeps out
// the gaps between its time stamps.
#include "LocationSource.h"
#include "Nmea.h"

#include "host/UniqueFd.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace corelocation {
namespace {

constexpr double kAssumedRangeError = 5.0;   // metres per unit of horizontal dilution of precision
constexpr double kUnknownAccuracy = 100.0;   // metres, for fixes that give no dilution
constexpr double kLongestReplayPause = 10.0; // seconds
// Lines are cut at this many characters while they are gathered, which also bounds memory when the
// input never ends a line.
constexpr size_t kLongestLine = 512;         // anything longer is noise and is dropped

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Builds a location from a parsed fix. The time stamp is the system clock at conversion, not the
// sentence's time of day. A missing altitude becomes 0, and a missing speed or course becomes -1.
CLLocation locationOf(const nmea::Position& fix) {
    CLLocation location;
    location.coordinate = {fix.latitude, fix.longitude};
    location.altitude = fix.altitude.value_or(0);
    // Example: an HDOP of 1.2 gives 1.2 × 5 = 6 m; a fix without a dilution (anything but GGA)
    // gets 100 m.
    location.horizontalAccuracy = fix.hdop ? *fix.hdop * kAssumedRangeError : kUnknownAccuracy;
    // Vertical accuracy exists only with an altitude and is 1.5 times the horizontal one, so 6 m
    // becomes 9 m; -1 marks it unknown.
    location.verticalAccuracy = fix.altitude ? location.horizontalAccuracy * 1.5 : -1;
    location.speed = fix.speed.value_or(-1);
    location.course = fix.course.value_or(-1);
    location.timestamp = secondsSince1970();
    return location;
}

NSError failure(std::string description) {
    return NSError{kCLErrorDomain, kCLErrorLocationUnknown, std::move(description)};
}

// Each part goes out only when the update carries it and the matching handler is set, so an empty
// update delivers nothing.
void deliver(const nmea::FixAssembler::Update& update, const SourceEvents& events) {
    if (update.position && events.location) events.location(locationOf(*update.position));
    if (update.trueHeading && events.heading) events.heading(*update.trueHeading);
}

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Lines from a descriptor until stopped, the end of input, an error or too long a silence.
class DescriptorSource : public LocationSource {
public:
    explicit DescriptorSource(NmeaSourceLimits limits) : limits_(limits) {}
    ~DescriptorSource() override { stop(); }

    // Any running thread is joined first. A fresh eventfd is made because the previous one stays
    // readable once stop has written to it.
    void start(SourceEvents events) override {
        stop();
        wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        thread_ = std::thread([this, events = std::move(events)] { run(events); });
    }

    // Writing 1 makes the eventfd readable. Nothing ever reads it back, so every later poll in the
    // worker sees the stop. With no thread running this returns at once, so repeated stops do
    // nothing.
    void stop() override {
        if (!thread_.joinable()) return;
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
        thread_.join();
    }

protected:
    enum class Wait { ready, stopped, timedOut };

    // Opens the input on the worker thread; an empty descriptor and the reason when it cannot.
    virtual host::UniqueFd open(std::string& why) = 0;
    // Waits until fd (when not -1) is ready for the events, at most seconds (forever when negative).
    Wait waitFor(int fd, short what, double seconds = -1) {
        // Slot 0 is always the wake descriptor. With fd -1 only slot 0 is polled, which turns this
        // into a sleep that a stop can cut short.
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fd, what, 0}};
        // The deadline is fixed once, so a retry after EINTR waits only what is left. A negative
        // timeout is clamped here but never used, since the wait is then unbounded.
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(std::max(seconds, 0.0)));
        while (true) {
            int timeout = -1;
            if (seconds >= 0) {
                const double left = secondsBetween(Clock::now(), deadline);
                // The rest is rounded up to whole milliseconds, e.g. 2.0004 s left gives 2001 ms,
                // so the wait never ends just before the deadline.
                timeout = left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
            }
            const int ready = ::poll(fds, fd < 0 ? 1 : 2, timeout);
            if (ready < 0 && errno == EINTR) continue;
            // A stop is checked before readiness, so it wins over pending input. Any other poll
            // error is also treated as a stop and ends the caller's loop.
            if (ready < 0 || (fds[0].revents & POLLIN)) return Wait::stopped;
            if (ready == 0) return Wait::timedOut;
            // Any other outcome polls again with the time that is left.
            if (fd >= 0 && fds[1].revents) return Wait::ready;
        }
    }
    // Peeks at the wake descriptor without consuming it, so once stop has written, this answers
    // true for the rest of the run.
    bool stopped() {
        pollfd wake{wake_.get(), POLLIN, 0};
        return ::poll(&wake, 1, 0) > 0;
    }

private:
    // The input is opened on this thread, so a slow open or connect does not block the caller and
    // stop can interrupt it.
    void run(const SourceEvents& events) {
        std::string why;
        host::UniqueFd fd = open(why);
        if (!fd) {
            // A failed open is reported only when no stop was requested, so stopping during a gpsd
            // connect raises no failure event.
            if (!stopped() && events.failure) events.failure(failure(why));
            return;
        }
        auto fail = [&](std::string reason) {
            if (events.failure) events.failure(failure(std::move(reason)));
        };
        nmea::FixAssembler assembler;
        std::string line;
        char buffer[1024];
        // Silence counts from the open, so a receiver that never sends a valid sentence also fails
        // after longestSilence.
        auto lastSentence = Clock::now();
        auto budgetStart = lastSentence;
        size_t budgetUsed = 0;
        std::optional<Clock::time_point> lastLocation, lastHeading;
        // The first update of each kind is always due.
        auto due = [](const std::optional<Clock::time_point>& last, Clock::time_point now, double interval) {
            return !last || secondsBetween(*last, now) >= interval;
        };
        while (true) {
            const double silence = secondsBetween(lastSentence, Clock::now());
            if (silence >= limits_.longestSilence) {
                fail("no valid sentence from the receiver in " +
                     std::to_string(static_cast<int>(limits_.longestSilence)) + " seconds");
                return;
            }
            // Example: with longestSilence 10 and 3 s since the last valid sentence, this waits at
            // most 7 s. A timeout loops back, finds 10 s of silence and fails. Only parsed
            // sentences reset the clock, so a steady stream of garbage still times out.
            const Wait wait = waitFor(fd.get(), POLLIN, limits_.longestSilence - silence);
            if (wait == Wait::stopped) return;
            if (wait == Wait::timedOut) continue;
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            // EAGAIN can come from the non-blocking descriptor when poll reported readiness that
            // read does not find.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                // Zero bytes means the end of input, such as a closed socket or the end of a file.
                // Either way the run ends with a failure.
                fail(n == 0 ? "the receiver closed" : std::strerror(errno));
                return;
            }
            // Bytes collect in line across reads, so a sentence split between two reads is still
            // parsed whole.
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c == '\n') {
                    if (auto sentence = nmea::parseSentence(line)) {
                        const auto now = Clock::now();
                        lastSentence = now;
                        auto update = assembler.add(*sentence);
                        // Example: with a location interval of 1 s and the last location sent at 0
                        // s, a fix at 0.4 s is dropped and one at 1.0 s goes out. Times are
                        // recorded only for parts that survive, so dropped ones do not push the
                        // next delivery back.
                        if (update.position && !due(lastLocation, now, limits_.locationInterval))
                            update.position.reset();
                        if (update.trueHeading && !due(lastHeading, now, limits_.headingInterval))
                            update.trueHeading.reset();
                        if (update.position) lastLocation = now;
                        if (update.trueHeading) lastHeading = now;
                        deliver(update, events);
                    }
                    line.clear();
                } else if (line.size() < kLongestLine) {
                    line.push_back(c);
                } else {
                    // The line restarts with a character that cannot begin a sentence, and later
                    // bytes are appended to it. The whole overlong line therefore fails to parse
                    // at its newline, and the next line starts clean.
                    line = "!"; // too long: the rest of this line cannot make a sentence
                }
            }
            // More input than any receiver sends: the rest of the second is waited out.
            budgetUsed += static_cast<size_t>(n);
            // Example: with mostBytesPerSecond 4096 and 5000 bytes read 0.3 s into the window, the
            // thread sleeps 0.7 s unless stopped meanwhile. The check comes after parsing, so
            // those bytes are still used.
            if (budgetUsed > limits_.mostBytesPerSecond) {
                const double left = 1.0 - secondsBetween(budgetStart, Clock::now());
                if (left > 0 && waitFor(-1, 0, left) == Wait::stopped) return;
            }
            // The window restarts only after a full second since it began, whether or not the
            // budget was exceeded.
            if (secondsBetween(budgetStart, Clock::now()) >= 1.0) {
                budgetStart = Clock::now();
                budgetUsed = 0;
            }
        }
    }

    NmeaSourceLimits limits_;
    host::UniqueFd wake_;
    std::thread thread_;
};

// Any rate not listed, 9600 included, maps to 9600 baud.
speed_t baudConstant(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

class SerialSource final : public DescriptorSource {
public:
    SerialSource(std::filesystem::path device, int baud, NmeaSourceLimits limits)
        : DescriptorSource(limits), device_(std::move(device)), baud_(baud) {}
    // The derived class stops first, so the worker is joined while open() and this class's members
    // still exist; the base destructor's stop then returns at once.
    ~SerialSource() override { stop(); }

protected:
    host::UniqueFd open(std::string& why) override {
        // The descriptor is non-blocking so reads fit the poll loop. O_NOCTTY keeps the device
        // from becoming the controlling terminal.
        host::UniqueFd fd(::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            why = device_.string() + ": " + std::strerror(errno);
            return fd;
        }
        termios tty{};
        // Raw mode turns off line editing, echo and character translation. CLOCAL ignores the
        // modem control lines and CREAD enables the receiver. The same rate is set for both
        // directions.
        if (::tcgetattr(fd.get(), &tty) == 0) { // a FIFO or a file is read as it is
            ::cfmakeraw(&tty);
            tty.c_cflag |= CLOCAL | CREAD;
            ::cfsetispeed(&tty, baudConstant(baud_));
            ::cfsetospeed(&tty, baudConstant(baud_));
            ::tcsetattr(fd.get(), TCSANOW, &tty);
        }
        return fd;
    }

private:
    std::filesystem::path device_;
    int baud_;
};

class GpsdSource final : public DescriptorSource {
public:
    GpsdSource(std::string host, int port, NmeaSourceLimits limits)
        : DescriptorSource(limits), host_(std::move(host)), port_(port) {}
    ~GpsdSource() override { stop(); }

protected:
    host::UniqueFd open(std::string& why) override {
        addrinfo hints{};
        // The hints are zeroed apart from the socket type, so any address family is accepted and
        // each address returned is tried in order.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(port_);
        if (const int error = ::getaddrinfo(host_.c_str(), port.c_str(), &hints, &found); error != 0) {
            why = "gpsd at " + host_ + ": " + ::gai_strerror(error);
            return {};
        }
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        for (addrinfo* a = found; a; a = a->ai_next) {
            host::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!fd) continue;
            if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
                // A pending connect is waited out with no time limit. On stop, waitFor reports
                // stopped and the address is skipped; run then sees the stop and reports no
                // failure.
                if (errno != EINPROGRESS || waitFor(fd.get(), POLLOUT) != Wait::ready) continue;
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                    // why keeps the reason from the last address that failed this way.
                    why = "gpsd at " + host_ + ":" + port + ": " + std::strerror(error);
                    continue;
                }
            }
            // The gpsd watch request asks gpsd to stream NMEA sentences, which then go through the
            // same line parser. sizeof - 1 leaves out the terminating NUL. MSG_NOSIGNAL turns a
            // peer that has already closed into an error instead of SIGPIPE. A short send counts
            // as a failure.
            static constexpr char kWatch[] = "?WATCH={\"enable\":true,\"nmea\":true}\n";
            if (::send(fd.get(), kWatch, sizeof kWatch - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kWatch - 1)) {
                why = "gpsd at " + host_ + ":" + port + " did not take the watch request";
                continue;
            }
            return fd;
        }
        // The generic reason is used only when no address gave a more specific one, e.g. when
        // every socket() call failed.
        if (why.empty()) why = "gpsd at " + host_ + ":" + port + ": no connection";
        return {};
    }

private:
    std::string host_;
    int port_;
};

class LogSource final : public LocationSource {
public:
    explicit LogSource(std::string log) : log_(std::move(log)) {}
    ~LogSource() override { stop(); }

    void start(SourceEvents events) override {
        stop();
        // This is cleared only after stop has joined the previous thread. Left true, the new
        // replay would end before its first sentence.
        stopRequested_ = false;
        thread_ = std::thread([this, events = std::move(events)] { run(events); });
    }

    void stop() override {
        if (!thread_.joinable()) return;
        {
            // The flag is set under the mutex so the replay thread cannot test it and start
            // waiting in between. The notify then wakes a pause in progress.
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    // Sleeps; false when asked to stop meanwhile.
    bool pause(double seconds) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's value, which is true when a stop
        // arrived. So this returns false on a stop and true after the full sleep.
        return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopRequested_; });
    }

    // Replays the log once from its start. The first sentence goes out at once, and at the end of
    // the log the thread ends quietly with no failure event.
    void run(const SourceEvents& events) {
        nmea::FixAssembler assembler;
        std::optional<double> epoch;
        size_t start = 0;
        while (start < log_.size()) {
            size_t end = log_.find('\n', start);
            // A last line without a newline still counts; start then passes the size, which ends
            // the loop.
            if (end == std::string::npos) end = log_.size();
            const std::string_view line(log_.data() + start, end - start);
            start = end + 1;
            auto sentence = nmea::parseSentence(line);
            if (!sentence) continue;
            if (sentence->timeOfDay) {
                // Pauses happen only when the time of day changes, so the sentences of one second
                // arrive together and untimed ones follow without a wait. Example: 23:59:59 then
                // 00:00:01 give 1 - 86399 = -86398, plus 86400 = 2 s. Gaps are capped at 10 s.
                if (epoch && *sentence->timeOfDay != *epoch) {
                    double gap = *sentence->timeOfDay - *epoch;
                    if (gap < 0) gap += 86400; // past midnight
                    if (!pause(std::clamp(gap, 0.0, kLongestReplayPause))) return;
                }
                epoch = sentence->timeOfDay;
            }
            {
                // The flag is checked before each delivery, because otherwise a stop is noticed
                // only inside a pause.
                std::lock_guard lock(mutex_);
                if (stopRequested_) return;
            }
            deliver(assembler.add(*sentence), events);
        }
    }

    std::string log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<LocationSource> makeNmeaLogSource(std::string log) {
    return std::make_unique<LogSource>(std::move(log));
}

std::unique_ptr<LocationSource> makeSerialNmeaSource(std::filesystem::path device, int baudRate,
                                                     NmeaSourceLimits limits) {
    return std::make_unique<SerialSource>(std::move(device), baudRate, limits);
}

std::unique_ptr<LocationSource> makeGpsdSource(std::string host, int port, NmeaSourceLimits limits) {
    return std::make_unique<GpsdSource>(std::move(host), port, limits);
}

} // namespace corelocation
