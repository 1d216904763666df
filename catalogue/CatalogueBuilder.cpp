// The catalogue builder: the eight overview items and the eight detail pages, made once at launch from the row
// tables below. A table row names its section, key, label, where its value comes from, how its typed value is
// made, its unit, whether it goes into the e-mailed report, and the condition under which it exists. Values are
// display texts made here, once, and typed values beside them from the same figures.
#include "InfoCatalogue.h"

#include "CameraProbe.h"
#include "deviceBase.h"

#include "host/ReadOnce.h"
#include "foundation/NSString.h"
#include "uikit/UIDevice.h"

#include <algorithm>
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
    // Where the record and the machine are silent on a panel property: the screen the window is on.
    const std::map<std::string, std::string, std::less<>>* screen = nullptr;

    std::optional<std::string> property(std::string_view key) const {
        auto value = db.getPropertyValue(key);
        if ((!value || value->empty()) && screen) {
            if (const auto found = screen->find(key); found != screen->end()) return found->second;
        }
        return value;
    }
};

using Compute = std::optional<std::string> (*)(const BuildContext&);
using Condition = bool (*)(const BuildContext&);

// Where a row's value comes from: a database property, a fixed text, or a computation over the context.
struct ValueSource {
    const char* property = nullptr;
    const char* text = nullptr;
    Compute compute = nullptr;

    std::optional<std::string> resolve(const BuildContext& context) const {
        if (property) return context.property(property);
        if (text) return std::string(text);
        if (compute) return compute(context);
        return std::nullopt;
    }
};
constexpr ValueSource property(const char* key) { return {key, nullptr, nullptr}; }
constexpr ValueSource fixed(const char* text) { return {nullptr, text, nullptr}; }
constexpr ValueSource computed(Compute compute) { return {nullptr, nullptr, compute}; }
constexpr ValueSource noValue() { return {}; }

using ComputeData = TypedValue (*)(const BuildContext&);

// How a row's typed value is made, in the unit its key's report schema names: by default the row's value text
// itself (a name); a figure of the stored property behind the value (the database keeps figures as texts in a
// fixed unit per key: MHz, mm, mAh), scaled to the schema's unit; a stored "Yes" or "No"; or a computation over
// the probe's own numbers.
struct DataSource {
    enum class Kind { ValueText, Integer, Decimal, Truth, Computed } kind = Kind::ValueText;
    const char* property = nullptr; // nullptr: the property the row's value comes from
    double multiplier = 1;
    double divisor = 1;
    ComputeData compute = nullptr;

    TypedValue resolve(const BuildContext& context, const ValueSource& value,
                       const std::optional<std::string>& valueText) const {
        const char* key = property ? property : value.property;
        const auto stored = [&] { return key ? context.property(key) : std::nullopt; };
        switch (kind) {
        case Kind::ValueText:
            if (valueText && !valueText->empty()) return *valueText;
            return {};
        case Kind::Integer: return scaledFigure(stored(), multiplier, divisor, true);
        case Kind::Decimal: return scaledFigure(stored(), multiplier, divisor, false);
        case Kind::Truth: return storedTruth(stored());
        case Kind::Computed: return compute(context);
        }
        return {};
    }
};
constexpr DataSource name() { return {}; }
constexpr DataSource storedInteger(double multiplier = 1, const char* property = nullptr) {
    return {DataSource::Kind::Integer, property, multiplier, 1, nullptr};
}
constexpr DataSource storedDecimal(double multiplier, double divisor, const char* property = nullptr) {
    return {DataSource::Kind::Decimal, property, multiplier, divisor, nullptr};
}
constexpr DataSource storedTruth() { return {DataSource::Kind::Truth}; }
constexpr DataSource typed(ComputeData compute) { return {DataSource::Kind::Computed, nullptr, 1, 1, compute}; }

constexpr double kMega = 1e6;
constexpr double kMilli = 1e3;

struct OverviewRow {
    const char* key;
    const char* label;
    ValueSource value;
    DataSource data;
    const char* unit; // nullptr: the form without a unit
};

struct PageRow {
    const char* section;
    const char* key;
    const char* label;
    ValueSource value;
    DataSource data = name();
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
std::optional<std::string> batteryLevelRow(const BuildContext& c) { return c.db.getBatteryLevel(); }
std::optional<std::string> batteryStatus(const BuildContext& c) { return c.db.getBatteryStatus(); }
std::optional<std::string> overviewSystemVersion(const BuildContext& c) {
    return NSString::stringWithFormat("%@ %@", c.systemName, c.systemVersion);
}
// The operating system's row notes a container; the machine stays named by its own rows.
std::optional<std::string> systemName(const BuildContext& c) {
    if (c.db.getPropertyValue("inContainer")) return c.systemName + " (in a container)";
    return c.systemName;
}
// The version with the distribution's codename beside it where os-release gives one: "12 (bookworm)".
std::optional<std::string> systemVersionRow(const BuildContext& c) {
    const auto codename = deviceBase::getOSCodename();
    if (codename && !c.systemVersion.empty() && c.systemVersion.find(*codename) == std::string::npos)
        return c.systemVersion + " (" + *codename + ")";
    return c.systemVersion;
}
std::optional<std::string> kernelReleaseRow(const BuildContext&) { return deviceBase::getKernelRelease(); }
std::optional<std::string> hostName(const BuildContext&) { return deviceBase::getHostName(); }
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

// ---- typed values, from the probe's numbers ----

template <typename Number>
TypedValue optionalFigure(const std::optional<Number>& figure) {
    if (!figure) return {};
    return static_cast<int64_t>(*figure);
}
TypedValue memoryModelBytes(const BuildContext& c) {
    if (c.db.getRealMemorySize() == 0) return {};
    return static_cast<int64_t>(c.db.getMemorySize() * 1000000000ull); // the nominal capacity is in decimal GB
}
TypedValue totalStorageBytes(const BuildContext& c) {
    const auto size = c.db.getRealMemorySize();
    if (size == 0) return {};
    return static_cast<int64_t>(size);
}
TypedValue freeStorageBytes(const BuildContext& c) {
    if (c.db.getRealMemorySize() == 0) return {};
    return static_cast<int64_t>(c.db.getFreeMemorySize());
}
TypedValue totalRAMBytes(const BuildContext& c) {
    const auto mebibytes = c.db.getTotalRAMSize();
    if (mebibytes == 0) return {};
    return static_cast<int64_t>(mebibytes << 20);
}
TypedValue freeRAMBytes(const BuildContext& c) {
    const auto mebibytes = c.db.getFreeRAMSize();
    if (mebibytes == 0) return {};
    return static_cast<int64_t>(mebibytes << 20);
}
TypedValue batteryPercent(const BuildContext&) { return batteryPercentData(UIDevice::currentDevice().batteryLevel()); }
TypedValue cellularTruth(const BuildContext& c) { return c.hasCellular; }
TypedValue activeCoreCount(const BuildContext& c) {
    const auto count = c.db.getActiveProcessorCount();
    if (count == 0) return {};
    return static_cast<int64_t>(count);
}
template <const char* Position>
TypedValue maxStillPixels(const BuildContext& c) {
    const auto* record = camera(c, Position);
    if (!record) return {};
    return TypedFields{{"width", record->maxStillResolutionWidth}, {"height", record->maxStillResolutionHeight}};
}
template <const char* Position>
TypedValue minShutterSeconds(const BuildContext& c) {
    const auto* record = camera(c, Position);
    if (!record || !record->minShutterSeconds) return {};
    return *record->minShutterSeconds;
}
template <const char* Position>
TypedValue maxShutterSeconds(const BuildContext& c) {
    const auto* record = camera(c, Position);
    if (!record || !record->maxShutterSeconds) return {};
    return *record->maxShutterSeconds;
}
template <int Slot>
TypedValue addressData(const BuildContext& c) {
    return c.addresses.data(Slot);
}
TypedValue alwaysTrue(const BuildContext&) { return true; }
TypedValue multitaskingTruth(const BuildContext&) { return UIDevice::currentDevice().isMultitaskingSupported(); }
// A cache row: one cache's size and how many processors share one, each null where the machine does not say.
template <const char* Key>
TypedValue cacheData(const BuildContext& c) {
    const auto figures = c.db.cacheFigures(Key);
    if (!figures) return {};
    TypedFields fields;
    fields.emplace_back("size", figures->bytes ? TypedField(static_cast<int64_t>(*figures->bytes)) : TypedField());
    fields.emplace_back("sharedBy",
                        figures->sharedBy ? TypedField(static_cast<int64_t>(*figures->sharedBy)) : TypedField());
    return fields;
}
// A disk row: its size, the kind its text names and its model (null where the bus names none).
template <const char* Key>
TypedValue diskData(const BuildContext& c) {
    const auto figures = c.db.diskFigures(Key);
    if (!figures) return {};
    TypedFields fields;
    fields.emplace_back("size", static_cast<int64_t>(figures->bytes));
    fields.emplace_back("kind", figures->kind);
    fields.emplace_back("model", figures->model ? TypedField(*figures->model) : TypedField());
    return fields;
}
TypedValue uptimeSeconds(const BuildContext& c) { return optionalFigure(c.db.uptimeSeconds()); }
TypedValue realUptimeFigure(const BuildContext& c) { return optionalFigure(c.db.realUptimeSeconds()); }

// ---- conditions ----

// A row of the machine's own hardware that exists only where the machine has the part, or where a reader failed
// to read it (the row then says so).
template <const char* Key>
bool machineHas(const BuildContext& c) {
    return c.db.getPropertyValue(Key).has_value() || c.db.unreadableReason(Key).has_value();
}
constexpr char kCacheL1d[] = "cacheL1d";
constexpr char kCacheL1i[] = "cacheL1i";
constexpr char kCacheL2[] = "cacheL2";
constexpr char kCacheL3[] = "cacheL3";
constexpr char kDisk0[] = "disk0";
constexpr char kDisk1[] = "disk1";
constexpr char kDisk2[] = "disk2";
constexpr char kDisk3[] = "disk3";
constexpr char kDisk4[] = "disk4";
constexpr char kDisk5[] = "disk5";
constexpr char kDisk6[] = "disk6";
constexpr char kDisk7[] = "disk7";
static_assert(deviceBase::kDiskRowCount == 8);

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

// ---- absences ----

// The capture rows of a camera position that has no camera: they mean nothing on this machine.
constexpr std::string_view kCameraRowPrefixes[] = {"back", "front"};

// Why a row has no value: a failed read that the probe noted, a row about a camera the machine lacks, or else a
// value the machine does not have.
Absence absenceOf(std::string_view key, const BuildContext& c) {
    if (c.db.unreadableReason(key)) return Absence::unreadable;
    for (const auto prefix : kCameraRowPrefixes) {
        if (key.substr(0, prefix.size()) != prefix) continue;
        const char* position = prefix == "back" ? kBack : kFront;
        if (!camera(c, position)) return Absence::notApplicable;
    }
    return Absence::notPresent;
}
// The unit of a row, if it has one: nullptr is the form without a unit, "" a unit that adds only the space.
std::optional<std::string> unitOf(const char* unit) { return unit ? std::optional<std::string>(unit) : std::nullopt; }

// ---- the tables ----
// One row per line, as the tables are read.
// clang-format off

const OverviewRow kOverview[] = {
    {"deviceModel", "Device", property("deviceModel"), name(), nullptr},
    {"cpuType", "Processor", property("cpuType"), name(), nullptr},
    {"memoryModel", "Memory", computed(memoryModel), typed(memoryModelBytes), nullptr},
    {"screenSize", "Display", property("screenSize"), storedDecimal(0.0254, 1), nullptr},
    {"backMp", "Camera", property("backMp"), storedInteger(kMega), "MegaPixels"},
    {"currentConnection", "Network", computed(connectionText), name(), nullptr},
    {"battery", "Battery", computed(batteryLevelRow), typed(batteryPercent), nullptr},
    {"systemVersion", "Operating System", computed(overviewSystemVersion), name(), nullptr},
};

const PageRow kDevicePage[] = {
    {"Basic Properties", "deviceModel", "Device", property("deviceModel")},
    {"Basic Properties", "connector", "Dock Connector", property("connector")},
    {"Basic Properties", "simCard", "SIM Card Type", property("simCard")},
    {"Basic Properties", "deviceString", "Device String", property("deviceString")},
    {"Basic Properties", "deviceId", "Device Id", property("deviceId")},
    {"Basic Properties", "released", "Released", property("released")},
    {"Capabilities", "hasCellular", "Cellular", computed(cellularText), typed(cellularTruth)},
    {"Capabilities", "hasGPS", "GPS", property("hasGPS"), storedTruth()},
    {"Capabilities", "hasNFC", "NFC", property("hasNFC"), storedTruth()},
    {"Capabilities", "hasForceTouch", "Force Touch", property("hasForceTouch"), storedTruth()},
    {"Bluetooth", "bluetoothVersion", "Version", property("bluetoothVersion")},
    {"Bluetooth", "bluetoothController", "Controller", property("bluetoothController")},
    {"Bluetooth", "smartBluetooth", "Bluetooth Smart (LE)", property("smartBluetooth"), storedTruth()},
    {"Physical Properties", "waterResist", "Water resistant", property("waterResist"), name(), ""},
    {"Physical Properties", "deviceWidth", "Width", property("deviceWidth"), storedDecimal(1, kMilli), "mm", true, metric},
    {"Physical Properties", "deviceHeight", "Height", property("deviceHeight"), storedDecimal(1, kMilli), "mm", true, metric},
    {"Physical Properties", "deviceDepth", "Depth", property("deviceDepth"), storedDecimal(1, kMilli), "mm", true, metric},
    {"Physical Properties", "deviceWeight", "Weight", property("deviceWeight"), storedDecimal(1, kMilli), "g", true, metric},
    {"Physical Properties", "deviceWidth", "Width", computed(inches<kWidth>), storedDecimal(1, kMilli, "deviceWidth"), "inches", true, imperial},
    {"Physical Properties", "deviceHeight", "Height", computed(inches<kHeight>), storedDecimal(1, kMilli, "deviceHeight"), "inches", true, imperial},
    {"Physical Properties", "deviceDepth", "Depth", computed(inches<kDepth>), storedDecimal(1, kMilli, "deviceDepth"), "inches", true, imperial},
    {"Physical Properties", "deviceWeight", "Weight", computed(ounces<kWeight>), storedDecimal(1, kMilli, "deviceWeight"), "ounces", true, imperial},
};

const PageRow kProcessorPage[] = {
    {"CPU Properties", "cpuType", "CPU", property("cpuType")},
    {"CPU Properties", "cpuSpeed", "Speed", property("cpuSpeed"), storedInteger(kMega), "MHz", true, cpuSpeedShown},
    {"CPU Properties", "cpuManuf", "Manufacturer", property("cpuManuf")},
    {"CPU Properties", "cpuInstset", "Instruction Set", property("cpuInstset")},
    {"CPU Properties", "cpuMicro", "Microarchitecture", property("cpuMicro")},
    {"CPU Properties", "cpuSize", "Technology", property("cpuSize"), storedDecimal(1, 1e9)},
    {"CPU Properties", "totalCores", "Core Count", property("totalCpuCoreCount"), storedInteger()},
    {"CPU Properties", "activeCores", "Active Core Count", computed(activeCores), typed(activeCoreCount)},
    {"CPU Properties", "cacheL1d", "L1 Data Cache", property("cacheL1d"), typed(cacheData<kCacheL1d>), nullptr, true, machineHas<kCacheL1d>},
    {"CPU Properties", "cacheL1i", "L1 Instruction Cache", property("cacheL1i"), typed(cacheData<kCacheL1i>), nullptr, true, machineHas<kCacheL1i>},
    {"CPU Properties", "cacheL2", "L2 Cache", property("cacheL2"), typed(cacheData<kCacheL2>), nullptr, true, machineHas<kCacheL2>},
    {"CPU Properties", "cacheL3", "L3 Cache", property("cacheL3"), typed(cacheData<kCacheL3>), nullptr, true, machineHas<kCacheL3>},
    {"CPU Properties", "neuralEngine", "Neural Engine", property("neuralEngine")},
    {"CPU Properties", "neuralCores", "Neural Cores", property("neuralCores"), storedInteger()},
    {"GPU Properties", "gpuType", "GPU Type", property("gpuType")},
    {"GPU Properties", "gpuCores", "GPU Cores", property("gpuCores"), storedInteger()},
    {"GPU Properties", "gpuSpeed", "GPU Speed", property("gpuSpeed"), storedInteger(kMega), "MHz", true, gpuSpeedShown},
    {"Co-processor Properties", "coProcessor", "Co-processor", property("coProcessor")},
};

const PageRow kMemoryPage[] = {
    {"Storage Information", "memoryModel", "Device Model", computed(memoryModel), typed(memoryModelBytes)},
    {"Storage Information", "totalStorage", "Total Storage", computed(totalStorage), typed(totalStorageBytes)},
    {"Storage Information", "freeStorage", "Available Storage", computed(freeStorage), typed(freeStorageBytes)},
    {"Disks", "disk0", "Disk", property("disk0"), typed(diskData<kDisk0>), nullptr, true, machineHas<kDisk0>},
    {"Disks", "disk1", "Disk", property("disk1"), typed(diskData<kDisk1>), nullptr, true, machineHas<kDisk1>},
    {"Disks", "disk2", "Disk", property("disk2"), typed(diskData<kDisk2>), nullptr, true, machineHas<kDisk2>},
    {"Disks", "disk3", "Disk", property("disk3"), typed(diskData<kDisk3>), nullptr, true, machineHas<kDisk3>},
    {"Disks", "disk4", "Disk", property("disk4"), typed(diskData<kDisk4>), nullptr, true, machineHas<kDisk4>},
    {"Disks", "disk5", "Disk", property("disk5"), typed(diskData<kDisk5>), nullptr, true, machineHas<kDisk5>},
    {"Disks", "disk6", "Disk", property("disk6"), typed(diskData<kDisk6>), nullptr, true, machineHas<kDisk6>},
    {"Disks", "disk7", "Disk", property("disk7"), typed(diskData<kDisk7>), nullptr, true, machineHas<kDisk7>},
    {"RAM Information", "totalRAM", "Total RAM", computed(totalRAM), typed(totalRAMBytes)},
    {"RAM Information", "freeRAM", "Available RAM", computed(freeRAM), typed(freeRAMBytes)},
};

const PageRow kDisplayPage[] = {
    {"Screen Size", "screenSize", "Screen Size", property("screenSize"), storedDecimal(0.0254, 1)},
    {"Screen Size", "aspectRatio", "Aspect Ratio", property("aspectRatio")},
    {"Screen Size", "PPI", "Pixel Density", property("PPI"), storedDecimal(1, 1), "PPI"},
    {"Screen Parameters", "verticalRes", "Vertical Resolution", property("verticalRes"), storedInteger(), "Pixels"},
    {"Screen Parameters", "horizontalRes", "Horizontal Resolution", property("horizontalRes"), storedInteger(), "Pixels"},
    {"Screen Parameters", "contrast", "Contrast", property("contrast")},
    {"Screen Parameters", "brightness", "Brightness", property("brightness"), storedDecimal(1, 1), "cd/m²"},
    {"Screen Parameters", "technology", "Technology", property("technology")},
    {"Screen Parameters", "refresh", "Refresh Rate", property("refresh"), storedDecimal(1, 1)},
    {"Screen Parameters", "colorGamut", "Color Gamut", property("colorGamut")},
    {"Screen Parameters", "scaleFactor", "Scale Factor", property("scaleFactor"), storedDecimal(1, 1)},
};

const PageRow kCameraPage[] = {
    {"Back Camera", "", "No back camera available", fixed(""), name(), nullptr, true, noBackCamera},
    {"Back Camera", "backMp", "Resolution", property("backMp"), storedInteger(kMega), "MegaPixels", true, backCamera},
    {"Back Camera", "backApp", "Aperture", property("backApp"), name(), nullptr, true, backAperture},
    {"Back Camera", "backMaxVideo", "Max Video Resolution", property("backMaxVideo"), name(), nullptr, true, backCamera},
    {"Back Camera", "backMaxFps", "Max Video Speed", property("backMaxFps"), storedDecimal(1, 1), nullptr, true, backCamera},
    {"Back Camera", "backOpticalIS", "Optical Stabilization", property("backOpticalIS"), storedTruth(), nullptr, true, backCamera},
    {"Back Camera", "backMaxStill", "Max Photo Resolution", computed(maxStill<kBack>), typed(maxStillPixels<kBack>), nullptr, true, recent},
    {"Back Camera", "backMinShutter", "Shortest Exposure Value", computed(minShutter<kBack>), typed(minShutterSeconds<kBack>), nullptr, true, recent},
    {"Back Camera", "backMaxShutter", "Longest Exposure Value", computed(maxShutter<kBack>), typed(maxShutterSeconds<kBack>), nullptr, true, recent},
    {"Front Camera", "", "No front camera available", fixed(""), name(), nullptr, true, noFrontCamera},
    {"Front Camera", "frontMp", "Resolution", property("frontMp"), storedInteger(kMega), "MegaPixels", true, frontCamera},
    {"Front Camera", "frontApp", "Aperture", property("frontApp"), name(), nullptr, true, frontAperture},
    {"Front Camera", "frontMaxVideo", "Max Video Resolution", property("frontMaxVideo"), name(), nullptr, true, frontCamera},
    {"Front Camera", "frontMaxFps", "Max Video Speed", property("frontMaxFps"), storedDecimal(1, 1), nullptr, true, frontCamera},
    {"Front Camera", "frontOpticalIS", "Optical Stabilization", property("frontOpticalIS"), storedTruth(), nullptr, true, frontCamera},
    {"Front Camera", "frontMaxStill", "Max Photo Resolution", computed(maxStill<kFront>), typed(maxStillPixels<kFront>), nullptr, true, recent},
    {"Front Camera", "frontMinShutter", "Shortest Exposure Value", computed(minShutter<kFront>), typed(minShutterSeconds<kFront>), nullptr, true, recent},
    {"Front Camera", "frontMaxShutter", "Longest Exposure Value", computed(maxShutter<kFront>), typed(maxShutterSeconds<kFront>), nullptr, true, recent},
};

// The address and Wi-Fi identity rows stay out of the e-mailed report (debug false).
constexpr const auto& kAddress = InfoCatalogue::kAddressRowSpecs;
const PageRow kNetworkPage[] = {
    {"Cellular", "cellularCapabilities", "Capabilities", property("cellularCapabilities"), name(), nullptr, true, cellular},
    {"Cellular", "baseband", "Baseband", property("baseband"), name(), nullptr, true, cellular},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[0].label, .value = computed(address<0>), .data = typed(addressData<0>), .debug = false, .addressSlot = 0},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[1].label, .value = computed(address<1>), .data = typed(addressData<1>), .debug = false, .addressSlot = 1},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[2].label, .value = computed(address<2>), .data = typed(addressData<2>), .debug = false, .addressSlot = 2},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[3].label, .value = computed(address<3>), .data = typed(addressData<3>), .debug = false, .addressSlot = 3},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[4].label, .value = computed(address<4>), .data = typed(addressData<4>), .debug = false, .when = wiredInterface, .addressSlot = 4},
    {.section = "Assigned IP Addresses", .key = "ipAddresses", .label = kAddress[5].label, .value = computed(address<5>), .data = typed(addressData<5>), .debug = false, .when = wiredInterface, .addressSlot = 5},
    {"Wi-Fi Details", "currentWifiSSID", "SSID", computed(wifiSSID), name(), nullptr, false},
    {"Wi-Fi Details", "currentWifiBSSID", "BSSID", computed(wifiBSSID), name(), nullptr, false},
    {"Wi-Fi Details", "wifiType", "Capabilities", property("wifiType")},
    {"Wi-Fi Details", "wifiController", "Controller", property("wifiController")},
};

// The "Battery Details" rows start hidden and without a value; the power-source handler fills and shows them
// from the first captured record on, except "batteryDebugData", which it keeps hidden from the page and the
// preview. All of them go into the e-mailed report.
const PageRow kBatteryPage[] = {
    {"Battery", "batteryStatus", "Status", computed(batteryStatus), name(), ""},
    {"Battery", "batteryLevel", "Level", computed(batteryLevelRow), typed(batteryPercent), ""},
    {"Battery", "batteryVoltage", "Voltage", property("batteryVoltage"), storedDecimal(1, 1), "V"},
    {"Battery", "batteryCapacity", "Capacity", property("batteryCapacity"), storedDecimal(1, kMilli), "mAh"},
    {"Battery Details", "designCapacity", "Design Capacity", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "currentCapacity", "Current Capacity", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "wearLevel", "Wear Level", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "instantAmperage", "Instant Amperage", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "batteryVoltageDetect", "Measured Voltage", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "batteryCycleCount", "Cycle Count", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "temperature", "Temperature", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "adapterType", "Adapter", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "adapterPower", "Adapter Power", noValue(), name(), nullptr, true, nullptr, false},
    {"Battery Details", "batteryDebugData", "Battery Debug Data", noValue(), name(), nullptr, true, nullptr, false},
};

const PageRow kOperatingSystemPage[] = {
    {"Installed OS", "opSystemName", "Operating System", computed(systemName)},
    {"Installed OS", "opSystemVersion", "Version", computed(systemVersionRow)},
    {"Installed OS", "opSystemBuild", "Build Number", computed(osBuild)},
    {"Installed OS", "kernelRelease", "Kernel", computed(kernelReleaseRow)},
    {"Installed OS", "hostName", "Host Name", computed(hostName), name(), nullptr, false},
    {"Installed OS", "iOSState", "OS State", property("iOSState"), name(), nullptr, true, hasOSState},
    {"Installed OS", "isUnlocked", "Unlocked OS", fixed("Yes"), typed(alwaysTrue), nullptr, true, unlocked},
    {"Installed OS", "opMultitask", "Multitasking", computed(multitasking), typed(multitaskingTruth)},
    {"Current Session", "activeTime", "Active Time", computed(activeTime), typed(uptimeSeconds)},
    {"Current Session", "upTime", "Uptime", computed(upTime), typed(realUptimeFigure)},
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
    // One interface list and one power-supply scan for the whole build, shared by every row that needs them.
    host::ReadOnceScope readOnce;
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
                         db->hasCellular(),
                         &screenProperties_};

    auto overview = overviewItems();
    if (!overview) {
        overview = std::make_shared<ItemList>();
        setOverviewItems(overview);
    }
    for (size_t i = 0; i < std::size(kOverview); ++i) {
        const auto& row = kOverview[i];
        const auto value = row.value.resolve(context);
        auto item = makeRow(
            {.key = row.key, .label = row.label, .value = value, .unit = unitOf(row.unit), .icon = kPages[i].icon});
        item->absence = value ? Absence::none : absenceOf(row.key, context);
        item->data = row.data.resolve(context, row.value, value);
        overview->push_back(std::move(item));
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
            if (!value) item->absence = absenceOf(row.key, context);
            item->data = row.data.resolve(context, row.value, value);
            if (row.addressSlot >= 0) addressRows[row.addressSlot] = item;
            page.push_back(std::move(item));
        }
        pages->push_back(std::move(page));
    }
}

void InfoCatalogue::refillScreenRows() {
    auto overview = overviewItems();
    auto pages = detailPages();
    if (!db || !overview || !pages) return;
    // The panel's rows are database properties: the probes that other rows need are not asked again.
    const BuildContext context{.db = *db,
                               .metric = usesMetricSystem,
                               .systemName = {},
                               .systemVersion = {},
                               .recentSystem = false,
                               .connectionStatus = 0,
                               .wiredRoute = false,
                               .addresses = {},
                               .cameras = std::nullopt,
                               .hasCellular = false,
                               .screen = &screenProperties_};
    const auto fromScreen = [](const ValueSource& value) {
        static constexpr std::string_view kPanelKeys[] = {"screenSize",    "aspectRatio", "PPI",        "verticalRes",
                                                          "horizontalRes", "refresh",     "scaleFactor"};
        return value.property &&
               std::find(std::begin(kPanelKeys), std::end(kPanelKeys), value.property) != std::end(kPanelKeys);
    };
    const auto refill = [&](ItemList& items, const char* key, const char* label, const ValueSource& source,
                            const DataSource& data, const char* unit) {
        for (auto& item : items) {
            if (!item || item->keyName != key) continue;
            const auto value = source.resolve(context);
            const auto made =
                makeRow({.key = key, .label = label, .value = value, .unit = unitOf(unit), .section = {}, .icon = {}});
            item->infoValue = made->infoValue;
            item->absence = value ? Absence::none : absenceOf(key, context);
            item->data = data.resolve(context, source, value);
            return;
        }
    };
    for (const auto& row : kOverview)
        if (fromScreen(row.value)) refill(*overview, row.key, row.label, row.value, row.data, row.unit);
    for (size_t page = 0; page < std::size(kPages) && page < pages->size(); ++page)
        for (const auto& row : kPages[page].rows)
            if (fromScreen(row.value)) refill((*pages)[page], row.key, row.label, row.value, row.data, row.unit);
}
