// Redaction proven on every captured device: each gets a host name, serials in DMI, the device tree and a power
// supply, the machine id, a product UUID, hardware addresses in every common notation, IPv4 and IPv6 addresses
// in every form (compressed, with a zone, IPv4-mapped, EUI-64 from the planted hardware address) and the user's
// home folder in a path. "tavrin report --redact" must leave none of them in the HTML, mail HTML, text or JSON
// report, change no row that held none of them, and say what kinds it hid.
#include "PlantedIdentity.h"
#include "ProcessRunner.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kHome = testsupport::kPlantedHome;
const std::vector<std::string>& kPlanted = testsupport::plantedIdentities();
using testsupport::capturedDevices;

class PlantedIdentity : public ::testing::TestWithParam<std::string> {
protected:
    testsupport::TempDir dir;
    fs::path root = dir.path() / "device";
    std::map<std::string, std::string> environment;

    void SetUp() override {
        fs::copy(testsupport::deviceFixture(GetParam()), root, fs::copy_options::recursive);
        testsupport::plantIdentities(root);
        environment = {{"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                       {"HOME", kHome},
                       {"LC_ALL", "en_US.UTF-8"},
                       {"TZ", "UTC"}};
    }
    std::string report(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"report", "--offline", "--device-root", root.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto result = testsupport::runProgram("tavrin", arguments, environment);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_P(PlantedIdentity, RedactedReportsHoldNoneOfItAndChangeNothingElse) {
    const std::vector<std::vector<std::string>> forms = {
        {"--format", "html"}, {"--format", "html", "--mail"}, {"--format", "text"}, {"--format", "json"}};
    // The unredacted JSON shows that the planted values do reach the report.
    const std::string plain = report({"--format", "json"});
    size_t shown = 0;
    for (const auto& value : kPlanted) shown += plain.find(value) != std::string::npos ? 1 : 0;
    EXPECT_GE(shown, 8u) << "most planted values reach the unredacted report";

    for (const auto& form : forms) {
        auto arguments = form;
        arguments.push_back("--redact");
        const std::string redacted = report(arguments);
        const std::string name = form.size() > 2 ? "mail" : form[1];
        for (const auto& value : kPlanted) EXPECT_THAT(redacted, Not(HasSubstr(value))) << GetParam() << " " << name;
        if (name != "json") // the JSON document lists the kinds in a member of its own
            EXPECT_THAT(redacted, HasSubstr("Hidden before sharing: IP addresses, hardware addresses"))
                << GetParam() << " " << name;
    }

    const json before = json::parse(plain);
    const json after = json::parse(report({"--format", "json", "--redact"}));
    ASSERT_TRUE(after.contains("redacted")) << GetParam();
    EXPECT_THAT(after["redacted"].get<std::vector<std::string>>(), ::testing::Contains("IP addresses"));
    ASSERT_EQ(before["pages"].size(), after["pages"].size());
    for (size_t p = 0; p < before["pages"].size(); ++p) {
        const auto& rowsBefore = before["pages"][p]["rows"];
        const auto& rowsAfter = after["pages"][p]["rows"];
        ASSERT_EQ(rowsBefore.size(), rowsAfter.size());
        for (size_t r = 0; r < rowsBefore.size(); ++r) {
            EXPECT_EQ(rowsBefore[r]["key"], rowsAfter[r]["key"]);
            if (rowsBefore[r]["value"] == rowsAfter[r]["value"]) continue;
            EXPECT_THAT(rowsAfter[r]["value"].get<std::string>(), HasSubstr("[hidden]"))
                << GetParam() << ": a changed row hides something: " << rowsBefore[r]["label"];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCapturedDevice, PlantedIdentity, ::testing::ValuesIn(capturedDevices()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
