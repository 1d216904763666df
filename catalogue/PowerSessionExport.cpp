// CSV and JSON of the power session, and its closing summary.
#include "PowerSessionExport.h"

#include "PowerSessionTexts.h"

#include "foundation/NSString.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace {

std::string shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// An absent figure becomes an empty CSV field, never 0, so a reader can tell "not reported" from a
// real zero.
std::string field(const std::optional<double>& value) { return value ? shortest(*value) : std::string(); }

// A CSV field quoted when it holds a separator, a quote or a line break (supply names are the kernel's, but a
// captured tree may hold anything).
std::string textField(const std::string& text) {
    // Quoting doubles each inner quote, so a"b is written as "a""b" with surrounding quotes. Text
    // without any of the four characters is passed through unchanged.
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Pairs a column name with a pointer to the SessionRow member it reads.
struct Column {
    const char* name;
    std::optional<double> SessionRow::*member;
};
// This single table fixes the order and names of the numeric columns for the CSV header, each CSV
// line and the JSON rows alike. A column added here appears in all three.
constexpr Column kNumberColumns[] = {
    {"level_percent", &SessionRow::levelPercent}, {"energy_wh", &SessionRow::energyWh},
    {"charge_ah", &SessionRow::chargeAh},         {"power_w", &SessionRow::powerW},
    {"voltage_v", &SessionRow::voltageV},         {"current_a", &SessionRow::currentA},
    {"temperature_c", &SessionRow::temperatureC}, {"rating_w", &SessionRow::ratingW},
};

// An absent value leaves the key out entirely rather than writing null.
void putNumber(nlohmann::json& object, const char* key, const std::optional<double>& value) {
    if (value) object[key] = *value;
}

// The window fields are always written. The time fields appear only when estimateBattery judged
// the estimate stable, since it clears them otherwise.
nlohmann::json estimateJson(const BatteryEstimate& e) {
    nlohmann::json object = nlohmann::json::object();
    object["windowStart"] = e.windowStart;
    object["windowEnd"] = e.windowEnd;
    object["windowSamples"] = e.windowSamples;
    putNumber(object, "ratePercentPerHour", e.ratePercentPerHour);
    putNumber(object, "rateWatts", e.rateWatts);
    putNumber(object, "secondsToFull", e.secondsToFull);
    putNumber(object, "secondsToEmpty", e.secondsToEmpty);
    if (e.timeMethod) object["timeMethod"] = e.timeMethod;
    putNumber(object, "healthPercent", e.healthPercent);
    return object;
}

} // namespace

// Keeps only samples strictly after `after`. Battery rows are gathered before adapter rows, and
// the stable sort by seconds keeps that order among rows with equal times, as well as track order
// within each kind.
std::vector<SessionRow> sessionRows(const PowerSession& session, double after) {
    std::vector<SessionRow> rows;
    for (const auto& track : session.batteries()) {
        for (const auto& s : track.samples) {
            if (s.seconds <= after) continue;
            // Battery rows carry no rating, so rating_w stays empty for them.
            rows.push_back({s.seconds, "battery", track.name, s.state, s.levelPercent, s.energyWh, s.chargeAh, s.powerW,
                            s.voltageV, s.currentA, s.temperatureC, std::nullopt});
        }
    }
    for (const auto& track : session.adapters()) {
        for (const auto& s : track.samples) {
            if (s.seconds <= after) continue;
            // Adapter rows carry only power and rating; their other figures stay absent.
            SessionRow row;
            row.seconds = s.seconds;
            row.kind = "adapter";
            row.supply = track.name;
            row.state = s.online ? "online" : "offline";
            row.powerW = s.powerW;
            row.ratingW = s.ratingW;
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SessionRow& a, const SessionRow& b) { return a.seconds < b.seconds; });
    return rows;
}

std::string sessionCsvHeader() {
    // The four text columns come first, in the same order sessionCsvLine writes them.
    std::string header = "seconds,kind,supply,state";
    for (const auto& column : kNumberColumns) header += std::string(",") + column.name;
    return header;
}

std::string sessionCsvLine(const SessionRow& row) {
    // Seconds and kind are not quoted: kind is always "battery" or "adapter", and shortest never
    // yields a comma.
    std::string line =
        shortest(row.seconds) + "," + row.kind + "," + textField(row.supply) + "," + textField(row.state);
    for (const auto& column : kNumberColumns) line += "," + field(row.*column.member);
    return line;
}

std::string sessionCsv(const PowerSession& session) {
    // Every line, including the last, ends with a newline.
    std::string text = sessionCsvHeader() + "\n";
    for (const auto& row : sessionRows(session)) text += sessionCsvLine(row) + "\n";
    return text;
}

nlohmann::json sessionRowJson(const SessionRow& row) {
    nlohmann::json object = {
        {"seconds", row.seconds}, {"kind", row.kind}, {"supply", row.supply}, {"state", row.state}};
    for (const auto& column : kNumberColumns) putNumber(object, column.name, row.*column.member);
    return object;
}

nlohmann::json sessionJson(const PowerSession& session) {
    // Each accessor (batteries(), adapters(), sessionRows, chargerVerdict) takes its own locked
    // copy of the session. The supply entries are built first with empty sample arrays, then
    // filled from the rows.
    nlohmann::json document = {{"startedAt", session.startedAtEpoch()}};
    document["batteries"] = nlohmann::json::array();
    for (const auto& track : session.batteries()) {
        nlohmann::json battery = {{"name", track.name}};
        putNumber(battery, "energyFullWh", track.facts.energyFullWh);
        putNumber(battery, "energyDesignWh", track.facts.energyDesignWh);
        putNumber(battery, "chargeFullAh", track.facts.chargeFullAh);
        putNumber(battery, "chargeDesignAh", track.facts.chargeDesignAh);
        battery["estimate"] = estimateJson(estimateBattery(track));
        battery["samples"] = nlohmann::json::array();
        document["batteries"].push_back(std::move(battery));
    }
    document["adapters"] = nlohmann::json::array();
    for (const auto& track : session.adapters())
        document["adapters"].push_back(
            {{"name", track.name}, {"kind", track.kind}, {"samples", nlohmann::json::array()}});
    // The samples in the same row form as the CSV, each under its supply.
    for (const auto& row : sessionRows(session)) {
        // The row's kind picks which list to search, so a battery and an adapter with the same
        // name do not collide.
        auto& list = document[row.kind == "battery" ? "batteries" : "adapters"];
        for (auto& supply : list) {
            // The first entry with a matching name takes the sample; trackNamed keeps names unique
            // within each kind.
            if (supply["name"] == row.supply) {
                auto sample = sessionRowJson(row);
                // The enclosing supply entry already carries kind and name, so the row drops them.
                sample.erase("kind");
                sample.erase("supply");
                supply["samples"].push_back(std::move(sample));
                break;
            }
        }
    }
    // chargerVerdict yields a verdict only while some battery's latest sample says "Charging".
    // Otherwise the key is absent.
    if (const auto verdict = session.chargerVerdict()) {
        nlohmann::json object = {
            {"slow", verdict->slow}, {"batteryW", verdict->batteryW}, {"text", chargerVerdictText(*verdict)}};
        putNumber(object, "deliveredW", verdict->deliveredW);
        putNumber(object, "ratingW", verdict->ratingW);
        putNumber(object, "acceptanceW", verdict->acceptanceW);
        if (!verdict->adapter.empty()) object["adapter"] = verdict->adapter;
        document["chargerVerdict"] = std::move(object);
    }
    return document;
}

// Builds one line per battery that has samples, for example "BAT0: 3 samples over …, 80.0 % to
// 92.5 %". The rate, time-left and health texts are appended only when non-empty.
std::vector<std::string> sessionSummaryLines(const PowerSession& session) {
    std::vector<std::string> lines;
    for (const auto& track : session.batteries()) {
        if (track.samples.empty()) continue;
        const auto& first = track.samples.front();
        const auto& last = track.samples.back();
        std::string line = track.name + ": " + std::to_string(track.samples.size()) +
                           (track.samples.size() == 1 ? " sample over " : " samples over ") +
                           durationText(last.seconds - first.seconds);
        // The level range needs a level in both the first and the last sample kept in the ring.
        if (first.levelPercent && last.levelPercent)
            line += NSString::stringWithFormat(", %.1f %% to %.1f %%", *first.levelPercent, *last.levelPercent);
        const auto estimate = estimateBattery(track);
        if (const auto rate = rateText(estimate); !rate.empty()) line += ", " + rate;
        if (const auto left = timeLeftText(estimate); !left.empty()) line += ", " + left;
        if (const auto health = healthText(track, estimate); !health.empty()) line += ", " + health;
        lines.push_back(line);
    }
    if (const auto verdict = session.chargerVerdict()) lines.push_back(chargerVerdictText(*verdict));
    // This fallback appears only when no battery had samples and no verdict was given.
    if (lines.empty()) lines.push_back("No battery was sampled.");
    return lines;
}
