// The pieces of the MIME builder and the atomic file writer, fed with canned text.
#include "TestSupport.h"
#include "foundation/NSDataWriting.h"
#include "messageui/MailMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;

// Accepted forms are a bare address or "Name <address>", with a quoted name unescaped and
// surrounding spaces trimmed. A CR or LF anywhere rejects the text, as do a missing @, a double
// dot, an inner space, non-ASCII and empty input. For rejected rows the displayName column is not
// checked.
TEST(MailAddressTest, AcceptsPlainAddressesAndNamesRejectsInjection) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> address;
        std::string displayName;
    } cases[] = {
        {"bare address", "reports@tavrin.example", "reports@tavrin.example", ""},
        {"name and address", "Quillmere Reports <reports@tavrin.example>", "reports@tavrin.example",
         "Quillmere Reports"},
        {"quoted name", "\"Doe, Jane\" <jane@x.example>", "jane@x.example", "Doe, Jane"},
        {"quoted name with escapes", R"("Say \"hi\" \\ bye" <jane@x.example>)", "jane@x.example", R"(Say "hi" \ bye)"},
        {"spaces around", "  a.b+c@x.example ", "a.b+c@x.example", ""},
        {"line break and header", "a@x.example\r\nBcc: b@y.example", std::nullopt, ""},
        {"line break inside brackets", "A <a@x.example\nBcc: b@y.example>", std::nullopt, ""},
        {"no at sign", "reports", std::nullopt, ""},
        {"double dot", "a..b@x.example", std::nullopt, ""},
        {"space inside", "a b@x.example", std::nullopt, ""},
        {"non-ASCII address", "bär@x.example", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseMailAddress(c.text);
        // Presence is asserted first, so *c.address below is only read when both sides hold a
        // value.
        ASSERT_EQ(parsed.has_value(), c.address.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->address, *c.address);
        EXPECT_EQ(parsed->displayName, c.displayName);
    }
}

// Rules shown by the cases: '=' becomes =3D; each non-ASCII byte is escaped, so © gives two
// escapes; every line-end form becomes CRLF; a space or tab at a line end is escaped; "From" at a
// line start is escaped. Lines are at most 76 characters including the soft-break '=': 80 a's give
// 75, then "=" and CRLF, then 5.
TEST(MimeEncodingTest, QuotedPrintableKeepsLinesShortAndBytesExact) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain", "Model: x", "Model: x"},
        {"equals sign", "a=b", "a=3Db"},
        {"UTF-8", "©", "=C2=A9"},
        {"line ends become CRLF", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd"},
        {"space before line end", "a \nb\t", "a=20\r\nb=09"},
        {"dot line stays for the transport", "x\n.\n.y", "x\r\n.\r\n.y"},
        {"mailbox From line", "From here", "=46rom here"},
        {"long line gets soft breaks", std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a')},
        {"soft break never splits an escape", std::string(74, 'a') + "=", std::string(74, 'a') + "=\r\n=3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeQuotedPrintable(c.text), c.expected);
    }
}

// ASCII text without line breaks is kept as it is. Anything else becomes UTF-8 base64
// encoded-words, with a following word put on a continuation line after CRLF and a space.
TEST(MimeEncodingTest, HeaderTextIsEncodedWhenItCouldBreakTheHeader) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"short ASCII stays", "Tavrin for iOS v1.0.0 Report (x86_64)", "Tavrin for iOS v1.0.0 Report (x86_64)"},
        {"line break is encoded", "a\r\nBcc: b", "=?UTF-8?B?YQ0KQmNjOiBi?="},
        {"non-ASCII is encoded", "f\xc3\xbcr", "=?UTF-8?B?ZsO8cg==?="},
        // 44 ASCII bytes, then a two-byte character that would cross the 45-byte limit of one word.
        {"characters are never split", std::string(44, 'a') + "\xc3\xa9",
         "=?UTF-8?B?YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE=?=\r\n =?UTF-8?B?w6k=?="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeHeaderText(c.text, 7), c.expected);
    }
}

TEST(MimeEncodingTest, DateIsInEnglishWithTheZoneOffset) {
    // In POSIX TZ syntax "UTC-2" is two hours east of UTC, so local time is two hours ahead and
    // the offset prints as +0200. tzset makes the C library re-read TZ after the change.
    testsupport::ScopedEnvironment zone("TZ", "UTC-2");
    tzset();
    // 2026-12-17 02:47:07 UTC
    const auto date = std::chrono::system_clock::from_time_t(1797475627);
    EXPECT_EQ(formatMailDate(date), "Thu, 17 Dec 2026 04:47:07 +0200");
}

// Each table row becomes one line with cells separated by a tab, and a spanning cell stands alone.
// Named entities and decimal or hex numeric references are decoded. An empty cell leaves a
// trailing tab, paragraphs become lines, and runs of spaces collapse to one.
TEST(PlainTextTest, ReportTableBecomesOneLinePerRow) {
    const std::string html = "<html><body><table width=\"100%\"><tr><td colspan=\"2\"><b>Device</b></td></tr>"
                             "<tr><td>Model</td><td>A &lt;b&gt; &amp; &quot;c&quot; &#169; &#x41;</td></tr>"
                             "<tr><td>Empty</td><td></td></tr></table><p>Version 1</p>"
                             "<p style=\"font-size: 70%;\">Small   print</p></body></html>";
    EXPECT_EQ(plainTextFromHTML(html), "Device\nModel\tA <b> & \"c\" © A\nEmpty\t\nVersion 1\nSmall print\n");
}

// The writer returns no value on success and error text on failure. It replaces an existing file
// by default.
TEST(AtomicWriteTest, WritesWholeFilesAndLeavesNothingOnFailure) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "report.html";
    ASSERT_EQ(NSDataWriteToFileAtomically(file, "old"), std::nullopt);
    ASSERT_EQ(NSDataWriteToFileAtomically(file, "new"), std::nullopt);
    EXPECT_EQ(testsupport::readFile(file), "new");

    // With replaceExisting false, an existing target is refused with the system error text, and
    // its content stays the same.
    const auto refused = NSDataWriteToFileAtomically(file, "other", {.replaceExisting = false});
    ASSERT_TRUE(refused.has_value());
    EXPECT_THAT(*refused, HasSubstr("File exists"));
    EXPECT_EQ(testsupport::readFile(file), "new") << "an existing file stays as it was";

    const auto missing = NSDataWriteToFileAtomically(dir.path() / "no-folder" / "x.html", "x");
    ASSERT_TRUE(missing.has_value());
    EXPECT_THAT(*missing, HasSubstr("No such file or directory"));

    ASSERT_EQ(
        NSDataWriteToFileAtomically(dir.path() / "private.html", "p", {.replaceExisting = true, .permissions = 0600}),
        std::nullopt);
    // st_mode is masked with 0777 to drop the file-type bits before the mode is compared.
    struct stat info {};
    ::stat((dir.path() / "private.html").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // report.html already exists, so the first unused name puts " 2" before the extension.
    EXPECT_EQ(NSDataUnusedFileName(dir.path(), "report", ".html"), dir.path() / "report 2.html");
    // Only report.html and private.html are present: the refused and failed writes created
    // nothing, and no temporary file was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";
}

} // namespace
