// Information items: the link-row constructor, the row factory and modify-by-key.
#include "SysInfoData.h"

#include "InfoCatalogue.h"
#include "PowerSession.h"

#include "foundation/NSBundle.h"

// Any field not set here keeps its default: no key, absence none, infoType otherwise 0, and every
// flag false.
std::shared_ptr<SysInfoData> SysInfoData::initWithLabel_ItemValue_ItemLink(std::optional<std::string> label,
                                                                           std::optional<std::string> value,
                                                                           std::optional<std::string> link) {
    auto item = std::make_shared<SysInfoData>();
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->link = std::move(link);
    item->infoType = 1;
    return item;
}

namespace {

// value, one space and the unit; absent when the value is absent or empty.
std::optional<std::string> joinUnit(const std::optional<std::string>& value, const std::string& unit) {
    // An empty value counts as absent so that a unit never stands alone: "16" with "GB" gives "16
    // GB", "" gives nothing.
    if (!value || value->empty()) return std::nullopt;
    return *value + " " + unit;
}

SysInfoItem makeItem(const std::string& key, std::optional<std::string> value, const std::string& label, bool display,
                     bool report, bool debug) {
    auto item = std::make_shared<SysInfoData>();
    // The label is localised once, here. The key is stored exactly as given, so the modify-by-key
    // functions must be called with the same spelling.
    item->infoLabel = NSLocalizedString(label);
    item->infoValue = std::move(value);
    // The builder says more exactly why, where it knows; a row made without a value has at least none to show.
    if (!item->infoValue) item->absence = Absence::notPresent;
    item->keyName = key;
    item->displayInfo = display;
    item->debugInfo = debug;
    item->reportInfo = report;
    return item;
}

// A new value clears any absence. A value that becomes absent turns a none into notPresent, but an
// absence already recorded (such as a failed read) is kept.
void assignValue(SysInfoData& item, const std::optional<std::string>& value, bool display, bool report) {
    item.infoValue = value;
    // A value that goes away again is no longer there; a failed read stays known as one.
    if (value)
        item.absence = Absence::none;
    else if (item.absence == Absence::none)
        item.absence = Absence::notPresent;
    item.displayInfo = display;
    item.reportInfo = report;
}

} // namespace

// Every catalogue owns a power session from the start, which the refreshers sample on each tick
// and battery event.
InfoCatalogue::InfoCatalogue() : powerSession(std::make_shared<PowerSession>()) {}
InfoCatalogue::~InfoCatalogue() = default;

// The unit is joined only when the spec has one; section and icon are copied as they are.
SysInfoItem makeRow(const RowSpec& row) {
    auto item = makeItem(row.key, row.unit ? joinUnit(row.value, *row.unit) : row.value, row.label, row.display,
                         row.report, row.debug);
    item->section = row.section;
    item->icon = row.icon;
    return item;
}

// Only the first item with the key is changed; null items are skipped, and an unknown key changes
// nothing.
void InfoCatalogue::modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(
    ItemList& container, std::string_view key, const std::optional<std::string>& newValue, bool display, bool report) {
    for (auto& item : container) {
        if (item && item->keyName == key) {
            assignValue(*item, newValue, display, report);
            return;
        }
    }
}

// Here the first match on each page is changed, so a key that appears on several pages is updated
// on every one of them.
void InfoCatalogue::modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(
    PageList& container, std::string_view key, const std::optional<std::string>& newValue, bool display, bool report) {
    for (auto& page : container) {
        for (auto& item : page) {
            if (item && item->keyName == key) {
                assignValue(*item, newValue, display, report);
                break;
            }
        }
    }
}

// Only the typed value is replaced; the text, absence and flags stay as they were.
void InfoCatalogue::modifyData_keyToSearch_newDataForKey(ItemList& container, std::string_view key,
                                                         const TypedValue& newData) {
    for (auto& item : container) {
        if (item && item->keyName == key) {
            item->data = newData;
            return;
        }
    }
}

// As with the values, each page has its first matching item updated.
void InfoCatalogue::modifyData_keyToSearch_newDataForKey(PageList& container, std::string_view key,
                                                         const TypedValue& newData) {
    for (auto& page : container) {
        for (auto& item : page) {
            if (item && item->keyName == key) {
                item->data = newData;
                break;
            }
        }
    }
}

// The lock guards only the pointer. The caller receives its own shared pointer, which keeps the
// list alive even if a setter replaces it, but reads and writes to the list itself go unguarded.
std::shared_ptr<ItemList> InfoCatalogue::overviewItems() const {
    std::lock_guard lock(containerMutex_);
    return overviewItems_;
}

// Replacing the list under the same mutex means a concurrent reader gets either the old list or
// the new one whole.
void InfoCatalogue::setOverviewItems(std::shared_ptr<ItemList> items) {
    std::lock_guard lock(containerMutex_);
    overviewItems_ = std::move(items);
}

std::shared_ptr<PageList> InfoCatalogue::detailPages() const {
    std::lock_guard lock(containerMutex_);
    return detailPages_;
}

void InfoCatalogue::setDetailPages(std::shared_ptr<PageList> pages) {
    std::lock_guard lock(containerMutex_);
    detailPages_ = std::move(pages);
}
