// Redaction proven on every captured device: each gets a host name, serials in DMI, the device tree and a power
// supply, the machine id, a product UUID, hardware addresses in every common notation, IPv4 and IPv6 addresses
// in every form (compressed, with a zone, IPv4-mapped, EUI-64 from the planted hardware address) and the user's
// home folder in a path. "tavrin report --redact" must leave none of them in the HTML, mail HTML, text or JSON
// report, change no row that held none of them, and say what kinds it hid.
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

constexpr const char* kHostName = "plantedhost7q";
constexpr const char* kHome = "/home/plantuser";
const std::vector<std::string> kPlanted = {
    kHostName,
    "PLSER00017",                           // DMI product serial
    "PLSER00028",                           // DMI board serial
    "PLSER00039",                           // DMI chassis serial
    "4c4c4544-0035-4410-8052-b4c04f4e4d32", // product UUID
    "PLDTSER0448",                          // device-tree serial
    "PLBAT00559",                           // power-supply serial
    "0f3c9a7d2b1e4c8fa6d5e4c3b2a19087",     // machine id
    "02:1b:63:84:45:e6",
    "02-1B-63-84-45-E6",
    "021b.6384.45e6",
    "2:1b:63:84:45:e6",
    "1b:63ff:fe84:45e6", // the EUI-64 identifier of that hardware address
    "10.9.8.7",
    "2001:db8:77::5",
    "fe80::1b:63ff:fe84:45e6%wlan0",
    "::ffff:10.9.8.8",
    "plantuser",
};
// Free text carrying the addresses, as a system file might.
const std::string kFreeText = "Planted addr:10.9.8.7 mac 02-1B-63-84-45-E6 cisco 021b.6384.45e6 short 2:1b:63:84:45:e6 "
                              "v6 2001:db8:77::5 zone fe80::1b:63ff:fe84:45e6%wlan0 mapped ::ffff:10.9.8.8 eui "
                              "1b:63ff:fe84:45e6 at /home/plantuser/x";

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << content;
}

void plant(const fs::path& root) {
    writeFile(root / "etc/hostname", std::string(kHostName) + "\n");
    writeFile(root / "etc/machine-id", kPlanted[7] + "\n");
    const fs::path dmi = root / "sys/class/dmi/id";
    writeFile(dmi / "product_serial", kPlanted[1] + "\n");
    writeFile(dmi / "board_serial", kPlanted[2] + "\n");
    writeFile(dmi / "chassis_serial", kPlanted[3] + "\n");
    writeFile(dmi / "product_uuid", kPlanted[4] + "\n");
    writeFile(dmi / "product_version", kFreeText + "\n");
    writeFile(root / "proc/device-tree/serial-number", kPlanted[5] + std::string(1, '\0'));
    writeFile(root / "sys/class/power_supply/BAT7/type", "Battery\n");
    writeFile(root / "sys/class/power_supply/BAT7/serial_number", kPlanted[6] + "\n");
    // os-release names the system in a row every device has.
    std::string osRelease = testsupport::readFile(root / "etc/os-release");
    osRelease = std::regex_replace(osRelease, std::regex("^(PRETTY_)?NAME=.*$", std::regex::multiline), "");
    writeFile(root / "etc/os-release", "NAME=\"" + kFreeText + "\"\nPRETTY_NAME=\"" + kFreeText + "\"\n" + osRelease);

    json description = json::object();
    if (fs::exists(root / "device.json")) description = json::parse(testsupport::readFile(root / "device.json"));
    description["uname"]["nodename"] = kHostName;
    description["wifi"] = json::array({{{"interface", "wlan0"}, {"ssid", "PlantedNet"}, {"bssid", kPlanted[8]}}});
    json interfaces = description.value("interfaces", json::array());
    interfaces.push_back({{"name", "wlan0"},
                          {"type", "wlan"},
                          {"flags", {"UP", "BROADCAST", "RUNNING", "MULTICAST", "LOWER_UP"}},
                          {"addresses",
                           {{{"family", "ipv4"}, {"address", "10.9.8.7"}},
                            {{"family", "ipv6"}, {"address", "2001:db8:77::5"}},
                            {{"family", "ipv6"}, {"address", "fe80::1b:63ff:fe84:45e6"}}}}});
    description["interfaces"] = interfaces;
    writeFile(root / "device.json", description.dump());
}

std::vector<std::string> capturedDevices() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(testsupport::fixturesDir() / "devices"))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PlantedIdentity : public ::testing::TestWithParam<std::string> {
protected:
    testsupport::TempDir dir;
    fs::path root = dir.path() / "device";
    std::map<std::string, std::string> environment;

    void SetUp() override {
        fs::copy(testsupport::deviceFixture(GetParam()), root, fs::copy_options::recursive);
        plant(root);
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
