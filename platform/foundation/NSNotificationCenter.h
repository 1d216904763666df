// Notifications between the parts of the system. Delivery is synchronous on the posting thread; registering,
// removing and posting are safe from any thread, and a handler may remove itself or others during a post.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct NSNotification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity only
    std::any userInfo;            // what the poster attaches; empty when nothing
};

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    NSNotificationCenter() = default;
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    static NSNotificationCenter& defaultCenter();

    // object nullptr: any sender. One observer may hold several registrations.
    void addObserver(const void* observer, std::string name, const void* object, Handler handler);
    // Drops every registration of the observer.
    void removeObserver(const void* observer);
    // Drops the observer's registrations for that name (and sender, unless nullptr).
    void removeObserver(const void* observer, std::string_view name, const void* object);

    void postNotification(const NSNotification& notification);
    void postNotificationName(std::string name, const void* object, std::any userInfo = {});

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* object;
        Handler handler;
        bool removed = false; // guarded by mutex_
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    bool isLive(const Registration& registration) const;
};
