// A reading scope for every thread under ThreadSanitizer: threads read the same facts at once while it lives, and
// a reading still running when the scope ends finishes into readings that its thread keeps alive.
#include "host/ReadOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

// Only the addresses of these two constants matter: each is the key a reading is remembered under,
// and two distinct objects always have distinct addresses, so they stand for two different facts
// whatever their values.
const char kFirst = 0;
const char kSecond = 0;

// Eight threads ask for both facts 200 times each while one scope reaches every thread; if each
// fact is read once, e.g. the first fact gives 1 and the second 2, every thread's set holds just
// {1, 1002}.
TEST(ReadOnceThreads, ThreadsReadingAtOnceAllAnswerOneReadingPerFact) {
    std::atomic<int> reads{0};
    std::vector<std::set<int>> seen(8);
    {
        host::ReadOnceScope scope(host::ReadOnceScope::Reach::EveryThread);
        std::vector<std::thread> threads;
        for (auto& values : seen) {
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    values.insert(host::ReadOnceScope::reading<int>(&kFirst, [&] { return ++reads; }));
                    values.insert(1000 + host::ReadOnceScope::reading<int>(&kSecond, [&] { return ++reads; }));
                }
            });
        }
        // The threads are joined inside the block so that the scope is still alive for every
        // reading they take.
        for (auto& thread : threads) thread.join();
    }
    std::set<int> all;
    for (const auto& values : seen) all.insert(values.begin(), values.end());
    EXPECT_EQ(all.size(), 2u) << "every thread answered the same reading of each fact";
}

TEST(ReadOnceThreads, AReadingThatOutlivesTheScopeFinishesSafely) {
    std::promise<void> scopeEnded;
    std::promise<void> reading;
    std::future<int> value;
    {
        host::ReadOnceScope scope(host::ReadOnceScope::Reach::EveryThread);
        // The task owns the future of scopeEnded, so its producer can block until the main thread
        // has left the scope.
        value = std::async(std::launch::async, [&, ended = scopeEnded.get_future()]() mutable {
            return host::ReadOnceScope::reading<int>(&kFirst, [&] {
                reading.set_value();
                ended.wait();
                return 7;
            });
        });
        // The scope may end only after the producer has started, so that the reading is under way
        // when the scope is destroyed.
        reading.get_future().wait();
    }
    // Released only after the scope's destructor has run, so the producer finishes into a scope
    // that has already ended.
    scopeEnded.set_value();
    EXPECT_EQ(value.get(), 7);
    // With no scope alive nothing is remembered, so this producer runs and its 8 is answered
    // instead of the earlier 7.
    EXPECT_EQ(host::ReadOnceScope::reading<int>(&kFirst, [] { return 8; }), 8) << "the scope has ended";
}

} // namespace
