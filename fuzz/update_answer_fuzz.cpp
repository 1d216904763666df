// The device-record update answer: any bytes the update endpoint may send, parsed as the answer is and applied
// to the probe's property dictionary.
#include "FuzzSupport.h"

#include "deviceBase.h"
#include "foundation/NSJSONSerialization.h"

#include <new>

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::scratch();
    static deviceBase probe{deviceBase::OfflineTag{}};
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
