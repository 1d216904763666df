// The power session: from the launch on, every battery's and adapter's readings in a bounded ring (at least twelve
// hours), and what follows from them: the charge or discharge rate, the time to full or empty, the battery's health
// and a verdict on the charger. It owns no timer: the power-source handler and the refreshers' periodic tick call
// sample(), and the command line's watch calls it on its own interval. Times come from a clock it is given, so that
// tests and replays step through hours of a trace without waiting.
#pragma once

#include "uikit/PowerSupply.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One battery at one instant, in SI units. A figure the hardware did not report is absent.
struct BatterySample {
    double seconds = 0;                 // since the session started
    std::string state;                  // the kernel's status: "Charging", "Discharging", "Full", ...
    std::optional<double> levelPercent; // energy (else charge) now against full, else the reported capacity
    std::optional<double> energyWh, chargeAh;
    std::optional<double> powerW; // into the battery positive, out of it negative: power_now, else current × voltage
    std::optional<double> voltageV, currentA, temperatureC;
    bool operator==(const BatterySample&) const = default;
};

// One adapter at one instant.
struct AdapterSample {
    double seconds = 0;
    bool online = false;
    std::optional<double> powerW;  // what it delivers: power_now, else voltage_now × current_now
    std::optional<double> ratingW; // what it may deliver (see adapterRatingW)
    bool operator==(const AdapterSample&) const = default;
};

// The facts of a battery that do not change within a session (read again at every sample all the same).
struct BatteryFacts {
    std::optional<double> energyFullWh, energyDesignWh, chargeFullAh, chargeDesignAh;
    std::optional<double> acceptanceW; // constant_charge_current_max × voltage, when the driver reports it
};

struct BatteryTrack {
    std::string name; // "BAT0"
    BatteryFacts facts;
    std::deque<BatterySample> samples;
};

struct AdapterTrack {
    std::string name; // "AC", "ucsi-source-psy-USBC000:001"
    std::string kind; // "Mains", "USB", "USB PD", ...
    std::deque<AdapterSample> samples;
};

// What the samples of one battery say now.
struct BatteryEstimate {
    // The window the rate is taken over: the latest samples of the present state, as long as the sampling needs
    // for a steady figure (see rateWindowSeconds).
    double windowStart = 0, windowEnd = 0;
    size_t windowSamples = 0;
    std::optional<double> ratePercentPerHour; // least-squares slope of the level over the window
    std::optional<double> rateWatts;          // mean reported power over the window, else the energy's slope
    // Shown only once stable: the window is filled and the last three estimates agree within a tenth.
    std::optional<double> secondsToFull, secondsToEmpty;
    const char* timeMethod = nullptr;    // "energy/power", "charge/current" or "level slope"
    std::optional<double> healthPercent; // full against design, where both are reported
};

struct ChargerVerdict {
    bool slow = false;
    double batteryW = 0;               // what the battery takes (mean over the rate window)
    std::optional<double> deliveredW;  // what the adapter says it delivers
    std::optional<double> ratingW;     // what the adapter may deliver
    std::optional<double> acceptanceW; // what the battery would take
    std::string adapter;               // the adapter's name, empty when none is online
    std::string adapterKind;
};

class PowerSession {
public:
    using Clock = std::function<double()>; // seconds, never going back

    // At least twelve hours are kept; older samples leave the ring.
    static constexpr double kKeepSeconds = 12.5 * 3600;
    // Samples closer together than this are merged into the latest (the tick and an event in the same moment),
    // unless the state changed: with it, twelve hours fit in kCapacity.
    static constexpr double kMinSpacingSeconds = 5;
    static constexpr size_t kCapacity = static_cast<size_t>(kKeepSeconds / kMinSpacingSeconds) + 16;

    // clock defaults to the steady clock, counted from construction. minSpacingSeconds (at least one second) sets
    // how close together samples are kept; the ring holds twelve hours of them whatever it is.
    explicit PowerSession(Clock clock = {}, double minSpacingSeconds = kMinSpacingSeconds);

    // Reads every supply under the device root at the clock's time. The periodic tick skips the read while the
    // latest is closer than the spacing (a battery's files can be slow to read); an event (a change the power
    // supply announced) always reads.
    void sample(bool event = false);
    // Records readings taken at the given time (tests hand in their own).
    void record(const PowerSupplyList& supplies, double seconds);

    std::vector<BatteryTrack> batteries() const;
    std::vector<AdapterTrack> adapters() const;
    // The wall-clock time the session started at (seconds since the epoch), for exports.
    double startedAtEpoch() const { return startedAtEpoch_; }
    void setStartedAtEpoch(double epoch) { startedAtEpoch_ = epoch; }

    // The verdict while a battery charges; nothing otherwise.
    std::optional<ChargerVerdict> chargerVerdict() const;

private:
    Clock clock_;
    double minSpacing_;
    size_t capacity_;
    std::optional<double> lastRead_;
    double startedAtEpoch_ = 0;
    mutable std::mutex mutex_;
    std::vector<BatteryTrack> batteries_;
    std::vector<AdapterTrack> adapters_;
};

// The conversions from the kernel's readings (µ-units), tested on their own.
BatterySample batterySampleFrom(const BatteryReading& reading, double seconds);
BatteryFacts batteryFactsFrom(const BatteryReading& reading);
AdapterSample adapterSampleFrom(const AdapterReading& reading, double seconds);
std::string adapterKindFrom(const AdapterReading& reading);
// The most the adapter may deliver: the negotiated contract (voltage × current_max, as USB Power Delivery and the
// type-C drivers report it), else the input current limit at the voltage (5 V on USB where none is reported).
std::optional<double> adapterRatingW(const AdapterReading& reading);

// How long a window the rate needs: eight sampling intervals (the median spacing of the latest samples), at least
// five minutes (a percent level moves slowly) and at most thirty (a rate older than that is history).
double rateWindowSeconds(const std::deque<BatterySample>& samples);
// The estimate over the samples up to (and including) index end; with end past the last, over all of them.
BatteryEstimate estimateBattery(const BatteryTrack& track, size_t end = SIZE_MAX);
// The verdict from the latest samples (pure; chargerVerdict() feeds it the session's tracks).
std::optional<ChargerVerdict> chargerVerdictFrom(const std::vector<BatteryTrack>& batteries,
                                                 const std::vector<AdapterTrack>& adapters);

// Least-squares slope of y against x (units of y per unit of x); nothing for fewer than two distinct x.
std::optional<double> leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y);
