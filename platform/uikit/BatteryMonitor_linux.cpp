// Battery monitoring on Linux: udev change events of the power-supply class on the monitoring thread's run loop,
// and the UIDevice operations that switch monitoring and register key-value observers.
#include "BatteryMonitor.h"

#include "PowerSourceDictionary.h"
#include "PowerSupply.h"

#include "corefoundation/CFAllocator.h"
#include "foundation/NSNotificationCenter.h"
#include "host/DeviceRoot.h"
#include "host/ProgramModule.h"

#include <libudev.h>

#include <utility>

namespace {

// libudev's entry points, loaded when monitoring first starts on the live machine (on the monitoring thread), so
// that a run over a captured device never maps the library.
struct UdevLibrary {
    udev* (*newContext)();
    udev* (*unref)(udev*);
    udev_monitor* (*monitorNewFromNetlink)(udev*, const char*);
    udev_monitor* (*monitorUnref)(udev_monitor*);
    int (*monitorFilterAddMatchSubsystemDevtype)(udev_monitor*, const char*, const char*);
    int (*monitorEnableReceiving)(udev_monitor*);
    int (*monitorGetFd)(udev_monitor*);
    udev_device* (*monitorReceiveDevice)(udev_monitor*);
    udev_device* (*deviceUnref)(udev_device*);
};

const UdevLibrary* udevLibrary() {
    return systemLibraryTable<UdevLibrary>(
        "libudev.so.1",
        [](const LoadedLibrary& l, UdevLibrary& t) {
            return l.bind("udev_new", t.newContext) && l.bind("udev_unref", t.unref) &&
                   l.bind("udev_monitor_new_from_netlink", t.monitorNewFromNetlink) &&
                   l.bind("udev_monitor_unref", t.monitorUnref) &&
                   l.bind("udev_monitor_filter_add_match_subsystem_devtype", t.monitorFilterAddMatchSubsystemDevtype) &&
                   l.bind("udev_monitor_enable_receiving", t.monitorEnableReceiving) &&
                   l.bind("udev_monitor_get_fd", t.monitorGetFd) &&
                   l.bind("udev_monitor_receive_device", t.monitorReceiveDevice) &&
                   l.bind("udev_device_unref", t.deviceUnref);
        },
        "battery events are not watched; the battery is read when asked");
}

// The udev context and its monitor, released together.
struct UdevMonitor {
    const UdevLibrary* library = nullptr;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~UdevMonitor() {
        if (monitor) library->monitorUnref(monitor);
        if (context) library->unref(context);
    }
    int fd() const { return library->monitorGetFd(monitor); }
    // Takes every waiting event off the socket.
    void drain() const {
        while (udev_device* device = library->monitorReceiveDevice(monitor)) library->deviceUnref(device);
    }
};

std::shared_ptr<UdevMonitor> openPowerSupplyMonitor() {
    const UdevLibrary* library = udevLibrary();
    if (!library) return nullptr;
    auto result = std::make_shared<UdevMonitor>();
    result->library = library;
    result->context = library->newContext();
    if (!result->context) return nullptr;
    result->monitor = library->monitorNewFromNetlink(result->context, "udev");
    if (!result->monitor) return nullptr;
    if (library->monitorFilterAddMatchSubsystemDevtype(result->monitor, "power_supply", nullptr) < 0) return nullptr;
    if (library->monitorEnableReceiving(result->monitor) < 0) return nullptr;
    return result;
}

} // namespace

BatteryMonitor& BatteryMonitor::shared() {
    static auto* monitor = new BatteryMonitor; // lives until the process ends, like the threads that use it
    return *monitor;
}

BatteryMonitor::~BatteryMonitor() { CFRelease(powerSource_); }

bool BatteryMonitor::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void BatteryMonitor::setEnabled(bool enabled) {
    if (!enabled) {
        NSRunLoop::Handle source;
        std::shared_ptr<void> udevMonitor;
        CFDictionaryRef powerSource = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!enabled_) return;
            enabled_ = false;
            monitoringLoop_ = nullptr;
            source = std::move(changeSource_);
            udevMonitor = std::move(udevMonitor_);
            powerSource = std::exchange(powerSource_, nullptr);
            lastState_ = UIDeviceBatteryState::Unknown;
            lastLevel_ = -1.0f;
        }
        source.reset(); // detach before the monitor's socket closes
        CFRelease(powerSource);
        return;
    }
    NSRunLoop& loop = NSRunLoop::currentRunLoop();
    {
        std::lock_guard lock(mutex_);
        if (enabled_) return;
        enabled_ = true;
        monitoringLoop_ = &loop;
    }
    // The first reading follows the switch at once, on this thread.
    batteryDidChange();
    // Change events exist only for the live machine; a captured tree changes when a test says so. Their source
    // opens after the first reading, which so reaches the observers without waiting for libudev to load.
    if (host::deviceRootIsLive()) loop.performBlock([this, &loop] { openChangeEvents(loop); });
}

void BatteryMonitor::openChangeEvents(NSRunLoop& loop) {
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || monitoringLoop_ != &loop || changeSource_) return; // switched off (or over) meanwhile
    }
    auto udevMonitor = openPowerSupplyMonitor();
    if (!udevMonitor) return;
    // The source keeps the monitor open for as long as it may still be called, which can be a little after
    // monitoring is switched off from another thread.
    auto source = loop.addFileDescriptorSource(udevMonitor->fd(), [this, udevMonitor] {
        udevMonitor->drain();
        batteryDidChange();
    });
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || monitoringLoop_ != &loop || changeSource_) return; // the source closes as it goes
        changeSource_ = std::move(source);
        udevMonitor_ = std::move(udevMonitor);
    }
    // A change between the first reading and the monitor's opening has sent no event: this reading shows it.
    batteryDidChange();
}

void BatteryMonitor::addObserver(const void* observer, std::string keyPath, unsigned options, void* context,
                                 UIDevice::KVOHandler handler) {
    if (!handler) return;
    auto entry =
        std::make_shared<Observer>(Observer{observer, std::move(keyPath), options, context, std::move(handler)});
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(entry));
}

void BatteryMonitor::removeObserver(const void* observer, std::string_view keyPath) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&](const auto& o) { return o->observer == observer && o->keyPath == keyPath; });
}

size_t BatteryMonitor::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

void BatteryMonitor::notifyObservers(std::string_view keyPath, const NSKeyValueChange& change) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_) {
            if (o->keyPath == keyPath) matching.push_back(o);
        }
    }
    UIDevice& device = UIDevice::currentDevice();
    for (const auto& o : matching) {
        // Without the new-value option the change carries no value.
        o->handler(keyPath, device, (o->options & NSKeyValueObservingOptionNew) ? change : NSKeyValueChange{});
    }
}

void BatteryMonitor::batteryDidChange() {
    if (!isEnabled()) return;
    // Made through this thread's default allocator, as the registry's copy of the power source is.
    const PowerSupplySnapshot snapshot = readPowerSupplies();
    CFDictionaryRef powerSource = createPowerSourceDictionary(kCFAllocatorDefault, snapshot);
    const UIDeviceBatteryState state = batteryStateFrom(snapshot);
    const float level = batteryLevelFrom(snapshot);
    bool stateChanged = false;
    bool levelChanged = false;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) {
            std::swap(powerSource, powerSource_); // dropped below; monitoring went off meanwhile
            powerSource_ = nullptr;
        } else {
            std::swap(powerSource, powerSource_); // the previous reading is released below
            stateChanged = state != lastState_;
            levelChanged = level != lastLevel_;
            lastState_ = state;
            lastLevel_ = level;
        }
    }
    CFRelease(powerSource);

    // The platform's order: the state first, then the level.
    if (stateChanged) notifyObservers("batteryState", NSKeyValueChange{static_cast<long>(state)});
    if (levelChanged) notifyObservers("batteryLevel", NSKeyValueChange{level});
    auto& center = NSNotificationCenter::defaultCenter();
    const UIDevice* device = &UIDevice::currentDevice();
    if (stateChanged) center.postNotificationName(UIDeviceBatteryStateDidChangeNotification, device);
    if (levelChanged) center.postNotificationName(UIDeviceBatteryLevelDidChangeNotification, device);
}

bool BatteryMonitor::postChangeEvent() {
    NSRunLoop* loop = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return false;
        loop = monitoringLoop_;
    }
    loop->performBlock([this] { batteryDidChange(); });
    return true;
}

CFDictionaryRef BatteryMonitor::copyPowerSourceDictionary() const {
    std::lock_guard lock(mutex_);
    return static_cast<CFDictionaryRef>(CFRetain(powerSource_));
}

// ---- UIDevice: the monitoring switch and key-value observation ----

bool UIDevice::isBatteryMonitoringEnabled() const { return BatteryMonitor::shared().isEnabled(); }

void UIDevice::setBatteryMonitoringEnabled(bool enabled) { BatteryMonitor::shared().setEnabled(enabled); }

void UIDevice::addObserver_forKeyPath_options_context(const void* observer, std::string keyPath, unsigned options,
                                                      void* context, KVOHandler handler) {
    BatteryMonitor::shared().addObserver(observer, std::move(keyPath), options, context, std::move(handler));
}

void UIDevice::removeObserver_forKeyPath(const void* observer, std::string_view keyPath) {
    BatteryMonitor::shared().removeObserver(observer, keyPath);
}

void UIDevice::batteryDidChange() { BatteryMonitor::shared().batteryDidChange(); }
