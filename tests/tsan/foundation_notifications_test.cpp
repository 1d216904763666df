// Notification delivery: synchronous on the posting thread, safe to register, remove and post from any thread,
// and a handler may remove itself or others, register more, or post again while a post is under way.
#include "foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The handler writes payload and deliveredOn without a lock; the join below orders those writes
// before the main thread reads them.
TEST(NotificationsTest, DeliveredSynchronouslyOnThePostingThread) {
    NSNotificationCenter center;
    int observer = 0;
    std::thread::id deliveredOn;
    std::string payload;
    center.addObserver(&observer, "reload_data", nullptr, [&](const NSNotification& n) {
        deliveredOn = std::this_thread::get_id();
        // The pointer form of any_cast yields null when userInfo holds another type or nothing, so
        // payload stays empty instead of an exception being thrown.
        if (auto text = std::any_cast<std::string>(&n.userInfo)) payload = *text;
    });
    std::thread::id posterId;
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        // An explicit std::string is passed so that userInfo holds std::string and not const
        // char*; only then does the any_cast above match.
        center.postNotificationName("reload_data", nullptr, std::string("from worker"));
        // Synchronous: the handler has run before the post returns.
        EXPECT_EQ(payload, "from worker");
    });
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationsTest, NameAndSenderSelectTheRegistrations) {
    NSNotificationCenter center;
    int observer = 0, sender = 0, otherSender = 0;
    int anySender = 0, thisSender = 0, otherName = 0;
    // A null sender matches posts from any sender, while &sender matches only that sender. With
    // the two posts below, anySender reaches 2 and thisSender reaches 1.
    center.addObserver(&observer, "checkBatteryStatus", nullptr, [&](const NSNotification&) { ++anySender; });
    center.addObserver(&observer, "checkBatteryStatus", &sender, [&](const NSNotification&) { ++thisSender; });
    center.addObserver(&observer, "reload_data", nullptr, [&](const NSNotification&) { ++otherName; });
    center.postNotificationName("checkBatteryStatus", &sender);
    center.postNotificationName("checkBatteryStatus", &otherSender);
    EXPECT_EQ(anySender, 2);
    EXPECT_EQ(thisSender, 1);
    EXPECT_EQ(otherName, 0);

    // The null sender in the removal matches both registrations of that name, whatever their
    // sender. The reload_data registration stays.
    center.removeObserver(&observer, "checkBatteryStatus", nullptr); // both registrations of that name
    center.postNotificationName("checkBatteryStatus", &sender);
    center.postNotificationName("reload_data", nullptr);
    EXPECT_EQ(anySender, 2);
    EXPECT_EQ(thisSender, 1);
    EXPECT_EQ(otherName, 1);
}

TEST(NotificationsTest, HandlersChangeRegistrationsDuringAPost) {
    NSNotificationCenter center;
    int first = 0, second = 0, third = 0, late = 0;
    int calls[4] = {};
    // In the outer post, first runs, removes itself and third, and adds late; second then runs and
    // posts again. The nested post reaches second and late, which brings second to 2 and late to
    // 1. third never runs, so a removal takes effect inside a post that is already under way.
    center.addObserver(&first, "n", nullptr, [&](const NSNotification&) {
        ++calls[0];
        center.removeObserver(&first); // itself
        center.removeObserver(&third); // one still waiting in this post
        center.addObserver(&late, "n", nullptr, [&](const NSNotification&) { ++calls[3]; });
    });
    center.addObserver(&second, "n", nullptr, [&](const NSNotification&) {
        ++calls[1];
        // The guard stops the nested post from posting again, which would otherwise recurse
        // without end.
        if (calls[1] == 1) center.postNotificationName("n", nullptr); // a post inside a post
    });
    center.addObserver(&third, "n", nullptr, [&](const NSNotification&) { ++calls[2]; });

    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls[0], 1) << "removed itself, so the nested post does not reach it";
    EXPECT_EQ(calls[1], 2) << "the outer post and the nested one";
    EXPECT_EQ(calls[2], 0) << "removed before its turn came";
    EXPECT_EQ(calls[3], 1) << "registered during the outer post: only the nested post reaches it";
}

TEST(NotificationsTest, RegistrationsAndPostsFromManyThreads) {
    NSNotificationCenter center;
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    int permanent = 0;
    center.addObserver(&permanent, "tick", nullptr, [&](const NSNotification&) { ++delivered; });

    // Posting without pause keeps deliveries running while the workers add and remove, so
    // ThreadSanitizer sees them overlap.
    std::thread poster([&] {
        while (!stop) center.postNotificationName("tick", nullptr);
    });
    std::vector<std::thread> workers;
    // The vector is sized before any thread starts, so &observers[t] stays the same address
    // throughout.
    std::vector<int> observers(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                center.addObserver(&observers[t], "tick", nullptr, [](const NSNotification&) {});
                center.removeObserver(&observers[t]);
            }
            center.addObserver(&observers[t], "tick", nullptr, [&](const NSNotification&) { ++delivered; });
        });
    }
    for (auto& w : workers) w.join();
    stop = true;
    poster.join();

    // The counter is reset only after the poster has joined, so it counts just the single post
    // below: 8 worker registrations plus the permanent one, 9 in all.
    delivered = 0;
    center.postNotificationName("tick", nullptr);
    EXPECT_EQ(delivered, kThreads + 1) << "each thread's last registration and the permanent one";
}

TEST(NotificationsTest, RemovalFromAnotherThreadStopsDelivery) {
    NSNotificationCenter center;
    int observer = 0;
    std::atomic<int> calls{0};
    center.addObserver(&observer, "n", nullptr, [&](const NSNotification&) { ++calls; });
    // Joining before posting orders the removal before the post.
    std::thread([&] { center.removeObserver(&observer); }).join();
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace
