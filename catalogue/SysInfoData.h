// One information item of the catalogue, and the two containers that hold the items.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Absence.h"
#include "TypedValue.h"

struct SysInfoData {
    int64_t id = 0;
    std::optional<std::string> keyName;
    std::optional<std::string> infoLabel;
    std::optional<std::string> infoValue; // display text, unit included
    Absence absence = Absence::none;      // why infoValue is empty; none while it has a value
    TypedValue data;                      // the same value typed, in its key's unit (see TypedValue.h)
    std::optional<std::string> icon;
    int64_t infoType = 0; // 0 information row, 1 link row
    bool displayInfo = false;
    bool reportInfo = false;
    bool debugInfo = false;
    std::optional<std::string> section;
    std::optional<std::string> link;

    // A link row (About page): label, value and link unchanged, infoType 1, every flag false.
    static std::shared_ptr<SysInfoData> initWithLabel_ItemValue_ItemLink(std::optional<std::string> label,
                                                                         std::optional<std::string> value,
                                                                         std::optional<std::string> link);
};

using SysInfoItem = std::shared_ptr<SysInfoData>;
using ItemList = std::vector<SysInfoItem>; // the overview list, and each page
using PageList = std::vector<ItemList>;    // the detail pages

// What one row is made of. A unit is joined to the value after one space (an absent or empty value stays absent); an
// overview item carries an icon, a page row a section.
struct RowSpec {
    std::string key;
    std::string label; // localised when the row is made
    std::optional<std::string> value;
    std::optional<std::string> unit;
    std::optional<std::string> section;
    std::optional<std::string> icon;
    bool display = true;
    bool report = true;
    bool debug = true;
};
SysInfoItem makeRow(const RowSpec& row);
