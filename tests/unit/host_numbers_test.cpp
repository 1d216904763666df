// The one number parser every reader uses: what it takes and what it refuses, and the readers that once had
// copies of their own and drifted (the link type of a network interface, the IIO device order).
#include "host/NetworkInterfaces.h"
#include "host/Numbers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

template <class Integer>
struct WholeCase {
    const char* name;
    std::string_view text;
    int base;
    std::optional<Integer> expected;
};

// The signed table pins the rules for int64_t: the exact bounds parse, one past INT64_MAX is
// refused, and any character outside the digits is refused. That includes a plus sign, spaces, a
// newline, a unit or a "0x" prefix, even in base 16. A leading minus still works in base 16, so
// "-10" gives -16.
TEST(HostNumbers, WholeNumbersTakeOnlyTheWholeText) {
    const WholeCase<int64_t> signedCases[] = {
        {"plain", "42", 10, 42},
        {"negative", "-17", 10, -17},
        {"zero", "0", 10, 0},
        {"leading zeros", "007", 10, 7},
        {"largest", "9223372036854775807", 10, INT64_MAX},
        {"smallest", "-9223372036854775808", 10, INT64_MIN},
        {"one past the largest", "9223372036854775808", 10, std::nullopt},
        {"empty", "", 10, std::nullopt},
        {"a sign alone", "-", 10, std::nullopt},
        {"plus sign", "+5", 10, std::nullopt},
        {"trailing garbage", "12abc", 10, std::nullopt},
        {"trailing unit", "5 kB", 10, std::nullopt},
        {"leading space", " 5", 10, std::nullopt},
        {"trailing space", "5 ", 10, std::nullopt},
        {"trailing newline", "5\n", 10, std::nullopt},
        {"decimal point", "1.5", 10, std::nullopt},
        {"hex digits in base 10", "1f", 10, std::nullopt},
        {"hex", "1f", 16, 0x1f},
        {"hex in capitals", "D08", 16, 0xd08},
        {"hex with its prefix", "0x1f", 16, std::nullopt},
        {"negative hex", "-10", 16, -16},
    };
    // The row's name is streamed into the failure message so a failing row can be told apart from
    // the others in the table.
    for (const auto& c : signedCases) EXPECT_EQ(host::parseWholeNumber<int64_t>(c.text, c.base), c.expected) << c.name;

    // The range is checked against the requested type itself, not against a wider type: 256 and
    // hex "100" (also 256) do not fit a uint8_t. A minus sign is refused for an unsigned type even
    // when the value would be zero, as in "-0".
    const WholeCase<uint8_t> byteCases[] = {
        {"largest byte", "255", 10, 255},
        {"one past a byte", "256", 10, std::nullopt},
        {"minus sign for an unsigned type", "-1", 10, std::nullopt},
        {"minus zero for an unsigned type", "-0", 10, std::nullopt},
        {"largest byte in hex", "ff", 16, 0xff},
        {"past a byte in hex", "100", 16, std::nullopt},
    };
    for (const auto& c : byteCases) EXPECT_EQ(host::parseWholeNumber<uint8_t>(c.text, c.base), c.expected) << c.name;
}

// Unlike whole numbers, one leading plus sign is accepted here, but a second sign is not. The
// result must also be finite: "nan", "inf" and "1e400", which overflows a double, all give no
// value.
TEST(HostNumbers, DecimalNumbersAreFiniteAndWhole) {
    const struct {
        const char* name;
        std::string_view text;
        std::optional<double> expected;
    } cases[] = {
        {"whole", "12", 12.0},
        {"fraction", "0.000598550", 0.000598550},
        {"negative", "-0.5", -0.5},
        {"one plus sign", "+3.25", 3.25},
        {"exponent", "1e3", 1000.0},
        {"empty", "", std::nullopt},
        {"a plus sign alone", "+", std::nullopt},
        {"two plus signs", "++1", std::nullopt},
        {"plus then minus", "+-1", std::nullopt},
        {"trailing garbage", "1.5x", std::nullopt},
        {"trailing newline", "1.5\n", std::nullopt},
        {"leading space", " 1.5", std::nullopt},
        {"comma for a point", "1,5", std::nullopt},
        {"not a number", "nan", std::nullopt},
        {"infinite", "inf", std::nullopt},
        {"too large for a double", "1e400", std::nullopt},
    };
    // The doubles are compared with exact equality, so each expected value must be the very double
    // that its own literal text denotes.
    for (const auto& c : cases) EXPECT_EQ(host::parseDecimalNumber(c.text), c.expected) << c.name;
}

// A link type file with more than the number in it once read as that number (an Ethernet link); it says nothing.
TEST(HostNumbers, ALinkTypeWithTrailingGarbageIsNoLinkType) {
    // Only the kernel's own text, a bare number followed by a newline, maps to a named link type.
    // Trailing text, a second number or a value out of range all fall back to "other" rather than
    // being read as type 1.
    const struct {
        const char* name;
        const char* typeFile;
        const char* expected;
    } cases[] = {
        {"the kernel's writing", "1\n", "ether"},
        {"trailing garbage", "1junk\n", "other"},
        {"a second number", "1 772\n", "other"},
        {"out of range", "99999999999\n", "other"},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps one case's files from being seen by the next.
        testsupport::TempDir root;
        root.write("sys/class/net/eth7/uevent", "INTERFACE=eth7\nIFINDEX=2\n");
        root.write("sys/class/net/eth7/type", c.typeFile);
        // Declared after root, so it is destroyed first and the device root is restored before the
        // directory goes away.
        testsupport::ScopedDeviceRoot scope(root.path());
        EXPECT_EQ(host::interfaceTypeOf("eth7"), c.expected) << c.name;
    }
}

} // namespace
