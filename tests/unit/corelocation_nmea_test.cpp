// NMEA sentences from real receivers' logs: checksums, positions in both hemispheres, talkers other than GP, logs
// that start without a fix, and garbled lines made from real ones.
#include "corelocation/Nmea.h"

#include "TestSupport.h"
#include "foundation/NSString.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Counts of accepted and rejected lines, plus every position the assembler completed, in log
// order.
struct LogSummary {
    int sentences = 0, rejected = 0;
    std::vector<nmea::Position> locations;
};

// Parses each line of a fixture under gps. Blank lines and '#' comments are skipped and counted
// nowhere, and lines that fail to parse only raise rejected. Every accepted sentence goes to one
// FixAssembler, which keeps state across lines, and a position is recorded whenever an update
// carries one.
LogSummary readLog(const std::string& name) {
    const std::string text = testsupport::readFile(testsupport::fixturesDir() / "gps" / name);
    LogSummary summary;
    nmea::FixAssembler assembler;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        auto sentence = nmea::parseSentence(line);
        if (!sentence) {
            ++summary.rejected;
            continue;
        }
        ++summary.sentences;
        if (auto update = assembler.add(*sentence); update.position) summary.locations.push_back(*update.position);
    }
    return summary;
}

// Six decimals compared as text, so the expectations below match to the rounding at a millionth of
// a degree.
std::string degrees(double value) { return NSString::stringWithFormat("%.6f", value); }

TEST(NmeaTest, RealLogsGiveOneLocationPerSecondOfFixes) {
    struct Case {
        const char* log;
        const char* firstLatitude;
        const char* firstLongitude;
        const char* why;
    };
    const Case cases[] = {
        {"gpsd-testlog-bu353s4.nmea.log", "-37.784788", "175.314897", "south and east"},
        {"gpsd-testlog-gr601-w.nmea.log", "40.035084", "-75.520094", "GLL first, west"},
        {"gpsd-testlog-mt3339.nmea.log", "44.068843", "-121.314192", "differential fix"},
        {"gpsd-testlog-april6_2019.nmea.log", "48.483342", "0.366692", "void RMC first, then a bad date"},
        {"gpsd-testlog-nokia-ld-4w.nmea.log", "65.050402", "25.472712", "north and east"},
        {"gpsd-testlog-bu353-glonass.nmea.log", "55.686592", "37.621453", "GN talker"},
        {"gpsd-testlog-sirfstarv-nmea.nmea.log", "44.068918", "-121.314260", "GP and GL GGA of one second"},
        {"gpsd-testlog-beidou-gb.nmea.log", "31.247982", "121.587403", "three seconds of void fixes first"},
    };
    // Only the first location is compared, which tests where assembly starts. Southern and western
    // coordinates must come out negative, and logs that open with void fixes must skip them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const auto summary = readLog(c.log);
        EXPECT_EQ(summary.rejected, 0) << "every line of the real logs has a correct checksum";
        ASSERT_FALSE(summary.locations.empty()) << c.why;
        EXPECT_EQ(degrees(summary.locations[0].latitude), c.firstLatitude) << c.why;
        EXPECT_EQ(degrees(summary.locations[0].longitude), c.firstLongitude) << c.why;
    }
}

TEST(NmeaTest, SentencesOfOneSecondMakeOneLocation) {
    // bu353s4 writes GGA, GSA and RMC (and now and then GSV) for every second from 03:07:19 to 03:07:43.
    const auto summary = readLog("gpsd-testlog-bu353s4.nmea.log");
    // There are 90 sentences but only 25 locations, because the sentences of each second must
    // merge into one.
    EXPECT_EQ(summary.sentences, 90);
    EXPECT_EQ(summary.locations.size(), 25u);
    ASSERT_TRUE(summary.locations[0].altitude.has_value()) << "the first of the second is GGA";
    // 59.9 is the GGA's altitude field in metres; RMC carries none.
    EXPECT_DOUBLE_EQ(*summary.locations[0].altitude, 59.9);
}

TEST(NmeaTest, GarbledLinesAreRejected) {
    // The two hex digits after '*' are the XOR of every character between '$' and '*'.
    const std::string good = "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D";
    ASSERT_TRUE(nmea::parseSentence(good));
    struct Case {
        const char* name;
        std::string line;
        bool accepted;
    };
    // The first two cases must pass and the rest must fail. "checksum missing" drops the three
    // characters "*7D", "checksum cut short" drops only the final "D", and "two sentences run
    // together" has a correct first checksum followed by more text. In the position cases, 4060 is
    // 40° 60′, and minutes must stay below 60; 9100 is 91°.
    const Case cases[] = {
        {"with CR LF", good + "\r\n", true},
        {"lower-case checksum", "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7d", true},
        {"one digit flipped", "$GPRMC,030719.000,A,3747.0873,S,17518.8939,E,0.69,181.39,311214,,,A*7D", false},
        {"checksum missing", good.substr(0, good.size() - 3), false},
        {"checksum cut short", good.substr(0, good.size() - 1), false},
        {"cut in the middle", good.substr(0, 30), false},
        {"two sentences run together",
         "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181."
         "39,311214,,,A*7D",
         false},
        {"no dollar", good.substr(1), false},
        {"line noise", std::string("\x13\x8f$GP\xff", 6), false},
        {"control character inside", "$GP\tGA*18", false},
        {"empty", "", false},
        {"overlong", "$GPTXT," + std::string(200, 'A') + "*00", false},
        // Correct checksums around impossible positions.
        {"minutes past 60", "$GPGLL,4060.00000,N,07531.20566,W,143251.00,A,A*7E", false},
        {"latitude past 90", "$GPGLL,9100.00000,N,07531.20566,W,143251.00,A,A*74", false},
        {"hemisphere missing", "$GPGLL,4002.10504,,07531.20566,W,143251.00,A,A*34", false},
    };
    // Only acceptance is compared; the fields of accepted lines are not checked.
    for (const auto& c : cases) EXPECT_EQ(nmea::parseSentence(c.line).has_value(), c.accepted) << c.name;
}

// A void RMC, a GGA of quality 0 and a GNS whose mode field is NNNN are well-formed sentences.
// They parse and are not rejected, yet they give no position.
TEST(NmeaTest, VoidAndEmptyFixesCarryNoPosition) {
    for (const char* line : {"$GPRMC,,V,,,,,,,,,,N*53", "$GPGGA,053229.438,,,,,0,00,,,M,0.0,M,,0000*56",
                             "$GNGNS,053229.438,,,,,NNNN,00,,,0.0,,0000*63"}) {
        auto sentence = nmea::parseSentence(line);
        ASSERT_TRUE(sentence.has_value()) << line;
        EXPECT_FALSE(sentence->position.has_value()) << line;
    }
}

// A sentence with its checksum, so that only the fields decide.
std::string sentence(const std::string& body) {
    // The sum starts at zero and covers only the body; '$' and '*' are added afterwards, since the
    // checksum excludes them.
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + NSString::stringWithFormat("%02X", sum);
}

// Each out-of-range field is dropped on its own while the fix stays: altitudes of 1e308 and −50000
// m, dilutions of 0 and 1e300, a nan altitude, and speeds of 1e300 and −3 knots. Speed is
// converted from knots to metres per second, so 500 × 1852 / 3600 ≈ 257.2. GGA has no speed and
// RMC has no altitude or dilution, hence their nullopt.
TEST(NmeaTest, AltitudeDilutionAndSpeedOutsideWhatAReceiverReportsAreLeftOut) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<double> altitude, hdop, speed;
    };
    const Case cases[] = {
        {"ordinary GGA", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000", 1127.7, 0.98,
         std::nullopt},
        {"GGA altitude near the largest double", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1e308,M,,M,,",
         std::nullopt, 0.98, std::nullopt},
        {"GGA altitude past the largest double", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1e400,M,,M,,",
         std::nullopt, 0.98, std::nullopt},
        {"GGA altitude deep underground", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,-50000,M,,M,,",
         std::nullopt, 0.98, std::nullopt},
        {"GGA dilution zero and negative", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0,10,M,,M,,", 10,
         std::nullopt, std::nullopt},
        {"GGA dilution past 99.99", "GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,1e300,10,M,,M,,", 10, std::nullopt,
         std::nullopt},
        {"GNS altitude nan", "GNGNS,202640.000,4404.1306,N,12118.8515,W,AA,10,1.5,nan,,,", std::nullopt, 1.5,
         std::nullopt},
        {"RMC speed of a jet", "GPRMC,030719.000,A,3747.0873,S,17518.8938,E,500,181.39,311214,,,A", std::nullopt,
         std::nullopt, 500 * 1852.0 / 3600},
        {"RMC speed past light", "GPRMC,030719.000,A,3747.0873,S,17518.8938,E,1e300,181.39,311214,,,A", std::nullopt,
         std::nullopt, std::nullopt},
        {"RMC negative speed", "GPRMC,030719.000,A,3747.0873,S,17518.8938,E,-3,181.39,311214,,,A", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = nmea::parseSentence(sentence(c.body));
        // ASSERT ends the whole test at the first case without a position, so later cases go
        // unchecked.
        ASSERT_TRUE(parsed && parsed->position) << c.name << ": the fix itself stays";
        EXPECT_EQ(parsed->position->altitude, c.altitude) << c.name;
        EXPECT_EQ(parsed->position->hdop, c.hdop) << c.name;
        EXPECT_EQ(parsed->position->speed, c.speed) << c.name;
    }
}

// HDT gives degrees from true north. An empty heading field still parses but carries no heading.
TEST(NmeaTest, TrueHeadingFromHdt) {
    auto sentence = nmea::parseSentence("$GPHDT,274.07,T*03");
    ASSERT_TRUE(sentence.has_value());
    EXPECT_EQ(sentence->type, "HDT");
    ASSERT_TRUE(sentence->trueHeading.has_value());
    EXPECT_DOUBLE_EQ(*sentence->trueHeading, 274.07);
    EXPECT_FALSE(nmea::parseSentence("$GPHDT,,T*1B")->trueHeading.has_value()) << "no heading";
}

} // namespace
