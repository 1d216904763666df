// The catalogue half of the application delegate: the two containers, modify-by-key, the
// catalogue builder, the live refreshers and the power-source handler. AppDelegate inherits it, so these are the
// delegate's own operations.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "SysInfoData.h"

class deviceBase;
class PowerSession;
class Reachability;
class NSTimer;
struct UIScreenFacts;
struct NSNotification;

class InfoCatalogue {
public:
    InfoCatalogue();
    virtual ~InfoCatalogue();

    // ---- modify-by-key ----
    // Overview list: the first item with the key changes, then the walk stops.
    static void
    modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(ItemList& container, std::string_view key,
                                                                          const std::optional<std::string>& newValue,
                                                                          bool display, bool report);
    // Page list: in every page, the first row with the key changes.
    static void
    modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(PageList& container, std::string_view key,
                                                                          const std::optional<std::string>& newValue,
                                                                          bool display, bool report);

    // The typed value beside a value rewritten by the two above: the same rows change.
    void modifyData_keyToSearch_newDataForKey(ItemList& container, std::string_view key, const TypedValue& newData);
    void modifyData_keyToSearch_newDataForKey(PageList& container, std::string_view key, const TypedValue& newData);

    // ---- the containers (the very same objects for every reader) ----
    std::shared_ptr<ItemList> overviewItems() const;
    void setOverviewItems(std::shared_ptr<ItemList> items);
    std::shared_ptr<PageList> detailPages() const;
    void setDetailPages(std::shared_ptr<PageList> pages);

    std::shared_ptr<deviceBase> db;
    std::shared_ptr<Reachability> internetReachable;
    bool usesMetricSystem = true;

    // ---- catalogue builder (launch step 10) ----
    // Builds the eight overview items, then the eight pages. connectionStatus is the reachability status read at
    // launch. Needs db; creates the overview list when launch has not made it yet.
    void buildCatalogue(long connectionStatus);

    // ---- live refreshers ----
    void refreshUptime(NSTimer* timer);
    void checkBatteryStatus(const NSNotification* notification);
    void checkNetworkStatus(const NSNotification* notification);
    // The device record changed after launch (a refresh that came after the launch's deadline): the catalogue is
    // built again aside and each existing row whose place, key and label are unchanged takes its new value, as the
    // live refreshers do, so the screens keep their selection and scroll. Rows the record would add or remove
    // take effect at the next launch. Main thread only.
    void applyRefreshedRecord();

    // ---- the screen the window is on ----
    // Its facts (from the platform layer's UIScreenFactsOfKeyWindow) fill the Display rows and the overview's
    // Display item where the device record and the panel's EDID say nothing; their values always win, also in a
    // refreshed record that arrives later. Nothing clears the rows the record or EDID filled. Asks the screens to
    // redraw. Main thread only.
    void applyScreenFacts(const std::optional<UIScreenFacts>& facts);

    // ---- power-source handler ----
    void powerListenerUpdated(const NSNotification& notification);

    // ---- the power session ----
    // Every battery's and adapter's readings since the launch, sampled by the power-source handler, the battery
    // refresher and the uptime tick (it has no timer of its own). Never null.
    std::shared_ptr<PowerSession> powerSession;

private:
    mutable std::mutex containerMutex_;
    std::shared_ptr<ItemList> overviewItems_;
    std::shared_ptr<PageList> detailPages_;
    // The screen's facts worded as the database words a panel ("24.0 inches", "60 Hz"), by property key.
    std::map<std::string, std::string, std::less<>> screenProperties_;
    // Rewrites the rows whose value may come from the screen; no redraw.
    void refillScreenRows();

public:
    static constexpr size_t kAddressRowCount = 6;
    // The address rows made at launch, in the order en0/ipv4, en0/ipv6, pdp_ip0/ipv4, pdp_ip0/ipv6, then the
    // primary wired interface's IPv4 and IPv6 (made only on a machine with a wired interface), so that the network
    // refresher can tell them apart although they share one key.
    SysInfoItem addressRows[kAddressRowCount];

    // The interface key of the address dictionary (nothing for the wired rows, whose interface is the primary
    // wired one) and the label of each address row, in addressRows order.
    struct AddressRowSpec {
        const char* interfaceKey;
        const char* label;
    };
    static constexpr AddressRowSpec kAddressRowSpecs[kAddressRowCount] = {
        {"en0/ipv4", "Wi-Fi (IPv4)"},        {"en0/ipv6", "Wi-Fi (IPv6)"}, {"pdp_ip0/ipv4", "Cellular (IPv4)"},
        {"pdp_ip0/ipv6", "Cellular (IPv6)"}, {nullptr, "Ethernet (IPv4)"}, {nullptr, "Ethernet (IPv6)"},
    };
    static constexpr size_t kWiredIPv4Slot = 4;
    static constexpr size_t kWiredIPv6Slot = 5;

    // What the address rows show now: each row's address or "Not Available", from one call of getIPAddresses and
    // one look at the primary wired interface.
    struct AddressRowValues {
        std::string values[kAddressRowCount];
        bool found[kAddressRowCount] = {}; // the slot's interface has such an address
        bool hasWiredInterface = false;

        // The address typed: the address, or nothing where the row reads "Not Available".
        TypedValue data(size_t slot) const { return found[slot] ? TypedValue(values[slot]) : TypedValue(); }
    };
    static AddressRowValues currentAddressRowValues(const deviceBase& db);

    // Where the network refresher reads the route status: the monitor in internetReachable unless a source is
    // set here (tests drive the refresher with statuses of their choosing).
    std::function<long()> networkStatusSource;
    long currentNetworkStatus() const;
};
