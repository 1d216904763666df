// A captured device with identities planted in it, for the tests that prove redaction: a host name, serials in
// DMI, the device tree and a power supply, the machine id, a product UUID, hardware addresses in every common
// notation, IPv4 and IPv6 addresses in every form (compressed, with a zone, IPv4-mapped, EUI-64 from the planted
// hardware address) and the user's home folder in a path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char* kPlantedHostName = "plantedhost7q";
// The home folder to run with, so that its user's name is one of the identities.
inline constexpr const char* kPlantedHome = "/home/plantuser";

// Every planted value, as it would appear in a report that did not hide it.
const std::vector<std::string>& plantedIdentities();
// Plants them in a copy of a captured device.
void plantIdentities(const std::filesystem::path& root);
// The names of the captured devices under tests/fixtures/devices.
std::vector<std::string> capturedDevices();

} // namespace testsupport
