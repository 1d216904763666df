// The power session written out for scripts: CSV with one row per supply and sample, JSON of the whole session, and
// the rows one at a time for the command line's watch. Numbers are written in their shortest exact form, so that
// CSV and JSON read back to the very same figures.
#pragma once

#include "PowerSession.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

// One supply at one sample: a battery's reading, or an adapter's (state "online" or "offline").
struct SessionRow {
    double seconds = 0;
    std::string kind; // "battery", "adapter"
    std::string supply;
    std::string state;
    std::optional<double> levelPercent, energyWh, chargeAh, powerW, voltageV, currentA, temperatureC, ratingW;
    bool operator==(const SessionRow&) const = default;
};

// Every row of the session later than `after`, in time order (batteries before adapters at one time).
std::vector<SessionRow> sessionRows(const PowerSession& session, double after = -1);

std::string sessionCsvHeader(); // without a line end
std::string sessionCsvLine(const SessionRow& row);
std::string sessionCsv(const PowerSession& session); // the header and every row, each line ended

nlohmann::json sessionRowJson(const SessionRow& row);
nlohmann::json sessionJson(const PowerSession& session);

// The closing summary: one line per battery (level from and to, rate, time left, health) and the charger verdict.
std::vector<std::string> sessionSummaryLines(const PowerSession& session);
