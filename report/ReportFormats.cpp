// Text and JSON forms of the catalogue for the command line.
#include "ReportFormats.h"

#include "foundation/NSBundle.h"
#include "host/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Width in terminal columns: one per code point, which is right for the labels and values the catalogue holds.
size_t displayWidth(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Größe" is 7 bytes and 5
    // columns.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using textencoding::utf8SequenceLength;

// Text as it may reach a terminal (host/TextEncoding.h): a value can neither move the cursor, start an
// escape sequence nor reorder the line. Line breaks are the caller's: see appendRow.
std::string escapedForTerminal(std::string_view text) { return textencoding::terminalSafe(text); }

// An absent text becomes the empty string.
std::string optionalTerminalText(const std::optional<std::string>& text) {
    return text ? terminalText(std::string_view(*text)) : std::string();
}

// The rows point into the page's items and stay valid only while that page lives.
struct Section {
    std::string name;
    std::vector<const SysInfoData*> rows;
};

// The detail page's grouping: rows not shown are skipped; a row joins the section of its name made first.
std::vector<Section> groupBySection(const ItemList& page) {
    // Rows without a section name share the section "". Sections come in order of first appearance
    // and rows keep page order, so sections A, B, A give two sections, with A holding both A
    // groups.
    std::vector<Section> sections;
    for (const auto& item : page) {
        if (!item || !item->displayInfo) continue;
        const std::string name = item->section.value_or("");
        auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; });
        if (it == sections.end()) it = sections.insert(sections.end(), Section{name, {}});
        it->rows.push_back(item.get());
    }
    return sections;
}

// One "label  value" line; a value of several lines continues under the value column.
void appendRow(std::string& out, std::string_view indent, const SysInfoData& row, size_t labelColumn) {
    // The label is measured after escaping, as widestLabel measures it, so the padding fits the
    // text actually written.
    const std::string label = optionalTerminalText(row.infoLabel);
    out += indent;
    out += label;
    const std::string_view value = row.infoValue ? std::string_view(*row.infoValue) : std::string_view();
    // A row with no value, or an empty one, is just its label on a line of its own.
    if (value.empty()) {
        out += '\n';
        return;
    }
    // Example: a column of 10 and the label "CPU" (3 columns) get 9 spaces, so values start 12
    // columns after the indent.
    out.append(labelColumn - displayWidth(label) + 2, ' ');
    // Each later line of a value starts exactly under the first one: indent plus labelColumn plus
    // the two-space gap.
    const std::string continuation = std::string(indent) + std::string(labelColumn + 2, ' ');
    size_t start = 0;
    while (true) {
        const size_t end = value.find('\n', start);
        // Each line is escaped on its own; escaping sees no line break, and the breaks written
        // here are the only ones.
        out += terminalText(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
        out += continuation;
    }
}

// Takes a starting width, so one column can be carried across several sections; the width is that
// of the escaped label.
size_t widestLabel(const std::vector<const SysInfoData*>& rows, size_t widest = 0) {
    for (const auto* row : rows) widest = std::max(widest, displayWidth(optionalTerminalText(row->infoLabel)));
    return widest;
}

// The JSON report written straight to text, laid out as nlohmann's dump(2) lays out a document (two spaces per
// level, "key": value), without building the document first: a report has a few thousand members, and building
// them as JSON values cost about a millisecond of every run.
class JsonWriter {
public:
    // Writes into the caller's string as calls arrive. Calls must nest: each begin needs its end,
    // and inside an object each value must follow its key.
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject() { begin('{'); }
    void endObject() { end('}'); }
    void beginArray() { begin('['); }
    void endArray() { end(']'); }

    // After the key, afterKey_ keeps the value that follows on the same line instead of opening a
    // new one.
    void key(std::string_view name) {
        separate();
        string(name);
        out_ += ": ";
        afterKey_ = true;
    }

    void null() { scalar([&] { out_ += "null"; }); }
    void boolean(bool value) { scalar([&] { out_ += value ? "true" : "false"; }); }
    // 24 bytes hold any int64_t: at most 19 digits and a sign.
    void integer(int64_t value) {
        scalar([&] {
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            out_.append(buffer, result.ptr);
        });
    }
    // A figure that is not finite is written as null.
    void figure(double value) {
        if (!std::isfinite(value)) return null();
        // The figure is formatted by the JSON library, so the text matches what dump would write.
        scalar([&] { out_ += nlohmann::ordered_json(value).dump(); });
    }
    void text(std::string_view value) { scalar([&] { string(value); }); }
    void optionalText(const std::optional<std::string>& value) { value ? text(*value) : null(); }

    // A member with its value, for the members whose value is a single scalar.
    void textMember(std::string_view name, std::string_view value) {
        key(name);
        text(value);
    }
    void optionalTextMember(std::string_view name, const std::optional<std::string>& value) {
        key(name);
        optionalText(value);
    }
    void booleanMember(std::string_view name, bool value) {
        key(name);
        boolean(value);
    }

private:
    // One Level per open bracket. empty decides whether a comma comes before the next member and
    // whether the closing bracket gets its own line.
    struct Level {
        bool empty = true;
    };

    template <typename Write>
    void scalar(Write write) {
        separate();
        write();
    }

    // Before a value or a key: the comma after the previous member and the line break and indent of this one. A
    // value after its key stays on the key's line.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        // At the top level there is nothing to separate and no indent.
        if (levels_.empty()) return;
        if (!levels_.back().empty) out_ += ',';
        levels_.back().empty = false;
        out_ += '\n';
        // Two spaces per open level: a member inside two open containers gets four.
        out_.append(levels_.size() * 2, ' ');
    }

    // Separating before the bracket gives a nested container its own line, or keeps it on its
    // key's line.
    void begin(char bracket) {
        separate();
        out_ += bracket;
        levels_.push_back({});
    }

    // An empty container closes on its opening line, as "[]" or "{}"; otherwise the bracket goes
    // on a new line at the parent's indent.
    void end(char bracket) {
        const bool empty = levels_.back().empty;
        levels_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(levels_.size() * 2, ' ');
        }
        out_ += bracket;
    }

    // A string with JSON's escapes: quote, backslash and the controls below U+0020 (the short forms where JSON
    // has them); well-formed UTF-8 is kept as it is. Text with bytes that are not well-formed UTF-8 (they can come
    // from the device) has them replaced, exactly as the JSON library replaces them.
    void string(std::string_view value) {
        // Text with bytes that are not well-formed UTF-8 is written by the library with U+FFFD in
        // their place.
        if (!textencoding::isWellFormedUTF8(value)) {
            out_ += nlohmann::ordered_json(std::string(value))
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            return;
        }
        out_ += '"';
        for (const char c : value) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                    out_ += kHex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// Whether a row's typed value is written as null: none at all, or a figure that is not finite.
bool typedValueIsNull(const TypedValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (const auto* figure = std::get_if<double>(&value)) return !std::isfinite(*figure);
    return false;
}

// Chooses the writer by static type; any other scalar, that is text, is written as a string.
template <typename Scalar>
void writeScalar(JsonWriter& json, const Scalar& scalar) {
    using T = std::decay_t<Scalar>;
    if constexpr (std::is_same_v<T, std::monostate>) json.null();
    else if constexpr (std::is_same_v<T, bool>) json.boolean(scalar);
    else if constexpr (std::is_same_v<T, int64_t>) json.integer(scalar);
    else if constexpr (std::is_same_v<T, double>) json.figure(scalar);
    else json.text(scalar);
}

// Fields become an object and every other value a scalar. Fields a=1, b=2, a=3 are written as
// {"a": 3, "b": 2}: the first occurrence fixes the place and the last gives the value.
void writeTyped(JsonWriter& json, const TypedValue& value) {
    std::visit(
        [&](const auto& typed) {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, TypedFields>) {
                // A name given twice is one member, in the place of its first occurrence with the last value.
                json.beginObject();
                for (size_t i = 0; i < typed.size(); ++i) {
                    const auto& name = typed[i].first;
                    const auto first = std::find_if(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(i),
                                                    [&](const auto& field) { return field.first == name; });
                    if (first != typed.begin() + static_cast<std::ptrdiff_t>(i)) continue;
                    const auto last = std::find_if(typed.rbegin(), typed.rend(),
                                                   [&](const auto& field) { return field.first == name; });
                    json.key(name);
                    std::visit([&](const auto& field) { writeScalar(json, field); }, last->second);
                }
                json.endObject();
            } else {
                writeScalar(json, typed);
            }
        },
        value);
}

// Why a row has no typed value, as the report schema spells it; a row without a recorded reason is not present.
std::string_view absenceText(const SysInfoData& item) {
    const auto text = absenceJSONText(item.absence);
    return text.empty() ? std::string_view("not-present") : text;
}

// Members are written in a fixed order. The eighth member is "icon" for overview rows and
// "section" for page rows.
void writeRow(JsonWriter& json, const SysInfoData& item, const std::string& id, bool overview) {
    json.beginObject();
    json.textMember("id", id);
    json.optionalTextMember("key", item.keyName);
    json.optionalTextMember("label", item.infoLabel);
    json.optionalTextMember("value", item.infoValue);
    json.key("data");
    writeTyped(json, item.data);
    json.key("absent");
    if (typedValueIsNull(item.data)) json.text(absenceText(item));
    else json.null();
    json.optionalTextMember(overview ? "icon" : "section", overview ? item.icon : item.section);
    json.booleanMember("display", item.displayInfo);
    json.booleanMember("report", item.reportInfo);
    json.booleanMember("debug", item.debugInfo);
    json.endObject();
}

// Page i is titled by the label of the i-th overview row; without one, index 2 gives "Page 3".
std::string pageTitle(const CatalogueSnapshot& catalogue, size_t index) {
    if (index < catalogue.overviewItems.size() && catalogue.overviewItems[index]) {
        if (const auto& label = catalogue.overviewItems[index]->infoLabel) return *label;
    }
    return "Page " + std::to_string(index + 1);
}

// Page id by the same pairing with the overview rows; ReportDiff derives ids by this rule for
// reports that do not write them.
std::string pageId(const CatalogueSnapshot& catalogue, size_t index) {
    std::optional<std::string> icon;
    if (index < catalogue.overviewItems.size() && catalogue.overviewItems[index]) {
        icon = catalogue.overviewItems[index]->icon;
    }
    return pageIdentifier(icon, index);
}

// A row without a key gives "", which rowIdentifiers names "row".
std::vector<std::string> rowKeysOf(const std::vector<const SysInfoData*>& rows) {
    std::vector<std::string> keys;
    for (const auto* row : rows) keys.push_back(row->keyName.value_or(""));
    return keys;
}

// Only null items are skipped; unlike the text form, display flags are ignored. Ids and rows come
// from the same filtered list, so they stay aligned by index.
std::vector<const SysInfoData*> presentRows(const ItemList& items) {
    std::vector<const SysInfoData*> rows;
    for (const auto& item : items) {
        if (item) rows.push_back(item.get());
    }
    return rows;
}

} // namespace

std::string terminalText(std::string_view text) { return escapedForTerminal(text); }

// "_icon" is stripped only when something is left: "cpu_icon" gives "cpu", while "_icon" alone at
// index 0 gives "page1".
std::string pageIdentifier(const std::optional<std::string>& overviewIcon, size_t index) {
    constexpr std::string_view kIconSuffix = "_icon";
    if (overviewIcon && overviewIcon->size() > kIconSuffix.size() && overviewIcon->ends_with(kIconSuffix)) {
        return overviewIcon->substr(0, overviewIcon->size() - kIconSuffix.size());
    }
    return "page" + std::to_string(index + 1);
}

// Two passes: the first counts each key, the second numbers only keys seen more than once, from 1
// in row order. Empty keys and the key "row" share one base and one count.
std::vector<std::string> rowIdentifiers(std::string_view pageId, const std::vector<std::string>& keys) {
    std::map<std::string, size_t> occurrences;
    for (const auto& key : keys) ++occurrences[key.empty() ? "row" : key];
    std::map<std::string, size_t> seen;
    std::vector<std::string> ids;
    for (const auto& key : keys) {
        const std::string base = key.empty() ? "row" : key;
        std::string id = std::string(pageId) + "." + base;
        if (occurrences[base] > 1) id += "." + std::to_string(++seen[base]);
        ids.push_back(std::move(id));
    }
    return ids;
}

// Reads the bundled schema file byte for byte; nothing when the resource is missing or cannot be
// opened.
std::optional<std::string> reportSchemaText() {
    const auto path = NSBundle::mainBundle().pathForResource("report.schema", "json");
    if (!path) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Parsed without exceptions; text that is not JSON, or JSON that is not an object, gives nothing.
std::optional<nlohmann::ordered_json> reportSchema() {
    const auto text = reportSchemaText();
    if (!text) return std::nullopt;
    auto schema = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (schema.is_discarded() || !schema.is_object()) return std::nullopt;
    return schema;
}

// Order of the text: what was redacted, the version line, the overview, then one block per detail
// page. Overview rows are written whatever their display flag; page rows only when shown.
std::string reportText(const CatalogueSnapshot& catalogue) {
    std::string out;
    if (!catalogue.redacted.empty()) {
        out += "Hidden before sharing: ";
        for (size_t i = 0; i < catalogue.redacted.size(); ++i)
            out += (i ? ", " : "") + terminalText(catalogue.redacted[i]);
        out += ".\n\n";
    }
    out += "Tavrin " + terminalText(catalogue.version) + "\n";

    std::vector<const SysInfoData*> overview;
    for (const auto& item : catalogue.overviewItems) {
        if (item) overview.push_back(item.get());
    }
    if (!overview.empty()) {
        out += "\nOverview\n";
        // The overview gets its own value column, apart from those of the detail pages.
        const size_t column = widestLabel(overview);
        for (const auto* row : overview) appendRow(out, "  ", *row, column);
    }

    for (size_t i = 0; i < catalogue.detailPages.size(); ++i) {
        out += "\n" + terminalText(pageTitle(catalogue, i)) + "\n";
        const auto sections = groupBySection(catalogue.detailPages[i]);
        // One value column per page, so that the sections of a page line up with each other.
        size_t column = 0;
        for (const auto& section : sections) column = widestLabel(section.rows, column);
        for (const auto& section : sections) {
            out += "  " + terminalText(section.name) + "\n";
            for (const auto* row : section.rows) appendRow(out, "    ", *row, column);
        }
    }
    return out;
}

std::string reportJSON(const CatalogueSnapshot& catalogue) {
    std::string out;
    // 64 KiB is reserved so that a typical report is built without repeated growth of the string.
    out.reserve(64 * 1024);
    JsonWriter json(out);
    json.beginObject();
    json.textMember("schemaVersion", kReportSchemaVersion);
    json.textMember("generator", "Tavrin " + catalogue.version);
    // "redacted" and "hardwareTests" are written only when they hold something; the other members
    // always are.
    if (!catalogue.redacted.empty()) {
        json.key("redacted");
        json.beginArray();
        for (const auto& kind : catalogue.redacted) json.text(kind);
        json.endArray();
    }
    json.textMember("version", catalogue.version);
    json.key("overview");
    json.beginArray();
    const auto overview = presentRows(catalogue.overviewItems);
    const auto overviewIds = rowIdentifiers("overview", rowKeysOf(overview));
    for (size_t r = 0; r < overview.size(); ++r) writeRow(json, *overview[r], overviewIds[r], true);
    json.endArray();
    json.key("pages");
    json.beginArray();
    for (size_t i = 0; i < catalogue.detailPages.size(); ++i) {
        const std::string id = pageId(catalogue, i);
        const auto page = presentRows(catalogue.detailPages[i]);
        const auto ids = rowIdentifiers(id, rowKeysOf(page));
        json.beginObject();
        json.textMember("id", id);
        json.textMember("title", pageTitle(catalogue, i));
        json.key("rows");
        json.beginArray();
        for (size_t r = 0; r < page.size(); ++r) writeRow(json, *page[r], ids[r], false);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    if (!catalogue.hardwareTests.empty()) {
        json.key("hardwareTests");
        json.beginArray();
        for (const auto& result : catalogue.hardwareTests) {
            json.beginObject();
            json.textMember("test", result.test);
            json.textMember("result", hardwareTestOutcomeName(result.result));
            // The test time is written as its UTC time stamp text, not as seconds.
            json.textMember("time", hardwareTestTimeText(result.time));
            json.textMember("detail", result.detail);
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
    // The document ends with a line break.
    out += '\n';
    return out;
}

namespace {

// A label value as OpenMetrics quotes it: backslash, double quote and line feed escaped, and every byte that is
// not part of well-formed UTF-8 replaced, as the format allows UTF-8 only.
std::string metricLabelValue(std::string_view text) {
    // utf8SequenceLength gives 0 for a byte that starts no well-formed sequence; each such byte
    // becomes one U+FFFD and the scan moves one byte on.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = text[i];
        // Only single-byte sequences can be the three special characters, so bytes inside
        // multi-byte characters are copied unchanged.
        if (length == 1 && c == '\\')
            out += "\\\\";
        else if (length == 1 && c == '"')
            out += "\\\"";
        else if (length == 1 && c == '\n')
            out += "\\n";
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// Figures in the shortest form that reads back exactly, whatever the locale.
std::string metricNumber(const TypedFigure& figure) {
    // to_chars without a format gives the shortest text that reads back exactly (0.1 is "0.1"). 40
    // bytes hold any int64_t or double written that way.
    char digits[40];
    const auto written =
        std::visit([&](auto number) { return std::to_chars(digits, digits + sizeof digits, number); }, figure);
    return std::string(digits, written.ptr);
}

// The unit as a metric name ends with it: "ampere-hours" -> "ampere_hours", "degrees-celsius" -> "celsius".
std::string metricUnit(std::string_view unit) {
    // Every other unit only has its hyphens turned into underscores.
    if (unit == "degrees-celsius") return "celsius";
    std::string name(unit);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// labels is the text between the braces, ready to write; value is the number already formatted.
struct MetricSample {
    std::string labels;
    std::string value;
};

struct MetricFamily {
    std::string name;
    // help keeps the schema's unit spelling, while the family name uses the unit as converted by
    // metricUnit.
    std::string unit; // empty: a count
    std::string help;
    std::vector<MetricSample> samples;
};

// The same path isVolatile takes: $defs, keys, properties, then the key. Any missing or non-object
// step gives null.
const nlohmann::ordered_json* keySchema(const nlohmann::ordered_json& schema, const std::string& key) {
    const auto keys = schema.find("$defs");
    if (keys == schema.end() || !keys->is_object()) return nullptr;
    const auto defs = keys->find("keys");
    if (defs == keys->end() || !defs->is_object()) return nullptr;
    const auto properties = defs->find("properties");
    if (properties == defs->end() || !properties->is_object()) return nullptr;
    const auto entry = properties->find(key);
    return entry == properties->end() || !entry->is_object() ? nullptr : &*entry;
}

// A missing or non-text member reads as "".
std::string schemaText(const nlohmann::ordered_json& entry, const char* member) {
    const auto found = entry.find(member);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only lowercase ASCII letters, digits and '_' pass, and the empty name fails; a schema name with
// capitals or hyphens is skipped.
bool isMetricName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

// The first pass gathers info labels from every row of the overview and pages whose schema entry
// names "info". The second pass turns detail-page rows whose entry names a valid "metric" into
// samples, grouped into families by name in the order they first appear. Every sample carries the
// model and the page id as labels.
std::string reportOpenMetrics(const CatalogueSnapshot& catalogue, const nlohmann::ordered_json& schema) {
    std::string model;
    std::vector<std::pair<std::string, std::string>> infoLabels;
    const auto collectInfo = [&](const SysInfoData& row) {
        if (!row.keyName || !row.infoValue) return;
        const auto* entry = keySchema(schema, *row.keyName);
        const std::string label = entry ? schemaText(*entry, "info") : std::string();
        if (!isMetricName(label)) return;
        // The model is the first non-empty value of a row labelled "model"; it labels every
        // sample, and stays "" when there is none.
        if (label == "model" && model.empty()) model = *row.infoValue;
        // The first row for a label gives its value; later rows with the same label are ignored.
        for (const auto& [name, value] : infoLabels) {
            if (name == label) return;
        }
        infoLabels.emplace_back(label, *row.infoValue);
    };
    for (const auto& item : catalogue.overviewItems) {
        if (item) collectInfo(*item);
    }
    for (const auto& page : catalogue.detailPages) {
        for (const auto& item : page) {
            if (item) collectInfo(*item);
        }
    }

    std::vector<MetricFamily> families;
    // The first row that names a family fixes its unit and help; later rows only add samples.
    const auto familyNamed = [&](const std::string& name, const std::string& unit,
                                 const std::string& help) -> MetricFamily& {
        for (auto& family : families) {
            if (family.name == name) return family;
        }
        return families.emplace_back(MetricFamily{name, unit, help, {}});
    };
    for (size_t i = 0; i < catalogue.detailPages.size(); ++i) {
        const std::string labels =
            "model=\"" + metricLabelValue(model) + "\",page=\"" + metricLabelValue(pageId(catalogue, i)) + "\"";
        for (const auto& item : catalogue.detailPages[i]) {
            if (!item || !item->keyName) continue;
            const auto* entry = keySchema(schema, *item->keyName);
            if (!entry) continue;
            const std::string metric = schemaText(*entry, "metric");
            if (!isMetricName(metric)) continue;
            const std::string unit = metricUnit(schemaText(*entry, "unit"));
            // Example: the metric "temperature" with the unit "degrees-celsius" becomes the family
            // "tavrin_temperature_celsius", whose help ends "in degrees-celsius".
            const std::string help = "The " + *item->keyName + " row of the report" +
                                     (unit.empty() ? std::string() : " in " + schemaText(*entry, "unit"));
            const auto add = [&](const std::string& stem, const TypedFigure& figure) {
                // NaN and infinite doubles give no sample; integers always do.
                if (const auto* number = std::get_if<double>(&figure); number && !std::isfinite(*number)) return;
                const std::string name = "tavrin_" + stem + (unit.empty() ? std::string() : "_" + unit);
                familyNamed(name, unit, help).samples.push_back({labels, metricNumber(figure)});
            };
            // Only integer, double and field data give samples; text, boolean and absent data give
            // none.
            if (const auto* integer = std::get_if<int64_t>(&item->data))
                add(metric, *integer);
            else if (const auto* real = std::get_if<double>(&item->data))
                add(metric, *real);
            else if (const auto* fields = std::get_if<TypedFields>(&item->data)) {
                // The figures among the fields; names and unknown figures are no samples.
                for (const auto& [field, value] : *fields) {
                    // Field names must themselves be valid metric names: the metric "storage", the
                    // field "free" and the unit "bytes" give "tavrin_storage_free_bytes".
                    if (!isMetricName(field)) continue;
                    if (const auto* integer = std::get_if<int64_t>(&value))
                        add(metric + "_" + field, *integer);
                    else if (const auto* real = std::get_if<double>(&value))
                        add(metric + "_" + field, *real);
                }
            }
        }
    }

    std::string out;
    for (const auto& family : families) {
        out += "# TYPE " + family.name + " gauge\n";
        // The UNIT line is written only for a family with a unit, and it comes between TYPE and
        // HELP.
        if (!family.unit.empty()) out += "# UNIT " + family.name + " " + family.unit + "\n";
        out += "# HELP " + family.name + " " + family.help + "\n";
        for (const auto& sample : family.samples) out += family.name + "{" + sample.labels + "} " + sample.value + "\n";
    }
    // Names and versions as the labels of one gauge of value 1, as textfile collectors expect an info metric.
    out += "# TYPE tavrin_device_info gauge\n";
    out += "# HELP tavrin_device_info Names and versions of the device and of Tavrin\n";
    out += "tavrin_device_info{";
    // Each info label ends with a comma, because tavrin_version always comes last and closes the
    // label set.
    for (const auto& [name, value] : infoLabels) out += name + "=\"" + metricLabelValue(value) + "\",";
    out += "tavrin_version=\"" + metricLabelValue(catalogue.version) + "\"} 1\n";
    // "# EOF" ends the exposition, as OpenMetrics requires.
    out += "# EOF\n";
    return out;
}
