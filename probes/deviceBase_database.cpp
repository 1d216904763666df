// The device database and the device's identity: the initialisers, the bundled record and the look-up with its 59
// key paths and their renderings, with the architecture's stand-in record. The online update and its cached answer
// are in deviceBase_update.cpp; the kernel-variable readers in deviceBase_system.cpp.
#include "deviceBase.h"
#include "DeviceRecordFile.h"
#include "DeviceRecords.h"

#include "commoncrypto/CommonDigest.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "host/TextEncoding.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/Settings.h"
#include "host/DebugLog.h"
#include "host/SystemFiles.h"
#include "host/utsname.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum class Rendering { text, date, enumeration };

struct KeyPathMapping {
    std::string_view keyPath;
    std::string_view propertyKey;
    Rendering rendering;
};

constexpr KeyPathMapping kKeyPaths[] = {
    {"device.model", "deviceModel", Rendering::text},
    {"device.releaseDate", "released", Rendering::date},
    {"device.dimensions.width", "deviceWidth", Rendering::text},
    {"device.dimensions.height", "deviceHeight", Rendering::text},
    {"device.dimensions.depth", "deviceDepth", Rendering::text},
    {"device.weight", "deviceWeight", Rendering::text},
    {"device.connector", "connector", Rendering::text},
    {"device.simCard", "simCard", Rendering::text},
    {"device.waterResistance", "waterResist", Rendering::text},
    {"cpu.type", "cpuType", Rendering::text},
    {"cpu.speed", "cpuSpeed", Rendering::text},
    {"cpu.instructionSet", "cpuInstset", Rendering::text},
    {"cpu.microarchitecture", "cpuMicro", Rendering::text},
    {"cpu.size", "cpuSize", Rendering::text},
    {"cpu.manufacturer", "cpuManuf", Rendering::text},
    {"cpu.coProcessor", "coProcessor", Rendering::text},
    {"cpu.coreCount", "totalCpuCoreCount", Rendering::text},
    {"cpu.neuralEngine", "neuralEngine", Rendering::text},
    {"cpu.neuralCores", "neuralCores", Rendering::text},
    {"gpu.type", "gpuType", Rendering::text},
    {"gpu.cores", "gpuCores", Rendering::text},
    {"gpu.speed", "gpuSpeed", Rendering::text},
    {"cameras.back.megapixels", "backMp", Rendering::text},
    {"cameras.back.aperture", "backApp", Rendering::text},
    {"cameras.back.maxVideoResolution", "backMaxVideo", Rendering::text},
    {"cameras.back.maxFps", "backMaxFps", Rendering::text},
    {"cameras.back.opticalImageStabilization", "backOpticalIS", Rendering::text},
    {"cameras.front.megapixels", "frontMp", Rendering::text},
    {"cameras.front.aperture", "frontApp", Rendering::text},
    {"cameras.front.maxVideoResolution", "frontMaxVideo", Rendering::text},
    {"cameras.front.maxFps", "frontMaxFps", Rendering::text},
    {"cameras.front.opticalImageStabilization", "frontOpticalIS", Rendering::text},
    {"power.batteryVoltage", "batteryVoltage", Rendering::text},
    {"power.batteryCapacity", "batteryCapacity", Rendering::text},
    {"connectivity.wifi.type", "wifiType", Rendering::text},
    {"connectivity.wifi.controller", "wifiController", Rendering::text},
    {"connectivity.bluetooth.version", "bluetoothVersion", Rendering::text},
    {"connectivity.bluetooth.controller", "bluetoothController", Rendering::text},
    {"connectivity.bluetooth.smartBluetooth", "smartBluetooth", Rendering::text},
    {"connectivity.gps", "hasGPS", Rendering::text},
    {"connectivity.nfc", "hasNFC", Rendering::text},
    {"connectivity.forceTouch", "hasForceTouch", Rendering::text},
    {"cellular.capabilities", "cellularCapabilities", Rendering::text},
    {"cellular.baseband", "baseband", Rendering::text},
    {"os.initial", "initialOS", Rendering::text},
    {"os.max", "maxOS", Rendering::text},
    {"os.AI", "aiCap", Rendering::enumeration},
    {"generic.iosstate", "iOSState", Rendering::text},
    {"display.size", "screenSize", Rendering::text},
    {"display.resolution.horizontal", "horizontalRes", Rendering::text},
    {"display.resolution.vertical", "verticalRes", Rendering::text},
    {"display.aspectRatio", "aspectRatio", Rendering::text},
    {"display.contrastRatio", "contrast", Rendering::text},
    {"display.brightness", "brightness", Rendering::text},
    {"display.technology", "technology", Rendering::text},
    {"display.refreshRate", "refresh", Rendering::text},
    {"display.ppi", "PPI", Rendering::text},
    {"display.colorGamut", "colorGamut", Rendering::text},
    {"display.scaleFactor", "scaleFactor", Rendering::text},
};
static_assert(std::size(kKeyPaths) == 59);

constexpr std::string_view kAICapabilityTexts[] = {"Not supported", "Supported", "Supported, visual"};

// Kernel texts are bytes; ill-formed UTF-8 sequences become U+FFFD so that every later consumer (JSON output,
// the report) sees valid text.
std::string validUTF8(std::string_view bytes) { return textencoding::repairedUTF8(bytes); }

// "%@" of a number: the shortest decimal text that reads back as the same value, integral values without a
// fraction part.
std::string numberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

// The text of a field; nothing for null, arrays and objects, which the database does not hold as values.
std::optional<std::string> fieldText(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return value.get<std::string>();
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float: return numberText(value.get<double>());
    default: return std::nullopt;
    }
}

// The value as it appears in a log line.
std::string logText(const nlohmann::json& value) {
    if (auto text = fieldText(value)) return *text;
    if (value.is_null()) return "<null>";
    constexpr size_t kLimit = 256;
    std::string dumped = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (dumped.size() > kLimit) dumped = dumped.substr(0, kLimit) + "...";
    return dumped;
}

// The integer reading of "os.AI": the leading integer of a string, the integral part of a number, 1 or 0 for a
// boolean; nothing for other values.
std::optional<long long> integerReading(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return NSString::integerValue(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer: return value.get<int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        const auto n = value.get<uint64_t>();
        if (n > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<long long>(n);
    }
    case nlohmann::json::value_t::number_float: {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9e18) return std::nullopt;
        return static_cast<long long>(std::trunc(d));
    }
    default: return std::nullopt;
    }
}

// "yyyy-MM-dd" in the user's locale and time zone, shown as the locale's medium date without time.
std::optional<std::string> releaseDateText(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    NSDateFormatter reader;
    reader.setDateFormat("yyyy-MM-dd");
    auto date = reader.dateFromString(value.get_ref<const std::string&>());
    if (!date) return std::nullopt;
    NSDateFormatter writer;
    writer.setDateStyle(NSDateFormatterStyle::MediumStyle);
    writer.setTimeStyle(NSDateFormatterStyle::NoStyle);
    return writer.stringFromDate(*date);
}

// The database in the application's resources; keep, when given, chooses the array elements worth holding.
std::optional<nlohmann::json> bundledDatabase(const NSJSONElementFilter& keep) {
    const auto path = NSBundle::mainBundle().pathForResource("deviceData", "json");
    if (!path) return std::nullopt;
    const auto content = NSData::dataWithContentsOfFile(*path);
    if (!content) return std::nullopt;
    return NSJSONSerialization::JSONObjectWithData(*content, NSJSONReadingNone, nullptr, keep);
}

// The records of the given identifiers from the database as the build split it, one record a file
// (tools/devicerecords): reading the one or two records a launch needs costs a fraction of parsing the whole
// database. Nothing when the split is missing or was made from another database file (a "complete" file holds the
// size of the database it was made from); the whole database is read then. Each file goes through the same parser
// and filter as the whole database.
std::optional<nlohmann::json> splitBundledRecords(const std::vector<std::string>& identifiers) {
    const auto database = NSBundle::mainBundle().pathForResource("deviceData", "json");
    if (!database) return std::nullopt;
    const auto folder = database->parent_path() / "deviceData.records";
    std::error_code error;
    const auto size = std::filesystem::file_size(*database, error);
    const auto complete = NSData::dataWithContentsOfFile(folder / "complete");
    if (error || !complete || host::trimSpaces(*complete) != std::to_string(size)) {
        debugLog([&] {
            return "device record: " + folder.string() +
                   (complete ? " was split from another database" : " is missing") + "; the whole database is read";
        });
        return std::nullopt;
    }
    auto devices = nlohmann::json::array();
    for (const auto& identifier : identifiers) {
        const auto content = NSData::dataWithContentsOfFile(folder / deviceRecordFileName(identifier));
        if (!content) continue; // the database has no record of it
        const auto one = NSJSONSerialization::JSONObjectWithData(*content, NSJSONReadingNone, nullptr,
                                                                 devicerecords::recordsOf(identifiers));
        if (!one || !one->is_object()) continue;
        const auto found = one->find("devices");
        if (found == one->end() || !found->is_array()) continue;
        for (const auto& record : *found) devices.push_back(record);
    }
    return nlohmann::json{{"devices", std::move(devices)}};
}

} // namespace

namespace devicerecords {

// Keeps, of the "devices" list of a database document, only the records of the given identifier: the answer and
// the bundled database are read for one record, and the others are dropped as soon as they are parsed.
NSJSONElementFilter recordsOf(std::vector<std::string> identifiers) {
    return [identifiers = std::move(identifiers)](std::string_view arrayKey, size_t arrayDepth,
                                                  const nlohmann::json& element) {
        if (arrayKey != "devices" || arrayDepth != 2) return true;
        if (!element.is_object()) return false;
        auto id = element.find("deviceIdentifier");
        if (id == element.end() || !id->is_string()) return false;
        return std::find(identifiers.begin(), identifiers.end(), id->get_ref<const std::string&>()) !=
               identifiers.end();
    };
}

// The record a document holds for the identifier: the document itself in the single-record form, else the first
// element of "devices" with that identifier.
const nlohmann::json* findRecord(const nlohmann::json& json, const std::string& identifier) {
    if (!json.is_object()) return nullptr;
    if (json.contains("deviceIdentifier")) return &json;
    auto devices = json.find("devices");
    if (devices == json.end() || !devices->is_array()) return nullptr;
    for (const auto& candidate : *devices) {
        if (!candidate.is_object()) continue;
        auto id = candidate.find("deviceIdentifier");
        if (id != candidate.end() && id->is_string() && id->get_ref<const std::string&>() == identifier)
            return &candidate;
    }
    return nullptr;
}

const nlohmann::json* findOwnRecord(const nlohmann::json& json, const std::string& identifier) {
    const nlohmann::json* record = findRecord(json, identifier);
    if (!record) return nullptr;
    const auto id = record->find("deviceIdentifier");
    if (id == record->end() || !id->is_string() || id->get_ref<const std::string&>() != identifier) return nullptr;
    return record;
}

} // namespace devicerecords

deviceBase::deviceBase() : deviceBase(Settings::shared().seconds("launchRefreshSeconds", 1.5)) {}

deviceBase::deviceBase(std::chrono::milliseconds refreshDeadline) {
    identify();
    applyBundledDatabase();
    requestUpdate(refreshDeadline);
    completeWithMachineFacts();
}

deviceBase::deviceBase(OfflineTag) {
    identify();
    applyBundledDatabase();
    completeWithMachineFacts();
}

void deviceBase::identify() {
    host::utsname systemInfo{};
    host::uname(&systemInfo);
    deviceStringData_ =
        validUTF8(std::string_view(systemInfo.machine, strnlen(systemInfo.machine, sizeof systemInfo.machine)));
    resultDataBase_ = deviceString();
}

void deviceBase::applyBundledDatabase() {
    const std::string identifier = deviceIdentifier();
    const auto architecture = architectureIdentifier();
    std::vector<std::string> wanted{identifier};
    if (architecture && *architecture != identifier) wanted.push_back(*architecture);
    auto database = splitBundledRecords(wanted);
    if (!database) database = bundledDatabase(devicerecords::recordsOf(wanted));
    static const nlohmann::json kNoDatabase = nlohmann::json::object();
    const nlohmann::json& document = database ? *database : kNoDatabase;
    populateDeviceStringWithJSON_forDeviceIdentifier(document, identifier);
    // A machine the database does not know still gets its architecture's record, beneath its own facts.
    if (!devicerecords::findRecord(document, identifier) && wanted.size() > 1) {
        if (const auto* standIn = devicerecords::findRecord(document, *architecture)) {
            debugLog([&] { return "device record: \"" + *architecture + "\" stands in for \"" + identifier + "\""; });
            applyRecord(*standIn, true);
        }
    }
}

void deviceBase::populateDeviceStringWithJSON_forDeviceIdentifier(const nlohmann::json& json,
                                                                  const std::string& identifier) {
    const nlohmann::json* record = devicerecords::findRecord(json, identifier);
    if (!record) {
        NSLog("No matching device found for identifier: %@", identifier);
        return;
    }
    // The architecture's own record (a machine without DMI or device tree is named by its architecture) is a
    // stand-in as well.
    const auto id = record->find("deviceIdentifier");
    const auto architecture = architectureIdentifier();
    const bool standIn =
        architecture && id != record->end() && id->is_string() && id->get_ref<const std::string&>() == *architecture;
    applyRecord(*record, standIn);
}

void deviceBase::applyRecord(const nlohmann::json& record, bool standIn) {
    std::string absent, unreadable; // on the debug channel: the key paths that gave no text
    for (const auto& mapping : kKeyPaths) {
        const nlohmann::json* value = valueForKeyPath_inDictionary(mapping.keyPath, record);
        if (!value) {
            if (debugLoggingEnabled()) absent += (absent.empty() ? "" : ", ") + std::string(mapping.keyPath);
            continue;
        }
        const std::string key(mapping.propertyKey);
        std::optional<std::string> text;
        switch (mapping.rendering) {
        case Rendering::text: text = fieldText(*value); break;
        case Rendering::enumeration:
            if (auto reading = integerReading(*value); reading && *reading >= 0 && *reading <= 2)
                text = std::string(kAICapabilityTexts[*reading]);
            break;
        case Rendering::date:
            text = releaseDateText(*value);
            if (!text) NSLog("Failed to parse release date: %@", logText(*value));
            break;
        }
        if (!text) {
            if (debugLoggingEnabled()) unreadable += (unreadable.empty() ? "" : ", ") + std::string(mapping.keyPath);
            continue;
        }
        resultDataBase_[key] = std::move(*text);
        // A record's text replaces the machine's, and the machine's figures with it.
        cacheFigures_.erase(key);
        diskFigures_.erase(key);
        if (standIn)
            standInKeys_.insert(key);
        else
            standInKeys_.erase(key);
    }
    if (debugLoggingEnabled()) {
        const auto id = record.find("deviceIdentifier");
        const std::string name = id != record.end() && id->is_string() ? id->get<std::string>() : "(unnamed)";
        if (!absent.empty()) debugLogLine("device record \"" + name + "\": no " + absent);
        if (!unreadable.empty()) debugLogLine("device record \"" + name + "\": unreadable " + unreadable);
    }
    resultDataBase_["deviceString"] = deviceStringData_;
    // A machine without a model (a virtual machine without DMI board) simply has no "deviceId".
    if (auto model = hwmodel()) {
        resultDataBase_["deviceId"] = std::move(*model);
    } else {
        resultDataBase_.erase("deviceId");
    }
}

const nlohmann::json* deviceBase::valueForKeyPath_inDictionary(std::string_view keyPath,
                                                               const nlohmann::json& dictionary) {
    const nlohmann::json* current = &dictionary;
    while (true) {
        const size_t dot = keyPath.find('.');
        const std::string_view component = keyPath.substr(0, dot);
        if (!current->is_object()) return nullptr;
        auto member = current->find(component);
        if (member == current->end()) return nullptr;
        current = &*member;
        if (dot == std::string_view::npos) return current;
        keyPath.remove_prefix(dot + 1);
    }
}

std::optional<nlohmann::json> deviceBase::JSONFromFile() { return bundledDatabase({}); }

std::string deviceBase::toMD5(std::string_view text) {
    unsigned char digest[CC_MD5_DIGEST_LENGTH] = {};
    CC_MD5(text.data(), static_cast<CC_LONG>(text.size()), digest);
    std::string hex;
    hex.reserve(2 * CC_MD5_DIGEST_LENGTH);
    for (unsigned char byte : digest) hex += NSString::stringWithFormat("%02x", static_cast<unsigned>(byte));
    return hex;
}

std::optional<std::string> deviceBase::getPropertyValue(std::string_view key) const {
    auto it = resultDataBase_.find(key);
    if (it == resultDataBase_.end()) return std::nullopt;
    return it->second;
}

deviceBase::PropertyDictionary deviceBase::deviceString() const { return resultDataBase_; }

std::string deviceBase::deviceIdentifier() const { return "Tavrin_" + deviceStringData_; }

std::optional<std::string> deviceBase::architectureIdentifier() {
    auto architecture = getSysInfoByName("hw.machine_arch");
    if (!architecture) return std::nullopt;
    return "Tavrin_" + *architecture;
}
