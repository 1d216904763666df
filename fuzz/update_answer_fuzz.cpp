// The device-record update answer: any bytes the update endpoint may send, parsed as the answer is and applied
// to the probe's property dictionary; and the same bytes as the answer cached at an earlier launch, read back as
// the launch reads it.
#include "FuzzSupport.h"

#include "deviceBase.h"
#include "foundation/NSJSONSerialization.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <new>

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::scratch();
    static deviceBase probe{deviceBase::OfflineTag{}};
    // The bytes as a cached answer: whatever the file holds, a record comes back only for this very identifier.
    for (const std::string identifier : {std::string("Tavrin_fuzz"), probe.deviceIdentifier()}) {
        const auto file = deviceBase::answerCacheFile(identifier);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
        try {
            if (auto record = deviceBase::readCachedRecord(identifier)) {
                if (record->value("deviceIdentifier", std::string()) != identifier) std::abort();
                probe.populateDeviceStringWithJSON_forDeviceIdentifier(*record, identifier);
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    NSError error;
    const auto json = NSJSONSerialization::JSONObjectWithData(fuzzsupport::text(data, size), NSJSONReadingNone, &error);
    if (!json) return 0;
    try {
        // The corpus names its records "Tavrin_fuzz"; the machine's own identifier reaches the same code.
        probe.populateDeviceStringWithJSON_forDeviceIdentifier(*json, "Tavrin_fuzz");
        probe.populateDeviceStringWithJSON_forDeviceIdentifier(*json, probe.deviceIdentifier());
    } catch (const std::bad_alloc&) {
        return 0; // the update client catches this as well; anything else escaping is a fault
    }
    for (const char* key : {"deviceModel", "cpuType", "released", "screenSize", "backMp", "batteryCapacity"})
        (void)probe.getPropertyValue(key);
    return 0;
}
