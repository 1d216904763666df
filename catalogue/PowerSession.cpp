// The power session's ring and the figures derived from it. Methods, as the code below applies them:
// - rate: the least-squares slope of the level over the rate window (percent per hour); watts are the mean of the
//   reported power over the same window, else the least-squares slope of the energy;
// - time to empty: energy now / power ("energy/power"), else charge now / current ("charge/current"), else the
//   level over its slope ("level slope");
// - time to full: the same quantities in a constant-current, constant-voltage charge: the measured rate up to the
//   knee at 80 %, then the last fifth at the slower pace of the absorption phase (kAbsorptionStretch);
// - health: full capacity against design capacity (energy, else charge), only where both are reported;
// - charger verdict: what the battery takes against what it would take (its constant-charge current limit, else
//   half its capacity per hour) and against the adapter's rating.
#include "PowerSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace {

constexpr double kMicro = 1e-6;
constexpr double kKneeFraction = 0.8;
// Above the knee the charger holds the voltage and the current falls, roughly linearly to a tenth: the last fifth
// then takes about 2.5 times as long as it would at the constant-current pace (the integral of 1/(1 - 0.9x)).
constexpr double kAbsorptionStretch = 2.5;
// Half the capacity per hour: what a lithium cell takes without strain when its charger says nothing of its own.
constexpr double kDefaultAcceptanceCRate = 0.5;
// A battery that takes less than half of what it would is charging slowly.
constexpr double kSlowFraction = 0.5;
// Estimates agree when within a tenth of each other.
constexpr double kStableAgreement = 0.1;
constexpr size_t kMinWindowSamples = 4;

std::optional<double> micro(std::optional<long long> value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value) * kMicro;
}

std::optional<double> fraction(std::optional<double> now, std::optional<double> full) {
    if (!now || !full || *full <= 0) return std::nullopt;
    return *now / *full;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<double> mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// A level known only in whole percent moves in steps minutes apart: its slope needs the longest window.
double windowFor(const std::deque<BatterySample>& run) {
    constexpr double kLongest = 30 * 60;
    if (!run.empty() && !run.back().energyWh && !run.back().chargeAh) return kLongest;
    return rateWindowSeconds(run);
}

// The estimate before the stability check.
BatteryEstimate rawEstimate(const BatteryTrack& track, size_t end) {
    BatteryEstimate estimate;
    const auto& facts = track.facts;
    if (const auto health = fraction(facts.energyFullWh, facts.energyDesignWh))
        estimate.healthPercent = *health * 100;
    else if (const auto chargeHealth = fraction(facts.chargeFullAh, facts.chargeDesignAh))
        estimate.healthPercent = *chargeHealth * 100;

    const auto& samples = track.samples;
    end = std::min(end, samples.size());
    if (end == 0) return estimate;
    const auto& last = samples[end - 1];
    size_t runStart = end - 1;
    while (runStart > 0 && samples[runStart - 1].state == last.state) --runStart;
    const std::deque<BatterySample> run(samples.begin() + static_cast<long>(runStart),
                                        samples.begin() + static_cast<long>(end));
    const double window = windowFor(run);
    size_t first = run.size() - 1;
    while (first > 0 && run[first - 1].seconds >= last.seconds - window) --first;

    std::vector<double> levelTimes, levels, energyTimes, energies, powers, currents;
    for (size_t i = first; i < run.size(); ++i) {
        const auto& s = run[i];
        if (s.levelPercent) levelTimes.push_back(s.seconds), levels.push_back(*s.levelPercent);
        if (s.energyWh) energyTimes.push_back(s.seconds), energies.push_back(*s.energyWh);
        if (s.powerW) powers.push_back(*s.powerW);
        if (s.currentA) currents.push_back(std::fabs(*s.currentA));
    }
    estimate.windowStart = run[first].seconds;
    estimate.windowEnd = last.seconds;
    estimate.windowSamples = run.size() - first;
    if (estimate.windowSamples < 2) return estimate;

    if (const auto slope = leastSquaresSlope(levelTimes, levels)) estimate.ratePercentPerHour = *slope * 3600;
    const auto meanPower = mean(powers);
    if (meanPower)
        estimate.rateWatts = *meanPower;
    else if (const auto slope = leastSquaresSlope(energyTimes, energies))
        estimate.rateWatts = *slope * 3600;

    const bool charging = last.state == "Charging";
    const bool discharging = last.state == "Discharging";
    if (!charging && !discharging) return estimate;

    // Hours to go from fraction q of a capacity full at `full` units, at `rate` units an hour (positive).
    auto hoursToFull = [](double q, double full, double rate) {
        if (q < kKneeFraction)
            return (kKneeFraction - q) * full / rate + (1 - kKneeFraction) * full / rate * kAbsorptionStretch;
        return std::max(0.0, 1 - q) * full / rate;
    };
    std::optional<double> hours;
    const auto energyLevel = fraction(last.energyWh, facts.energyFullWh);
    const auto chargeLevel = fraction(last.chargeAh, facts.chargeFullAh);
    const auto meanCurrent = mean(currents);
    if (energyLevel && meanPower && *meanPower != 0 && (*meanPower > 0) == charging) {
        const double rate = std::fabs(*meanPower);
        hours = charging ? hoursToFull(*energyLevel, *facts.energyFullWh, rate) : *last.energyWh / rate;
        estimate.timeMethod = "energy/power";
    } else if (chargeLevel && meanCurrent && *meanCurrent > 0) {
        hours = charging ? hoursToFull(*chargeLevel, *facts.chargeFullAh, *meanCurrent) : *last.chargeAh / *meanCurrent;
        estimate.timeMethod = "charge/current";
    } else if (last.levelPercent && estimate.ratePercentPerHour && *estimate.ratePercentPerHour != 0 &&
               (*estimate.ratePercentPerHour > 0) == charging) {
        const double rate = std::fabs(*estimate.ratePercentPerHour);
        hours = charging ? hoursToFull(*last.levelPercent / 100, 100, rate) : *last.levelPercent / rate;
        estimate.timeMethod = "level slope";
    }
    if (hours && std::isfinite(*hours)) {
        (charging ? estimate.secondsToFull : estimate.secondsToEmpty) = *hours * 3600;
    }
    return estimate;
}

std::optional<double> estimatedSeconds(const BatteryEstimate& estimate) {
    return estimate.secondsToFull ? estimate.secondsToFull : estimate.secondsToEmpty;
}

} // namespace

std::optional<double> leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return std::nullopt;
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < n; ++i) meanX += x[i], meanY += y[i];
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - meanX) * (y[i] - meanY);
        sxx += (x[i] - meanX) * (x[i] - meanX);
    }
    if (sxx <= 0) return std::nullopt;
    return sxy / sxx;
}

double rateWindowSeconds(const std::deque<BatterySample>& samples) {
    constexpr double kShortest = 5 * 60, kLongest = 30 * 60;
    constexpr size_t kIntervals = 8;
    std::vector<double> spacings;
    for (size_t i = samples.size(); i > 1 && spacings.size() < kIntervals; --i)
        spacings.push_back(samples[i - 1].seconds - samples[i - 2].seconds);
    if (spacings.empty()) return kShortest;
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2), spacings.end());
    const double median = spacings[spacings.size() / 2];
    return std::clamp(median * static_cast<double>(kIntervals), kShortest, kLongest);
}

BatteryEstimate estimateBattery(const BatteryTrack& track, size_t end) {
    end = std::min(end, track.samples.size());
    auto estimate = rawEstimate(track, end);
    const auto now = estimatedSeconds(estimate);
    if (!now) return estimate;
    // Stable: the window is filled (long enough and with enough samples) and the estimates at the two samples
    // before agree with this one.
    const double window = estimate.windowEnd - estimate.windowStart;
    bool stable = estimate.windowSamples >= kMinWindowSamples && end >= 3 && window >= 0.5 * windowFor(track.samples);
    for (size_t back = 1; stable && back <= 2; ++back) {
        const auto earlier = estimatedSeconds(rawEstimate(track, end - back));
        stable = earlier && std::fabs(*earlier - *now) <= kStableAgreement * *now;
    }
    if (!stable) {
        estimate.secondsToFull.reset();
        estimate.secondsToEmpty.reset();
    }
    return estimate;
}

BatterySample batterySampleFrom(const BatteryReading& reading, double seconds) {
    BatterySample sample;
    sample.seconds = seconds;
    sample.state = reading.status;
    sample.energyWh = micro(reading.energyNow);
    sample.chargeAh = micro(reading.chargeNow);
    sample.voltageV = micro(reading.voltageNow);
    sample.currentA = micro(reading.currentNow);
    if (reading.temp) sample.temperatureC = static_cast<double>(*reading.temp) / 10;
    if (const auto level = fraction(sample.energyWh, micro(reading.energyFull)))
        sample.levelPercent = *level * 100;
    else if (const auto chargeLevel = fraction(sample.chargeAh, micro(reading.chargeFull)))
        sample.levelPercent = *chargeLevel * 100;
    else if (reading.capacityPercent)
        sample.levelPercent = *reading.capacityPercent;

    std::optional<double> power = micro(reading.powerNow);
    if (!power && sample.currentA && sample.voltageV) power = *sample.currentA * *sample.voltageV;
    // Drivers disagree on the sign (ACPI reports magnitudes); the status says the direction.
    if (power) {
        if (reading.status == "Charging")
            power = std::fabs(*power);
        else if (reading.status == "Discharging")
            power = -std::fabs(*power);
    }
    sample.powerW = power;
    return sample;
}

BatteryFacts batteryFactsFrom(const BatteryReading& reading) {
    BatteryFacts facts;
    facts.energyFullWh = micro(reading.energyFull);
    facts.energyDesignWh = micro(reading.energyFullDesign);
    facts.chargeFullAh = micro(reading.chargeFull);
    facts.chargeDesignAh = micro(reading.chargeFullDesign);
    if (const auto limit = micro(reading.constantChargeCurrentMax); limit && reading.voltageNow)
        facts.acceptanceW = *limit * *micro(reading.voltageNow);
    return facts;
}

std::optional<double> adapterRatingW(const AdapterReading& reading) {
    const auto currentMax = micro(reading.currentMax);
    const auto voltage = micro(reading.voltageNow ? reading.voltageNow : reading.voltageMax);
    if (currentMax && *currentMax > 0 && voltage && *voltage > 0) return *currentMax * *voltage;
    if (const auto limit = micro(reading.inputCurrentLimit); limit && *limit > 0) {
        // USB's bus voltage where the driver reports none.
        const double volts = voltage && *voltage > 0 ? *voltage : (reading.type.rfind("USB", 0) == 0 ? 5.0 : 0.0);
        if (volts > 0) return *limit * volts;
    }
    return std::nullopt;
}

AdapterSample adapterSampleFrom(const AdapterReading& reading, double seconds) {
    AdapterSample sample;
    sample.seconds = seconds;
    sample.online = reading.online;
    sample.powerW = micro(reading.powerNow);
    if (!sample.powerW && reading.currentNow && reading.voltageNow)
        sample.powerW = *micro(reading.currentNow) * *micro(reading.voltageNow);
    if (sample.powerW) sample.powerW = std::fabs(*sample.powerW);
    sample.ratingW = adapterRatingW(reading);
    return sample;
}

std::string adapterKindFrom(const AdapterReading& reading) {
    if (reading.usbType == "PD" || reading.usbType == "PD_PPS") return "USB PD";
    if (reading.usbType && !reading.usbType->empty()) return "USB " + *reading.usbType;
    return reading.type;
}

PowerSession::PowerSession(Clock clock, double minSpacingSeconds)
    : clock_(std::move(clock)), minSpacing_(std::max(1.0, minSpacingSeconds)),
      capacity_(static_cast<size_t>(kKeepSeconds / minSpacing_) + 16) {
    if (!clock_) {
        const double start = steadySeconds();
        clock_ = [start] { return steadySeconds() - start; };
    }
    startedAtEpoch_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void PowerSession::sample(bool event) {
    const double now = clock_();
    {
        std::lock_guard lock(mutex_);
        if (!event && lastRead_ && now - *lastRead_ < minSpacing_ && now >= *lastRead_) return;
        lastRead_ = now;
    }
    record(readEachPowerSupply(), now);
}

namespace {

// Appends unless the latest sample is too recent and says the same state; then trims the ring.
template <class Sample>
void append(std::deque<Sample>& samples, Sample sample, bool sameState, double minSpacing, size_t capacity) {
    if (!samples.empty()) {
        const double since = sample.seconds - samples.back().seconds;
        if (since < 0) return; // a clock that went back: the sample cannot be placed
        if (since < minSpacing && sameState) return;
    }
    samples.push_back(std::move(sample));
    const double oldest = samples.back().seconds - PowerSession::kKeepSeconds;
    while (!samples.empty() && (samples.front().seconds < oldest || samples.size() > capacity)) samples.pop_front();
}

template <class Track>
Track& trackNamed(std::vector<Track>& tracks, const std::string& name) {
    for (auto& track : tracks)
        if (track.name == name) return track;
    tracks.push_back(Track{});
    tracks.back().name = name;
    return tracks.back();
}

} // namespace

void PowerSession::record(const PowerSupplyList& supplies, double seconds) {
    std::lock_guard lock(mutex_);
    for (const auto& battery : supplies.batteries) {
        if (!battery.present) continue;
        auto& track = trackNamed(batteries_, battery.name);
        track.facts = batteryFactsFrom(battery);
        const bool same = !track.samples.empty() && track.samples.back().state == battery.status;
        append(track.samples, batterySampleFrom(battery, seconds), same, minSpacing_, capacity_);
    }
    for (const auto& adapter : supplies.adapters) {
        auto& track = trackNamed(adapters_, adapter.name);
        track.kind = adapterKindFrom(adapter);
        const bool same = !track.samples.empty() && track.samples.back().online == adapter.online;
        append(track.samples, adapterSampleFrom(adapter, seconds), same, minSpacing_, capacity_);
    }
}

std::vector<BatteryTrack> PowerSession::batteries() const {
    std::lock_guard lock(mutex_);
    return batteries_;
}

std::vector<AdapterTrack> PowerSession::adapters() const {
    std::lock_guard lock(mutex_);
    return adapters_;
}

std::optional<ChargerVerdict> PowerSession::chargerVerdict() const {
    std::lock_guard lock(mutex_);
    return chargerVerdictFrom(batteries_, adapters_);
}

std::optional<ChargerVerdict> chargerVerdictFrom(const std::vector<BatteryTrack>& batteries,
                                                 const std::vector<AdapterTrack>& adapters) {
    for (const auto& battery : batteries) {
        if (battery.samples.empty() || battery.samples.back().state != "Charging") continue;
        const auto estimate = estimateBattery(battery);
        std::optional<double> taken = estimate.rateWatts;
        if (!taken && estimate.ratePercentPerHour && battery.facts.energyFullWh)
            taken = *estimate.ratePercentPerHour / 100 * *battery.facts.energyFullWh;
        if (!taken || *taken <= 0) continue;

        ChargerVerdict verdict;
        verdict.batteryW = *taken;
        for (const auto& adapter : adapters) {
            if (adapter.samples.empty() || !adapter.samples.back().online) continue;
            verdict.adapter = adapter.name;
            verdict.adapterKind = adapter.kind;
            verdict.deliveredW = adapter.samples.back().powerW;
            verdict.ratingW = adapter.samples.back().ratingW;
            break;
        }
        verdict.acceptanceW = battery.facts.acceptanceW;
        const auto& last = battery.samples.back();
        if (!verdict.acceptanceW) {
            if (battery.facts.energyFullWh)
                verdict.acceptanceW = *battery.facts.energyFullWh * kDefaultAcceptanceCRate;
            else if (battery.facts.chargeFullAh && last.voltageV)
                verdict.acceptanceW = *battery.facts.chargeFullAh * *last.voltageV * kDefaultAcceptanceCRate;
        }
        // Above the knee the battery itself asks for less: that says nothing of the charger.
        const bool pastKnee = last.levelPercent && *last.levelPercent >= kKneeFraction * 100;
        if (verdict.acceptanceW && !pastKnee) {
            const double wanted = kSlowFraction * *verdict.acceptanceW;
            verdict.slow = verdict.batteryW < wanted || (verdict.ratingW && *verdict.ratingW < wanted);
        }
        return verdict;
    }
    return std::nullopt;
}
