// The main queue and serial queues, semaphores with time-outs, once-only initialisation, timers, and threads with
// run loops of their own (including what happens to work queued for a thread that ends or never starts).
#include "dispatch/dispatch.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "foundation/NSTimer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPatience = 10.0; // seconds a condition may take before the test gives up

// Main-queue blocks and main-loop timers only run while the main loop turns. A test on the main
// thread must therefore spin the loop rather than block, or what it waits for never happens.
bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

// ---- main queue ----

TEST(MainQueueTest, AsyncFromAnotherThreadRunsOnMainInOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            dispatch_async(dispatch_get_main_queue(), [&, i] {
                if (!NSThread::isMainThread()) allOnMain = false;
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        }
    });
    // All five blocks are queued before the loop is spun, and spinning runs them in the order they
    // were queued.
    worker.join();
    ASSERT_TRUE(spinMainUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 5;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST(MainQueueTest, SyncFromAnotherThreadWaitsForTheBlock) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerResumed{false};
    std::atomic<bool> blockSawWorkerWaiting{false};
    std::thread worker([&] {
        dispatch_sync(dispatch_get_main_queue(), [&] {
            ranOnMain = NSThread::isMainThread();
            // workerResumed is still false here only if the worker is stuck inside dispatch_sync,
            // which proves the call blocks until the block finishes.
            blockSawWorkerWaiting = !workerResumed;
        });
        EXPECT_TRUE(ranOnMain) << "the block has run before dispatch_sync returns";
        workerResumed = true;
    });
    // The main loop has to turn for the block to run; calling worker.join() first would deadlock.
    ASSERT_TRUE(spinMainUntil([&] { return workerResumed.load(); }));
    worker.join();
    EXPECT_TRUE(blockSawWorkerWaiting);
}

TEST(MainQueueTest, SyncFromMainRunsInline) {
    bool ran = false;
    dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; });
    EXPECT_TRUE(ran) << "no turn of the loop was needed";
}

TEST(SerialQueueTest, RunsBlocksInOrderOnItsOwnThread) {
    auto queue = dispatch_queue_create("test.serial");
    std::vector<int> order;
    std::thread::id queueThread;
    for (int i = 0; i < 20; ++i) dispatch_async(queue, [&, i] { order.push_back(i); });
    // The 20 asynchronous blocks touch order without a lock. This sync block queues behind them on
    // the serial queue, so its return orders their writes before the reads below.
    dispatch_sync(queue, [&] {
        queueThread = std::this_thread::get_id();
        bool nestedRan = false;
        dispatch_sync(queue, [&] { nestedRan = true; }); // from the queue itself: inline, no deadlock
        EXPECT_TRUE(nestedRan);
    });
    EXPECT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_NE(queueThread, std::this_thread::get_id());
}

// ---- semaphores ----

TEST(SemaphoreTest, WaitsWithTimeOuts) {
    // expected is 0 when the semaphore is taken and non-zero when the wait times out. The offsets
    // are in nanoseconds: 20'000'000 is 20 ms, and -5'000'000'000 is five seconds in the past.
    struct Case {
        const char* name;
        long initial;
        dispatch_time_t timeout;
        long expected;
    } cases[] = {
        {"available now", 1, DISPATCH_TIME_NOW, 0},
        {"none, polled", 0, DISPATCH_TIME_NOW, 1},
        {"none, short time-out", 0, dispatch_time(DISPATCH_TIME_NOW, 20'000'000), 1},
        {"time already passed", 0, dispatch_time(DISPATCH_TIME_NOW, -5'000'000'000), 1},
        {"available, forever", 2, DISPATCH_TIME_FOREVER, 0},
    };
    for (const auto& c : cases) {
        auto semaphore = dispatch_semaphore_create(c.initial);
        ASSERT_TRUE(semaphore) << c.name;
        EXPECT_EQ(dispatch_semaphore_wait(semaphore, c.timeout), c.expected) << c.name;
    }
    // A negative start value yields a null semaphore.
    EXPECT_FALSE(dispatch_semaphore_create(-1)) << "a negative start value is refused";
}

TEST(SemaphoreTest, TimeArithmeticNeverWraps) {
    // Time arithmetic saturates. FOREVER absorbs any addition, and now plus INT64_MAX stays above
    // now. 100 plus INT64_MIN lands in (0, 100], and FOREVER-10 plus 100 clamps to FOREVER.
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, 5), DISPATCH_TIME_FOREVER);
    EXPECT_GT(dispatch_time(DISPATCH_TIME_NOW, INT64_MAX), dispatch_time(DISPATCH_TIME_NOW, 0));
    const dispatch_time_t past = dispatch_time(100, INT64_MIN);
    EXPECT_GT(past, 0u);
    EXPECT_LE(past, 100u) << "a step back beyond the start stays in the past";
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER - 10, 100), DISPATCH_TIME_FOREVER);
}

TEST(SemaphoreTest, SignalFromAnotherThreadReleasesAWaiter) {
    auto semaphore = dispatch_semaphore_create(0);
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, 10'000'000'000)) == 0) ++taken;
        });
    }
    // Signals may arrive before some waiters start waiting; the semaphore counts them, so none are
    // lost within the 10-second time-out.
    for (int i = 0; i < 4; ++i) dispatch_semaphore_signal(semaphore);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(taken, 4);
    // Four signals were matched by four successful waits, leaving the count at zero, so a poll
    // fails.
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0) << "every signal was taken exactly once";
}

TEST(OnceTest, RunsOnceForManyThreadsAndEveryCallerSeesTheResult) {
    // A dispatch_once_t must start zeroed, which static storage guarantees.
    static dispatch_once_t once;
    static int value = 0;
    std::atomic<int> runs{0};
    std::atomic<int> sawValue{0};
    std::atomic<int> arrived{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            ++arrived;
            dispatch_once(&once, [&] {
                ++runs;
                // The others arrive while the block runs, and must wait for it.
                testsupport::waitUntil([&] { return arrived.load() == 16; });
                value = 42;
            });
            // value is a plain int, so this read relies on dispatch_once ordering the block's
            // write before it returns in every thread.
            if (value == 42) ++sawValue;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sawValue, 16);
}

// ---- timers ----

TEST(TimerTest, RepeatingTimerInvalidatedFromItsOwnAction) {
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.005, true, [&](NSTimer& t) {
        if (++fires == 3) t.invalidate();
    });
    EXPECT_TRUE(timer->isValid());
    ASSERT_TRUE(spinMainUntil([&] { return fires >= 3; }));
    // Another 50 ms, about ten more intervals, shows that no fourth fire follows the invalidation.
    NSRunLoop::mainRunLoop().runForInterval(0.05);
    EXPECT_EQ(fires, 3) << "no fire after the invalidation";
    EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, OneShotFiresOnceAndInvalidatedNeverFires) {
    int oneShot = 0, cancelled = 0;
    auto once = NSTimer::scheduledTimerWithTimeInterval(0.005, false, [&](NSTimer&) { ++oneShot; });
    auto never = NSTimer::scheduledTimerWithTimeInterval(0.005, false, [&](NSTimer&) { ++cancelled; });
    never->invalidate();
    never->invalidate(); // twice is harmless
    ASSERT_TRUE(spinMainUntil([&] { return oneShot == 1; }));
    NSRunLoop::mainRunLoop().runForInterval(0.05);
    EXPECT_EQ(oneShot, 1);
    EXPECT_FALSE(once->isValid());
    EXPECT_EQ(cancelled, 0);
    // fire() on an invalidated timer does not run the action.
    never->fire();
    EXPECT_EQ(cancelled, 0) << "an invalidated timer does not fire";
}

TEST(TimerTest, ScheduledOnTheMainLoopFromAnotherThread) {
    std::atomic<int> fires{0};
    std::atomic<bool> onMain{false};
    std::shared_ptr<NSTimer> timer;
    std::thread([&] {
        // The timer is created on another thread but scheduled on the main loop given as the last
        // argument. The join orders the write of timer before the main thread reads it.
        timer = NSTimer::scheduledTimerWithTimeInterval(
            0.005, true,
            [&](NSTimer&) {
                onMain = NSThread::isMainThread();
                ++fires;
            },
            NSRunLoop::mainRunLoop());
    }).join();
    ASSERT_TRUE(spinMainUntil([&] { return fires >= 2; }));
    EXPECT_TRUE(onMain);
    std::thread([&] { timer->invalidate(); }).join();
    // The invalidation is made off the main thread, so one loop turn is allowed before the count
    // is taken as final.
    NSRunLoop::mainRunLoop().runForInterval(0.01); // let the stop reach the loop
    const int after = fires;
    NSRunLoop::mainRunLoop().runForInterval(0.05);
    EXPECT_EQ(fires, after) << "invalidated from another thread: no further fire";
}

TEST(TimerTest, FireRunsTheActionAndKeepsARepeatingTimer) {
    int fires = 0;
    // With a 3600-second interval the timer never fires on its own. fire() runs the action once
    // and leaves a repeating timer valid.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(3600, true, [&](NSTimer&) { ++fires; });
    timer->fire();
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
}

// ---- threads with run loops ----

TEST(ThreadTest, NamedThreadRunsQueuedAndWaitedBlocksOnItsOwnLoop) {
    NSThread thread([] { NSRunLoop::currentRunLoop().run(); });
    thread.setName("UIDeviceThread");
    std::vector<std::string> seen; // touched only on the thread until the waited block has returned
    thread.performBlock([&] { seen.push_back("queued before start: " + NSThread::currentThreadName()); }, false);
    thread.start();
    thread.performBlock([&] { seen.push_back("no wait"); }, false);
    std::thread::id ranOn;
    // Blocks run in queue order, so when this waited block returns, the two earlier blocks have
    // run too and seen is complete.
    thread.performBlock(
        [&] {
            ranOn = std::this_thread::get_id();
            seen.push_back("wait");
        },
        true);
    EXPECT_TRUE(thread.isExecuting());
    EXPECT_EQ(thread.name(), "UIDeviceThread");
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen, (std::vector<std::string>{"queued before start: UIDeviceThread", "no wait", "wait"}));
}

TEST(ThreadTest, TimersAndSourcesRunOnTheThreadsLoop) {
    int fds[2];
    // The read end is non-blocking, so the drain loop in the source ends with EAGAIN instead of
    // blocking the worker's loop.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::atomic<int> timerFires{0};
    std::atomic<int> readable{0};
    std::atomic<bool> allOnThread{true};
    NSRunLoop::Handle source;
    std::shared_ptr<NSTimer> timer;
    std::atomic<bool> ready{false};
    NSThread thread([&] {
        // The timer and source are created inside the thread body, so they attach to this thread's
        // loop, not the main one.
        auto& loop = NSRunLoop::currentRunLoop();
        timer = NSTimer::scheduledTimerWithTimeInterval(0.005, true, [&](NSTimer&) {
            if (NSThread::currentThreadName() != "worker") allOnThread = false;
            ++timerFires;
        });
        source = loop.addFileDescriptorSource(fds[0], [&] {
            char buffer[16];
            while (read(fds[0], buffer, sizeof buffer) > 0) ++readable;
        });
        ready = true;
        loop.run();
    });
    thread.setName("worker");
    thread.start();
    // Waiting for ready ensures the source and timer exist before the byte is written and the
    // counts are checked.
    ASSERT_TRUE(spinMainUntil([&] { return ready.load(); }));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(spinMainUntil([&] { return timerFires >= 3 && readable >= 1; }));
    EXPECT_TRUE(allOnThread);
    // The source is dropped on its own thread, and the test waits for it before closing the
    // descriptors it watches.
    thread.performBlock([&] { source.reset(); }, true);
    close(fds[0]);
    close(fds[1]);
}

TEST(ThreadTest, EndingAThreadStopsItsLoopAndInvalidatesItsTimers) {
    std::shared_ptr<NSTimer> timer;
    auto thread = std::make_unique<NSThread>([&] {
        timer = NSTimer::scheduledTimerWithTimeInterval(3600, true, [](NSTimer&) {});
        NSRunLoop::currentRunLoop().run();
    });
    thread->start();
    // A waited empty block returns only once the loop processes blocks, which shows it is running.
    thread->performBlock([] {}, true); // the loop is running
    // The rest of the test uses this loop after its thread object is gone.
    NSRunLoop& loop = thread->runLoop();
    thread.reset(); // asks the loop to quit and joins
    EXPECT_FALSE(timer->isValid());

    bool ran = false;
    loop.performBlockAndWait([&] { ran = true; }); // must not hang on a loop whose thread is gone
    loop.performBlock([&] { ran = true; });
    EXPECT_FALSE(ran);
    // Scheduling on a loop whose thread has ended yields a timer that is already invalid.
    auto late = NSTimer::scheduledTimerWithTimeInterval(
        0.001, false, [&](NSTimer&) { ran = true; }, loop);
    EXPECT_FALSE(late->isValid());
}

TEST(ThreadTest, WaiterForAThreadThatNeverStartsIsReleased) {
    auto thread = std::make_unique<NSThread>([] { NSRunLoop::currentRunLoop().run(); });
    NSRunLoop& loop = thread->runLoop(); // outlives the thread object
    std::atomic<bool> ran{false};
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        loop.performBlockAndWait([&] { ran = true; });
        released = true;
    });
    // Give the waiter time to queue its block, then drop the thread without ever starting it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.reset();
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(ran);
}

TEST(ThreadTest, ActivityObserverSeesTheLoopWake) {
    std::atomic<int> wakes{0};
    // Only kRunLoopAfterWaiting is counted. The empty block posted from another thread wakes the
    // main loop out of its wait. Resetting the observer afterwards keeps later loop turns from
    // touching wakes once it is out of scope.
    auto observer = NSRunLoop::mainRunLoop().addActivityObserver(
        kRunLoopAfterWaiting, [&](unsigned activity) { wakes += activity == kRunLoopAfterWaiting; });
    std::thread([] { dispatch_async(dispatch_get_main_queue(), [] {}); }).join();
    ASSERT_TRUE(spinMainUntil([&] { return wakes > 0; }));
    observer.reset();
}

} // namespace
