// Battery monitoring behind UIDevice: who switched it on, the thread that watches the power-supply class, the
// key-value observers of "batteryState" and "batteryLevel", the values last reported to them, and the power
// source's registry dictionary of the latest reading.
//
// Switching monitoring on makes the calling thread the monitoring thread: on the live root a udev monitor of the
// "power_supply" subsystem becomes a source of that thread's run loop. Every change (and the switch itself)
// re-reads the battery on that thread: the registry dictionary is built through the thread's default allocator,
// then the key-value observers hear of a changed state and then of a changed level, and the battery-state and
// battery-level notifications are posted, all on that thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UIDevice.h"
#include "corefoundation/CFBase.h"
#include "foundation/NSRunLoop.h"

class BatteryMonitor {
public:
    static BatteryMonitor& shared();

    bool isEnabled() const;
    void setEnabled(bool enabled);

    void addObserver(const void* observer, std::string keyPath, unsigned options, void* context,
                     UIDevice::KVOHandler handler);
    void removeObserver(const void* observer, std::string_view keyPath);
    size_t observerCount() const;

    // Re-reads the battery on the calling thread, as a change event does.
    void batteryDidChange();
    // Queues one change event on the monitoring thread, as the power-supply class's change events do (tests under
    // a captured root call it after editing the tree). False while monitoring is off.
    bool postChangeEvent();

    // The registry dictionary of the latest reading, retained for the caller; null without a battery or while off.
    CFDictionaryRef copyPowerSourceDictionary() const;

    BatteryMonitor() = default;
    ~BatteryMonitor();
    BatteryMonitor(const BatteryMonitor&) = delete;
    BatteryMonitor& operator=(const BatteryMonitor&) = delete;

private:
    struct Observer {
        const void* observer;
        std::string keyPath;
        unsigned options;
        void* context;
        UIDevice::KVOHandler handler;
    };
    void notifyObservers(std::string_view keyPath, const NSKeyValueChange& change);
    // On the monitoring thread, after the first reading: the live machine's change events, then a reading.
    void openChangeEvents(NSRunLoop& loop);

    mutable std::mutex mutex_;
    bool enabled_ = false;
    NSRunLoop* monitoringLoop_ = nullptr;
    NSRunLoop::Handle changeSource_;
    std::shared_ptr<void> udevMonitor_;
    UIDeviceBatteryState lastState_ = UIDeviceBatteryState::Unknown;
    float lastLevel_ = -1.0f;
    CFDictionaryRef powerSource_ = nullptr;
    std::vector<std::shared_ptr<Observer>> observers_;
};
