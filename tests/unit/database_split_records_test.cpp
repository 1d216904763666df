// The device database as the build splits it, one record a file: every identifier's file holds exactly the record a
// look-up in the whole database finds, and the folder says which database it was made from.
#include "DeviceRecordFile.h"
#include "deviceBase.h"
#include "foundation/NSBundle.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(DatabaseSplitRecords, EveryRecordStandsAloneAsTheWholeDatabaseHasIt) {
    const auto database = NSBundle::mainBundle().pathForResource("deviceData", "json");
    ASSERT_TRUE(database);
    const auto folder = database->parent_path() / "deviceData.records";
    EXPECT_EQ(testsupport::readFile(folder / "complete"), std::to_string(std::filesystem::file_size(*database)) + "\n");

    const auto whole = deviceBase::JSONFromFile();
    ASSERT_TRUE(whole && whole->contains("devices"));
    std::set<std::string> seen;
    for (const auto& record : (*whole)["devices"]) {
        const auto identifier = record["deviceIdentifier"].get<std::string>();
        if (!seen.insert(identifier).second) continue; // a look-up finds the first
        const auto split =
            nlohmann::json::parse(testsupport::readFile(folder / deviceRecordFileName(identifier)), nullptr, false);
        EXPECT_EQ(split, (nlohmann::json{{"devices", nlohmann::json::array({record})}})) << identifier;
    }
    EXPECT_GT(seen.size(), 50u) << "the shipped database";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.path().extension() == ".json";
    EXPECT_EQ(files, seen.size()) << "one file per identifier, and nothing else";
}

} // namespace
