// The power session: readings turned into samples, the ring's bounds, and the derived figures on replayed traces of
// real devices (a laptop discharging, a laptop charging on USB-C PD, a phone on a weak USB port), each checked
// against figures computed here from the trace file itself. The replay's clock is stepped by hand: no waiting.
#include "TestSupport.h"

#include "PowerSession.h"
#include "PowerSessionTexts.h"

#include "host/DeviceRoot.h"
#include "host/DeviceRootTimeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using ::testing::HasSubstr;

// ---- readings into samples ----

struct SampleCase {
    const char* name;
    BatteryReading reading;
    BatterySample expected;
};

// Builds a reading named BAT0 with only the given status set; each case fills in the raw fields it
// needs, and every other field keeps its default.
BatteryReading reading(std::string status) {
    BatteryReading r;
    r.name = "BAT0";
    r.status = std::move(status);
    return r;
}

// The raw fields are in micro-units (µWh, µAh, µW, µV, µA), and the expected samples are in SI
// units. In the first case energyNow 40,730,000 µWh becomes 40.73 Wh. Its level is 40.73 / 47.39 ×
// 100 ≈ 85.95 %, taken from the energy ratio, even though capacityPercent says 85.
const SampleCase kSampleCases[] = {
    {"ACPI magnitude while discharging becomes negative",
     [] {
         auto r = reading("Discharging");
         // Each comma-joined assignment sets one raw field, all in micro-units.
         r.energyNow = 40'730'000, r.energyFull = 47'390'000, r.powerNow = 5'064'000, r.voltageNow = 11'750'000;
         r.capacityPercent = 85;
         return r;
     }(),
     {0, "Discharging", 40.73 / 47.39 * 100, 40.73, std::nullopt, -5.064, 11.75, std::nullopt, std::nullopt}},
    {"signed current of a charging battery: power from current and voltage, positive",
     [] {
         auto r = reading("Charging");
         // The current is signed and negative here (-413,000 µA → -0.413 A). The expected power is
         // therefore built from |current| × voltage: 0.413 × 12.729 ≈ 5.257 W, positive while
         // charging.
         r.chargeNow = 3'692'000, r.chargeFull = 3'750'000, r.currentNow = -413'000, r.voltageNow = 12'729'000;
         // The temperature is in tenths of a degree: 315 → 31.5 °C.
         r.temp = 315;
         return r;
     }(),
     {0, "Charging", 3.692 / 3.75 * 100, std::nullopt, 3.692, 0.413 * 12.729, 12.729, -0.413, 31.5}},
    {"capacity only: the level is the integer capacity, no power",
     [] {
         auto r = reading("Full");
         // With no energy or charge figures, the level falls back to capacityPercent as a double.
         // Power, voltage, current and temperature all stay empty.
         r.capacityPercent = 100;
         return r;
     }(),
     {0, "Full", 100.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
};

TEST(PowerSessionSamples, ReadingsBecomeSamplesInSIUnits) {
    for (const auto& c : kSampleCases) {
        SCOPED_TRACE(c.name);
        const auto sample = batterySampleFrom(c.reading, 0);
        EXPECT_EQ(sample.state, c.expected.state);
        // The ASSERT_EQ inside this lambda returns only from the lambda. A presence mismatch on
        // one field therefore still lets the remaining fields be compared. Values are compared
        // with an absolute tolerance of 1e-9.
        auto near = [](const std::optional<double>& a, const std::optional<double>& b, const char* what) {
            ASSERT_EQ(a.has_value(), b.has_value()) << what;
            if (a) EXPECT_NEAR(*a, *b, 1e-9) << what;
        };
        near(sample.levelPercent, c.expected.levelPercent, "level");
        near(sample.energyWh, c.expected.energyWh, "energy");
        near(sample.chargeAh, c.expected.chargeAh, "charge");
        near(sample.powerW, c.expected.powerW, "power");
        near(sample.voltageV, c.expected.voltageV, "voltage");
        near(sample.currentA, c.expected.currentA, "current");
        near(sample.temperatureC, c.expected.temperatureC, "temperature");
    }
}

TEST(PowerSessionSamples, AdapterRatingFromContractElseInputLimit) {
    struct Case {
        const char* name;
        AdapterReading adapter;
        std::optional<double> rating;
    };
    // Arguments are micro-units, as the readings report them; nullopt leaves the field unreported.
    auto adapter = [](std::string type, std::optional<long long> volts, std::optional<long long> currentMax,
                      std::optional<long long> limit) {
        AdapterReading a;
        a.type = std::move(type);
        a.voltageNow = volts;
        a.currentMax = currentMax;
        a.inputCurrentLimit = limit;
        return a;
    };
    const Case cases[] = {
        {"USB PD contract 20 V x 4 A", adapter("USB", 20'000'000, 4'000'000, std::nullopt), 80.0},
        {"port with nothing attached reports 0 A", adapter("USB", 5'000'000, 0, std::nullopt), std::nullopt},
        {"USB input limit at the bus's 5 V", adapter("USB", std::nullopt, std::nullopt, 500'000), 2.5},
        {"mains adapter reporting nothing", adapter("Mains", std::nullopt, std::nullopt, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rating = adapterRatingW(c.adapter);
        ASSERT_EQ(rating.has_value(), c.rating.has_value());
        if (rating) EXPECT_NEAR(*rating, *c.rating, 1e-9);
    }
}

TEST(PowerSessionRing, KeepsTwelveHoursAndMergesCloseSamples) {
    double now = 0;
    // The session reads its time through this lambda. It captures now by reference, so each loop
    // step moves the session's clock without any waiting.
    PowerSession session([&] { return now; });
    PowerSupplyList supplies;
    supplies.batteries.push_back(reading("Discharging"));
    supplies.batteries[0].capacityPercent = 50;
    // A day of one-second ticks.
    for (now = 0; now <= 24 * 3600; now += 1) session.record(supplies, now);
    const auto tracks = session.batteries();
    ASSERT_EQ(tracks.size(), 1u);
    const auto& samples = tracks[0].samples;
    // However samples are thinned, at least twelve hours must remain between the oldest and newest
    // sample kept.
    EXPECT_GE(samples.back().seconds - samples.front().seconds, 12 * 3600.0);
    EXPECT_LE(samples.size(), PowerSession::kCapacity);
    // One-second ticks closer than the minimum spacing are merged, so adjacent kept samples sit
    // exactly kMinSpacingSeconds apart.
    EXPECT_EQ(samples[1].seconds - samples[0].seconds, PowerSession::kMinSpacingSeconds);

    // A change of state is kept however soon it comes.
    supplies.batteries[0].status = "Charging";
    // now is 86,401 here, one second after the last tick, which is inside the spacing. The sample
    // is still kept because the state differs.
    session.record(supplies, now);
    EXPECT_EQ(session.batteries()[0].samples.back().state, "Charging");
}

// Health is full over design capacity: 47.39 / 47.52 × 100 ≈ 99.73 %. With only the full capacity
// known, it stays empty.
TEST(PowerSessionEstimate, HealthOnlyWhereBothCapacitiesExist) {
    BatteryTrack track;
    track.facts.energyFullWh = 47.39;
    EXPECT_EQ(estimateBattery(track).healthPercent, std::nullopt);
    track.facts.energyDesignWh = 47.52;
    ASSERT_TRUE(estimateBattery(track).healthPercent);
    EXPECT_NEAR(*estimateBattery(track).healthPercent, 47.39 / 47.52 * 100, 1e-9);
}

// ---- replayed traces ----

// The trace file's own values of one attribute, by time.
using Series = std::vector<std::pair<double, double>>;

// Groups the timeline's numeric values by the last path component, such as "energy_now". Events
// with no value, or whose value does not start with a digit, are skipped. If parsing returned its
// error alternative, std::get throws std::bad_variant_access and the test errors out.
std::map<std::string, Series> traceSeries(const std::filesystem::path& root) {
    const auto parsed = host::parseTimeline(testsupport::readFile(root / host::kTimelineFileName));
    std::map<std::string, Series> series;
    for (const auto& event : std::get<std::vector<host::TimelineEvent>>(parsed)) {
        const auto name = event.path.substr(event.path.rfind('/') + 1);
        if (event.value && std::isdigit(static_cast<unsigned char>(event.value->front())))
            series[name].emplace_back(event.seconds, std::stod(*event.value));
    }
    return series;
}

// Times are turned into hours and values multiplied by scale, so the slope comes out per hour. For
// example, µWh values with scale 1e-6 give Wh per hour, which is watts. The result is whatever
// leastSquaresSlope gives for the points inside [from, to].
std::optional<double> slopeOver(const Series& series, double from, double to, double scale) {
    std::vector<double> x, y;
    for (const auto& [t, v] : series) {
        if (t >= from && t <= to) x.push_back(t / 3600), y.push_back(v * scale);
    }
    return leastSquaresSlope(x, y);
}

// The three vectors run in parallel, with one entry per trace event time, in replay order.
struct TraceRun {
    std::vector<double> times;
    std::vector<BatteryEstimate> estimates;
    std::vector<std::optional<ChargerVerdict>> verdicts;
};

// Replays the device's trace with a hand-moved clock, sampling at every instant the trace changes.
TraceRun replay(const std::string& device) {
    // root points the device root at the fixture for the whole replay, so session.sample() reads
    // the replayed files.
    TraceRun run;
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture(device));
    double clock = 0;
    // The replay and the session share one clock variable. Setting it before update() keeps the
    // files and the sample times in step.
    auto started = host::TimelineReplay::start(testsupport::deviceFixture(device), [&] { return clock; });
    if (auto* error = std::get_if<std::string>(&started)) {
        ADD_FAILURE() << *error;
        return run;
    }
    auto& timeline = *std::get<std::unique_ptr<host::TimelineReplay>>(started);
    PowerSession session([&] { return clock; });
    for (double t : timeline.eventTimes()) {
        // The clock must be set before update(), so the trace's state at time t is in place when
        // the session samples it.
        clock = t;
        timeline.update();
        session.sample();
        const auto batteries = session.batteries();
        // Every fixture used here has exactly one battery. Anything else stops the replay and
        // returns only the entries gathered so far.
        if (batteries.size() != 1) {
            ADD_FAILURE() << "one battery expected";
            return run;
        }
        run.times.push_back(t);
        run.estimates.push_back(estimateBattery(batteries[0]));
        run.verdicts.push_back(session.chargerVerdict());
    }
    return run;
}

// Checks the rate against the least-squares slope of the trace's own level over the same window.
void expectRatesMatchTheTrace(const TraceRun& run, const std::map<std::string, Series>& series,
                              const std::function<std::optional<double>(double, double)>& levelSlope,
                              const std::function<std::optional<double>(double, double)>& wattSlope) {
    size_t checked = 0;
    for (const auto& e : run.estimates) {
        // Windows of fewer than four samples, or without a rate, are not compared.
        if (e.windowSamples < 4 || !e.ratePercentPerHour) continue;
        const auto reference = levelSlope(e.windowStart, e.windowEnd);
        ASSERT_TRUE(reference);
        // Below 0.5 %/h the reference is too close to zero for a 2 % relative tolerance to mean
        // anything.
        if (std::fabs(*reference) < 0.5) continue; // a level that stands still has no relative error
        // The allowed error is 2 % of the reference, e.g. ±0.2 %/h against a reference slope of
        // -10 %/h.
        EXPECT_NEAR(*e.ratePercentPerHour, *reference, 0.02 * std::fabs(*reference)) << "window ends " << e.windowEnd;
        if (wattSlope && e.rateWatts) {
            const auto watts = wattSlope(e.windowStart, e.windowEnd);
            ASSERT_TRUE(watts);
            EXPECT_NEAR(*e.rateWatts, *watts, 0.02 * std::fabs(*watts)) << "window ends " << e.windowEnd;
        }
        ++checked;
    }
    // More than half of all estimates must have been compared, so a rate that is mostly missing
    // cannot pass.
    EXPECT_GT(checked, run.estimates.size() / 2);
    (void)series;
}

TEST(PowerSessionTraces, LaptopDischarging) {
    const auto run = replay("thinkpad-t14");
    ASSERT_FALSE(run.times.empty());
    const auto series = traceSeries(testsupport::deviceFixture("thinkpad-t14"));
    const double full = 50.06; // energy_full of the capture, Wh
    expectRatesMatchTheTrace(
        run, series, [&](double a, double b) { return slopeOver(series.at("energy_now"), a, b, 1e-6 / full * 100); },
        [&](double a, double b) { return slopeOver(series.at("energy_now"), a, b, 1e-6); });

    const double empty = series.at("energy_now").back().first; // the trace runs until no energy is left
    size_t shown = 0;
    for (size_t i = 0; i < run.times.size(); ++i) {
        const auto& e = run.estimates[i];
        EXPECT_FALSE(e.secondsToFull);
        if (!e.secondsToEmpty) continue;
        ++shown;
        const double actual = empty - run.times[i];
        // The tolerance is 10 % plus a minute. With one hour actually left, the estimate may be
        // off by up to 420 s.
        EXPECT_NEAR(*e.secondsToEmpty, actual, 0.1 * actual + 60) << "at " << run.times[i] << " s";
        EXPECT_STREQ(e.timeMethod, "energy/power");
    }
    EXPECT_GT(shown, run.times.size() * 9 / 10) << "shown for most of the trace";
    // The second estimate, after only two samples, must not yet give a time to empty.
    EXPECT_FALSE(run.estimates[1].secondsToEmpty) << "nothing until stable";
    EXPECT_FALSE(run.verdicts.back()) << "no verdict while discharging";
    ASSERT_TRUE(run.estimates.back().healthPercent);
    // The capture's full capacity exceeds its design capacity, so health is expected at ≈ 105.3 %,
    // above 100.
    EXPECT_NEAR(*run.estimates.back().healthPercent, 50.06 / 47.52 * 100, 1e-6);
}

TEST(PowerSessionTraces, LaptopChargingOnUsbCPowerDelivery) {
    const auto run = replay("dell-xps13");
    ASSERT_FALSE(run.times.empty());
    const auto series = traceSeries(testsupport::deviceFixture("dell-xps13"));
    const double full = 3.75; // charge_full of the capture, Ah
    expectRatesMatchTheTrace(
        run, series, [&](double a, double b) { return slopeOver(series.at("charge_now"), a, b, 1e-6 / full * 100); },
        nullptr);

    const double fullAt = run.times.back(); // the trace ends when the battery says "Full"
    size_t shown = 0;
    // The last event is the one that reports Full, so it is left out; there the actual time to
    // full is zero.
    for (size_t i = 0; i + 1 < run.times.size(); ++i) {
        const auto& level = series.at("charge_now")[i].second * 1e-6 / full * 100;
        const auto& e = run.estimates[i];
        // Times to full are compared only below 80 %, each within 10 % of the time that actually
        // remained.
        if (!e.secondsToFull || level >= 80) continue;
        ++shown;
        const double actual = fullAt - run.times[i];
        EXPECT_NEAR(*e.secondsToFull, actual, 0.1 * actual) << "at " << run.times[i] << " s, " << level << " %";
    }
    EXPECT_GT(shown, 50u);

    // The verdict is taken a third of the way into the run, while the battery is still charging.
    const auto& verdict = run.verdicts[run.verdicts.size() / 3];
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->slow);
    EXPECT_EQ(verdict->adapterKind, "USB PD");
    ASSERT_TRUE(verdict->ratingW);
    EXPECT_NEAR(*verdict->ratingW, 80, 1e-9);
    // The text gives the charging power rounded to whole watts, somewhere from 40 to 49 W, against
    // the 80 W contract.
    EXPECT_THAT(chargerVerdictText(*verdict), ::testing::MatchesRegex("Charging at 4[0-9] W of 80 W"));
}

TEST(PowerSessionTraces, PhoneChargingOnAWeakUsbPort) {
    const auto run = replay("pinephone");
    ASSERT_FALSE(run.times.empty());
    const auto series = traceSeries(testsupport::deviceFixture("pinephone"));
    expectRatesMatchTheTrace(
        run, series, [&](double a, double b) { return slopeOver(series.at("capacity"), a, b, 1); }, nullptr);

    const auto& verdict = run.verdicts.back();
    ASSERT_TRUE(verdict);
    EXPECT_TRUE(verdict->slow);
    EXPECT_EQ(verdict->adapter, "axp20x-usb");
    ASSERT_TRUE(verdict->ratingW);
    // The phone's port reports no contract, only an input limit, giving the 2.5 W rating.
    EXPECT_NEAR(*verdict->ratingW, 2.5, 1e-9);
    const auto text = chargerVerdictText(*verdict);
    EXPECT_THAT(text, HasSubstr("Charging slowly: 1."));
    EXPECT_THAT(text, HasSubstr("from axp20x-usb; try another charger or cable"));
    EXPECT_FALSE(run.estimates.back().healthPercent) << "no design capacity reported";
}

} // namespace
