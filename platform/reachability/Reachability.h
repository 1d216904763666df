// The network-reachability monitor for the general internet route. It watches routing and link changes through
// an rtnetlink socket that is a source of the main run loop, and posts kReachabilityChangedNotification on the
// main thread, with the monitor as object, whenever the route changes.
#pragma once

#include <memory>

enum NetworkStatus : long { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    bool startNotifier(); // on the main run loop
    void stopNotifier();
    // 0 without a default route, 2 when it leaves through the mobile-broadband interface, 1 otherwise.
    NetworkStatus currentReachabilityStatus() const;

    struct Impl;
    Reachability();
    ~Reachability();

private:
    Impl* impl_;
};
