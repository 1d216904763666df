// The report builder: the pieces of both variants, section rows carried across pages, the flag that selects the
// rows of each variant, escaping, and the facts it is handed (it reads and posts nothing else).
#include "ReportBuilder.h"

#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds one shared row. keyName copies the label before infoLabel takes it by move. The report
// flag sets reportInfo, which picks rows for the preview variant, and the debug flag sets
// debugInfo, which picks rows for the mail variant. displayInfo is always set.
SysInfoItem row(std::optional<std::string> section, std::string label, std::optional<std::string> value,
                bool report = true, bool debug = true) {
    auto item = std::make_shared<SysInfoData>();
    // This copy must come before the move below; after that move, label is a moved-from string.
    item->keyName = label;
    item->section = std::move(section);
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->displayInfo = true;
    item->reportInfo = report;
    item->debugInfo = debug;
    return item;
}

// The expected pieces rebuild the builder's markup by hand, so any change to its tags or
// attributes must be matched here byte for byte.
std::string opening() { return "<html><body><table width=\"100%\">"; }
// Both bundle lookups are dereferenced without a check, so the test bundle must carry both keys.
// The text reads as the short version, a space, then the build in parentheses.
std::string versions() {
    auto& bundle = NSBundle::mainBundle();
    return *bundle.objectForInfoDictionaryKey("CFBundleShortVersionString") + " (" +
           *bundle.objectForInfoDictionaryKey("CFBundleVersion") + ")";
}
std::string smallPrint() {
    return "<p style=\"font-size: 70%;\">" + Settings::shared().text("copyright") + "</p></body></html>";
}
// The preview footer holds only the versions. mailEnd adds " / " and the launch count, which is
// the only difference between the two variants' endings.
std::string previewEnd() { return "</table><p>Tavrin for iOS Version " + versions() + "</p>" + smallPrint(); }
std::string mailEnd(long launchCount) {
    return "</table><p>Tavrin for iOS Version " + versions() + " / " + std::to_string(launchCount) + "</p>" +
           smallPrint();
}
// Section rows span both columns and put the name in bold. Item rows put the label and the value
// in two cells.
std::string sectionRow(const std::string& name) { return "<tr><td colspan=\"2\"><b>" + name + "</b></td></tr>"; }
std::string itemRow(const std::string& label, const std::string& value) {
    return "<tr><td>" + label + "</td><td>" + value + "</td></tr>";
}

class ReportBuilderTest : public ::testing::Test {
protected:
    // Each test starts with a launch count of 0, so mailEnd(0) matches unless a test sets its own
    // count.
    void SetUp() override { NSUserDefaults::standardUserDefaults().setInteger(0, "launchCount"); }
};

TEST_F(ReportBuilderTest, EmptyPageListHoldsOnlyTheFramePieces) {
    // With no pages the table is opened and closed with no rows in between.
    EXPECT_EQ(buildReport(ReportVariant::Preview, {}, currentReportFacts()), opening() + previewEnd());
    EXPECT_EQ(buildReport(ReportVariant::Mail, {}, currentReportFacts()), opening() + mailEnd(0));
    // This guards the other checks: an empty notice would let the small print match even if the
    // builder left it out.
    EXPECT_NE(Settings::shared().text("copyright"), "") << "the small print carries the maker's notice";
}

TEST_F(ReportBuilderTest, VariantsListRowsByTheirOwnFlag) {
    const PageList pages = {{
        row("Basic", "Both", "1", true, true),
        row("Basic", "PreviewOnly", "2", true, false),
        row("Basic", "MailOnly", "3", false, true),
        row("Basic", "Neither", "4", false, false),
    }};
    // Preview keeps the rows with reportInfo set (Both, PreviewOnly), and mail keeps the rows with
    // debugInfo set (Both, MailOnly). Neither appears in neither variant, yet the shared section
    // row is still written in both.
    EXPECT_EQ(buildReport(ReportVariant::Preview, pages, currentReportFacts()),
              opening() + sectionRow("Basic") + itemRow("Both", "1") + itemRow("PreviewOnly", "2") + previewEnd());
    EXPECT_EQ(buildReport(ReportVariant::Mail, pages, currentReportFacts()),
              opening() + sectionRow("Basic") + itemRow("Both", "1") + itemRow("MailOnly", "3") + mailEnd(0));
}

// A section row is written whenever a row's section differs from the row before it. This holds
// across page boundaries and whether or not that row is itself listed; sections are never merged
// or reordered.
TEST_F(ReportBuilderTest, SectionRowsFollowEveryChangeOfSection) {
    struct Case {
        const char* name;
        PageList pages;
        std::string body; // preview variant, between opening and end
    } cases[] = {
        {"a section whose rows are all left out still gets its row",
         {{row("Hidden", "h", "x", false, false), row("Shown", "s", "y")}},
         sectionRow("Hidden") + sectionRow("Shown") + itemRow("s", "y")},
        {"a section shared across a page boundary gets one row",
         {{row("A", "a1", "1"), row("Shared", "s1", "2")}, {row("Shared", "s2", "3"), row("B", "b1", "4")}},
         sectionRow("A") + itemRow("a1", "1") + sectionRow("Shared") + itemRow("s1", "2") + itemRow("s2", "3") +
             sectionRow("B") + itemRow("b1", "4")},
        {"a section that comes back after another gets a second row, nothing is regrouped",
         {{row("A", "a1", "1"), row("B", "b1", "2"), row("A", "a2", "3")}},
         sectionRow("A") + itemRow("a1", "1") + sectionRow("B") + itemRow("b1", "2") + sectionRow("A") +
             itemRow("a2", "3")},
        {"empty pages in between change nothing",
         {{row("A", "a1", "1")}, {}, {row("A", "a2", "2")}},
         sectionRow("A") + itemRow("a1", "1") + itemRow("a2", "2")},
        {"a row with an empty section name at the start gets no section row",
         {{row("", "e", "1"), row("A", "a", "2")}},
         itemRow("e", "1") + sectionRow("A") + itemRow("a", "2")},
    };
    // Each case checks only the preview variant, and c.name labels a failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(buildReport(ReportVariant::Preview, c.pages, currentReportFacts()), opening() + c.body + previewEnd())
            << c.name;
    }
}

TEST_F(ReportBuilderTest, TextsAreEscapedAndAbsentValuesLeaveTheCellEmpty) {
    const PageList pages = {{
        row("R&D <lab>", "Label \"quoted\"", "a < b && c > d"),
        row("R&D <lab>", "No value", std::nullopt),
        row("R&D <lab>", "Apostrophe's", "it's 100%"),
    }};
    // The ampersand, angle brackets and double quote become entities in section names, labels and
    // values, while the apostrophe and percent sign pass through. An absent value still gives a
    // row, with an empty value cell.
    EXPECT_EQ(buildReport(ReportVariant::Preview, pages, currentReportFacts()),
              opening() + sectionRow("R&amp;D &lt;lab&gt;") +
                  itemRow("Label &quot;quoted&quot;", "a &lt; b &amp;&amp; c &gt; d") + itemRow("No value", "") +
                  itemRow("Apostrophe's", "it's 100%") + previewEnd());
}

TEST_F(ReportBuilderTest, CopyrightNoticeIsEscapedAndNoNulReachesTheDocument) {
    // The notice is saved and put back right after building, before any expectation, so later
    // tests see the original text whatever this test finds.
    const std::string notice = Settings::shared().text("copyright");
    // currentReportFacts, called next, reads this markup-laden value.
    Settings::shared().set("copyright", "© <b>Maker</b> & \"Co\"</p><script>x()</script>");
    // The explicit length keeps the NUL between a and b; a plain literal would end at the NUL.
    const PageList pages = {{row("Basic", "Label", std::string("a\0b", 3))}};
    const auto html = buildReport(ReportVariant::Preview, pages, currentReportFacts());
    Settings::shared().set("copyright", notice);
    // The © passes through unchanged, while every tag, ampersand and quote in the notice is
    // escaped inside the small-print paragraph.
    EXPECT_NE(html.find("<p style=\"font-size: 70%;\">© &lt;b&gt;Maker&lt;/b&gt; &amp; &quot;Co&quot;&lt;/p&gt;"
                        "&lt;script&gt;x()&lt;/script&gt;</p></body></html>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find('\0'), std::string::npos);
    EXPECT_NE(html.find(itemRow("Label", "a\xEF\xBF\xBD"
                                         "b")),
              std::string::npos)
        << "NUL reads as U+FFFD";
}

TEST_F(ReportBuilderTest, SavedFileIsTheDocumentAfterAByteOrderMark) {
    const std::string document = buildReport(ReportVariant::Preview, {}, currentReportFacts());
    // The saved file is the document with the three UTF-8 byte-order-mark bytes in front and
    // nothing else added.
    EXPECT_EQ(reportFileContents(document), "\xEF\xBB\xBF" + document);
}

TEST_F(ReportBuilderTest, NoLineBreaksOfItsOwn) {
    const PageList pages = {{row("A", "a", "1"), row("B", "b", "line one\nline two")}, {row("C", "c", "3")}};
    for (auto variant : {ReportVariant::Preview, ReportVariant::Mail}) {
        const auto html = buildReport(variant, pages, currentReportFacts());
        // The builder joins its pieces without newlines. Across three rows, two pages and both
        // variants, the single newline counted is the one inside the value, which passes through
        // as it is.
        EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 1) << "only the break inside the value";
        EXPECT_NE(html.find("line one\nline two"), std::string::npos);
    }
}

TEST_F(ReportBuilderTest, LaunchCountOnlyInTheMailVariant) {
    // The count is set after SetUp. The mail footer shows it as " / 4", and the preview has no " /
    // " anywhere.
    NSUserDefaults::standardUserDefaults().setInteger(4, "launchCount");
    const PageList pages = {{row("A", "a", "1")}};
    const auto mail = buildReport(ReportVariant::Mail, pages, currentReportFacts());
    const auto preview = buildReport(ReportVariant::Preview, pages, currentReportFacts());
    EXPECT_TRUE(mail.ends_with(mailEnd(4))) << mail;
    EXPECT_TRUE(preview.ends_with(previewEnd())) << preview;
    EXPECT_EQ(preview.find(" / "), std::string::npos);
}

TEST_F(ReportBuilderTest, WritesTheFactsItIsHandedAndPostsNothing) {
    // Refreshing the battery is the caller's: the builder walks the rows as they are.
    int posts = 0;
    // The int's address serves only as the observer token for adding and removing. The block
    // counts each checkBatteryStatus post.
    int observer = 0;
    NSNotificationCenter::defaultCenter().addObserver(&observer, "checkBatteryStatus", nullptr,
                                                      [&](const NSNotification&) { ++posts; });
    const PageList pages = {{row("Battery", "Level", "Unknown ")}};
    // These facts differ from the bundle's, which proves the builder uses what it is handed. "© A
    // & B" comes out as "© A &amp; B".
    const ReportFacts facts{.shortVersion = "9.8", .buildVersion = "76", .launchCount = 12, .copyright = "© A & B"};
    const std::string smallPrint = "<p style=\"font-size: 70%;\">© A &amp; B</p></body></html>";
    EXPECT_EQ(buildReport(ReportVariant::Preview, pages, facts),
              opening() + sectionRow("Battery") + itemRow("Level", "Unknown ") +
                  "</table><p>Tavrin for iOS Version 9.8 (76)</p>" + smallPrint);
    EXPECT_EQ(buildReport(ReportVariant::Mail, pages, facts),
              opening() + sectionRow("Battery") + itemRow("Level", "Unknown ") +
                  "</table><p>Tavrin for iOS Version 9.8 (76) / 12</p>" + smallPrint);
    // The observer is removed before the count is checked, so the block cannot fire during later
    // tests.
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(posts, 0);
}

TEST_F(ReportBuilderTest, CurrentFactsComeFromTheBundleTheDefaultsAndTheSettings) {
    NSUserDefaults::standardUserDefaults().setInteger(7, "launchCount");
    // The launch count comes from the user defaults, the two versions from the main bundle's info
    // dictionary and the notice from the settings texts, all read at the time of the call.
    const ReportFacts facts = currentReportFacts();
    auto& bundle = NSBundle::mainBundle();
    EXPECT_EQ(facts.shortVersion, bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"));
    EXPECT_EQ(facts.buildVersion, bundle.objectForInfoDictionaryKey("CFBundleVersion"));
    EXPECT_EQ(facts.launchCount, 7);
    EXPECT_EQ(facts.copyright, Settings::shared().text("copyright"));
}

} // namespace
