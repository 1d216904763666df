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
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using textencoding::utf8SequenceLength;

// Text as it may reach a terminal (host/TextEncoding.h): a value can neither move the cursor, start an
// escape sequence nor reorder the line. Line breaks are the caller's: see appendRow.
std::string escapedForTerminal(std::string_view text) { return textencoding::terminalSafe(text); }

std::string optionalTerminalText(const std::optional<std::string>& text) {
    return text ? terminalText(std::string_view(*text)) : std::string();
}

struct Section {
    std::string name;
    std::vector<const SysInfoData*> rows;
};

// The detail page's grouping: rows not shown are skipped; a row joins the section of its name made first.
std::vector<Section> groupBySection(const ItemList& page) {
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
    const std::string label = optionalTerminalText(row.infoLabel);
    out += indent;
    out += label;
    const std::string_view value = row.infoValue ? std::string_view(*row.infoValue) : std::string_view();
    if (value.empty()) {
        out += '\n';
        return;
    }
    out.append(labelColumn - displayWidth(label) + 2, ' ');
    const std::string continuation = std::string(indent) + std::string(labelColumn + 2, ' ');
    size_t start = 0;
    while (true) {
        const size_t end = value.find('\n', start);
        out += terminalText(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
        out += continuation;
    }
}

size_t widestLabel(const std::vector<const SysInfoData*>& rows, size_t widest = 0) {
    for (const auto* row : rows) widest = std::max(widest, displayWidth(optionalTerminalText(row->infoLabel)));
    return widest;
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// A single typed value as JSON; a figure that is not finite is written as null.
template <typename T>
nlohmann::ordered_json scalarJSON(const T& typed) {
    if constexpr (std::is_same_v<T, std::monostate>) {
        return nullptr;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(typed)) return nullptr;
        return typed;
    } else {
        return typed;
    }
}

nlohmann::ordered_json typedJSON(const TypedValue& value) {
    return std::visit(
        [](const auto& typed) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, TypedFields>) {
                nlohmann::ordered_json fields = nlohmann::ordered_json::object();
                for (const auto& [name, field] : typed)
                    fields[name] = std::visit([](const auto& f) { return scalarJSON(f); }, field);
                return fields;
            } else {
                return scalarJSON(typed);
            }
        },
        value);
}

// Why a row has no typed value, as the report schema spells it; a row without a recorded reason is not present.
std::string_view absenceText(const SysInfoData& item) {
    const auto text = absenceJSONText(item.absence);
    return text.empty() ? std::string_view("not-present") : text;
}

nlohmann::ordered_json rowJSON(const SysInfoData& item, const std::string& id, bool overview) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["id"] = id;
    row["key"] = optionalText(item.keyName);
    row["label"] = optionalText(item.infoLabel);
    row["value"] = optionalText(item.infoValue);
    row["data"] = typedJSON(item.data);
    row["absent"] = row["data"].is_null() ? nlohmann::ordered_json(absenceText(item)) : nlohmann::ordered_json(nullptr);
    if (overview) {
        row["icon"] = optionalText(item.icon);
    } else {
        row["section"] = optionalText(item.section);
    }
    row["display"] = item.displayInfo;
    row["report"] = item.reportInfo;
    row["debug"] = item.debugInfo;
    return row;
}

std::string pageTitle(const CatalogueSnapshot& catalogue, size_t index) {
    if (index < catalogue.overviewItems.size() && catalogue.overviewItems[index]) {
        if (const auto& label = catalogue.overviewItems[index]->infoLabel) return *label;
    }
    return "Page " + std::to_string(index + 1);
}

std::string pageId(const CatalogueSnapshot& catalogue, size_t index) {
    std::optional<std::string> icon;
    if (index < catalogue.overviewItems.size() && catalogue.overviewItems[index]) {
        icon = catalogue.overviewItems[index]->icon;
    }
    return pageIdentifier(icon, index);
}

std::vector<std::string> rowKeysOf(const std::vector<const SysInfoData*>& rows) {
    std::vector<std::string> keys;
    for (const auto* row : rows) keys.push_back(row->keyName.value_or(""));
    return keys;
}

std::vector<const SysInfoData*> presentRows(const ItemList& items) {
    std::vector<const SysInfoData*> rows;
    for (const auto& item : items) {
        if (item) rows.push_back(item.get());
    }
    return rows;
}

} // namespace

std::string terminalText(std::string_view text) { return escapedForTerminal(text); }

std::string pageIdentifier(const std::optional<std::string>& overviewIcon, size_t index) {
    constexpr std::string_view kIconSuffix = "_icon";
    if (overviewIcon && overviewIcon->size() > kIconSuffix.size() && overviewIcon->ends_with(kIconSuffix)) {
        return overviewIcon->substr(0, overviewIcon->size() - kIconSuffix.size());
    }
    return "page" + std::to_string(index + 1);
}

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

std::optional<std::string> reportSchemaText() {
    const auto path = NSBundle::mainBundle().pathForResource("report.schema", "json");
    if (!path) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<nlohmann::ordered_json> reportSchema() {
    const auto text = reportSchemaText();
    if (!text) return std::nullopt;
    auto schema = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (schema.is_discarded() || !schema.is_object()) return std::nullopt;
    return schema;
}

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
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["schemaVersion"] = kReportSchemaVersion;
    document["generator"] = "Tavrin " + catalogue.version;
    if (!catalogue.redacted.empty()) document["redacted"] = catalogue.redacted;
    document["version"] = catalogue.version;
    document["overview"] = nlohmann::ordered_json::array();
    const auto overview = presentRows(catalogue.overviewItems);
    const auto overviewIds = rowIdentifiers("overview", rowKeysOf(overview));
    for (size_t r = 0; r < overview.size(); ++r)
        document["overview"].push_back(rowJSON(*overview[r], overviewIds[r], true));
    document["pages"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < catalogue.detailPages.size(); ++i) {
        const std::string id = pageId(catalogue, i);
        const auto page = presentRows(catalogue.detailPages[i]);
        const auto ids = rowIdentifiers(id, rowKeysOf(page));
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (size_t r = 0; r < page.size(); ++r) rows.push_back(rowJSON(*page[r], ids[r], false));
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = id;
        entry["title"] = pageTitle(catalogue, i);
        entry["rows"] = std::move(rows);
        document["pages"].push_back(std::move(entry));
    }
    if (!catalogue.hardwareTests.empty()) {
        nlohmann::ordered_json tests = nlohmann::ordered_json::array();
        for (const auto& result : catalogue.hardwareTests) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            entry["test"] = result.test;
            entry["result"] = hardwareTestOutcomeName(result.result);
            entry["time"] = hardwareTestTimeText(result.time);
            entry["detail"] = result.detail;
            tests.push_back(std::move(entry));
        }
        document["hardwareTests"] = std::move(tests);
    }
    // Texts read from the device may hold bytes that are not UTF-8; they are replaced rather than failing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// A label value as OpenMetrics quotes it: backslash, double quote and line feed escaped, and every byte that is
// not part of well-formed UTF-8 replaced, as the format allows UTF-8 only.
std::string metricLabelValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = text[i];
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
    char digits[40];
    const auto written =
        std::visit([&](auto number) { return std::to_chars(digits, digits + sizeof digits, number); }, figure);
    return std::string(digits, written.ptr);
}

// The unit as a metric name ends with it: "ampere-hours" -> "ampere_hours", "degrees-celsius" -> "celsius".
std::string metricUnit(std::string_view unit) {
    if (unit == "degrees-celsius") return "celsius";
    std::string name(unit);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

struct MetricSample {
    std::string labels;
    std::string value;
};

struct MetricFamily {
    std::string name;
    std::string unit; // empty: a count
    std::string help;
    std::vector<MetricSample> samples;
};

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

std::string schemaText(const nlohmann::ordered_json& entry, const char* member) {
    const auto found = entry.find(member);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool isMetricName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

std::string reportOpenMetrics(const CatalogueSnapshot& catalogue, const nlohmann::ordered_json& schema) {
    std::string model;
    std::vector<std::pair<std::string, std::string>> infoLabels;
    const auto collectInfo = [&](const SysInfoData& row) {
        if (!row.keyName || !row.infoValue) return;
        const auto* entry = keySchema(schema, *row.keyName);
        const std::string label = entry ? schemaText(*entry, "info") : std::string();
        if (!isMetricName(label)) return;
        if (label == "model" && model.empty()) model = *row.infoValue;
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
            const std::string help = "The " + *item->keyName + " row of the report" +
                                     (unit.empty() ? std::string() : " in " + schemaText(*entry, "unit"));
            const auto add = [&](const std::string& stem, const TypedFigure& figure) {
                if (const auto* number = std::get_if<double>(&figure); number && !std::isfinite(*number)) return;
                const std::string name = "tavrin_" + stem + (unit.empty() ? std::string() : "_" + unit);
                familyNamed(name, unit, help).samples.push_back({labels, metricNumber(figure)});
            };
            if (const auto* integer = std::get_if<int64_t>(&item->data))
                add(metric, *integer);
            else if (const auto* real = std::get_if<double>(&item->data))
                add(metric, *real);
            else if (const auto* fields = std::get_if<TypedFields>(&item->data)) {
                // The figures among the fields; names and unknown figures are no samples.
                for (const auto& [field, value] : *fields) {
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
        if (!family.unit.empty()) out += "# UNIT " + family.name + " " + family.unit + "\n";
        out += "# HELP " + family.name + " " + family.help + "\n";
        for (const auto& sample : family.samples) out += family.name + "{" + sample.labels + "} " + sample.value + "\n";
    }
    // Names and versions as the labels of one gauge of value 1, as textfile collectors expect an info metric.
    out += "# TYPE tavrin_device_info gauge\n";
    out += "# HELP tavrin_device_info Names and versions of the device and of Tavrin\n";
    out += "tavrin_device_info{";
    for (const auto& [name, value] : infoLabels) out += name + "=\"" + metricLabelValue(value) + "\",";
    out += "tavrin_version=\"" + metricLabelValue(catalogue.version) + "\"} 1\n";
    out += "# EOF\n";
    return out;
}
