// The report diff: reading two JSON reports (current and older schema versions) and listing their differences.
#include "ReportDiff.h"

#include "ReportFormats.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace {

// One row as read from a report. A missing or non-text id, key or label reads as empty text. A
// missing value stays absent, so it differs from an empty text. Data is filled only for reports
// that name a schema version.
struct ReadRow {
    std::string id;
    std::string key;
    std::string label;
    std::optional<std::string> value;
    nlohmann::ordered_json data; // null when absent or not written
};

// The overview is read as a page too, with id "overview" and title "Overview", so it is matched
// and compared like any other page.
struct ReadPage {
    std::string id;
    std::string title;
    std::vector<ReadRow> rows;
};

// schemaMajor decides whether typed data is read at all. schemaVersion stays empty when the report
// names none.
struct ReadReport {
    std::optional<int> schemaMajor; // nothing: written before schema versions
    std::string schemaVersion;
    std::vector<ReadPage> pages; // the overview first
};

// A member that is missing and one that is not a string read alike as nothing: a number where text
// belongs counts as absent.
std::optional<std::string> reportTextMember(const nlohmann::ordered_json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The digits before the first '.' or the end of the text: "2.1" gives 2, "10.4.7" gives 10, "3"
// gives 3. "2x", ".5" and "" give nothing.
std::optional<int> majorVersion(std::string_view version) {
    int major = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), major);
    if (error != std::errc() || end == version.data() || (end != version.data() + version.size() && *end != '.'))
        return std::nullopt;
    return major;
}

// One non-array list or non-object row fails the whole report. Ids are resolved after all rows are
// read, because numbering repeated keys needs every key of the page.
std::variant<std::vector<ReadRow>, std::string> readRows(const nlohmann::ordered_json& rows, std::string_view pageId,
                                                         bool typed) {
    if (!rows.is_array()) return std::string("a page's rows are not a list");
    std::vector<ReadRow> read;
    std::vector<std::string> keys;
    for (const auto& row : rows) {
        if (!row.is_object()) return std::string("a row is not an object");
        ReadRow entry;
        entry.key = reportTextMember(row, "key").value_or("");
        entry.label = reportTextMember(row, "label").value_or("");
        entry.value = reportTextMember(row, "value");
        entry.id = reportTextMember(row, "id").value_or("");
        if (typed) {
            // Reports without a schema version keep data null, so only their display texts are
            // compared.
            if (const auto data = row.find("data"); data != row.end()) entry.data = *data;
        }
        // Every row adds its key, even an empty one, so that index i of the generated ids belongs
        // to row i.
        keys.push_back(entry.key);
        read.push_back(std::move(entry));
    }
    // Reports that predate ids get them by the rule that writes them.
    const auto ids = rowIdentifiers(pageId, keys);
    // An id written in the report wins; only empty ones take the generated id. For page "device"
    // with keys "cpu", "cpu" and "", the generated ids are "device.cpu.1", "device.cpu.2" and
    // "device.row".
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i].id.empty()) read[i].id = ids[i];
    }
    return read;
}

std::variant<ReadReport, std::string> readReport(std::string_view text, std::string_view which,
                                                 std::vector<std::string>& notes) {
    // Every failure is prefixed with the report's name, e.g. "OLD: not JSON".
    const auto failed = [&](const std::string& why) { return std::string(which) + ": " + why; };
    // Parsing without exceptions: a malformed text yields a discarded value instead of throwing.
    const auto document = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return failed("not JSON");
    if (!document.is_object()) return failed("not a Tavrin report (not a JSON object)");
    const auto overview = document.find("overview");
    const auto pages = document.find("pages");
    if (overview == document.end() || pages == document.end() || !overview->is_array() || !pages->is_array())
        return failed("not a Tavrin report (no overview and pages)");

    ReadReport report;
    // This program's own major version, taken from kReportSchemaVersion, is the one a report's
    // major is held against.
    const auto ours = majorVersion(kReportSchemaVersion);
    if (const auto version = reportTextMember(document, "schemaVersion")) {
        report.schemaVersion = *version;
        report.schemaMajor = majorVersion(*version);
        if (!report.schemaMajor) return failed("schema version '" + *version + "' is not a version");
        // A newer major is still read, with a note. An older major gets no note here: diffReports
        // notes differing majors.
        if (*report.schemaMajor > *ours) {
            notes.push_back(std::string(which) + " was written with schema " + *version + ", newer than this " +
                            "program's " + std::string(kReportSchemaVersion) + ": it is read as far as " +
                            std::string(kReportSchemaVersion) + " goes");
        }
    } else {
        // A missing or non-text schemaVersion leaves schemaMajor empty, which makes typed false
        // for every row.
        notes.push_back(std::string(which) +
                        " predates schema versions: its rows are matched by key and compared by their display texts");
    }
    const bool typed = report.schemaMajor.has_value();

    // The overview is pushed first, so pages[0] is always the overview and detail pages follow in
    // file order.
    auto overviewRows = readRows(*overview, "overview", typed);
    if (auto* error = std::get_if<std::string>(&overviewRows)) return failed(*error);
    report.pages.push_back({"overview", "Overview", std::get<std::vector<ReadRow>>(std::move(overviewRows))});

    for (size_t i = 0; i < pages->size(); ++i) {
        const auto& page = (*pages)[i];
        if (!page.is_object()) return failed("a page is not an object");
        std::optional<std::string> icon;
        // The i-th overview row belongs to the i-th page. Its icon supplies the page id when the
        // page names none: "battery_icon" gives "battery", otherwise index 2 gives "page3".
        if (i < overview->size() && (*overview)[i].is_object()) icon = reportTextMember((*overview)[i], "icon");
        ReadPage entry;
        entry.id = reportTextMember(page, "id").value_or(pageIdentifier(icon, i));
        // A page without a title is titled by its id.
        entry.title = reportTextMember(page, "title").value_or(entry.id);
        const auto rows = page.find("rows");
        // A page without "rows" fails here; rows that are present but not a list fail in readRows.
        if (rows == page.end()) return failed("a page has no rows");
        auto read = readRows(*rows, entry.id, typed);
        if (auto* error = std::get_if<std::string>(&read)) return failed(*error);
        entry.rows = std::get<std::vector<ReadRow>>(std::move(read));
        report.pages.push_back(std::move(entry));
    }
    return report;
}

// Follows $defs, keys, properties, then the key, then "volatile". A missing step or a step of the
// wrong type means not volatile, so an empty schema marks nothing volatile and every row counts.
bool isVolatile(const nlohmann::ordered_json& schema, const std::string& key) {
    const auto* entry = &schema;
    for (const char* step : {"$defs", "keys", "properties"}) {
        const auto found = entry->find(step);
        if (found == entry->end() || !found->is_object()) return false;
        entry = &*found;
    }
    const auto found = entry->find(key);
    if (found == entry->end() || !found->is_object()) return false;
    const auto flag = found->find("volatile");
    return flag != found->end() && flag->is_boolean() && flag->get<bool>();
}

// A linear search; when ids repeat, the first page with the id is the one found.
const ReadPage* pageWithId(const ReadReport& report, const std::string& id) {
    const auto found =
        std::find_if(report.pages.begin(), report.pages.end(), [&](const ReadPage& page) { return page.id == id; });
    return found == report.pages.end() ? nullptr : &*found;
}

// As with pages, the first row with a repeated id is the one matched.
const ReadRow* rowWithId(const ReadPage& page, const std::string& id) {
    const auto found =
        std::find_if(page.rows.begin(), page.rows.end(), [&](const ReadRow& row) { return row.id == id; });
    return found == page.rows.end() ? nullptr : &*found;
}

// Id, key and label come from the newer row when there is one, so a relabelled row shows its new
// label. Old fields come only from before, new ones only from after; the rest stay absent or null.
RowChange changeOf(RowChange::Kind kind, const ReadRow* before, const ReadRow* after) {
    const ReadRow& named = after ? *after : *before;
    RowChange change{kind, named.id, named.key, named.label, std::nullopt, std::nullopt, nullptr, nullptr};
    if (before) {
        change.oldValue = before->value;
        change.oldData = before->data;
    }
    if (after) {
        change.newValue = after->value;
        change.newData = after->data;
    }
    return change;
}

// Typed values of one row. Within one schema version every difference counts; between two minor versions a key
// whose value took a new shape (a text that became named figures) counts only through its display text.
bool dataDiffers(const nlohmann::ordered_json& before, const nlohmann::ordered_json& after, bool sameVersion) {
    // Example: between "2.1" and "2.3", text data that became an object is not a change. A null on
    // one side is not a shape change, so data that appears or vanishes still counts.
    if (!sameVersion && !before.is_null() && !after.is_null() && before.type() != after.type()) return false;
    return before != after;
}

// Removed rows are listed first, then added and changed rows in the newer page's order. A null
// before makes every counted row added; a null after makes every counted row removed. Volatile
// rows are skipped in both directions.
PageChanges comparePages(const ReadPage* before, const ReadPage* after, bool compareData, bool sameVersion,
                         const nlohmann::ordered_json& schema, const ReportDiffOptions& options) {
    const ReadPage& named = after ? *after : *before;
    PageChanges changes{named.id, named.title, {}};
    const auto counts = [&](const ReadRow& row) { return options.includeVolatile || !isVolatile(schema, row.key); };
    if (before) {
        for (const auto& row : before->rows) {
            if (counts(row) && (!after || !rowWithId(*after, row.id)))
                changes.rows.push_back(changeOf(RowChange::Kind::Removed, &row, nullptr));
        }
    }
    if (after) {
        for (const auto& row : after->rows) {
            if (!counts(row)) continue;
            const ReadRow* old = before ? rowWithId(*before, row.id) : nullptr;
            if (!old) {
                changes.rows.push_back(changeOf(RowChange::Kind::Added, nullptr, &row));
            } else if (old->value != row.value || (compareData && dataDiffers(old->data, row.data, sameVersion))) {
                changes.rows.push_back(changeOf(RowChange::Kind::Changed, old, &row));
            }
        }
    }
    return changes;
}

// An absent value shows as "(none)", so it stays distinct from an empty text, which shows nothing.
std::string shownValue(const std::optional<std::string>& value) { return value ? terminalText(*value) : "(none)"; }

// An absent value is written as JSON null; data is written as read, which is null when the report
// had none.
nlohmann::ordered_json valueJSON(const std::optional<std::string>& value, const nlohmann::ordered_json& data) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["value"] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    entry["data"] = data;
    return entry;
}

} // namespace

std::variant<ReportDifferences, std::string> diffReports(std::string_view oldText, std::string_view newText,
                                                         const nlohmann::ordered_json& schema,
                                                         const ReportDiffOptions& options) {
    ReportDifferences differences;
    // OLD is read before NEW, so when both fail, OLD's error is the one returned. Notes from both
    // are kept in that order.
    auto before = readReport(oldText, "OLD", differences.notes);
    if (auto* error = std::get_if<std::string>(&before)) return *error;
    auto after = readReport(newText, "NEW", differences.notes);
    if (auto* error = std::get_if<std::string>(&after)) return *error;
    const auto& old = std::get<ReadReport>(before);
    const auto& current = std::get<ReadReport>(after);
    // Typed values are compared only where both reports give them in the same units.
    const bool compareData = old.schemaMajor && current.schemaMajor && *old.schemaMajor == *current.schemaMajor;
    // The full strings are compared: "2.1" against "2.3" gives compareData true but sameVersion
    // false. Two reports with no version both have "", so sameVersion holds but compareData does
    // not.
    const bool sameVersion = old.schemaVersion == current.schemaVersion;
    // The note is only for two versioned reports with different majors; an unversioned report
    // already got its own note while being read.
    if (old.schemaMajor && current.schemaMajor && !compareData) {
        differences.notes.push_back("the reports use schemas " + old.schemaVersion + " and " + current.schemaVersion +
                                    ", whose units differ: rows are compared by their display texts");
    }

    // Pages are listed in the newer report's order, then pages found only in the older one. Pages
    // without counted changes are dropped, so equal() means no page differs.
    for (const auto& page : current.pages) {
        auto changes = comparePages(pageWithId(old, page.id), &page, compareData, sameVersion, schema, options);
        if (!changes.rows.empty()) differences.pages.push_back(std::move(changes));
    }
    for (const auto& page : old.pages) {
        if (pageWithId(current, page.id)) continue;
        auto changes = comparePages(&page, nullptr, compareData, sameVersion, schema, options);
        if (!changes.rows.empty()) differences.pages.push_back(std::move(changes));
    }
    return differences;
}

std::string reportDifferencesText(const ReportDifferences& differences) {
    std::string out;
    // Notes are written even when no page differs, so the text can be non-empty for equal reports.
    for (const auto& note : differences.notes) out += "note: " + terminalText(note) + "\n";
    for (const auto& page : differences.pages) {
        out += terminalText(page.title) + "\n";
        for (const auto& row : page.rows) {
            // A row without a label is shown by its id.
            const std::string label = terminalText(row.label.empty() ? row.id : row.label);
            switch (row.kind) {
            case RowChange::Kind::Added: out += "  + " + label + "  " + shownValue(row.newValue) + "\n"; break;
            case RowChange::Kind::Removed: out += "  - " + label + "  " + shownValue(row.oldValue) + "\n"; break;
            case RowChange::Kind::Changed:
                out += "  ~ " + label + "  " + shownValue(row.oldValue) + " \u2192 " + shownValue(row.newValue);
                // The same text over different figures (a few bytes more or less free): the figures say what changed.
                if (row.oldValue == row.newValue)
                    out +=
                        " (" + terminalText(row.oldData.dump()) + " \u2192 " + terminalText(row.newData.dump()) + ")";
                out += "\n";
                break;
            }
        }
    }
    return out;
}

std::string reportDifferencesJSON(const ReportDifferences& differences) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["equal"] = differences.equal();
    document["notes"] = differences.notes;
    document["pages"] = nlohmann::ordered_json::array();
    for (const auto& page : differences.pages) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& row : page.rows) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            // Indexed by the order of RowChange::Kind: Added is 0, Removed 1, Changed 2.
            static constexpr const char* kKinds[] = {"added", "removed", "changed"};
            entry["change"] = kKinds[static_cast<int>(row.kind)];
            entry["id"] = row.id;
            entry["key"] = row.key;
            entry["label"] = row.label;
            // An added row has no old side and a removed row no new side; both are written as null
            // rather than as a value object.
            entry["old"] = row.kind == RowChange::Kind::Added ? nlohmann::ordered_json(nullptr)
                                                              : valueJSON(row.oldValue, row.oldData);
            entry["new"] = row.kind == RowChange::Kind::Removed ? nlohmann::ordered_json(nullptr)
                                                                : valueJSON(row.newValue, row.newData);
            rows.push_back(std::move(entry));
        }
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = page.id;
        entry["title"] = page.title;
        entry["rows"] = std::move(rows);
        document["pages"].push_back(std::move(entry));
    }
    // The replace handler turns bytes that are not well-formed UTF-8 into U+FFFD instead of
    // throwing while dumping.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
