// The planted identities and where they go in a device tree.
#include "PlantedIdentity.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// plantIdentities picks values by index, so the order matters: 0 is the host name, 1 to 3 the DMI
// serials, 4 the UUID, 5 the device-tree serial, 6 the power-supply serial, 7 the machine id and 8
// the first hardware-address notation. The other values reach the device only through kFreeText or
// the interface list.
const std::vector<std::string> kPlanted = {
    kPlantedHostName,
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

// Removes any existing file first, so a file copied from the captured device, or a symbolic link,
// is replaced rather than written through.
void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << content;
}

} // namespace

const std::vector<std::string>& plantedIdentities() { return kPlanted; }

void plantIdentities(const fs::path& root) {
    writeFile(root / "etc/hostname", std::string(kPlantedHostName) + "\n");
    writeFile(root / "etc/machine-id", kPlanted[7] + "\n");
    const fs::path dmi = root / "sys/class/dmi/id";
    writeFile(dmi / "product_serial", kPlanted[1] + "\n");
    writeFile(dmi / "board_serial", kPlanted[2] + "\n");
    writeFile(dmi / "chassis_serial", kPlanted[3] + "\n");
    writeFile(dmi / "product_uuid", kPlanted[4] + "\n");
    writeFile(dmi / "product_version", kFreeText + "\n");
    // A device-tree property string ends in a NUL byte, not a newline.
    writeFile(root / "proc/device-tree/serial-number", kPlanted[5] + std::string(1, '\0'));
    writeFile(root / "sys/class/power_supply/BAT7/type", "Battery\n");
    writeFile(root / "sys/class/power_supply/BAT7/serial_number", kPlanted[6] + "\n");
    // os-release names the system in a row every device has.
    std::string osRelease = readFile(root / "etc/os-release");
    // Drops the captured NAME and PRETTY_NAME rows, leaving empty lines. The planted rows written
    // first are then the only ones naming the system.
    osRelease = std::regex_replace(osRelease, std::regex("^(PRETTY_)?NAME=.*$", std::regex::multiline), "");
    writeFile(root / "etc/os-release", "NAME=\"" + kFreeText + "\"\nPRETTY_NAME=\"" + kFreeText + "\"\n" + osRelease);

    json description = json::object();
    // The captured description keeps its other fields. nodename is overwritten, wifi replaces any
    // captured list with one network, and a wlan0 interface is appended to the captured
    // interfaces.
    if (fs::exists(root / "device.json")) description = json::parse(readFile(root / "device.json"));
    description["uname"]["nodename"] = kPlantedHostName;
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

// Sorted because directory_iterator yields entries in no set order, so the device list comes out
// the same in every run.
std::vector<std::string> capturedDevices() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixturesDir() / "devices"))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
