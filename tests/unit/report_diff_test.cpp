// The report diff on small hand-written reports: matching by id, volatile rows, added and removed rows and pages,
// reports that predate schema versions and ids, and input that is not a report.
#include "ReportDiff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using nlohmann::ordered_json;
using ::testing::HasSubstr;

// Built once on the first call as a function-local static. Of its three keys, only upTime is
// marked volatile. The first test relies on that mark to check that uptime-only changes are left
// out unless asked for.
const ordered_json& schema() {
    static const ordered_json kSchema = ordered_json::parse(R"json({
      "$defs": {"keys": {"properties": {
        "upTime": {"type": ["integer", "null"], "unit": "seconds", "volatile": true},
        "wearLevel": {"type": ["number", "null"], "unit": "percent"},
        "opSystemVersion": {"type": ["string", "null"]}
      }}}})json");
    return kSchema;
}

// The absent field is "not-present" when data is null and JSON null otherwise. ordered_json keeps
// the fields in insertion order, so a dumped row lists them in the order written here.
ordered_json row(const char* id, const char* key, const char* label, ordered_json value, ordered_json data) {
    return {{"id", id},       {"key", key},
            {"label", label}, {"value", value},
            {"data", data},   {"absent", data.is_null() ? ordered_json("not-present") : ordered_json(nullptr)}};
}

// A two-page report: Battery (wear) and Operating System (version, uptime).
ordered_json report(const char* wear, double wearData, const char* version, const char* uptime, int64_t seconds) {
    // Each row id is the page id, a dot and the key, and the diff matches rows on these ids. The
    // wear text and its figure are separate arguments, so a case can change one without the other.
    return {{"schemaVersion", "1.0.0"},
            {"generator", "Tavrin test"},
            {"version", "test"},
            {"overview",
             {{{"id", "overview.battery"},
               {"key", "battery"},
               {"label", "Battery"},
               {"value", "50 %"},
               {"icon", "battery_icon"}},
              {{"id", "overview.systemVersion"},
               {"key", "systemVersion"},
               {"label", "OS"},
               {"value", "OS"},
               {"icon", "opsystem_icon"}}}},
            {"pages",
             {{{"id", "battery"},
               {"title", "Battery"},
               {"rows", {row("battery.wearLevel", "wearLevel", "Wear Level", wear, wearData)}}},
              {{"id", "opsystem"},
               {"title", "Operating System"},
               {"rows",
                {row("opsystem.opSystemVersion", "opSystemVersion", "Version", version, version),
                 row("opsystem.upTime", "upTime", "Uptime", uptime, seconds)}}}}}};
}

// Flattens the changed ids in page order, then row order. An expected vector therefore also checks
// the order in which diffReports lists its changes.
std::vector<std::string> changedIds(const ReportDifferences& differences) {
    std::vector<std::string> ids;
    for (const auto& page : differences.pages) {
        for (const auto& change : page.rows) ids.push_back(change.id);
    }
    return ids;
}

// Both reports are dumped to text because diffReports takes strings. On an error string,
// ADD_FAILURE marks the test failed without stopping it. An empty ReportDifferences is returned,
// so the caller's remaining expectations still run.
ReportDifferences diff(const ordered_json& before, const ordered_json& after, bool all = false) {
    auto result = diffReports(before.dump(), after.dump(), schema(), ReportDiffOptions{.includeVolatile = all});
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<ReportDifferences>(result);
}

// The base report has wear 9 % (figure 9), version 12 and uptime 86400 s. The uptime cases change
// both text and seconds; upTime is the schema's only volatile key, so that row is reported only
// when includeVolatile is set. The last case keeps the text "9 %" but moves the figure to 9.4, and
// it is still reported. That means typed data counts even when the display text is unchanged.
TEST(ReportDiff, ComparesRowsByIdAndLeavesVolatileRowsOutUnlessAsked) {
    const auto base = report("9 %", 9, "12", "1d 0h 0m", 86400);
    struct Case {
        const char* name;
        ordered_json after;
        bool all;
        std::vector<std::string> changed;
    } cases[] = {
        {"equal", base, false, {}},
        {"worn battery", report("13 %", 13, "12", "1d 0h 0m", 86400), false, {"battery.wearLevel"}},
        {"new system version", report("9 %", 9, "13", "1d 0h 0m", 86400), false, {"opsystem.opSystemVersion"}},
        {"uptime only", report("9 %", 9, "12", "2d 0h 0m", 172800), false, {}},
        {"uptime with --all", report("9 %", 9, "12", "2d 0h 0m", 172800), true, {"opsystem.upTime"}},
        {"the same text over another figure",
         report("9 %", 9.4, "12", "1d 0h 0m", 86400),
         false,
         {"battery.wearLevel"}},
    };
    for (const auto& c : cases) {
        const auto differences = diff(base, c.after, c.all);
        EXPECT_EQ(changedIds(differences), c.changed) << c.name;
        EXPECT_EQ(differences.equal(), c.changed.empty()) << c.name;
        // Both sides carry schemaVersion 1.0.0, so no case should produce a note.
        EXPECT_TRUE(differences.notes.empty()) << c.name;
    }
}

// Before gains an extra row battery.serial and after gains opsystem.kernel, while wear goes from 9
// to 13. The expected text gives one title line per page and two-space-indented rows. It marks "-"
// for removed, "~" for changed (old → new) and "+" for added, with the removed serial listed ahead
// of the changed wear level.
TEST(ReportDiff, ShowsChangesAsOldToNewAndAddedAndRemovedRows) {
    auto before = report("9 %", 9, "12", "1d 0h 0m", 86400);
    auto after = report("13 %", 13, "12", "1d 0h 0m", 86400);
    after["pages"][1]["rows"].push_back(row("opsystem.kernel", "kernel", "Kernel", "6.1.0", "6.1.0"));
    before["pages"][0]["rows"].push_back(row("battery.serial", "serial", "Serial", "X1", "X1"));
    const auto differences = diff(before, after);
    EXPECT_EQ(reportDifferencesText(differences), "Battery\n"
                                                  "  - Serial  X1\n"
                                                  "  ~ Wear Level  9 % \u2192 13 %\n"
                                                  "Operating System\n"
                                                  "  + Kernel  6.1.0\n");
    // In the structured form, rows[0] of page 0 is the removed serial, so rows[1] is the wear
    // change. That change carries old data 9 and the new text "13 %". The added kernel row has a
    // null old side.
    const auto structured = ordered_json::parse(reportDifferencesJSON(differences));
    EXPECT_EQ(structured["equal"], false);
    EXPECT_EQ(structured["pages"][0]["rows"][1]["change"], "changed");
    EXPECT_EQ(structured["pages"][0]["rows"][1]["old"]["data"], 9);
    EXPECT_EQ(structured["pages"][0]["rows"][1]["new"]["value"], "13 %");
    EXPECT_EQ(structured["pages"][1]["rows"][0]["old"], nullptr);
}

// The diff can no longer match on ids here. It still finds the version change and reports it under
// the NEW side's id, with exactly one note naming OLD.
TEST(ReportDiff, ReadsReportsThatPredateSchemaVersionsAsFarAsTheyGo) {
    // The report as written before typed values: no schemaVersion, no ids, no data.
    auto older = report("9 %", 9, "12", "1d 0h 0m", 86400);
    older.erase("schemaVersion");
    older.erase("generator");
    // Strips the fields in place through pointers to the three row arrays. The overview entries
    // have no data or absent, and erasing a missing key from an object only returns a count of
    // zero.
    for (auto* rows : {&older["overview"], &older["pages"][0]["rows"], &older["pages"][1]["rows"]}) {
        for (auto& entry : *rows) {
            entry.erase("id");
            entry.erase("data");
            entry.erase("absent");
        }
    }
    for (auto& page : older["pages"]) page.erase("id");

    const auto same = diff(older, report("9 %", 9, "12", "1d 0h 0m", 86400));
    EXPECT_TRUE(same.equal());
    ASSERT_EQ(same.notes.size(), 1u);
    EXPECT_THAT(same.notes[0], HasSubstr("OLD predates schema versions"));

    const auto changed = diff(older, report("9 %", 9, "13", "1d 0h 0m", 86400));
    EXPECT_EQ(changedIds(changed), std::vector<std::string>{"opsystem.opSystemVersion"});

    // 2.1.0 is a different major from 1.0.0. The expected outcome is two notes, the first
    // mentioning "newer", and the text form prints the notes even when the reports are equal.
    auto newer = report("9 %", 9, "12", "1d 0h 0m", 86400);
    newer["schemaVersion"] = "2.1.0";
    const auto ahead = diff(report("9 %", 9, "12", "1d 0h 0m", 86400), newer);
    EXPECT_TRUE(ahead.equal()); // across majors only the display texts count
    ASSERT_EQ(ahead.notes.size(), 2u);
    EXPECT_THAT(ahead.notes[0], HasSubstr("newer"));
    EXPECT_THAT(reportDifferencesText(ahead), HasSubstr("note: "));
}

// A minor step may give a key a typed value of a new shape (a disk row's text became its figures): between such
// reports that row counts only through its display text, while a figure of the same shape still counts.
TEST(ReportDiff, AKeyWhoseTypedValueTookANewShapeInAMinorStepComparesByItsText) {
    // Before holds the disk row with its text as data. After, at 1.1.0, holds the same text with
    // structured figures, and the pair must still compare equal.
    auto before = report("9 %", 9, "12", "1d 0h 0m", 86400);
    before["pages"][0]["rows"].push_back(
        row("battery.disk0", "disk0", "Disk", "256.00 GB, virtio", "256.00 GB, virtio"));
    auto after = report("9 %", 9, "12", "1d 0h 0m", 86400);
    after["schemaVersion"] = "1.1.0";
    after["pages"][0]["rows"].push_back(row("battery.disk0", "disk0", "Disk", "256.00 GB, virtio",
                                            {{"size", 274877906944}, {"kind", "virtio"}, {"model", nullptr}}));
    EXPECT_TRUE(diff(before, after).equal());

    auto worn = after;
    // Row 0 of page 0 is still the wear level, because the disk row was appended after it. Its
    // figure is still compared, so moving it to 9.4 is reported.
    worn["pages"][0]["rows"][0]["data"] = 9.4;
    EXPECT_EQ(changedIds(diff(before, worn)), std::vector<std::string>{"battery.wearLevel"});
}

// Each malformed input is tried on both sides. The error must name the side it came from, "NEW: "
// or "OLD: ", and the forward direction must also carry the case's own wording.
TEST(ReportDiff, InputThatIsNotAReportIsAnErrorNamingTheSide) {
    const std::string good = report("9 %", 9, "12", "1d 0h 0m", 86400).dump();
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    } cases[] = {
        {"not JSON", "{\"overview\": [", "not JSON"},
        {"an array", "[1, 2]", "not a JSON object"},
        {"no pages", R"({"overview": []})", "no overview and pages"},
        {"a row that is not an object", R"({"overview": [1], "pages": []})", "a row is not an object"},
        {"rows not a list", R"({"overview": [], "pages": [{"rows": 3}]})", "rows are not a list"},
        {"a version that is not one", R"({"schemaVersion": "x", "overview": [], "pages": []})", "not a version"},
    };
    for (const auto& c : cases) {
        // Empty braces give default options.
        const auto result = diffReports(good, c.text, schema(), {});
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
        EXPECT_THAT(std::get<std::string>(result), HasSubstr("NEW: ")) << c.name;
        EXPECT_THAT(std::get<std::string>(result), HasSubstr(c.mentions)) << c.name;
        const auto reversed = diffReports(c.text, good, schema(), {});
        ASSERT_TRUE(std::holds_alternative<std::string>(reversed)) << c.name;
        EXPECT_THAT(std::get<std::string>(reversed), HasSubstr("OLD: ")) << c.name;
    }
}

} // namespace
