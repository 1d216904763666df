// Run-loop observers: a core-foundation object whose handler is attached to the stand-in run loop while the
// observer is added and valid. The attachment shares the handler state, so a late activity after
// invalidation finds the observer marked invalid instead of freed memory.
#include "CFAllocator.h"
#include "CFRunLoop.h"
#include "CFRuntime.h"
#include "CFString.h"

#include "foundation/NSRunLoop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace {
struct ObserverState {
    std::atomic<bool> valid{true};
    std::atomic<bool> attached{false}; // false again once removed, before the run loop's reference is dropped
    bool repeats = true;
    CFRunLoopObserverHandler block;
    std::mutex mutex;
    NSRunLoop::Handle attachment; // guarded by mutex
};
} // namespace

struct __CFRunLoopObserver {
    CFRuntimeBase base;
    CFOptionFlags activities;
    CFIndex order;
    std::shared_ptr<ObserverState> state;
};

namespace {

void finalizeObserver(CFTypeRef object) {
    auto* observer = const_cast<__CFRunLoopObserver*>(static_cast<const __CFRunLoopObserver*>(object));
    observer->state->valid = false;
    NSRunLoop::Handle attachment;
    {
        std::lock_guard lock(observer->state->mutex);
        attachment = std::move(observer->state->attachment);
    }
    observer->state.~shared_ptr();
}

bool acceptedMode(CFRunLoopMode mode) {
    return mode == kCFRunLoopCommonModesName() || mode == kCFRunLoopDefaultModeName();
}

} // namespace

const CFRuntimeClass kCFRunLoopObserverClass{"CFRunLoopObserver", kCFRunLoopObserverTypeID, finalizeObserver, nullptr,
                                             nullptr, nullptr};

CFRunLoopMode kCFRunLoopDefaultModeName() { return CFSTR("kCFRunLoopDefaultMode"); }
CFRunLoopMode kCFRunLoopCommonModesName() { return CFSTR("kCFRunLoopCommonModes"); }

CFRunLoopRef CFRunLoopGetCurrent() { return &NSRunLoop::currentRunLoop(); }
CFRunLoopRef CFRunLoopGetMain() { return &NSRunLoop::mainRunLoop(); }

CFTypeID CFRunLoopObserverGetTypeID() { return kCFRunLoopObserverTypeID; }

CFRunLoopObserverRef CFRunLoopObserverCreateWithHandler(CFAllocatorRef allocator, CFOptionFlags activities,
                                                        Boolean repeats, CFIndex order, CFRunLoopObserverHandler block) {
    auto* observer = reinterpret_cast<__CFRunLoopObserver*>(
        CFRuntimeCreateInstance(allocator, &kCFRunLoopObserverClass, sizeof(__CFRunLoopObserver)));
    if (!observer) return nullptr;
    observer->activities = activities;
    observer->order = order;
    new (&observer->state) std::shared_ptr<ObserverState>(std::make_shared<ObserverState>());
    observer->state->repeats = repeats;
    observer->state->block = std::move(block);
    return observer;
}

void CFRunLoopAddObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
    if (!runLoop || !observer || !acceptedMode(mode) || !observer->state->valid) return;
    std::shared_ptr<ObserverState> state = observer->state;
    {
        std::lock_guard lock(state->mutex);
        if (state->attachment) return;
    }
    CFRetain(observer); // the run loop's reference, dropped on removal or invalidation
    state->attached = true;
    auto attachment = runLoop->addActivityObserver(
        static_cast<unsigned>(observer->activities), [state, observer, runLoop](unsigned activity) {
            if (!state->valid || !state->attached) return;
            if (state->block) state->block(observer, static_cast<CFRunLoopActivity>(activity));
            if (!state->repeats) {
                // Detaching deletes the very connection that is running; leave that to a later turn.
                state->valid = false;
                runLoop->performBlock([observer] { CFRunLoopObserverInvalidate(observer); });
            }
        });
    std::lock_guard lock(state->mutex);
    state->attachment = std::move(attachment);
}

namespace {
// Detaches the observer from its run loop and drops the run loop's reference, once.
void detach(CFRunLoopObserverRef observer) {
    NSRunLoop::Handle attachment;
    {
        std::lock_guard lock(observer->state->mutex);
        attachment = std::move(observer->state->attachment);
        observer->state->attached = false;
    }
    if (attachment) {
        attachment.reset();
        CFRelease(observer);
    }
}
} // namespace

void CFRunLoopRemoveObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
    if (!runLoop || !observer || !acceptedMode(mode)) return;
    detach(observer);
}

void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer) {
    if (!observer) return;
    observer->state->valid = false;
    detach(observer);
}

Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer) { return observer && observer->state->valid; }

CFOptionFlags CFRunLoopObserverGetActivities(CFRunLoopObserverRef observer) { return observer ? observer->activities : 0; }
