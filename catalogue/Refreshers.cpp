// The live refreshers: uptime on the timer, battery on battery events and on request of the screens, network on
// route changes. Each rewrites its rows in place and then asks the screens to redraw with "reload_data".
#include "InfoCatalogue.h"

#include "PowerSession.h"
#include "deviceBase.h"

#include "host/MachineFacts.h"
#include "host/ReadOnce.h"
#include "dispatch/dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "reachability/Reachability.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

TypedValue secondsData(std::optional<int64_t> seconds) { return seconds ? TypedValue(*seconds) : TypedValue(); }

constexpr const char* kReloadData = "reload_data";
constexpr const char* kNotConnected = "Not Connected";

// The sender of "reload_data" is the application delegate, that is the whole object this catalogue is part of.
const void* delegateOf(const InfoCatalogue* catalogue) { return dynamic_cast<const void*>(catalogue); }

// A refreshed row is shown on its page and in the report, whatever it showed before.
template <class Container>
void showValue(Container& container, std::string_view key, const std::optional<std::string>& value) {
    InfoCatalogue::modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(container, key, value, true,
                                                                                         true);
}

} // namespace

InfoCatalogue::AddressRowValues InfoCatalogue::currentAddressRowValues(const deviceBase& db) {
    AddressRowValues current;
    const auto addresses = db.getIPAddresses();
    const auto wired = db.getWiredAddresses();
    current.hasWiredInterface = wired.has_value();
    for (size_t slot = 0; slot < kAddressRowCount; ++slot) {
        std::optional<std::string> value;
        if (const char* key = kAddressRowSpecs[slot].interfaceKey) {
            if (addresses) {
                if (auto it = addresses->find(key); it != addresses->end()) value = it->second;
            }
        } else if (wired) {
            value = slot == kWiredIPv4Slot ? wired->ipv4 : wired->ipv6;
        }
        current.found[slot] = value.has_value();
        current.values[slot] = value.value_or("Not Available");
    }
    return current;
}

long InfoCatalogue::currentNetworkStatus() const {
    if (networkStatusSource) return networkStatusSource();
    return internetReachable ? internetReachable->currentReachabilityStatus() : NotReachable;
}

void InfoCatalogue::refreshUptime(NSTimer*) {
    // Many batteries send no event when their charge changes: the tick samples them too.
    if (powerSession) powerSession->sample();
    auto pages = detailPages();
    if (pages && db) {
        showValue(*pages, "activeTime", db->getUptime());
        showValue(*pages, "upTime", db->getRealUptime());
        modifyData_keyToSearch_newDataForKey(*pages, "activeTime", secondsData(db->uptimeSeconds()));
        modifyData_keyToSearch_newDataForKey(*pages, "upTime", secondsData(db->realUptimeSeconds()));
    }
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadData, delegateOf(this));
}

void InfoCatalogue::checkBatteryStatus(const NSNotification*) {
    // The catalogue is only ever touched on the main thread. The platform's battery notifications come from the
    // thread that watches the power supply; their work is queued to the main thread rather than waited for,
    // because a poster that blocked until the main thread ran the block could deadlock against a main thread
    // that is itself waiting for that poster (the power-source listener hands its captures over synchronously).
    // Posts from the main thread, such as the report builders', run inline so that the poster finds the rows
    // rewritten when its post returns.
    if (!NSThread::isMainThread()) {
        dispatch_async(dispatch_get_main_queue(), [this] { checkBatteryStatus(nullptr); });
        return;
    }
    if (db) {
        host::ReadOnceScope readOnce; // one power-supply scan for the level and the state
        if (powerSession) powerSession->sample(true);
        const TypedValue level = batteryPercentData(UIDevice::currentDevice().batteryLevel());
        const std::string status = db->getBatteryStatus();
        if (auto overview = overviewItems()) {
            showValue(*overview, "battery", db->getBatteryLevel());
            modifyData_keyToSearch_newDataForKey(*overview, "battery", level);
        }
        if (auto pages = detailPages()) {
            showValue(*pages, "batteryLevel", db->getBatteryLevel());
            showValue(*pages, "batteryStatus", status);
            modifyData_keyToSearch_newDataForKey(*pages, "batteryLevel", level);
            modifyData_keyToSearch_newDataForKey(*pages, "batteryStatus", status);
        }
    }
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadData, delegateOf(this));
}

void InfoCatalogue::applyRefreshedRecord() {
    auto overview = overviewItems();
    auto pages = detailPages();
    if (!db || !overview || !pages) return;
    InfoCatalogue fresh;
    fresh.db = db;
    fresh.usesMetricSystem = usesMetricSystem;
    fresh.screenProperties_ = screenProperties_;
    fresh.buildCatalogue(currentNetworkStatus());
    auto takeValues = [](ItemList& shown, const ItemList& rebuilt) {
        for (size_t i = 0; i < shown.size() && i < rebuilt.size(); ++i) {
            auto& row = *shown[i];
            const auto& update = *rebuilt[i];
            if (row.keyName != update.keyName || row.infoLabel != update.infoLabel) continue;
            row.infoValue = update.infoValue;
            row.absence = update.absence;
            row.data = update.data;
            row.displayInfo = update.displayInfo;
            row.reportInfo = update.reportInfo;
        }
    };
    takeValues(*overview, *fresh.overviewItems());
    const auto& rebuiltPages = *fresh.detailPages();
    for (size_t page = 0; page < pages->size() && page < rebuiltPages.size(); ++page)
        takeValues((*pages)[page], rebuiltPages[page]);
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadData, delegateOf(this));
}

void InfoCatalogue::applyScreenFacts(const std::optional<UIScreenFacts>& facts) {
    screenProperties_.clear();
    if (facts) {
        // The screen described as a panel is, so that its rows are worded as the panel's would be.
        host::EdidFacts panel;
        panel.horizontalPixels = static_cast<unsigned>(std::lround(std::max(0.0, facts->nativeBounds.size.width)));
        panel.verticalPixels = static_cast<unsigned>(std::lround(std::max(0.0, facts->nativeBounds.size.height)));
        panel.refreshHertz = facts->refreshRate.value_or(0);
        if (const auto& size = facts->physicalMillimetres) {
            panel.widthMillimetres = static_cast<unsigned>(std::lround(std::max(0.0, size->width)));
            panel.heightMillimetres = static_cast<unsigned>(std::lround(std::max(0.0, size->height)));
        }
        screenProperties_ = deviceBase::panelProperties(panel);
        // Device pixels per point, in hundredths at most: "2", "1.5", "1.25".
        if (std::isfinite(facts->nativeScale) && facts->nativeScale > 0 && facts->nativeScale < 100)
            screenProperties_["scaleFactor"] =
                NSString::stringWithFormat("%g", std::round(facts->nativeScale * 100) / 100);
    }
    refillScreenRows();
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadData, delegateOf(this));
}

void InfoCatalogue::checkNetworkStatus(const NSNotification*) {
    auto overview = overviewItems();
    auto pages = detailPages();
    if (db && overview && pages) {
        host::ReadOnceScope readOnce; // one interface list for every address row and the route
        // The address rows share one key, so each is rewritten through the row held at launch.
        const auto addresses = currentAddressRowValues(*db);
        for (size_t slot = 0; slot < std::size(addressRows); ++slot) {
            const auto& row = addressRows[slot];
            if (!row) continue;
            row->infoValue = addresses.values[slot];
            row->data = addresses.data(slot);
            row->displayInfo = true;
            row->reportInfo = true;
        }
        // A route through a wired interface has the status of any route that is not cellular; only its name differs.
        const char* nonCellularRoute = db->defaultRouteIsWired() ? "Ethernet" : "Wi-Fi";
        // These rows hold names: the typed value is the text itself.
        const auto showName = [this](auto& container, std::string_view key, const std::string& name) {
            modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(container, key, name, true, true);
            modifyData_keyToSearch_newDataForKey(container, key, name);
        };

        switch (currentNetworkStatus()) {
        case ReachableViaWWAN:
            // The Wi-Fi rows keep the last network seen.
            showName(*overview, "currentConnection", "Cellular");
            break;
        case ReachableViaWiFi:
            showName(*pages, "currentWifiSSID", db->currentWifiSSID());
            showName(*pages, "currentWifiBSSID", db->currentWifiBSSID());
            showName(*overview, "currentConnection", nonCellularRoute);
            break;
        case NotReachable:
            showName(*overview, "currentConnection", "No Connection");
            showName(*pages, "currentWifiSSID", kNotConnected);
            showName(*pages, "currentWifiBSSID", kNotConnected);
            break;
        default: break; // a status the monitor does not define changes nothing
        }
    }
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadData, delegateOf(this));
}
