// Information items: the factories, the link-row constructor and modify-by-key on both containers.
#include "InfoCatalogue.h"

#include <gtest/gtest.h>

namespace {

class ItemsTest : public ::testing::Test {
protected:
    InfoCatalogue catalogue;

    SysInfoItem row(const std::string& key, const std::string& value, bool debug = true) {
        return catalogue.getNewItemList_valueForKey_sectionForItem_labelForKey_DisplayThisInfo_ReportThisInfo_DebugThisInfo(
            key, value, "Section", "Label", true, true, debug);
    }
};

TEST_F(ItemsTest, UnitFormJoinsValueAndUnitOrLeavesValueAbsent) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string unit;
        std::optional<std::string> expected;
    } cases[] = {
        {"value and unit", "7.4", "mm", "7.4 mm"},
        {"empty unit keeps the space", "85 %", "", "85 % "},
        {"empty value", "", "mm", std::nullopt},
        {"absent value", std::nullopt, "mm", std::nullopt},
    };
    for (const auto& c : cases) {
        auto page = catalogue.getNewItemList_valueForKey_sectionForItem_labelForKey_unitForValue_DisplayThisInfo_ReportThisInfo_DebugThisInfo(
            "k", c.value, "S", "L", c.unit, true, true, true);
        auto overview = catalogue.getNewItemList_valueForKey_labelForKey_unitForValue_itemIcon_DisplayThisInfo_ReportThisInfo_DebugThisInfo(
            "k", c.value, "L", c.unit, "icon", true, true, true);
        EXPECT_EQ(page->infoValue, c.expected) << c.name;
        EXPECT_EQ(overview->infoValue, c.expected) << c.name;
        EXPECT_EQ(page->section, "S");
        EXPECT_FALSE(page->icon);
        EXPECT_EQ(overview->icon, "icon");
        EXPECT_FALSE(overview->section);
    }
}

TEST_F(ItemsTest, FactoriesSetFlagsKeyAndUntranslatedLabel) {
    auto item = catalogue.getNewItemList_valueForKey_labelForKey_itemIcon_DisplayThisInfo_ReportThisInfo_DebugThisInfo(
        "deviceModel", std::nullopt, "No such label anywhere", "device_icon", true, false, true);
    EXPECT_EQ(item->keyName, "deviceModel");
    EXPECT_EQ(item->infoLabel, "No such label anywhere");
    EXPECT_FALSE(item->infoValue);
    EXPECT_EQ(item->infoType, 0);
    EXPECT_TRUE(item->displayInfo);
    EXPECT_FALSE(item->reportInfo);
    EXPECT_TRUE(item->debugInfo);
}

TEST_F(ItemsTest, LinkRowHasTypeOneAndNoFlags) {
    auto link = SysInfoData::initWithLabel_ItemValue_ItemLink("Web", "tavrin.example", "https://tavrin.example/");
    EXPECT_EQ(link->infoType, 1);
    EXPECT_FALSE(link->displayInfo || link->reportInfo || link->debugInfo);
    EXPECT_FALSE(link->keyName);
    EXPECT_EQ(link->link, "https://tavrin.example/");
}

TEST_F(ItemsTest, ModifyOnOverviewChangesOnlyTheFirstMatch) {
    ItemList overview{row("battery", "a"), row("battery", "b")};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(overview, "battery", "85 %", false, true);
    EXPECT_EQ(overview[0]->infoValue, "85 %");
    EXPECT_FALSE(overview[0]->displayInfo);
    EXPECT_EQ(overview[1]->infoValue, "b");
}

TEST_F(ItemsTest, ModifyOnPagesChangesFirstMatchOfEveryPageAndNeverDebug) {
    PageList pages{{row("ipAddresses", "1", false), row("ipAddresses", "2", false)}, {row("other", "x")},
                   {row("ipAddresses", "3", false)}};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(pages, "ipAddresses", "new", true, false);
    EXPECT_EQ(pages[0][0]->infoValue, "new");
    EXPECT_EQ(pages[0][1]->infoValue, "2");
    EXPECT_EQ(pages[2][0]->infoValue, "new");
    EXPECT_FALSE(pages[0][0]->reportInfo);
    EXPECT_FALSE(pages[0][0]->debugInfo);
    EXPECT_EQ(pages[1][0]->infoValue, "x");
}

TEST_F(ItemsTest, ModifyWithUnknownKeyChangesNothing) {
    PageList pages{{row("a", "1")}};
    ItemList overview{row("a", "1")};
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(pages, "zzz", "new", false, false);
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(overview, "zzz", "new", false, false);
    EXPECT_EQ(pages[0][0]->infoValue, "1");
    EXPECT_TRUE(pages[0][0]->displayInfo);
    EXPECT_EQ(overview[0]->infoValue, "1");
}

} // namespace
