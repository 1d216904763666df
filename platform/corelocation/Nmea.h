// NMEA 0183 as GPS receivers write it: one sentence per line, "$" + talker and type + fields + "*" + checksum.
// Only sentences with a correct checksum count. Position comes from RMC, GGA, GLL and GNS of any talker (GP, GN,
// GL, GB, BD, GA), true heading from HDT; the rest is skipped. Parsing takes text; the sources only read lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nmea {

struct Position {
    double latitude = 0, longitude = 0; // degrees, south and west negative
    std::optional<double> altitude;     // metres above mean sea level (GGA)
    std::optional<double> hdop;         // horizontal dilution of precision (GGA)
    std::optional<double> speed;        // metres per second (RMC)
    std::optional<double> course;       // degrees from true north (RMC)
};

struct Sentence {
    std::string type;                  // "RMC", "GGA", ... without the talker
    std::optional<double> timeOfDay;   // seconds since midnight UTC
    std::optional<Position> position;  // only when the sentence reports a valid fix
    std::optional<double> trueHeading; // HDT
};

// Nothing for a line that is not a whole sentence with a correct checksum, or whose position fields are garbled.
std::optional<Sentence> parseSentence(std::string_view line);

// What one more sentence adds: the first valid position of each new time of day becomes a location (receivers
// repeat the same fix in several sentences of one second), and every heading passes.
class FixAssembler {
public:
    struct Update {
        std::optional<Position> position;
        std::optional<double> trueHeading;
    };
    Update add(const Sentence& sentence);

private:
    std::optional<double> lastFixTime_;
};

} // namespace nmea
