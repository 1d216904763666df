// Parsers of /proc/meminfo, /proc/stat, /proc/uptime, CPU lists and os-release, fed canned text.
#include "host/SystemFiles.h"

#include <gtest/gtest.h>

namespace {

using host::parseMeminfo;

// Values in kB are multiplied by 1024. A missing unit or any other unit means no value, and a
// product that overflows uint64_t is refused. 18014398509481984 is 2^54, so 2^54 kB is 2^64 bytes,
// one past the largest value. Keys must match exactly, and the first of a repeated key is kept.
TEST(SystemFilesTest, MeminfoReadsKibibytesAsBytes) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<uint64_t> total, free, available;
    } cases[] = {
        {"typical", "MemTotal:       16303412 kB\nMemFree:         1024000 kB\nMemAvailable:    9000000 kB\nBuffers: 1 kB\n",
         16303412ull * 1024, 1024000ull * 1024, 9000000ull * 1024},
        {"old kernel without MemAvailable", "MemTotal: 125128 kB\nMemFree: 80288 kB\nBuffers: 7652 kB\n",
         125128ull * 1024, 80288ull * 1024, std::nullopt},
        {"no trailing newline", "MemFree: 4 kB", std::nullopt, 4096, std::nullopt},
        {"missing unit is not a size", "MemTotal: 125128\nMemFree: 12 MB\n", std::nullopt, std::nullopt, std::nullopt},
        {"garbled numbers", "MemTotal: 12x4 kB\nMemFree: -5 kB\nMemAvailable:  kB\n", std::nullopt, std::nullopt,
         std::nullopt},
        {"overflowing count", "MemTotal: 99999999999999999999 kB\nMemFree: 18014398509481984 kB\n", std::nullopt,
         std::nullopt, std::nullopt},
        {"prefix keys are other keys", "MemFreeX: 7 kB\nXMemFree: 8 kB\n", std::nullopt, std::nullopt, std::nullopt},
        {"first of a repeated key wins", "MemFree: 1 kB\nMemFree: 2 kB\n", std::nullopt, 1024, std::nullopt},
        {"empty text", "", std::nullopt, std::nullopt, std::nullopt},
        {"binary junk", "\x01\x02:\xff\n:::\n", std::nullopt, std::nullopt, std::nullopt},
    };
    // Each field is checked on its own, so a case can expect some fields present and others
    // absent.
    for (const auto& c : cases) {
        const auto fields = parseMeminfo(c.text);
        EXPECT_EQ(fields.memTotal, c.total) << c.name;
        EXPECT_EQ(fields.memFree, c.free) << c.name;
        EXPECT_EQ(fields.memAvailable, c.available) << c.name;
    }
}

// The key must be exactly "btime", followed by a space or a tab. The value must be a whole
// non-negative number, and a last line without a newline still counts.
TEST(SystemFilesTest, BootTimeFromStat) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int64_t> expected;
    } cases[] = {
        {"among other lines", "cpu  1 2 3\nintr 5 6\nctxt 9\nbtime 1703000000\nprocesses 7\n", 1703000000},
        {"last line without newline", "cpu 1\nbtime 42", 42},
        {"tab separated", "btime\t17\n", 17},
        {"missing", "cpu 1 2 3\nprocesses 4\n", std::nullopt},
        {"garbled", "btime 17x\n", std::nullopt},
        {"negative", "btime -5\n", std::nullopt},
        {"longer key is not btime", "btimes 5\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parseBootTime(c.text), c.expected) << c.name;
}

// Only the first field is taken; a negative or non-numeric first field gives no value.
TEST(SystemFilesTest, UptimeSeconds) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"two fields", "93784.52 350000.12\n", 93784.52},
        {"one field", "12.5", 12.5},
        {"garbled", "abc 12\n", std::nullopt},
        {"negative", "-3.0 1\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parseUptimeSeconds(c.text), c.expected) << c.name;
}

// Ranges are inclusive, so "0-3,6,8-11" counts 4 + 1 + 4 = 9. A range whose end is below its start
// is refused, while a trailing comma is ignored.
TEST(SystemFilesTest, CpuListCounts) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<unsigned> expected;
    } cases[] = {
        {"single", "0\n", 1},
        {"range", "0-3\n", 4},
        {"ranges and singles", "0-3,6,8-11\n", 9},
        {"reversed range", "3-0\n", std::nullopt},
        {"garbled", "0-a\n", std::nullopt},
        {"empty", "\n", std::nullopt},
        {"dangling comma", "0-3,\n", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parseCpuListCount(c.text), c.expected) << c.name;
}

// Values may be bare, single-quoted or double-quoted, and backslash escapes are undone only inside
// double quotes. Comment lines are skipped, and the last assignment wins, unlike in meminfo. An
// empty value or an unterminated quote gives no value, and a carriage return before the newline is
// dropped.
TEST(SystemFilesTest, OsReleaseValues) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"double quoted", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
        {"unquoted", "VERSION_ID=39\n", "39"},
        {"single quoted", "VERSION_ID='22.04'\n", "22.04"},
        {"escapes inside double quotes", "VERSION_ID=\"a\\\"b\\\\c\"\n", "a\"b\\c"},
        {"comment and blank lines", "# VERSION_ID=1\n\nVERSION_ID=2\n", "2"},
        {"later assignment wins", "VERSION_ID=1\nVERSION_ID=2\n", "2"},
        {"prefix key is another key", "VERSION_ID_LIKE=3\n", std::nullopt},
        {"missing", "NAME=Arch\nBUILD_ID=rolling\n", std::nullopt},
        {"empty value", "VERSION_ID=\"\"\n", std::nullopt},
        {"unterminated quote", "VERSION_ID=\"12\n", std::nullopt},
        {"crlf line ends", "VERSION_ID=\"12\"\r\n", "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parseOsReleaseValue(c.text, "VERSION_ID"), c.expected) << c.name;
}

} // namespace
