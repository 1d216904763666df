// The probe's direct questions to the system: memory and storage sizes, processors, uptimes, battery, the unlocked
// flag and the unit conversions. Each asks at the moment of the call and keeps nothing (inside a host::ReadOnceScope,
// the platform layer answers repeated questions from one reading).
#include "deviceBase.h"

#include "foundation/NSCalendar.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSDate.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSProcessInfo.h"
#include "foundation/NSString.h"
#include "host/mach_host.h"
#include "host/clock.h"
#include "host/DeviceRoot.h"
#include "host/ReadOnce.h"
#include "host/SystemFiles.h"
#include "host/TextEncoding.h"
#include "host/sysctl.h"
#include "host/utsname.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A package manager of unlocked systems registers this scheme; the URL is only asked about, never opened.
constexpr const char* kPackageManagerURL = "cydia://package/com.example.package";

constexpr float kKiBFactor = 0.0009765625f; // 2^-10

// The attributes of the file system that holds the documents directory; nothing when they cannot be read. The
// storage rows of one catalogue build ask for its size and free space several times: once per host::ReadOnceScope,
// so that they also agree with each other.
std::optional<NSFileSystemAttributes> documentsFileSystemAttributes() {
    static const char key = 0;
    return host::ReadOnceScope::reading<std::optional<NSFileSystemAttributes>>(
        &key, []() -> std::optional<NSFileSystemAttributes> {
            const auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
            if (paths.empty()) return std::nullopt;
            return NSFileManager::defaultManager().attributesOfFileSystemForPath(
                NSStringByExpandingTildeInPath(paths.back()));
        });
}

uint64_t documentsFileSystemValue(const char* key) {
    const auto attributes = documentsFileSystemAttributes();
    if (!attributes) return 0;
    const auto found = attributes->find(key);
    return found == attributes->end() ? 0 : found->second;
}

std::string twoDecimals(std::string_view text, double factor) {
    const double value = static_cast<double>(NSString::floatValue(text));
    return NSString::stringWithFormat("%.2f", value * factor);
}

} // namespace

// ---- memory ----

uint64_t deviceBase::getFreeRAMSize() const {
    const auto host = host::mach_host_self();
    host::vm_size_t pageSize = 0;
    host::host_page_size(host, &pageSize);
    host::vm_statistics_data_t stats{};
    host::mach_msg_type_number_t count = host::HOST_VM_INFO_COUNT;
    if (host::host_statistics(host, host::HOST_VM_INFO, reinterpret_cast<host::host_info_t>(&stats), &count) !=
        host::KERN_SUCCESS)
        return 0;
    return (static_cast<uint64_t>(stats.free_count) * pageSize) >> 20;
}

uint64_t deviceBase::getTotalRAMSize() const { return NSProcessInfo::processInfo().physicalMemory() >> 20; }

// ---- storage ----

uint64_t deviceBase::nominalCapacity(uint64_t gigabytes) {
    struct Band {
        uint64_t low, high, nominal;
    };
    // Tested in this order; a volume above the last band keeps its own size.
    static constexpr Band kBands[] = {
        {241, 259, 256}, {101, 139, 128}, {51, 69, 64}, {26, 34, 32}, {12, 17, 16},
    };
    for (const auto& band : kBands) {
        if (gigabytes >= band.low && gigabytes <= band.high) return band.nominal;
    }
    return gigabytes;
}

uint64_t deviceBase::getMemorySize() const { return nominalCapacity(getRealMemorySize() / 1000000000ull); }

uint64_t deviceBase::getRealMemorySize() const { return documentsFileSystemValue(NSFileSystemSize); }

uint64_t deviceBase::getFreeMemorySize() const { return documentsFileSystemValue(NSFileSystemFreeSize); }

std::string deviceBase::sizeToReadable(uint64_t bytes) {
    // Decimal thresholds, binary divisors, single precision throughout: 1,000,000,000 bytes reads 0.93 GB.
    const float count = static_cast<float>(bytes);
    if (bytes >= 1000000000ull)
        return NSString::stringWithFormat("%.2f GB", static_cast<double>(count * kKiBFactor * kKiBFactor * kKiBFactor));
    if (bytes >= 10000000ull)
        return NSString::stringWithFormat("%.2f MB", static_cast<double>(count * kKiBFactor * kKiBFactor));
    if (bytes >= 1000000ull) return NSString::stringWithFormat("%.2f KB", static_cast<double>(count * kKiBFactor));
    return NSString::stringWithFormat("%llu Bytes", bytes);
}

// ---- flags and processors ----

bool deviceBase::isUnlocked() const { return UIApplication::sharedApplication().canOpenURL(kPackageManagerURL); }

unsigned long deviceBase::getActiveProcessorCount() const {
    return NSProcessInfo::processInfo().activeProcessorCount();
}

// ---- uptimes ----

std::optional<std::string> deviceBase::getUptime() const {
    // The calendar measures the span, so that days are calendar days in the user's time zone.
    const double running = NSProcessInfo::processInfo().systemUptime();
    if (!(running > 0)) return std::nullopt; // 0 is the platform's "not known": no machine runs for no time at all
    const NSDate now = NSDate::date();
    const NSDate later = now.dateByAddingTimeInterval(running);
    const auto components = NSCalendar::currentCalendar().components_fromDate_toDate_options(
        NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute, now, later, 0);
    return NSString::stringWithFormat("%ldd %ldh %ldm", components.day, components.hour, components.minute);
}

std::optional<int64_t> deviceBase::uptimeSeconds() const {
    const double running = NSProcessInfo::processInfo().systemUptime();
    if (!(running > 0) || running > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(running);
}

std::optional<int64_t> deviceBase::realUptimeSeconds() const {
    const int64_t now = host::time(nullptr);
    host::timeval bootTime{};
    size_t size = sizeof bootTime;
    const int name[2] = {host::CTL_KERN, host::KERN_BOOTTIME};
    int64_t seconds = -1;
    // A boot time after now is no reading; the difference is checked, as both instants come from files.
    if (host::sysctl(name, 2, &bootTime, &size, nullptr, 0) != -1 && bootTime.tv_sec != 0 &&
        (__builtin_sub_overflow(now, static_cast<int64_t>(bootTime.tv_sec), &seconds) || seconds < 0))
        seconds = -1;
    if (seconds < 0) return std::nullopt;
    return seconds;
}

std::optional<std::string> deviceBase::getRealUptime() const {
    const auto seconds = realUptimeSeconds();
    if (!seconds) return std::nullopt;
    return uptimeText(*seconds);
}

std::string deviceBase::uptimeText(int64_t seconds) {
    const int64_t days = seconds / 86400;
    const int64_t hours = (seconds % 86400) / 3600;
    const int64_t minutes = ((seconds % 86400) % 3600) / 60;
    return NSString::stringWithFormat("%ldd %ldh %ldm", days, hours, minutes);
}

// ---- battery ----

std::string deviceBase::getBatteryStatus() const {
    switch (UIDevice::currentDevice().batteryState()) {
    case UIDeviceBatteryState::Full: return "Fully Charged";
    case UIDeviceBatteryState::Charging: return "Charging";
    case UIDeviceBatteryState::Unplugged: return "Discharging";
    case UIDeviceBatteryState::Unknown: break;
    }
    return "Unknown";
}

std::string deviceBase::getBatteryLevel() const { return batteryLevelText(UIDevice::currentDevice().batteryLevel()); }

std::string deviceBase::batteryLevelText(float level) {
    if (level == -1.0f) return "Unknown";
    // Rounded here, halves away from zero, because "%.0f" alone would round halves to even (85.5 -> 86, 84.5 -> 85).
    const float percent = level * 100.0f;
    return NSString::stringWithFormat("%.0f %%", static_cast<double>(std::round(percent)));
}

// ---- conversions ----

std::string deviceBase::mmToInches(std::string_view millimetres) { return twoDecimals(millimetres, 0.0393701); }

std::string deviceBase::gToOunches(std::string_view grams) { return twoDecimals(grams, 0.035274); }

// ---- kernel and host ----

std::optional<std::string> deviceBase::getKernelRelease() { return getSysInfoByName("kern.osrelease"); }

std::optional<std::string> deviceBase::getHostName() {
    host::utsname name{};
    if (host::uname(&name) != 0 || name.nodename[0] == '\0') return std::nullopt;
    return std::string(name.nodename);
}

std::optional<std::string> deviceBase::getOSCodename() {
    if (const auto text = host::osReleaseText()) return host::parseOsReleaseValue(*text, "VERSION_CODENAME");
    return std::nullopt;
}

// ---- kernel variables ----

std::optional<std::string> deviceBase::getSysInfoByName(const char* name) {
    size_t size = 0;
    if (host::sysctlbyname(name, nullptr, &size, nullptr, 0) != 0 || size == 0) return std::nullopt;
    std::vector<char> buffer(size);
    if (host::sysctlbyname(name, buffer.data(), &size, nullptr, 0) != 0) return std::nullopt;
    return textencoding::repairedUTF8(std::string_view(buffer.data(), strnlen(buffer.data(), size)));
}

std::optional<std::string> deviceBase::hwmodel() { return getSysInfoByName("hw.model"); }

std::optional<std::string> deviceBase::getOSBuildNumber() {
    const int mib[2] = {host::CTL_KERN, host::KERN_OSVERSION};
    size_t size = 0;
    host::sysctl(mib, 2, nullptr, &size, nullptr, 0);
    // An empty buffer would turn the second call into another size query.
    if (size == 0) return std::nullopt;
    std::vector<char> buffer(size);
    if (host::sysctl(mib, 2, buffer.data(), &size, nullptr, 0) != 0) return std::nullopt;
    const std::string text = textencoding::repairedUTF8(std::string_view(buffer.data(), size));
    return componentsJoinedByString(
        componentsSeparatedByCharactersInSet(text, NSCharacterSet::alphanumericCharacterSet().invertedSet()), "");
}
