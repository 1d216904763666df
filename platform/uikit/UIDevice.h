// The current device: system version, idiom, multitasking, and the battery with monitoring, key-value
// observation of "batteryState" and "batteryLevel", and the battery-level and battery-state notifications.
// Battery readings come from the power-supply class under the device root.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

enum class UIDeviceBatteryState : long { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };
enum class UIUserInterfaceIdiom : long { Unspecified = -1, Phone = 0, Pad = 1 };

inline constexpr const char* UIDeviceBatteryLevelDidChangeNotification = "UIDeviceBatteryLevelDidChangeNotification";
inline constexpr const char* UIDeviceBatteryStateDidChangeNotification = "UIDeviceBatteryStateDidChangeNotification";

// The change record handed to a key-value observer.
struct NSKeyValueChange {
    std::any newValue; // long (battery state) or float (battery level); empty when no new value is carried
};
inline constexpr unsigned NSKeyValueObservingOptionNew = 0x01;

class UIDevice {
public:
    static UIDevice& currentDevice();

    std::string systemName() const; // "Linux"
    // VERSION_ID of os-release under the device root, else the kernel release.
    std::string systemVersion() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // A screen width in points that stands in for the real one when deciding the idiom (the render tool draws a
    // device at both idioms); nothing goes back to the screen's own width.
    static void setSimulatedScreenWidth(std::optional<double> points);
    bool isMultitaskingSupported() const { return true; }

    // ---- battery ----
    bool isBatteryMonitoringEnabled() const;
    // Switching monitoring on makes the calling thread watch the power-supply class (a udev monitor that is a
    // source of that thread's run loop) and re-read the battery on every change, on that thread.
    void setBatteryMonitoringEnabled(bool enabled);
    // -1 while monitoring is off, without a battery, or without a reading.
    float batteryLevel() const;
    UIDeviceBatteryState batteryState() const;

    // Key-value observation of "batteryState" and "batteryLevel": delivered on the thread that re-reads the battery.
    using KVOHandler = std::function<void(std::string_view keyPath, UIDevice& object, const NSKeyValueChange& change)>;
    void addObserver_forKeyPath_options_context(const void* observer, std::string keyPath, unsigned options,
                                                void* context, KVOHandler handler);
    void removeObserver_forKeyPath(const void* observer, std::string_view keyPath);

    // Re-reads the battery now, on the calling thread, as a change event would (tests under a captured root use
    // it to inject events after changing the tree).
    void batteryDidChange();

    struct Impl;
    UIDevice();
    ~UIDevice();

private:
    Impl* impl_;
};
