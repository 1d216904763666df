// The probe object: one per process, owned by the application delegate. Its initialiser identifies the device
// and fills the property dictionary from the device database (deviceBase_database.cpp); its other operations are
// stateless questions to the system (deviceBase_system.cpp, deviceBase_network.cpp, deviceBase_cameras.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "DeviceCameraData.h"

namespace host {
struct MachineFacts;
struct EdidFacts;
} // namespace host

class deviceBase {
public:
    using PropertyDictionary = std::map<std::string, std::string, std::less<>>;

    // Identifies the device, applies the bundled database, then asks the update endpoint and waits until the
    // request has ended, successfully or not, or the launch's deadline (Settings "launchRefreshSeconds", 1.5 s)
    // has passed. Without an answer by then, or when the network cannot be reached, the answer cached at an
    // earlier launch serves when there is one. The log says which record served whenever it is not the answer.
    deviceBase();
    // The same with the deadline given; zero does not wait at all (the window paints at once), and a record that
    // arrives later is handed to the late-record handler.
    explicit deviceBase(std::chrono::milliseconds refreshDeadline);
    // Applies only the bundled database and skips the update request (command-line tools and tests).
    struct OfflineTag {};
    explicit deviceBase(OfflineTag);
    // Either way the record is then completed by the machine's own facts (deviceBase_machine.cpp).

    // ---- device database and identity ----
    void populateDeviceStringWithJSON_forDeviceIdentifier(const nlohmann::json& json, const std::string& identifier);
    static const nlohmann::json* valueForKeyPath_inDictionary(std::string_view keyPath,
                                                              const nlohmann::json& dictionary);
    static std::optional<nlohmann::json> JSONFromFile();
    static std::string toMD5(std::string_view text);
    std::optional<std::string> getPropertyValue(std::string_view key) const;
    static std::optional<std::string> getSysInfoByName(const char* name);
    static std::optional<std::string> hwmodel();
    static std::optional<std::string> getOSBuildNumber();
    // The kernel release exactly as uname gives it ("6.1.0-18-amd64").
    static std::optional<std::string> getKernelRelease();
    // The machine's host name (uname's node name); nothing when it has none.
    static std::optional<std::string> getHostName();
    // os-release VERSION_CODENAME ("bookworm"); nothing when the system gives none.
    static std::optional<std::string> getOSCodename();
    PropertyDictionary deviceString() const;

    const std::string& deviceStringData() const { return deviceStringData_; }
    // "Tavrin_" plus the machine identifier.
    std::string deviceIdentifier() const;
    // "Tavrin_" plus the processor architecture: the record that stands in for machines without one of their own.
    static std::optional<std::string> architectureIdentifier();

    // ---- the machine's own facts ----
    // The facts worded as the device record words them, under the record's property keys.
    static PropertyDictionary machineProperties(const host::MachineFacts& facts);
    // A panel's rows worded as the database words them ("14.0 inches", "60 Hz", "16:9"): the EDID's, or a screen's
    // as the display server describes it.
    static PropertyDictionary panelProperties(const host::EdidFacts& panel);
    // The disk rows' keys, one per physical disk in the order the machine lists them ("disk0" ...).
    static constexpr size_t kDiskRowCount = 8;
    static std::string diskKey(size_t slot);
    // The figures behind a cache row ("cacheL1d" ...): one cache's size in bytes and how many processors share one
    // (nothing where the machine does not say). A row of several groups (a hybrid's two kinds of core) has a figure
    // only where its groups agree on it.
    struct CacheFigures {
        std::optional<uint64_t> bytes;
        std::optional<unsigned> sharedBy;
        bool operator==(const CacheFigures&) const = default;
    };
    // The figures behind a disk row ("disk0" ...): its size in bytes, the kind word its text shows ("NVMe",
    // "SSD", "HDD", "virtio", "eMMC", "SD card", "USB") and its model where the bus names one.
    struct DiskFigures {
        uint64_t bytes = 0;
        std::string kind;
        std::optional<std::string> model;
        bool operator==(const DiskFigures&) const = default;
    };
    static std::map<std::string, CacheFigures, std::less<>> machineCacheFigures(const host::MachineFacts& facts);
    static std::map<std::string, DiskFigures, std::less<>> machineDiskFigures(const host::MachineFacts& facts);
    // The figures of the row with this key, when its value came from the machine's own facts; nothing otherwise.
    std::optional<CacheFigures> cacheFigures(std::string_view key) const;
    std::optional<DiskFigures> diskFigures(std::string_view key) const;
    // Why a property the machine should have given could not be read ("/proc/cpuinfo: Permission denied");
    // nothing when it was read, or when the machine simply does not have it.
    std::optional<std::string> unreadableReason(std::string_view key) const;

    // ---- system queries ----
    uint64_t getFreeRAMSize() const;
    uint64_t getTotalRAMSize() const;
    uint64_t getMemorySize() const;
    uint64_t getRealMemorySize() const;
    uint64_t getFreeMemorySize() const;
    static std::string sizeToReadable(uint64_t bytes);
    static uint64_t nominalCapacity(uint64_t gigabytes); // the rounding table of getMemorySize
    bool isUnlocked() const;
    bool hasCellular() const;
    unsigned long getActiveProcessorCount() const;
    // Absent when the running time is not known (a captured device that did not record it).
    std::optional<std::string> getUptime() const;
    // Absent when the boot time cannot be read or lies after now: "0d 0h 0m" would read as a machine just booted.
    std::optional<std::string> getRealUptime() const;
    // The figures behind the two texts above, in whole seconds.
    std::optional<int64_t> uptimeSeconds() const;
    std::optional<int64_t> realUptimeSeconds() const;
    static std::string uptimeText(int64_t seconds); // "%ldd %ldh %ldm" of elapsed seconds, -1 reads 0d 0h 0m
    std::string getBatteryStatus() const;
    std::string getBatteryLevel() const;
    static std::string batteryLevelText(float level); // "%.0f %%" or "Unknown" for -1
    static std::string mmToInches(std::string_view millimetres);
    static std::string gToOunches(std::string_view grams);

    // ---- network ----
    // "en0/ipv4" -> "192.0.2.7"; nothing when no interface that is up has an address.
    std::optional<std::map<std::string, std::string>> getIPAddresses() const;
    std::string currentWifiSSID() const;
    std::string currentWifiBSSID() const;
    // The primary wired interface (the one the default route leaves through, else the first that is up, else the
    // first) with its addresses; a global IPv6 address is preferred over a link-local one. Nothing without a
    // wired interface.
    struct WiredAddresses {
        std::string interface;
        std::optional<std::string> ipv4;
        std::optional<std::string> ipv6;
    };
    std::optional<WiredAddresses> getWiredAddresses() const;
    // True when the default route leaves through a wired interface.
    bool defaultRouteIsWired() const;

    // ---- cameras ----
    // "backcamera"/"frontcamera" -> record; nothing when the system version is below 8.
    std::optional<std::map<std::string, std::shared_ptr<DeviceCameraData>>> detectDeviceCameras() const;

    // ---- the refresh that arrives after the launch's deadline ----
    // Called on the main thread, once, when a valid answer arrives after the deadline, with the property
    // dictionary already updated by it; set on the main thread. Without a handler the late answer is only cached.
    void setLateRecordHandler(std::function<void()> handler);
    // Which record serves: "answer", "cached" or "bundled".
    const std::string& recordSource() const { return recordSource_; }

    // The answer cache: $XDG_CACHE_HOME/tavrin/ (else ~/.cache/tavrin/), one file per device identifier.
    static std::filesystem::path answerCacheFile(const std::string& identifier);
    // The cached record for identifier, checked as strictly as a fresh answer (the same parser and limits, the
    // record of this very identifier); nothing when absent or not valid.
    static std::optional<nlohmann::json> readCachedRecord(const std::string& identifier);

    struct UpdateExchange;

private:
    void identify();
    void applyBundledDatabase();
    void requestUpdate(std::chrono::milliseconds deadline);
    bool applyCachedRecord();
    void applyRecord(const nlohmann::json& record, bool standIn);
    void completeWithMachineFacts();

    std::string deviceStringData_;
    PropertyDictionary resultDataBase_;
    std::string recordSource_ = "bundled";
    std::shared_ptr<UpdateExchange> exchange_;
    // Properties that came from the architecture's stand-in record: the machine's own facts replace them.
    std::set<std::string, std::less<>> standInKeys_;
    // The figures of the cache and disk rows whose values came from the machine's facts, by property key.
    std::map<std::string, CacheFigures, std::less<>> cacheFigures_;
    std::map<std::string, DiskFigures, std::less<>> diskFigures_;
    // Property key -> the file and reason of the read that failed.
    std::map<std::string, std::string, std::less<>> unreadable_;
};
