// Run-loop observers on the stand-in run loops (NSRunLoop): the loop reports the activities it goes through,
// of which the after-waiting (and before-waiting) activities are observed.
#pragma once

#include <functional>

#include "CFBase.h"
#include "foundation/NSRunLoop.h"

using CFRunLoopRef = NSRunLoop*;

struct __CFRunLoopObserver;
using CFRunLoopObserverRef = __CFRunLoopObserver*;

enum CFRunLoopActivity : CFOptionFlags {
    kCFRunLoopEntry = kRunLoopEntry,
    kCFRunLoopBeforeTimers = kRunLoopBeforeTimers,
    kCFRunLoopBeforeSources = kRunLoopBeforeSources,
    kCFRunLoopBeforeWaiting = kRunLoopBeforeWaiting,
    kCFRunLoopAfterWaiting = kRunLoopAfterWaiting,
    kCFRunLoopExit = kRunLoopExit,
    kCFRunLoopAllActivities = 0x0FFFFFFFu,
};

using CFRunLoopMode = CFStringRef;
// The run loops have a single mode; both names are accepted for it.
CFRunLoopMode kCFRunLoopDefaultModeName();
CFRunLoopMode kCFRunLoopCommonModesName();
#define kCFRunLoopDefaultMode kCFRunLoopDefaultModeName()
#define kCFRunLoopCommonModes kCFRunLoopCommonModesName()

CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();

using CFRunLoopObserverHandler = std::function<void(CFRunLoopObserverRef observer, CFRunLoopActivity activity)>;

CFTypeID CFRunLoopObserverGetTypeID();
// The observer object is made with `allocator`. A non-repeating observer is invalidated after its first call.
CFRunLoopObserverRef CFRunLoopObserverCreateWithHandler(CFAllocatorRef allocator, CFOptionFlags activities,
                                                        Boolean repeats, CFIndex order, CFRunLoopObserverHandler block);
// The run loop keeps (retains) the observer until it is removed or invalidated. Modes other than the two above are
// ignored.
void CFRunLoopAddObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, CFRunLoopMode mode);
void CFRunLoopRemoveObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, CFRunLoopMode mode);
void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer);
Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer);
CFOptionFlags CFRunLoopObserverGetActivities(CFRunLoopObserverRef observer);
