// Two JSON reports compared page by page and row by row: what was added, removed and changed. Rows are matched by
// their id; values that change while a device runs (the schema's "volatile" keys: uptime, free memory, battery
// level, addresses, readings) are left out unless asked for. Reports of older schema versions are read as far as
// they go, with a note.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

struct RowChange {
    enum class Kind { Added, Removed, Changed } kind;
    std::string id;
    std::string key;
    std::string label;
    std::optional<std::string> oldValue; // display texts
    std::optional<std::string> newValue;
    nlohmann::ordered_json oldData; // typed values (null when absent or not written)
    nlohmann::ordered_json newData;
};

struct PageChanges {
    std::string id;
    std::string title;
    std::vector<RowChange> rows;
};

struct ReportDifferences {
    std::vector<std::string> notes; // how the reports were read (older schema versions)
    std::vector<PageChanges> pages; // only pages with changes
    bool equal() const { return pages.empty(); }
};

struct ReportDiffOptions {
    bool includeVolatile = false;
};

// Compares two reports given as JSON texts; the schema names the volatile keys. Returns why a text cannot be read
// as a report ("OLD: ..." or "NEW: ...") instead.
std::variant<ReportDifferences, std::string> diffReports(std::string_view oldText, std::string_view newText,
                                                         const nlohmann::ordered_json& schema,
                                                         const ReportDiffOptions& options);

// For a terminal: one block per page, "+ Label  value", "- Label  value", "~ Label  old → new"; nothing when equal.
std::string reportDifferencesText(const ReportDifferences& differences);
// {"equal": ..., "notes": [...], "pages": [{"id", "title", "rows": [{"change", "id", "key", "label", "old", "new"}]}]}
std::string reportDifferencesJSON(const ReportDifferences& differences);
