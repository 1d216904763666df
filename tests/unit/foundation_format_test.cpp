// The one printf-style formatter ("%@" included) and the leading-number readings of texts.
#include "foundation/NSString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <climits>
#include <optional>
#include <string>

namespace {

// Each argument's C++ type, not the length modifier, decides how it is read, so %hhd, %zu, %qd and
// %jd all print plainly. A value of another type is converted to the directive: a double under %d
// is cut toward zero (7.9 gives 7), saturates at the long long maximum, and is 0 for NaN. Unknown
// directives such as %n, %p and the positional form are copied as written and consume no argument.
// A missing argument writes nothing rather than reading past the list.
TEST(FormatTest, DirectivesAsATable) {
    // An empty optional is the absent text, printed as "(null)" like a null char pointer.
    const std::optional<std::string> absent;
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"text", NSString::stringWithFormat("Error: %@", std::string("timed out")), "Error: timed out"},
        {"absent text", NSString::stringWithFormat("Error: %@", absent), "Error: (null)"},
        {"null pointer text", NSString::stringWithFormat("%@", static_cast<const char*>(nullptr)), "(null)"},
        {"two decimals", NSString::stringWithFormat("%.2f GB", 3.14159), "3.14 GB"},
        {"two decimals rounds", NSString::stringWithFormat("%.2f", 2.675000001), "2.68"},
        {"width and precision", NSString::stringWithFormat("[%5.1f]", 3.14159), "[  3.1]"},
        {"unsigned long long", NSString::stringWithFormat("%llu", 18446744073709551615ull), "18446744073709551615"},
        {"long", NSString::stringWithFormat("%ld s", -42L), "-42 s"},
        {"unsigned long", NSString::stringWithFormat("activity %lu: %@", 3ul, "walking"), "activity 3: walking"},
        {"percent sign", NSString::stringWithFormat("%d%%", 85), "85%"},
        {"lone percent at end", NSString::stringWithFormat("100%"), "100%"},
        {"zero-padded hex", NSString::stringWithFormat("%02x:%02x", 10, 255), "0a:ff"},
        {"upper hex", NSString::stringWithFormat("%02X", 171u), "AB"},
        {"missing argument writes nothing", NSString::stringWithFormat("a%@b%dc"), "abc"},
        {"missing second argument", NSString::stringWithFormat("%@ and %@", "one"), "one and "},
        {"extra arguments are ignored", NSString::stringWithFormat("%d", 1, 2, 3), "1"},
        {"unknown directive takes no argument", NSString::stringWithFormat("%n%@", "x"), "%nx"},
        {"pointer directive is not printed", NSString::stringWithFormat("%p-%d", 5), "%p-5"},
        {"positional form is left alone", NSString::stringWithFormat("%1$@ %@", "x"), "%1$@ x"},
        {"star width", NSString::stringWithFormat("[%*d]", 4, 7), "[   7]"},
        {"star precision", NSString::stringWithFormat("%.*f", 1, 2.25), "2.2"},
        {"left-aligned text", NSString::stringWithFormat("[%-4@]", "ab"), "[ab  ]"},
        {"integer under %@", NSString::stringWithFormat("%@", 12), "12"},
        {"fraction under %@ in its shortest form", NSString::stringWithFormat("%@", 0.1), "0.1"},
        {"double under %d is cut", NSString::stringWithFormat("%d", 7.9), "7"},
        {"huge double under %d saturates", NSString::stringWithFormat("%lld", 1e300), "9223372036854775807"},
        {"not-a-number under %d is 0", NSString::stringWithFormat("%d", std::nan("")), "0"},
        {"integer under %f", NSString::stringWithFormat("%.1f", 3), "3.0"},
        {"character", NSString::stringWithFormat("%c%c", 'o', 'k'), "ok"},
        {"unicode character", NSString::stringWithFormat("%C", 0x00B0u), "\u00B0"},
        {"text with a NUL stays whole", NSString::stringWithFormat("%@!", std::string("a\0b", 3)),
         std::string("a\0b!", 4)},
        {"length modifiers are ignored", NSString::stringWithFormat("%hhd %zu %qd %jd", 5, size_t{6}, 7LL, 8),
         "5 6 7 8"},
        {"boolean", NSString::stringWithFormat("%d", true), "1"},
    };
    // Every row is formatted while the table is built; the loop only compares.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Width and precision are clamped. One directive writes at most about ten thousand characters:
// 10001 for a width, 10002 for a precision. This holds for widths beyond int and for a negative
// star width, which left-aligns.
TEST(FormatTest, HostileFormatsStayBoundedAndNeverReadPastTheArguments) {
    struct Case {
        const char* name;
        std::string actual;
        size_t maxLength;
    } cases[] = {
        {"enormous width", NSString::stringWithFormat("%2147483647d", 1), 10001},
        {"width beyond int", NSString::stringWithFormat("%99999999999999999999d", 1), 10001},
        {"enormous precision", NSString::stringWithFormat("%.2147483647f", 1.0), 10002},
        {"enormous star width", NSString::stringWithFormat("%*d", 2147483647, 1), 10001},
        {"negative star width", NSString::stringWithFormat("%*d", -2147483647, 1), 10001},
    };
    for (const auto& c : cases) EXPECT_LE(c.actual.size(), c.maxLength) << c.name;

    // Every mix of directive characters, with fewer arguments than directives: no crash, nothing read past the list.
    const std::string alphabet = "%%%-+ #0'*.123456789hlLqjztdiuxXofFeEgGaAcCs@np$ ";
    // A fixed seed makes the same formats appear on every run, so any failing format can be
    // reproduced from its message.
    uint32_t state = 12345;
    // A linear congruential step on uint32_t, whose overflow wraps modulo 2^32 by definition.
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    // The alphabet repeats '%' to make directives frequent, and many formats hold more directives
    // than the three arguments given.
    for (int round = 0; round < 20000; ++round) {
        std::string format;
        // Format lengths run from 0 to 11.
        const size_t length = next() % 12;
        // Shifting off the low 8 bits avoids the short cycles of the low bits of a
        // power-of-two-modulus generator.
        for (size_t i = 0; i < length; ++i) format += alphabet[(next() >> 8) % alphabet.size()];
        const std::string text = NSString::stringWithFormat(format, 1, "text", 2.5);
        // A generous ceiling: twelve pieces, each no longer than the largest single-directive
        // output allowed above.
        EXPECT_LE(text.size(), 12u * 10002u) << format;
    }
}

// The process locale is the user's (the application object sets it from the environment); the formats of the
// system always mean a decimal point.
TEST(FormatTest, NumbersIgnoreTheProcessLocale) {
    // setlocale with a null locale only queries the current name.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the pointer returned by setlocale may be overwritten by the next
    // call.
    const std::string saved = previous ? previous : "C";
    // If the locale is missing, setlocale fails and changes nothing, so skipping leaves the
    // process locale as it was.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    // Under this locale the C library would print a comma; the formatter must still give "3.50",
    // and the ' grouping flag must add no separators.
    EXPECT_EQ(NSString::stringWithFormat("%.2f", 3.5), "3.50");
    EXPECT_EQ(NSString::stringWithFormat("%'d", 1234567), "1234567");
    EXPECT_DOUBLE_EQ(NSString::doubleValue("3.5"), 3.5);
    EXPECT_FLOAT_EQ(NSString::floatValue("2.25 GHz"), 2.25f);
    // EXPECT failures do not return early, so the locale is restored whatever the checks found.
    std::setlocale(LC_ALL, saved.c_str());
}

// Whitespace and one sign may precede the number, and reading stops at the first character that
// cannot continue it. integerValue stops at '.' or 'e', so "1e3" gives 1 while doubleValue gives
// 1000. Infinity and out-of-range doubles read as 0, but integers saturate at LLONG_MAX or
// LLONG_MIN. Hexadecimal is not read, and "+-3" is no number.
TEST(FormatTest, LeadingNumbers) {
    struct Case {
        const char* name;
        const char* text;
        double asDouble;
        long long asInteger;
    } cases[] = {
        {"plain", "42", 42, 42},
        {"leading space and unit", "  7.4 mm", 7.4, 7},
        {"plus sign", "+5", 5, 5},
        {"minus sign", "-2.5", -2.5, -2},
        {"no number", "abc", 0, 0},
        {"empty", "", 0, 0},
        {"lone sign", "-", 0, 0},
        {"two signs", "+-3", 0, 0},
        {"comma is not a decimal point", "3,5", 3, 3},
        {"hexadecimal is not read", "0x1A", 0, 0},
        {"exponent", "1e3", 1000, 1},
        {"infinity reads as 0", "inf", 0, 0},
        {"out of range double reads as 0", "1e999", 0, 1},
        {"too large integer saturates", "99999999999999999999", 1e20, LLONG_MAX},
        {"too small integer saturates", "-99999999999999999999", -1e20, LLONG_MIN},
        {"smallest integer", "-9223372036854775808", -9223372036854775808.0, LLONG_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NSString::doubleValue(c.text), c.asDouble) << c.name;
        EXPECT_EQ(NSString::integerValue(c.text), c.asInteger) << c.name;
    }
}

} // namespace
