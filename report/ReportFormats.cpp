// Text and JSON forms of the catalogue for the command line.
#include "ReportFormats.h"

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

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there does not start one.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte (no overlong forms, no surrogates)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Text as it may reach a terminal: every control character (C0, DEL and the C1 range U+0080 to U+009F) and every
// byte that is not part of well-formed UTF-8 is written as \xNN, byte by byte, so that a value can neither move
// the cursor nor start an escape sequence. Line breaks are the caller's: see appendRow.
std::string terminalText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        const bool control = c < 0x20 || c == 0x7F || c1;
        if (length == 0 || control) {
            const size_t bytes = length == 0 ? 1 : length;
            for (size_t k = 0; k < bytes; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            }
            i += bytes;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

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
    std::string out = "Tavrin " + terminalText(catalogue.version) + "\n";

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
