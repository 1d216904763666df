// Information items: the row factory, the link-row constructor and modify-by-key on both containers.
#include "InfoCatalogue.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh catalogue, used only for its modify-by-key methods.
class ItemsTest : public ::testing::Test {
protected:
    InfoCatalogue catalogue;

    // A page row, since it carries a section and no icon. Flags default to debug true, and callers
    // pass false to test the debug flag.
    SysInfoItem row(const std::string& key, const std::string& value, bool debug = true) {
        return makeRow({.key = key, .label = "Label", .value = value, .section = "Section", .debug = debug});
    }
};

// Both the page form and the overview form must join value and unit the same way.
TEST_F(ItemsTest, UnitFormJoinsValueAndUnitOrLeavesValueAbsent) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> unit; // absent: the form without a unit
        std::optional<std::string> expected;
    } cases[] = {
        {"value and unit", "7.4", "mm", "7.4 mm"},
        {"empty unit keeps the space", "85 %", "", "85 % "},
        {"empty value", "", "mm", std::nullopt},
        {"absent value", std::nullopt, "mm", std::nullopt},
        {"no unit keeps an empty value", "", std::nullopt, ""},
        {"no unit keeps the value as it is", "7.4", std::nullopt, "7.4"},
    };
    for (const auto& c : cases) {
        auto page = makeRow({.key = "k", .label = "L", .value = c.value, .unit = c.unit, .section = "S"});
        // Passing an icon instead of a section makes the overview form: the icon is set and the
        // section is left absent, as the checks below require.
        auto overview = makeRow({.key = "k", .label = "L", .value = c.value, .unit = c.unit, .icon = "icon"});
        EXPECT_EQ(page->infoValue, c.expected) << c.name;
        EXPECT_EQ(overview->infoValue, c.expected) << c.name;
        EXPECT_EQ(page->section, "S");
        EXPECT_FALSE(page->icon);
        EXPECT_EQ(overview->icon, "icon");
        EXPECT_FALSE(overview->section);
    }
}

// The label is stored as given, untranslated, so a label found in no table survives unchanged.
TEST_F(ItemsTest, FactoriesSetFlagsKeyAndUntranslatedLabel) {
    auto item = makeRow({.key = "deviceModel",
                         .label = "No such label anywhere",
                         .value = std::nullopt,
                         .icon = "device_icon",
                         .report = false});
    EXPECT_EQ(item->keyName, "deviceModel");
    EXPECT_EQ(item->infoLabel, "No such label anywhere");
    EXPECT_FALSE(item->infoValue);
    // Rows are type 0. By default they are displayed and mailed in the debug report, and report
    // was turned off here.
    EXPECT_EQ(item->infoType, 0);
    EXPECT_TRUE(item->displayInfo);
    EXPECT_FALSE(item->reportInfo);
    EXPECT_TRUE(item->debugInfo);
}

// A link row has type 1, no key and every flag false, so the flag-driven code paths skip it.
TEST_F(ItemsTest, LinkRowHasTypeOneAndNoFlags) {
    auto link = SysInfoData::initWithLabel_ItemValue_ItemLink("Web", "tavrin.example", "https://tavrin.example/");
    EXPECT_EQ(link->infoType, 1);
    EXPECT_FALSE(link->displayInfo || link->reportInfo || link->debugInfo);
    EXPECT_FALSE(link->keyName);
    EXPECT_EQ(link->link, "https://tavrin.example/");
}

// Only the first item with the key in the overview list changes: its value and display flag are
// set, and the second duplicate keeps "b".
TEST_F(ItemsTest, ModifyOnOverviewChangesOnlyTheFirstMatch) {
    ItemList overview{row("battery", "a"), row("battery", "b")};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(overview, "battery", "85 %", false,
                                                                                    true);
    EXPECT_EQ(overview[0]->infoValue, "85 %");
    EXPECT_FALSE(overview[0]->displayInfo);
    EXPECT_EQ(overview[1]->infoValue, "b");
}

// On pages, the first match of each page is changed and later duplicates in the same page are not.
// The debug flag is set false whatever it was.
TEST_F(ItemsTest, ModifyOnPagesChangesFirstMatchOfEveryPageAndNeverDebug) {
    PageList pages{{row("ipAddresses", "1", false), row("ipAddresses", "2", false)},
                   {row("other", "x")},
                   {row("ipAddresses", "3", false)}};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(pages, "ipAddresses", "new", true,
                                                                                    false);
    EXPECT_EQ(pages[0][0]->infoValue, "new");
    EXPECT_EQ(pages[0][1]->infoValue, "2");
    EXPECT_EQ(pages[2][0]->infoValue, "new");
    EXPECT_FALSE(pages[0][0]->reportInfo);
    EXPECT_FALSE(pages[0][0]->debugInfo);
    EXPECT_EQ(pages[1][0]->infoValue, "x");
}

// An unknown key leaves values and flags untouched on both containers.
TEST_F(ItemsTest, ModifyWithUnknownKeyChangesNothing) {
    PageList pages{{row("a", "1")}};
    ItemList overview{row("a", "1")};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(pages, "zzz", "new", false, false);
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(overview, "zzz", "new", false,
                                                                                    false);
    EXPECT_EQ(pages[0][0]->infoValue, "1");
    EXPECT_TRUE(pages[0][0]->displayInfo);
    EXPECT_EQ(overview[0]->infoValue, "1");
}

} // namespace
