// Queues are run loops: the main queue is the main run loop, every other queue an NSThread of its own.
#include "dispatch.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include <chrono>
#include <condition_variable>
#include <string>

// A queue is either the main run loop (runLoop set, no thread) or a thread of its own whose run
// loop serves the blocks; async and sync only ever go through runLoop.
struct dispatch_queue_s {
    NSRunLoop* runLoop = nullptr; // main queue
    std::unique_ptr<NSThread> thread;
};

dispatch_queue_t dispatch_get_main_queue() {
    // Built once on first call, so every call returns the same address and the main queue can be
    // compared by pointer.
    static dispatch_queue_s main{&NSRunLoop::mainRunLoop(), nullptr};
    return &main;
}

dispatch_queue_t dispatch_queue_create(const char* label) {
    // Never deleted: queues live until the process ends.
    auto* queue = new dispatch_queue_s;
    // The thread's body runs its run loop, and runLoop is taken from the thread after start(), so
    // blocks posted here go to that thread.
    queue->thread = std::make_unique<NSThread>([] { NSRunLoop::currentRunLoop().run(); });
    // A null label becomes an empty thread name.
    queue->thread->setName(label ? label : "");
    queue->thread->start();
    queue->runLoop = &queue->thread->runLoop();
    return queue;
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) { queue->runLoop->performBlock(std::move(block)); }

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
    queue->runLoop->performBlockAndWait(std::move(block));
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNanoseconds) {
    using namespace std::chrono;
    // FOREVER stays FOREVER whatever the delta, so a "never" deadline cannot be moved back into
    // range.
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    // DISPATCH_TIME_NOW (0) reads the steady clock; any other value is already an absolute
    // steady-clock nanosecond count.
    const uint64_t base =
        when == DISPATCH_TIME_NOW
            ? static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count())
            : when;
    // A negative delta that reaches before the clock's start means "already passed", not a wrap to the far future;
    // a sum beyond the clock's range means "never".
    if (deltaNanoseconds < 0) {
        // The magnitude is formed as -(delta + 1) + 1 so INT64_MIN is never negated: -(INT64_MIN +
        // 1) is INT64_MAX, and adding 1 as unsigned gives 2^63.
        const uint64_t back = static_cast<uint64_t>(-(deltaNanoseconds + 1)) + 1;
        // Going back to or past the clock's start gives 1, not 0, because 0 would read as
        // DISPATCH_TIME_NOW; base 500 with delta -800 gives back 800 and so 1.
        return back >= base ? 1 : base - back;
    }
    const uint64_t forward = static_cast<uint64_t>(deltaNanoseconds);
    // Compared against FOREVER - base so base + forward is never computed when it would overflow;
    // base FOREVER - 10 with forward 10 gives FOREVER.
    if (forward >= DISPATCH_TIME_FOREVER - base) return DISPATCH_TIME_FOREVER;
    return base + forward;
}

// value counts units available; waiters counts threads inside wait and only tells signal whether
// someone was waiting.
struct dispatch_semaphore_s {
    std::mutex mutex;
    std::condition_variable condition;
    long value = 0;
    long waiters = 0;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) return nullptr;
    auto s = std::make_shared<dispatch_semaphore_s>();
    s->value = value;
    return s;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore) {
    long woken = 0;
    {
        std::lock_guard lock(semaphore->mutex);
        ++semaphore->value;
        // Reports whether any thread was waiting at that moment, not which one will take the unit.
        woken = semaphore->waiters > 0 ? 1 : 0;
    }
    // Notified after the lock is released, so the woken thread does not at once block on the
    // mutex.
    semaphore->condition.notify_one();
    return woken;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout) {
    using namespace std::chrono;
    std::unique_lock lock(semaphore->mutex);
    auto available = [&] { return semaphore->value > 0; };
    // Counted before waiting so a concurrent signal sees it, and undone on both the taken and the
    // timed-out path.
    ++semaphore->waiters;
    bool taken = true;
    if (timeout == DISPATCH_TIME_FOREVER) {
        semaphore->condition.wait(lock, available);
    } else {
        // Deadlines are steady-clock nanoseconds (dispatch_time); ones beyond the clock's range never pass.
        const auto limit = static_cast<uint64_t>(steady_clock::duration::max().count());
        // Timeouts at or past the clock's range map to time_point::max so the conversion cannot
        // overflow; DISPATCH_TIME_NOW becomes the clock's epoch, already passed, so the wait only
        // checks the value once.
        const auto deadline = timeout >= limit ? steady_clock::time_point::max()
                                               : steady_clock::time_point(duration_cast<steady_clock::duration>(
                                                     nanoseconds(static_cast<int64_t>(timeout))));
        // wait_until returns the predicate's result, so a unit that arrives right at the deadline
        // still counts as taken.
        taken = semaphore->condition.wait_until(lock, deadline, available);
    }
    --semaphore->waiters;
    if (!taken) return 1;
    // A unit is taken only under the lock after the predicate held, so value never drops below
    // zero.
    --semaphore->value;
    return 0;
}
