// Queues are run loops: the main queue is the main run loop, every other queue an NSThread of its own.
#include "dispatch.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include <chrono>
#include <condition_variable>
#include <string>

struct dispatch_queue_s {
    NSRunLoop* runLoop = nullptr; // main queue
    std::unique_ptr<NSThread> thread;
};

dispatch_queue_t dispatch_get_main_queue() {
    static dispatch_queue_s main{&NSRunLoop::mainRunLoop(), nullptr};
    return &main;
}

dispatch_queue_t dispatch_queue_create(const char* label) {
    auto* queue = new dispatch_queue_s;
    queue->thread = std::make_unique<NSThread>([] { NSRunLoop::currentRunLoop().run(); });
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
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    uint64_t base = when == DISPATCH_TIME_NOW
                        ? static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count())
                        : when;
    return base + static_cast<uint64_t>(deltaNanoseconds);
}

struct dispatch_semaphore_s {
    std::mutex mutex;
    std::condition_variable condition;
    long value;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) return nullptr;
    auto s = std::make_shared<dispatch_semaphore_s>();
    s->value = value;
    return s;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore) {
    {
        std::lock_guard lock(semaphore->mutex);
        ++semaphore->value;
    }
    semaphore->condition.notify_one();
    return 0;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout) {
    using namespace std::chrono;
    std::unique_lock lock(semaphore->mutex);
    auto available = [&] { return semaphore->value > 0; };
    if (timeout == DISPATCH_TIME_FOREVER) {
        semaphore->condition.wait(lock, available);
    } else {
        auto deadline = steady_clock::time_point(nanoseconds(timeout));
        if (!semaphore->condition.wait_until(lock, deadline, available)) return 1;
    }
    --semaphore->value;
    return 0;
}
