// The platform pieces behind the device database: MD5, percent-encoding, character sets, JSON reading with its
// limits, and dates in the user's locale and time zone.
#include "TestSupport.h"

#include "commoncrypto/CommonDigest.h"
#include "deviceBase.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLocale.h"

#include <gtest/gtest.h>

#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <cstdlib>

namespace {

using testsupport::ScopedEnvironment;

// Each expected digest is the 32-character lowercase hexadecimal form of the 16-byte MD5 result.
// toMD5 must therefore hash the raw bytes of the text, so a two-byte UTF-8 sequence is hashed as
// two bytes and not as one character, and it must print every byte as two lowercase hex digits.
TEST(FoundationEncoding, MD5MatchesTheReferenceDigests) {
    struct Case {
        const char* name;
        std::string text;
        const char* digest;
    } cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"RFC 1321 abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"RFC 1321 message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"UTF-8 bytes", "\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"device identifier", "Tavrin_pine64,pinephone-1.2", "2cad7a934be0675c0d6306d94844a4f5"},
    };
    // The row name is streamed into the failure message so that a mismatch names its case. EXPECT
    // rather than ASSERT lets the remaining rows still run after a failure.
    for (const auto& c : cases) EXPECT_EQ(deviceBase::toMD5(c.text), c.digest) << c.name;
    // The buffer is only written, never read, so leaving it uninitialised is fine for this check.
    unsigned char md[CC_MD5_DIGEST_LENGTH];
    // CC_MD5 returns the output buffer it was given. A null pointer with length zero must still
    // succeed and return md, so callers hashing an empty buffer need no special case.
    EXPECT_EQ(CC_MD5(nullptr, 0, md), md) << "no bytes at all is a valid input";
}

// Bytes in the fragment set pass through unchanged, and every other byte of well-formed UTF-8
// becomes %XX in uppercase hex, one escape per byte. A four-byte character therefore becomes
// twelve characters, and "b=1 0" becomes "b=1%200". An existing '%' is encoded again, so "50%#top"
// becomes "50%25%23top". Ill-formed UTF-8 gives no result at all rather than a partly encoded
// text.
TEST(FoundationEncoding, PercentEncodingKeepsTheFragmentCharacters) {
    const auto& fragment = NSCharacterSet::URLFragmentAllowedCharacterSet();
    struct Case {
        const char* name;
        std::string text;
        // std::nullopt marks input the encoder must refuse. An empty string is a valid input with
        // an empty result.
        std::optional<std::string> expected;
    } cases[] = {
        {"update request passes unchanged",
         "https://update.tavrin.example/tavrinios/?idstr=2cad7a934be0675c0d6306d94844a4f5&b=1.0.3&k=660pinephone",
         "https://update.tavrin.example/tavrinios/?idstr=2cad7a934be0675c0d6306d94844a4f5&b=1.0.3&k=660pinephone"},
        {"host with a port", "https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x"},
        {"every allowed punctuation", "-._~!$&'()*+,;=:@/?", "-._~!$&'()*+,;=:@/?"},
        {"space", "b=1 0", "b=1%200"},
        {"percent and hash", "50%#top", "50%25%23top"},
        {"brackets and quotes", "[\"]", "%5B%22%5D"},
        {"two-byte character", "j\xC3\xA4ger", "j%C3%A4ger"},
        {"four-byte character", "\xF0\x9F\x93\xB1", "%F0%9F%93%B1"},
        {"ill-formed UTF-8", "a\xFFz", std::nullopt},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters(c.text, fragment), c.expected) << c.name;
}

// Splitting happens at every single separator without merging runs, so n separators always give
// n+1 parts. "6.1-x" splits at both '.' and '-' into three parts, and ".." gives three empty
// strings. Joining puts the separator between every pair, empty pieces included, so {"a", "", "b"}
// joined by "-" gives "a--b".
TEST(FoundationEncoding, SplittingAtNonAlphanumericsAndJoining) {
    // The separators are every character outside the alphanumeric set.
    const auto separators = NSCharacterSet::alphanumericCharacterSet().invertedSet();
    EXPECT_EQ(componentsSeparatedByCharactersInSet("6.1-x", separators), (std::vector<std::string>{"6", "1", "x"}));
    EXPECT_EQ(componentsSeparatedByCharactersInSet("..", separators), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(componentsJoinedByString({"a", "", "b"}, "-"), "a--b");
}

// Nesting is limited to 512 open containers. 512 brackets pass and 513 fail, and a million are
// rejected with the same message instead of recursing that deep. A million '{' fail as a parse
// error instead: after '{' the grammar needs a string key or '}', so the second brace is already a
// syntax error before depth matters. A top-level scalar is refused unless fragments are allowed.
TEST(FoundationEncoding, JSONReadingAcceptsDocumentsAndRejectsHostileOnes) {
    struct Case {
        const char* name;
        std::string data;
        bool valid;
        // A substring that must appear in the error's localizedDescription.
        std::string errorPart;
    } cases[] = {
        {"object", R"({"a": [1, 2.5, true, null, "x"]})", true, ""},
        {"array", "[]", true, ""},
        {"nesting at the limit", std::string(512, '[') + std::string(512, ']'), true, ""},
        {"nesting one beyond the limit", std::string(513, '[') + std::string(513, ']'), false, "nested more than 512"},
        {"a million levels", std::string(1000000, '[') + std::string(1000000, ']'), false, "nested more than 512"},
        {"a million unclosed objects", std::string(1000000, '{'), false, "parse error"},
        {"ill-formed UTF-8 in a string", "{\"a\": \"\xFF\"}", false, "UTF-8"},
        {"truncated", R"({"a": )", false, "parse error at line 1"},
        {"HTML", "<html>", false, "parse error"},
        {"empty", "", false, "parse error"},
        {"scalar at the top", "42", false, "does not start with an array or an object"},
        {"trailing garbage", "{} x", false, "parse error"},
    };
    for (const auto& c : cases) {
        // A fresh NSError for each row, so a message left by an earlier row cannot satisfy a later
        // check.
        NSError error;
        auto value = NSJSONSerialization::JSONObjectWithData(c.data, NSJSONReadingNone, &error);
        EXPECT_EQ(value.has_value(), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_NE(error.localizedDescription().find(c.errorPart), std::string::npos)
                << c.name << ": " << error.localizedDescription();
            // The bracketed exception tag of the JSON library must not reach the user; the message
            // is reworded rather than passed through.
            EXPECT_EQ(error.localizedDescription().find("[json.exception"), std::string::npos) << c.name;
        }
    }
    // With NSJSONReadingFragmentsAllowed the same "42" rejected above is accepted as a bare
    // number.
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData("42", NSJSONReadingFragmentsAllowed), nlohmann::json(42));
    // The second "a" is an object, so indexing ["a"]["b"][0] works only if the later member
    // replaced the first one.
    auto duplicate = NSJSONSerialization::JSONObjectWithData(R"({"a": 1, "a": {"b": [2]}})");
    // ASSERT stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(duplicate);
    EXPECT_EQ((*duplicate)["a"]["b"][0], 2) << "the last of duplicate members wins";
}

// Only array elements are offered to the filter (no "id" member appears), and each is offered once
// it is complete, so nested elements come before their parent. key is the member name holding the
// enclosing array, or empty when that array sits inside another array or at the top. Returning
// false drops the element from its array. Elements inside a dropped element are still offered
// first, as "cams@4=1" shows for object a.
TEST(FoundationEncoding, FilteredJSONReadingKeepsOnlyTheElementsAsked) {
    // Every offer is recorded as "key@depth=element"; depth counts the open containers, the array included.
    std::vector<std::string> offers;
    // Depth trace: root object 1, "devices" array 2, element object 3, "cams" array 4, so the
    // elements of cams report 4.
    const NSJSONElementFilter keep = [&](std::string_view key, size_t depth, const nlohmann::json& element) {
        offers.push_back(std::string(key) + "@" + std::to_string(depth) + "=" + element.dump());
        // Everything except the direct elements of "devices" is kept.
        if (key != "devices" || depth != 2) return true;
        // is_object is tested first because nlohmann's value() throws on a non-object such as the
        // element 7. Only the object whose id is "b" survives.
        return element.is_object() && element.value("id", "") == "b";
    };
    const std::string document =
        R"({"devices": [{"id": "a", "cams": [1]}, 7, {"id": "b", "cams": [2, [3]]}, {"id": "c"}], "v": [[4]]})";
    // A null error pointer is accepted when the caller does not want the message.
    auto value = NSJSONSerialization::JSONObjectWithData(document, NSJSONReadingNone, nullptr, keep);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, nlohmann::json::parse(R"({"devices": [{"id": "b", "cams": [2, [3]]}], "v": [[4]]})"));
    EXPECT_EQ(offers,
              (std::vector<std::string>{"cams@4=1", R"(devices@2={"cams":[1],"id":"a"})", "devices@2=7", "cams@4=2",
                                        "@5=3", "cams@4=[3]", R"(devices@2={"cams":[2,[3]],"id":"b"})",
                                        R"(devices@2={"id":"c"})", "@3=4", "v@2=[4]"}));

    // A top-level array reports depth 1 and no key; the limits of unfiltered reading still hold.
    offers.clear();
    // A top-level array has no member name and is the single open container, hence "@1=1".
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithData("[1]", NSJSONReadingNone, nullptr, keep), nlohmann::json{1});
    EXPECT_EQ(offers, std::vector<std::string>{"@1=1"});
    NSError error;
    // The 512-level limit applies with a filter too.
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(std::string(513, '[') + std::string(513, ']'),
                                                         NSJSONReadingNone, &error, keep));
    EXPECT_NE(error.localizedDescription().find("nested more than 512"), std::string::npos);
    // The same error object is reused, so this second failure must replace the earlier message
    // with a parse error.
    EXPECT_FALSE(
        NSJSONSerialization::JSONObjectWithData(R"({"devices": [{"id": "b"}, )", NSJSONReadingNone, &error, keep));
    EXPECT_NE(error.localizedDescription().find("parse error"), std::string::npos);
}
// The reader must match "yyyy-MM-dd" over the whole text, so dotted German order, month 13,
// trailing time text and the empty string all give no date. The parsed date must keep its day when
// written in the same zone, even at offsets far east or west of UTC and on a day the clocks
// change. The medium style follows the locale, including its own digits and marks.
TEST(FoundationEncoding, DatesReadAndWrittenInTheUsersLocaleAndZone) {
    struct Case {
        const char* name;
        const char* locale;
        const char* zone;
        const char* text;
        std::optional<std::string> medium;
    } cases[] = {
        {"US English", "en_US.UTF-8", "UTC", "2021-09-24", "Sep 24, 2021"},
        {"German", "de_DE.UTF-8", "Europe/Berlin", "2021-09-24", "24.09.2021"},
        {"far east of UTC keeps the day", "en_US.UTF-8", "Pacific/Kiritimati", "2021-09-24", "Sep 24, 2021"},
        {"far west of UTC keeps the day", "en_US.UTF-8", "Pacific/Pago_Pago", "2021-09-24", "Sep 24, 2021"},
        {"day of a daylight-saving change", "en_US.UTF-8", "America/Sao_Paulo", "2018-11-04", "Nov 4, 2018"},
        {"locale with its own digits", "ar_EG.UTF-8", "Africa/Cairo", "2021-09-24",
         "\u0662\u0664\u200F/\u0660\u0669\u200F/\u0662\u0660\u0662\u0661"},
        {"German order of fields", "en_US.UTF-8", "UTC", "24.09.2021", std::nullopt},
        {"no such month", "en_US.UTF-8", "UTC", "2021-13-01", std::nullopt},
        {"trailing text", "en_US.UTF-8", "UTC", "2021-09-24T10:00", std::nullopt},
        {"empty", "en_US.UTF-8", "UTC", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both formatters are built after this line inside the loop, so each row's locale and zone
        // are the ones in force when they are created.
        ScopedEnvironment env{{"LC_ALL", c.locale}, {"TZ", c.zone}};
        NSDateFormatter reader;
        reader.setDateFormat("yyyy-MM-dd");
        auto date = reader.dateFromString(c.text);
        // ASSERT ends the test on a mismatch, and the continue below skips writing for rows that
        // expect no date.
        ASSERT_EQ(date.has_value(), c.medium.has_value()) << c.name;
        if (!date) continue;
        NSDateFormatter writer;
        writer.setDateStyle(NSDateFormatterStyle::MediumStyle);
        EXPECT_EQ(writer.stringFromDate(*date), *c.medium) << c.name;
    }
}

// The encoding after '.' and a variant after '@' do not change the answer. en_GB.UTF-8 reduces to
// region GB, which is metric. A bare language decides alone: "en" is not metric, "de" is. "C" is
// not metric, a numeric region such as 419 is metric, and LR counts as non-metric like US.
TEST(FoundationEncoding, MetricFlagFollowsTheMeasurementRegion) {
    struct Case {
        const char* locale;
        bool metric;
    } cases[] = {{"en_US.UTF-8", false}, {"de_DE.UTF-8", true}, {"en_GB.UTF-8", true}, {"fr_CA", true},
                 {"C", false},           {"en", false},         {"de", true},          {"sr_RS@latin", true},
                 {"es_419", true},       {"en_LR", false}};
    for (const auto& c : cases) {
        ScopedEnvironment env{{"LC_ALL", c.locale}};
        // currentLocale is read after LC_ALL is set for this row.
        EXPECT_EQ(NSLocale::currentLocale().usesMetricSystem(), c.metric) << c.locale;
    }
}

// The regions the flag knows by heart agree with ICU's measurement data, for every region ICU knows and with and
// without a script.
TEST(FoundationEncoding, MetricRegionsAgreeWithTheMeasurementData) {
    // uloc_getISOCountries returns a null-terminated list of region codes. Each is tried after a
    // plain language and after a language with a script subtag, so the region is found in both
    // positions.
    for (const char* const* region = uloc_getISOCountries(); *region; ++region) {
        for (const std::string language : {"en_", "zh_Hant_"}) {
            const std::string identifier = language + *region;
            UErrorCode status = U_ZERO_ERROR;
            const UMeasurementSystem system = ulocdata_getMeasurementSystem(identifier.c_str(), &status);
            // ASSERT stops at the first identifier ICU cannot answer, so the comparison never uses
            // a failed lookup.
            ASSERT_TRUE(U_SUCCESS(status)) << identifier;
            // Only UMS_US counts as non-metric, so regions with ICU's UK system count as metric,
            // matching en_GB above.
            EXPECT_EQ(NSLocale(identifier).usesMetricSystem(), system != UMS_US) << identifier;
        }
    }
}

} // namespace
