// The catalogue builder: the eight overview items and the eight detail pages, made once at launch from the row
// tables below. A table row names its section, key, label, where its value comes from, its unit, whether it goes
// into the e-mailed report, and the condition under which it exists. Values are display texts made here, once.
#include "InfoCatalogue.h"

#include "CameraProbe.h"
#include "deviceBase.h"

#include "foundation/NSString.h"
#include "uikit/UIDevice.h"

#include <map>
#include <span>

namespace {

using CameraDictionary = std::map<std::string, std::shared_ptr<DeviceCameraData>>;

// What every row's value and condition may consult; the probe results that several rows share are asked once.
struct BuildContext {
    const deviceBase& db;
    bool metric;
    std::string systemName; // the operating system's own name ("Debian GNU/Linux")
    std::string systemVersion;
    bool recentSystem; // the system version passes the camera probe's version rule
    long connectionStatus;
    bool wiredRoute; // the default route leaves through a wired interface
    InfoCatalogue::AddressRowValues addresses;
    std::optional<CameraDictionary> cameras;
    bool hasCellular;
};

using Compute = std::optional<std::string> (*)(const BuildContext&);
using Condition = bool (*)(const BuildContext&);

// Where a row's value comes from: a database property, a fixed text, or a computation over the context.
struct ValueSource {
    const char* property = nullptr;
    const char* text = nullptr;
    Compute compute = nullptr;

    std::optional<std::string> resolve(const BuildContext& context) const {
        if (property) return context.db.getPropertyValue(property);
        if (text) return std::string(text);
        if (compute) return compute(context);
        return std::nullopt;
    }
};
constexpr ValueSource property(const char* key) { return {key, nullptr, nullptr}; }
constexpr ValueSource fixed(const char* text) { return {nullptr, text, nullptr}; }
constexpr ValueSource computed(Compute compute) { return {nullptr, nullptr, compute}; }
constexpr ValueSource noValue() { return {}; }

struct OverviewRow {
    const char* key;
    const char* label;
    ValueSource value;
    const char* unit; // nullptr: the form without a unit
};

struct PageRow {
    const char* section;
    const char* key;
    const char* label;
    ValueSource value;
    const char* unit = nullptr; // nullptr: the form without a unit
    bool debug = true;
    Condition when = nullptr; // nullptr: always made
    bool shown = true;        // display and report flags
    int addressSlot = -1;     // which of InfoCatalogue::addressRows this row is; -1: none
};

struct PageSpec {
    const char* name;
    const char* icon;
    std::span<const PageRow> rows;
};

// ---- values ----

// The probe answers 0 for a figure it could not read. A volume of 0 bytes, a machine with 0 MiB or 0 free MiB of
// memory and one without a processor do not exist, so these rows then stay without a value rather than show a
// made-up 0.
std::optional<std::string> memoryModel(const BuildContext& c) {
    if (c.db.getRealMemorySize() == 0) return std::nullopt;
    return NSString::stringWithFormat("%llu GB", c.db.getMemorySize());
}
std::optional<std::string> connectionText(const BuildContext& c) {
    switch (c.connectionStatus) {
    case 2: return "Cellular";
    case 1: return c.wiredRoute ? "Ethernet" : "Wi-Fi";
    default: return "Not Found";
    }
}
std::optional<std::string> batteryLevel(const BuildContext& c) { return c.db.getBatteryLevel(); }
std::optional<std::string> batteryStatus(const BuildContext& c) { return c.db.getBatteryStatus(); }
std::optional<std::string> overviewSystemVersion(const BuildContext& c) {
    return NSString::stringWithFormat("%@ %@", c.systemName, c.systemVersion);
}
std::optional<std::string> systemName(const BuildContext& c) { return c.systemName; }
std::optional<std::string> systemVersion(const BuildContext& c) { return c.systemVersion; }
std::optional<std::string> cellularText(const BuildContext& c) { return c.hasCellular ? "Yes" : "No"; }

// Imperial dimensions: the stored millimetres and grams converted. A missing or empty field stays without a
// value, as a unit row does for any missing field, rather than reading as 0.00.
template <const char* Key, std::string (*Convert)(std::string_view)>
std::optional<std::string> converted(const BuildContext& c) {
    auto stored = c.db.getPropertyValue(Key);
    if (!stored || stored->empty()) return std::nullopt;
    return Convert(*stored);
}
constexpr char kWidth[] = "deviceWidth";
constexpr char kHeight[] = "deviceHeight";
constexpr char kDepth[] = "deviceDepth";
constexpr char kWeight[] = "deviceWeight";
template <const char* Key>
std::optional<std::string> inches(const BuildContext& c) {
    return converted<Key, deviceBase::mmToInches>(c);
}
template <const char* Key>
std::optional<std::string> ounces(const BuildContext& c) {
    return converted<Key, deviceBase::gToOunches>(c);
}

std::optional<std::string> activeCores(const BuildContext& c) {
    const auto count = c.db.getActiveProcessorCount();
    if (count == 0) return std::nullopt;
    return NSString::stringWithFormat("%lu", count);
}
std::optional<std::string> totalStorage(const BuildContext& c) {
    const auto size = c.db.getRealMemorySize();
    if (size == 0) return std::nullopt;
    return deviceBase::sizeToReadable(size);
}
std::optional<std::string> freeStorage(const BuildContext& c) {
    if (c.db.getRealMemorySize() == 0) return std::nullopt; // the attributes could not be read: no free figure
    return deviceBase::sizeToReadable(c.db.getFreeMemorySize());
}
std::optional<std::string> totalRAM(const BuildContext& c) {
    const auto mebibytes = c.db.getTotalRAMSize();
    if (mebibytes == 0) return std::nullopt;
    return NSString::stringWithFormat("%llu MB", mebibytes);
}
std::optional<std::string> freeRAM(const BuildContext& c) {
    const auto mebibytes = c.db.getFreeRAMSize();
    if (mebibytes == 0) return std::nullopt;
    return NSString::stringWithFormat("%llu MB", mebibytes);
}

// Camera capture rows. A position without a camera has no record; its rows then show no value (rather than a
// made-up "0 x 0").
const DeviceCameraData* camera(const BuildContext& c, const char* position) {
    if (!c.cameras) return nullptr;
    auto it = c.cameras->find(position);
    return it == c.cameras->end() ? nullptr : it->second.get();
}
template <const char* Position>
std::optional<std::string> maxStill(const BuildContext& c) {
    const auto* record = camera(c, Position);
    if (!record) return std::nullopt;
    return NSString::stringWithFormat("%ld x %ld", record->maxStillResolutionWidth, record->maxStillResolutionHeight);
}
template <const char* Position>
std::optional<std::string> minShutter(const BuildContext& c) {
    const auto* record = camera(c, Position);
    return record ? record->minShutterSpeed : std::nullopt;
}
template <const char* Position>
std::optional<std::string> maxShutter(const BuildContext& c) {
    const auto* record = camera(c, Position);
    return record ? record->maxShutterSpeed : std::nullopt;
}
constexpr char kBack[] = "backcamera";
constexpr char kFront[] = "frontcamera";

template <int Slot>
std::optional<std::string> address(const BuildContext& c) {
    return c.addresses.values[Slot];
}
std::optional<std::string> wifiSSID(const BuildContext& c) { return c.db.currentWifiSSID(); }
std::optional<std::string> wifiBSSID(const BuildContext& c) { return c.db.currentWifiBSSID(); }

std::optional<std::string> osBuild(const BuildContext& c) { return c.db.getOSBuildNumber(); }
std::optional<std::string> multitasking(const BuildContext&) {
    return UIDevice::currentDevice().isMultitaskingSupported() ? "Yes" : "No";
}
std::optional<std::string> activeTime(const BuildContext& c) { return c.db.getUptime(); }
std::optional<std::string> upTime(const BuildContext& c) { return c.db.getRealUptime(); }

// ---- conditions ----

// A property compared with the empty text: an absent property is not equal to it.
bool propertyIsEmptyText(const BuildContext& c, const char* key) {
    auto value = c.db.getPropertyValue(key);
    return value && value->empty();
}
bool cpuSpeedShown(const BuildContext& c) { return !propertyIsEmptyText(c, "cpuSpeed"); }
bool gpuSpeedShown(const BuildContext& c) { return !propertyIsEmptyText(c, "gpuSpeed"); }
bool metric(const BuildContext& c) { return c.metric; }
bool imperial(const BuildContext& c) { return !c.metric; }
bool noBackCamera(const BuildContext& c) { return propertyIsEmptyText(c, "backMp"); }
bool backCamera(const BuildContext& c) { return !noBackCamera(c); }
bool backAperture(const BuildContext& c) { return backCamera(c) && !propertyIsEmptyText(c, "backApp"); }
bool noFrontCamera(const BuildContext& c) { return propertyIsEmptyText(c, "frontMp"); }
bool frontCamera(const BuildContext& c) { return !noFrontCamera(c); }
bool frontAperture(const BuildContext& c) { return frontCamera(c) && c.db.getPropertyValue("frontApp").has_value(); }
bool recent(const BuildContext& c) { return c.recentSystem; }
bool cellular(const BuildContext& c) { return c.hasCellular; }
bool hasOSState(const BuildContext& c) { return c.db.getPropertyValue("iOSState").has_value(); }
bool unlocked(const BuildContext& c) { return c.db.isUnlocked(); }
bool wiredInterface(const BuildContext& c) { return c.addresses.hasWiredInterface; }

// The unit of a row, if it has one: nullptr is the form without a unit, "" a unit that adds only the space.
std::optional<std::string> unitOf(const char* unit) { return unit ? std::optional<std::string>(unit) : std::nullopt; }

// ---- the tables ----
// One row per line, as the tables are read.
// clang-format off

const OverviewRow kOverview[] = {
    {"deviceModel", "Device", property("deviceModel"), nullptr},
    {"cpuType", "Processor", property("cpuType"), nullptr},
    {"memoryModel", "Memory", computed(memoryModel), nullptr},
    {"screenSize", "Display", property("screenSize"), nullptr},
    {"backMp", "Camera", property("backMp"), "MegaPixels"},
    {"currentConnection", "Network", computed(connectionText), nullptr},
    {"battery", "Battery", computed(batteryLevel), nullptr},
    {"systemVersion", "Operating System", computed(overviewSystemVersion), nullptr},
};

const PageRow kDevicePage[] = {
    {"Basic Properties", "deviceModel", "Device", property("deviceModel")},
    {"Basic Properties", "connector", "Dock Connector", property("connector")},
    {"Basic Properties", "simCard", "SIM Card Type", property("simCard")},
    {"Basic Properties", "deviceString", "Device String", property("deviceString")},
    {"Basic Properties", "deviceId", "Device Id", property("deviceId")},
    {"Basic Properties", "released", "Released", property("released")},
    {"Capabilities", "hasCellular", "Cellular", computed(cellularText)},
    {"Capabilities", "hasGPS", "GPS", property("hasGPS")},
    {"Capabilities", "hasNFC", "NFC", property("hasNFC")},
    {"Capabilities", "hasForceTouch", "Force Touch", property("hasForceTouch")},
    {"Bluetooth", "bluetoothVersion", "Version", property("bluetoothVersion")},
    {"Bluetooth", "bluetoothController", "Controller", property("bluetoothController")},
    {"Bluetooth", "smartBluetooth", "Bluetooth Smart (LE)", property("smartBluetooth")},
    {"Physical Properties", "waterResist", "Water resistant", property("waterResist"), ""},
    {.section = "Physical Properties", .key = "deviceWidth", .label = "Width", .value = property("deviceWidth"), .unit = "mm", .when = metric},
    {.section = "Physical Properties", .key = "deviceHeight", .label = "Height", .value = property("deviceHeight"), .unit = "mm", .when = metric},
    {.section = "Physical Properties", .key = "deviceDepth", .label = "Depth", .value = property("deviceDepth"), .unit = "mm", .when = metric},
    {.section = "Physical Properties", .key = "deviceWeight", .label = "Weight", .value = property("deviceWeight"), .unit = "g", .when = metric},
    {.section = "Physical Properties", .key = "deviceWidth", .label = "Width", .value = computed(inches<kWidth>), .unit = "inches", .when = imperial},
    {.section = "Physical Properties", .key = "deviceHeight", .label = "Height", .value = computed(inches<kHeight>), .unit = "inches", .when = imperial},
    {.section = "Physical Properties", .key = "deviceDepth", .label = "Depth", .value = computed(inches<kDepth>), .unit = "inches", .when = imperial},
    {.section = "Physical Properties", .key = "deviceWeight", .label = "Weight", .value = computed(ounces<kWeight>), .unit = "ounces", .when = imperial},
};

const PageRow kProcessorPage[] = {
    {"CPU Properties", "cpuType", "CPU", property("cpuType")},
    {.section = "CPU Properties", .key = "cpuSpeed", .label = "Speed", .value = property("cpuSpeed"), .unit = "MHz", .when = cpuSpeedShown},
    {"CPU Properties", "cpuManuf", "Manufacturer", property("cpuManuf")},
    {"CPU Properties", "cpuInstset", "Instruction Set", property("cpuInstset")},
    {"CPU Properties", "cpuMicro", "Microarchitecture", property("cpuMicro")},
    {"CPU Properties", "cpuSize", "Technology", property("cpuSize")},
    {"CPU Properties", "totalCores", "Core Count", property("totalCpuCoreCount")},
    {"CPU Properties", "activeCores", "Active Core Count", computed(activeCores)},
    {"CPU Properties", "neuralEngine", "Neural Engine", property("neuralEngine")},
    {"CPU Properties", "neuralCores", "Neural Cores", property("neuralCores")},
    {"GPU Properties", "gpuType", "GPU Type", property("gpuType")},
    {"GPU Properties", "gpuCores", "GPU Cores", property("gpuCores")},
    {.section = "GPU Properties", .key = "gpuSpeed", .label = "GPU Speed", .value = property("gpuSpeed"), .unit = "MHz", .when = gpuSpeedShown},
    {"Co-processor Properties", "coProcessor", "Co-processor", property("coProcessor")},
};

const PageRow kMemoryPage[] = {
    {"Storage Information", "memoryModel", "Device Model", computed(memoryModel)},
    {"Storage Information", "totalStorage", "Total Storage", computed(totalStorage)},
    {"Storage Information", "freeStorage", "Available Storage", computed(freeStorage)},
    {"RAM Information", "totalRAM", "Total RAM", computed(totalRAM)},
    {"RAM Information", "freeRAM", "Available RAM", computed(freeRAM)},
};

const PageRow kDisplayPage[] = {
    {"Screen Size", "screenSize", "Screen Size", property("screenSize")},
    {"Screen Size", "aspectRatio", "Aspect Ratio", property("aspectRatio")},
    {"Screen Size", "PPI", "Pixel Density", property("PPI"), "PPI"},
    {"Screen Parameters", "verticalRes", "Vertical Resolution", property("verticalRes"), "Pixels"},
    {"Screen Parameters", "horizontalRes", "Horizontal Resolution", property("horizontalRes"), "Pixels"},
    {"Screen Parameters", "contrast", "Contrast", property("contrast")},
    {"Screen Parameters", "brightness", "Brightness", property("brightness"), "cd/m²"},
    {"Screen Parameters", "technology", "Technology", property("technology")},
    {"Screen Parameters", "refresh", "Refresh Rate", property("refresh")},
    {"Screen Parameters", "colorGamut", "Color Gamut", property("colorGamut")},
};

const PageRow kCameraPage[] = {
    {.section = "Back Camera", .key = "", .label = "No back camera available", .value = fixed(""), .when = noBackCamera},
    {.section = "Back Camera", .key = "backMp", .label = "Resolution", .value = property("backMp"), .unit = "MegaPixels", .when = backCamera},
    {.section = "Back Camera", .key = "backApp", .label = "Aperture", .value = property("backApp"), .when = backAperture},
    {.section = "Back Camera", .key = "backMaxVideo", .label = "Max Video Resolution", .value = property("backMaxVideo"), .when = backCamera},
    {.section = "Back Camera", .key = "backMaxFps", .label = "Max Video Speed", .value = property("backMaxFps"), .when = backCamera},
    {.section = "Back Camera", .key = "backOpticalIS", .label = "Optical Stabilization", .value = property("backOpticalIS"), .when = backCamera},
    {.section = "Back Camera", .key = "backMaxStill", .label = "Max Photo Resolution", .value = computed(maxStill<kBack>), .when = recent},
    {.section = "Back Camera", .key = "backMinShutter", .label = "Shortest Exposure Value", .value = computed(minShutter<kBack>), .when = recent},
    {.section = "Back Camera", .key = "backMaxShutter", .label = "Longest Exposure Value", .value = computed(maxShutter<kBack>), .when = recent},
    {.section = "Front Camera", .key = "", .label = "No front camera available", .value = fixed(""), .when = noFrontCamera},
    {.section = "Front Camera", .key = "frontMp", .label = "Resolution", .value = property("frontMp"), .unit = "MegaPixels", .when = frontCamera},
    {.section = "Front Camera", .key = "frontApp", .label = "Aperture", .value = property("frontApp"), .when = frontAperture},
    {.section = "Front Camera", .key = "frontMaxVideo", .label = "Max Video Resolution", .value = property("frontMaxVideo"), .when = frontCamera},
    {.section = "Front Camera", .key = "frontMaxFps", .label = "Max Video Speed", .value = property("frontMaxFps"), .when = frontCamera},
    {.section = "Front Camera", .key = "frontOpticalIS", .label = "Optical Stabilization", .value = property("frontOpticalIS"), .when = frontCamera},
    {.section = "Front Camera", .key = "frontMaxStill", .label = "Max Photo Resolution", .value = computed(maxStill<kFront>), .when = recent},
    {.section = "Front Camera", .key = "frontMinShutter", .label = "Shortest Exposure Value", .value = computed(minShutter<kFront>), .when = recent},
    {.section = "Front Camera", .key = "frontMaxShutter", .label = "Longest Exposure Value", .value = computed(maxShutter<kFront>), .when = recent},
};

// The address and Wi-Fi identity rows stay out of the e-mailed report (debug false).
constexpr const auto& kAddress = InfoCatalogue::kAddressRowSpecs;
const PageRow kNetworkPage[] = {
    {.section = "Cellular", .key = "cellularCapabilities", .label = "Capabilities", .value = property("cellularCapabilities"), .when = cellular},
    {.section = "Cellular", .key = "baseband", .label = "Baseband", .value = property("baseband"), .when = cellular},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[0].label, .value = computed(address<0>), .debug = false, .addressSlot = 0},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[1].label, .value = computed(address<1>), .debug = false, .addressSlot = 1},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[2].label, .value = computed(address<2>), .debug = false, .addressSlot = 2},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[3].label, .value = computed(address<3>), .debug = false, .addressSlot = 3},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[4].label, .value = computed(address<4>), .debug = false, .when = wiredInterface, .addressSlot = 4},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[5].label, .value = computed(address<5>), .debug = false, .when = wiredInterface, .addressSlot = 5},
    {.section = "Wi-Fi Details", .key = "currentWifiSSID", .label = "SSID", .value = computed(wifiSSID), .debug = false},
    {.section = "Wi-Fi Details", .key = "currentWifiBSSID", .label = "BSSID", .value = computed(wifiBSSID), .debug = false},
    {"Wi-Fi Details", "wifiType", "Capabilities", property("wifiType")},
    {"Wi-Fi Details", "wifiController", "Controller", property("wifiController")},
};

// The "Battery Details" rows start hidden and without a value; the power-source handler fills and shows them
// from the first captured record on, except "batteryDebugData", which it keeps hidden from the page and the
// preview. All of them go into the e-mailed report.
const PageRow kBatteryPage[] = {
    {"Battery", "batteryStatus", "Status", computed(batteryStatus), ""},
    {"Battery", "batteryLevel", "Level", computed(batteryLevel), ""},
    {"Battery", "batteryVoltage", "Voltage", property("batteryVoltage"), "V"},
    {"Battery", "batteryCapacity", "Capacity", property("batteryCapacity"), "mAh"},
    {.section = "Battery Details", .key = "designCapacity", .label = "Design Capacity", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "currentCapacity", .label = "Current Capacity", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "wearLevel", .label = "Wear Level", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "instantAmperage", .label = "Instant Amperage", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "batteryVoltageDetect", .label = "Measured Voltage", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "batteryCycleCount", .label = "Cycle Count", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "temperature", .label = "Temperature", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "adapterType", .label = "Adapter", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "adapterPower", .label = "Adapter Power", .value = noValue(), .shown = false},
    {.section = "Battery Details", .key = "batteryDebugData", .label = "Battery Debug Data", .value = noValue(), .shown = false},
};

const PageRow kOperatingSystemPage[] = {
    {"Installed OS", "opSystemName", "Operating System", computed(systemName)},
    {"Installed OS", "opSystemVersion", "Version", computed(systemVersion)},
    {"Installed OS", "opSystemBuild", "Build Number", computed(osBuild)},
    {.section = "Installed OS", .key = "iOSState", .label = "OS State", .value = property("iOSState"), .when = hasOSState},
    {.section = "Installed OS", .key = "isUnlocked", .label = "Unlocked OS", .value = fixed("Yes"), .when = unlocked},
    {"Installed OS", "opMultitask", "Multitasking", computed(multitasking)},
    {"Current Session", "activeTime", "Active Time", computed(activeTime)},
    {"Current Session", "upTime", "Uptime", computed(upTime)},
    {"AI Capability", "aiCap", "Apple Inteligence", property("aiCap")},
    {"OS Compatibility", "initialOS", "Initial OS Version", property("initialOS")},
    {"OS Compatibility", "maxOS", "Max Supported OS Version", property("maxOS")},
};

// Page i and overview item i describe the same thing, so the two containers keep one order.
const PageSpec kPages[] = {
    {"Device", "device_icon", kDevicePage},
    {"Processor", "processor_icon", kProcessorPage},
    {"Memory", "memory_icon", kMemoryPage},
    {"Display", "display_icon", kDisplayPage},
    {"Camera", "camera_icon", kCameraPage},
    {"Network", "network_icon", kNetworkPage},
    {"Battery", "battery_icon", kBatteryPage},
    {"Operating System", "opsystem_icon", kOperatingSystemPage},
};
static_assert(std::size(kPages) == std::size(kOverview));
// clang-format on

} // namespace

void InfoCatalogue::buildCatalogue(long connectionStatus) {
    if (!db) db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    const std::string version = UIDevice::currentDevice().systemVersion();
    // The camera probe's own rule, so that measured cameras always get their rows.
    const bool recent = cameraprobe::runningSystemAllowsCameras(version);
    BuildContext context{*db,
                         usesMetricSystem,
                         UIDevice::currentDevice().systemName(),
                         version,
                         recent,
                         connectionStatus,
                         db->defaultRouteIsWired(),
                         currentAddressRowValues(*db),
                         db->detectDeviceCameras(),
                         db->hasCellular()};

    auto overview = overviewItems();
    if (!overview) {
        overview = std::make_shared<ItemList>();
        setOverviewItems(overview);
    }
    for (size_t i = 0; i < std::size(kOverview); ++i) {
        const auto& row = kOverview[i];
        const auto value = row.value.resolve(context);
        overview->push_back(makeRow(
            {.key = row.key, .label = row.label, .value = value, .unit = unitOf(row.unit), .icon = kPages[i].icon}));
    }

    auto pages = std::make_shared<PageList>();
    setDetailPages(pages);
    for (const auto& pageTable : kPages) {
        ItemList page;
        for (const auto& row : pageTable.rows) {
            if (row.when && !row.when(context)) continue;
            const auto value = row.value.resolve(context);
            auto item = makeRow({.key = row.key,
                                 .label = row.label,
                                 .value = value,
                                 .unit = unitOf(row.unit),
                                 .section = std::string(row.section),
                                 .display = row.shown,
                                 .report = row.shown,
                                 .debug = row.debug});
            if (row.addressSlot >= 0) addressRows[row.addressSlot] = item;
            page.push_back(std::move(item));
        }
        pages->push_back(std::move(page));
    }
}
