// Text and JSON forms of the catalogue for the command line.
#include "ReportFormats.h"

#include "foundation/TextEncoding.h"

#include <nlohmann/json.hpp>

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

// Text as it may reach a terminal (foundation/TextEncoding.h): a value can neither move the cursor, start an
// escape sequence nor reorder the line. Line breaks are the caller's: see appendRow.
std::string terminalText(std::string_view text) { return textencoding::terminalSafe(text); }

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

nlohmann::ordered_json rowJSON(const SysInfoData& item, bool overview) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["key"] = optionalText(item.keyName);
    row["label"] = optionalText(item.infoLabel);
    row["value"] = optionalText(item.infoValue);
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

} // namespace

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
    if (!catalogue.redacted.empty()) document["redacted"] = catalogue.redacted;
    document["version"] = catalogue.version;
    document["overview"] = nlohmann::ordered_json::array();
    for (const auto& item : catalogue.overviewItems) {
        if (item) document["overview"].push_back(rowJSON(*item, true));
    }
    document["pages"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < catalogue.detailPages.size(); ++i) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& item : catalogue.detailPages[i]) {
            if (item) rows.push_back(rowJSON(*item, false));
        }
        document["pages"].push_back({{"title", pageTitle(catalogue, i)}, {"rows", std::move(rows)}});
    }
    // Texts read from the device may hold bytes that are not UTF-8; they are replaced rather than failing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
