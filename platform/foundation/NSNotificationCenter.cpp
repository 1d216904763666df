// Registrations live in a list guarded by one mutex; a post takes a snapshot of the matching ones and checks,
// before each delivery, that the registration has not been removed meanwhile.
#include "NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter center;
    return center;
}

void NSNotificationCenter::addObserver(const void* observer, std::string name, const void* object, Handler handler) {
    // The registration is built before taking the lock, so only the push_back runs under it.
    auto registration = std::make_shared<Registration>(Registration{observer, std::move(name), object, std::move(handler)});
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NSNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    // The flag is set before erasing. A post that already holds this registration in its snapshot
    // then skips it instead of calling a removed handler.
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer) return false;
        r->removed = true;
        return true;
    });
}

void NSNotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        // A null object here removes the observer's registrations for that name whatever their
        // sender. A non-null one must equal the stored object.
        if (r->observer != observer || r->name != name || (object && r->object != object)) return false;
        r->removed = true;
        return true;
    });
}

bool NSNotificationCenter::isLive(const Registration& registration) const {
    std::lock_guard lock(mutex_);
    return !registration.removed;
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_) {
            // A registration with a null object matches any sender.
            if (r->name == notification.name && (!r->object || r->object == notification.object)) matching.push_back(r);
        }
    }
    // Handlers run after the lock is released, so a handler can add or remove registrations
    // without deadlocking. The shared_ptr copies keep erased registrations alive until the loop
    // ends.
    for (const auto& r : matching) {
        if (isLive(*r)) r->handler(notification);
    }
}

void NSNotificationCenter::postNotificationName(std::string name, const void* object, std::any userInfo) {
    postNotification(NSNotification{std::move(name), object, std::move(userInfo)});
}
