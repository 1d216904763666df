// The redacted report of the captured phone and laptop: no address, Wi-Fi name, BSSID, serial or host name of the
// device tree is left in any form of the report (HTML preview and mail, text, JSON), every other row is the same
// as without redaction, and the command line's --redact and --offline do what they say.
#include "InfoCatalogue.h"
#include "ReportBuilder.h"
#include "ReportFormats.h"
#include "ReportRedaction.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "reachability/Reachability.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using nlohmann::json;

// What the device tree says about its identities, read here independently of the code under test.
std::vector<std::string> identitiesOfTree(const std::filesystem::path& root) {
    std::vector<std::string> found;
    const auto description = json::parse(testsupport::readFile(root / "device.json"));
    for (const auto& interface : description.value("interfaces", json::array())) {
        for (const auto& address : interface.value("addresses", json::array())) found.push_back(address["address"]);
    }
    for (const auto& wifi : description.value("wifi", json::array())) {
        for (const char* key : {"ssid", "bssid"}) {
            if (wifi.contains(key)) found.push_back(wifi[key]);
        }
    }
    if (description.contains("uname") && description["uname"].contains("nodename")) {
        found.push_back(description["uname"]["nodename"]);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const auto name = entry.path().filename().string();
        if (name.find("serial") == std::string::npos) continue;
        auto text = testsupport::readFile(entry.path());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
        if (!text.empty()) found.push_back(text);
    }
    return found;
}

struct Forms {
    std::string preview, mail, text, json;
};

Forms writeEveryForm(const ItemList& overview, const PageList& pages) {
    const CatalogueSnapshot snapshot{"1.0.0 (1)", overview, pages};
    return {buildReport(ReportVariant::Preview, pages, currentReportFacts()),
            buildReport(ReportVariant::Mail, pages, currentReportFacts()), reportText(snapshot), reportJSON(snapshot)};
}

class ReportRedactionDevices : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportRedactionDevices, NoIdentityLeftAndEveryOtherRowUnchanged) {
    const auto tree = testsupport::deviceFixture(GetParam());
    testsupport::ScopedDeviceRoot root(tree);
    InfoCatalogue catalogue;
    catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    catalogue.internetReachable = Reachability::reachabilityForInternetConnection();
    catalogue.buildCatalogue(catalogue.internetReachable->currentReachabilityStatus());

    const auto identities = identitiesOfTree(tree);
    ASSERT_GE(identities.size(), 3u) << "the capture has addresses and a host name";
    const auto plain = writeEveryForm(*catalogue.overviewItems(), *catalogue.detailPages());
    const auto redacted = redactedCatalogue(*catalogue.overviewItems(), *catalogue.detailPages());
    const auto hidden = writeEveryForm(redacted.overviewItems, redacted.detailPages);

    bool anyShownBefore = false;
    for (const auto& identity : identities) {
        anyShownBefore = anyShownBefore || plain.text.find(identity) != std::string::npos;
        for (const auto* form : {&hidden.preview, &hidden.mail, &hidden.text, &hidden.json}) {
            EXPECT_THAT(*form, Not(HasSubstr(identity))) << identity << " in\n" << *form;
        }
    }
    EXPECT_TRUE(anyShownBefore) << "the capture's report shows an address without redaction";

    // Row by row, through the JSON form that carries every row: only rows that held an identity differ.
    const auto before = json::parse(plain.json);
    const auto after = json::parse(hidden.json);
    ASSERT_EQ(before["pages"].size(), after["pages"].size());
    EXPECT_EQ(before["overview"], after["overview"]);
    for (size_t p = 0; p < before["pages"].size(); ++p) {
        const auto& rowsBefore = before["pages"][p]["rows"];
        const auto& rowsAfter = after["pages"][p]["rows"];
        ASSERT_EQ(rowsBefore.size(), rowsAfter.size());
        for (size_t r = 0; r < rowsBefore.size(); ++r) {
            auto expected = rowsBefore[r];
            const std::string value = expected["value"].is_string() ? expected["value"].get<std::string>() : "";
            const bool heldIdentity = std::any_of(identities.begin(), identities.end(), [&](const std::string& id) {
                return value.find(id) != std::string::npos;
            });
            if (heldIdentity) {
                EXPECT_THAT(rowsAfter[r]["value"].get<std::string>(), HasSubstr(kRedactionMark)) << rowsAfter[r].dump();
                expected["value"] = rowsAfter[r]["value"];
                // A text row's typed value is the same text, hidden alike.
                if (expected["data"].is_string()) {
                    EXPECT_THAT(rowsAfter[r]["data"].get<std::string>(), HasSubstr(kRedactionMark))
                        << rowsAfter[r].dump();
                    expected["data"] = rowsAfter[r]["data"];
                }
            }
            EXPECT_EQ(rowsAfter[r], expected) << "page " << p << " row " << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CapturedDevices, ReportRedactionDevices, ::testing::Values("pinephone", "thinkpad-t14"));

// The command line: --redact in the program's own output, and --offline asks no update server and says so.
TEST(ReportRedactionCommandLine, RedactAndOfflineOptions) {
    testsupport::TempDir home;
    // An update host that cannot answer: without --offline the launch would log its failure.
    home.write("config/tavrin/Settings.json", R"({"updateHost": "127.0.0.1:9", "requestTimeout": 2})");
    const auto tree = testsupport::deviceFixture("thinkpad-t14");
    const std::string command = "XDG_CONFIG_HOME='" + (home.path() / "config").string() + "' HOME='" +
                                home.path().string() + "' '" + (testsupport::binaryDir() / "tavrin").string() +
                                "' report --redact --offline --format text --device-root '" + tree.string() + "' 2>'" +
                                (home.path() / "err").string() + "'";
    int status = -1;
    const std::string out = testsupport::commandOutput(command, &status);
    ASSERT_EQ(status, 0) << testsupport::readFile(home.path() / "err");
    const auto err = testsupport::readFile(home.path() / "err");

    EXPECT_THAT(err, HasSubstr("offline")) << err;
    EXPECT_THAT(err, Not(HasSubstr("Error:"))) << "no update request was made:\n" << err;
    EXPECT_THAT(out, HasSubstr("    SSID             " + std::string(kRedactionMark) + "\n")) << out;
    for (const auto& identity : identitiesOfTree(tree)) EXPECT_THAT(out, Not(HasSubstr(identity))) << identity;
    EXPECT_THAT(out, HasSubstr("ThinkPad T14")) << "other rows stay";
}

} // namespace
