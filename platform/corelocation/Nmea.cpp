// NMEA 0183 sentences: checksum, fields, and one location per second of fixes.
#include "Nmea.h"

#include "host/Numbers.h"

#include <cmath>
#include <vector>

namespace nmea {
namespace {

constexpr double kKnotsToMetresPerSecond = 1852.0 / 3600.0;
constexpr size_t kLongestSentence = 120;
// What a receiver can report, with room to spare: below the Dead Sea shore to far above any aircraft; NMEA writes
// dilution with two decimals up to 99.99; faster than any vehicle a receiver rides in (receivers stop at 515 m/s).
constexpr double kLowestAltitude = -1000.0, kHighestAltitude = 100000.0;
constexpr double kLargestHdop = 99.99;
constexpr double kFastestSpeed =
    2000.0; // metres per second // the standard allows 82 characters; some receivers write a little more

std::optional<double> number(std::string_view text) { return host::parseDecimalNumber(text); }

// A number within [low, high]; nothing for one outside.
std::optional<double> numberWithin(std::string_view text, double low, double high) {
    auto value = number(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "hhmmss.sss" to seconds since midnight.
std::optional<double> timeOfDay(std::string_view text) {
    if (text.size() < 6) return std::nullopt;
    for (size_t i = 0; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
    auto seconds = number(text.substr(4));
    if (hours > 23 || minutes > 59 || !seconds || *seconds < 0 || *seconds >= 61) return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + *seconds;
}

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) with its hemisphere letter.
std::optional<double> coordinate(std::string_view value, std::string_view hemisphere, bool latitude) {
    const size_t degreeDigits = latitude ? 2 : 3;
    const size_t point = value.find('.');
    const size_t minutesStart = (point == std::string_view::npos ? value.size() : point);
    if (minutesStart != degreeDigits + 2) return std::nullopt;
    double degrees = 0;
    for (size_t i = 0; i < degreeDigits; ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
        degrees = degrees * 10 + (value[i] - '0');
    }
    auto minutes = number(value.substr(degreeDigits));
    if (!minutes || *minutes < 0 || *minutes >= 60) return std::nullopt;
    double result = degrees + *minutes / 60.0;
    if (result > (latitude ? 90.0 : 180.0)) return std::nullopt;
    if (hemisphere == (latitude ? "S" : "W")) {
        result = -result;
    } else if (hemisphere != (latitude ? "N" : "E")) {
        return std::nullopt;
    }
    return result;
}

std::vector<std::string_view> split(std::string_view body) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string_view field(const std::vector<std::string_view>& fields, size_t i) {
    return i < fields.size() ? fields[i] : std::string_view();
}

std::optional<Position> positionAt(const std::vector<std::string_view>& f, size_t latitudeIndex) {
    auto latitude = coordinate(field(f, latitudeIndex), field(f, latitudeIndex + 1), true);
    auto longitude = coordinate(field(f, latitudeIndex + 2), field(f, latitudeIndex + 3), false);
    if (!latitude || !longitude) return std::nullopt;
    Position p;
    p.latitude = *latitude;
    p.longitude = *longitude;
    return p;
}

} // namespace

std::optional<Sentence> parseSentence(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() < 9 || line.size() > kLongestSentence || line.front() != '$') return std::nullopt;
    const size_t star = line.size() - 3;
    if (line[star] != '*') return std::nullopt;
    const int high = hexDigit(line[star + 1]), low = hexDigit(line[star + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const std::string_view body = line.substr(1, star - 1);
    unsigned char checksum = 0;
    for (char c : body) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e || c == '$' || c == '*')
            return std::nullopt;
        checksum ^= static_cast<unsigned char>(c);
    }
    if (checksum != high * 16 + low) return std::nullopt;

    const auto f = split(body);
    const std::string_view address = f[0];
    Sentence s;
    if (address.size() == 5 && address[0] != 'P')
        s.type = std::string(address.substr(2));
    else
        s.type = std::string(address); // proprietary ("PSRFEPE") and odd addresses pass as they are

    if (s.type == "RMC") {
        // time, status, lat, N/S, lon, E/W, speed (knots), course, date, ...
        s.timeOfDay = timeOfDay(field(f, 1));
        if (field(f, 2) == "A") {
            s.position = positionAt(f, 3);
            if (!s.position) return std::nullopt;
            if (auto knots = numberWithin(field(f, 7), 0, kFastestSpeed / kKnotsToMetresPerSecond))
                s.position->speed = *knots * kKnotsToMetresPerSecond;
            if (auto course = number(field(f, 8)); course && *course >= 0 && *course < 360) s.position->course = course;
        }
    } else if (s.type == "GGA") {
        // time, lat, N/S, lon, E/W, quality, satellites, hdop, altitude, M, ...
        s.timeOfDay = timeOfDay(field(f, 1));
        const auto quality = number(field(f, 6));
        if (quality && *quality > 0) {
            s.position = positionAt(f, 2);
            if (!s.position) return std::nullopt;
            s.position->hdop = numberWithin(field(f, 8), 0.01, kLargestHdop);
            if (field(f, 10) == "M")
                s.position->altitude = numberWithin(field(f, 9), kLowestAltitude, kHighestAltitude);
        }
    } else if (s.type == "GLL") {
        // lat, N/S, lon, E/W, time, status, mode
        s.timeOfDay = timeOfDay(field(f, 5));
        if (field(f, 6) == "A" && field(f, 7) != "N") {
            s.position = positionAt(f, 1);
            if (!s.position) return std::nullopt;
        }
    } else if (s.type == "GNS") {
        // time, lat, N/S, lon, E/W, mode per system ("N" = no fix), satellites, hdop, altitude, ...
        s.timeOfDay = timeOfDay(field(f, 1));
        const std::string_view mode = field(f, 6);
        if (!mode.empty() && mode.find_first_not_of('N') != std::string_view::npos) {
            s.position = positionAt(f, 2);
            if (!s.position) return std::nullopt;
            s.position->hdop = numberWithin(field(f, 8), 0.01, kLargestHdop);
            s.position->altitude = numberWithin(field(f, 9), kLowestAltitude, kHighestAltitude);
        }
    } else if (s.type == "HDT") {
        // heading, T
        auto heading = number(field(f, 1));
        if (heading && *heading >= 0 && *heading < 360 && field(f, 2) == "T") s.trueHeading = heading;
    }
    return s;
}

FixAssembler::Update FixAssembler::add(const Sentence& sentence) {
    Update update;
    update.trueHeading = sentence.trueHeading;
    if (sentence.position) {
        const bool sameSecond = sentence.timeOfDay && lastFixTime_ && *sentence.timeOfDay == *lastFixTime_;
        if (!sameSecond) update.position = sentence.position;
        if (sentence.timeOfDay) lastFixTime_ = sentence.timeOfDay;
    }
    return update;
}

} // namespace nmea
