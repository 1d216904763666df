// The hardware-test results file: its place, its JSON form, and the update that replaces one test's result.
#include "HardwareTestResults.h"

#include "foundation/NSDataWriting.h"
#include "foundation/NSJSONSerialization.h"
#include "host/FileRead.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Keeps the latest result of each hardware test in a JSON file in the user's state folder. Results
// are written as an object whose "results" array holds test, result, time and detail entries in
// that key order. Parsing keeps only well-formed entries, the first one per test, and cuts long
// details. recordHardwareTestResult reads the current file, replaces or appends one test's entry
// and writes the whole document back through NSDataUpdateFileAtomically. The name and title tables
// are indexed by the outcome's enum value, so their order must follow HardwareTestOutcome.
constexpr std::string_view kOutcomeNames[] = {"pass", "fail", "skip"};

// Far more than the handful of tests write; a longer text in a detail is cut, not refused.
constexpr size_t kMaxDetailBytes = 512;

// Pairs a test's stored key with the title the menu shows for it.
struct TestTitle {
    std::string_view test;
    std::string_view title;
};

// The tests in the order the menu lists them.
constexpr TestTitle kTestTitles[] = {
    {"touchGrid", "Touch Grid"},
    {"multitouch", "Multitouch"},
    {"buttons", "Buttons"},
    {"vibration", "Vibration"},
    {"speakerMicrophone", "Speaker and Microphone"},
    {"proximity", "Proximity Sensor"},
    {"ambientLight", "Ambient Light Sensor"},
    {"location", "First Position Fix"},
};

constexpr std::string_view kOutcomeTitles[] = {"Passed", "Failed", "Skipped"};

} // namespace

// A linear search over the eight entries. A key that is not listed comes back unchanged, so "gps"
// reads "gps", and the view then points into the caller's text.
std::string_view hardwareTestTitle(std::string_view test) {
    for (const auto& entry : kTestTitles) {
        if (entry.test == test) return entry.title;
    }
    return test;
}

std::string_view hardwareTestOutcomeTitle(HardwareTestOutcome outcome) {
    return kOutcomeTitles[static_cast<size_t>(outcome)];
}

std::string_view hardwareTestOutcomeName(HardwareTestOutcome outcome) {
    return kOutcomeNames[static_cast<size_t>(outcome)];
}

// The match is exact and case-sensitive: "fail" gives index 1, while "Fail" gives nullopt and the
// entry is skipped by the parser.
std::optional<HardwareTestOutcome> hardwareTestOutcomeNamed(std::string_view name) {
    for (size_t i = 0; i < std::size(kOutcomeNames); ++i) {
        if (kOutcomeNames[i] == name) return static_cast<HardwareTestOutcome>(i);
    }
    return std::nullopt;
}

// The time is split into a day, rounded down, and the seconds within that day. For example, 90061
// gives 1970-01-02T01:01:01Z. Because the day is rounded down, -1 gives 1969-12-31T23:59:59Z and
// not a negative clock.
std::string hardwareTestTimeText(int64_t secondsSince1970) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(secondsSince1970)};
    const auto day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss clock(moment - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

// XDG_STATE_HOME counts only when it starts with '/'. A relative value falls through to HOME. When
// neither is set, the empty path tells the loader to return nothing and the recorder to refuse.
std::filesystem::path hardwareTestResultsFile() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "tavrin" / "hardware-tests.json";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / "tavrin" / "hardware-tests.json";
    return {};
}

std::string hardwareTestResultsJSON(const std::vector<HardwareTestResult>& results) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        nlohmann::ordered_json entry;
        entry["test"] = result.test;
        entry["result"] = hardwareTestOutcomeName(result.result);
        entry["time"] = result.time;
        entry["detail"] = result.detail;
        entries.push_back(std::move(entry));
    }
    nlohmann::ordered_json document;
    document["results"] = std::move(entries);
    // Indented by two spaces with a trailing newline. Non-ASCII text is kept as is, and invalid
    // UTF-8 in a detail is replaced instead of throwing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// *error is set only when the whole document is unusable. Bad entries are dropped silently, so
// some results can vanish while *error stays untouched.
std::vector<HardwareTestResult> parseHardwareTestResults(std::string_view text, std::string* error) {
    NSError parseError;
    const auto document = NSJSONSerialization::JSONObjectWithData(std::string(text), NSJSONReadingNone, &parseError);
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<HardwareTestResult>();
    };
    if (!document) return fail(parseError.localizedDescription());
    if (!document->is_object()) return fail("not a JSON object");
    const auto entries = document->find("results");
    if (entries == document->end() || !entries->is_array()) return fail("no list of results");

    std::vector<HardwareTestResult> results;
    std::set<std::string> seen;
    for (const auto& entry : *entries) {
        if (!entry.is_object()) continue;
        const auto test = entry.find("test");
        const auto result = entry.find("result");
        const auto time = entry.find("time");
        const auto detail = entry.find("detail");
        if (test == entry.end() || !test->is_string() || test->get_ref<const std::string&>().empty()) continue;
        if (result == entry.end() || !result->is_string()) continue;
        if (time == entry.end() || !time->is_number_integer()) continue;
        if (detail != entry.end() && !detail->is_string()) continue;
        const auto outcome = hardwareTestOutcomeNamed(result->get_ref<const std::string&>());
        if (!outcome) continue;
        // A test is marked as seen only after its entry passed every check. An invalid first entry
        // therefore does not hide a later valid one, and among valid entries the first wins.
        if (!seen.insert(test->get<std::string>()).second) continue;
        HardwareTestResult read{.test = test->get<std::string>(),
                                .result = *outcome,
                                .time = time->get<int64_t>(),
                                .detail = detail == entry.end() ? std::string() : detail->get<std::string>()};
        if (read.detail.size() > kMaxDetailBytes) read.detail.resize(kMaxDetailBytes);
        results.push_back(std::move(read));
    }
    return results;
}

std::vector<HardwareTestResult> loadHardwareTestResults(const std::filesystem::path& file) {
    if (file.empty()) return {};
    host::FileReadError readError;
    // Files over 1 MiB are not read. A missing file is the normal first-run case and stays silent;
    // other read failures are logged once per file.
    const auto text = host::readRegularFile(file, 1u << 20, &readError);
    if (!text) {
        if (readError.code != ENOENT) host::logReadFailureOnce(file, readError.reason);
        return {};
    }
    std::string why;
    auto results = parseHardwareTestResults(*text, &why);
    if (!why.empty()) host::logReadFailureOnce(file, "corrupt hardware-test results (" + why + ")");
    return results;
}

std::optional<std::string> recordHardwareTestResult(const HardwareTestResult& result,
                                                    const std::filesystem::path& file) {
    if (file.empty()) return std::string("no folder for the hardware-test results (neither XDG_STATE_HOME nor HOME)");
    return NSDataUpdateFileAtomically(
        file,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            // No current file, or unreadable contents, gives an empty list. In that case the
            // rewrite holds only this one result and drops whatever was there before.
            auto results = current ? parseHardwareTestResults(*current) : std::vector<HardwareTestResult>();
            bool replaced = false;
            // The parser has already removed duplicate tests, so at most one kept entry matches
            // even though the loop does not stop early.
            for (auto& kept : results) {
                if (kept.test != result.test) continue;
                kept = result;
                replaced = true;
            }
            if (!replaced) results.push_back(result);
            return hardwareTestResultsJSON(results);
        },
        NSDataWritingOptions{.replaceExisting = true, .permissions = 0600});
}
