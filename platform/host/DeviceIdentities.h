// The device's own identities that a report shared in public must not carry: its host name and the serial numbers
// of the machine, its board, chassis and batteries, all under the device root.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DeviceIdentities {
    std::vector<std::string> hostNames;     // the node name of uname, and /etc/hostname when it differs
    std::vector<std::string> serialNumbers; // DMI, device tree and power-supply serials; placeholders left out
};

// Read on every call (a captured device may be chosen in between); missing files are simply left out.
DeviceIdentities deviceIdentities();

// A firmware placeholder such as "To Be Filled By O.E.M.", "0000000" or "Not Specified" identifies nothing.
bool isPlaceholderSerial(const std::string& text);

} // namespace host
