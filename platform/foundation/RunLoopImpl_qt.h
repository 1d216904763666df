// The run loop's private part, shared by the files that implement the run loop on Qt (RunLoop_qt.cpp) and the
// timers scheduled on it (NSTimer_qt.cpp). Nothing outside those files includes it.
#pragma once

#include "NSRunLoop.h"
#include "NSTimer.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Queues a block to the context object of a run loop, to run on its thread.
void postRunLoopBlock(QObject* context, std::function<void()> block);
// A time in seconds as Qt's milliseconds: 0 for nothing or less, INT_MAX at most.
int clampedMilliseconds(double seconds);

struct NSRunLoop::Impl {
    QThread* thread = nullptr;
    std::mutex mutex;
    QObject* context = nullptr;                   // lives in thread; null once the thread has finished
    std::vector<std::shared_ptr<NSTimer>> timers; // scheduled timers, kept until invalidated
    std::atomic<bool> quitRequested{false};

    // Queues a call on the thread; false when the thread has finished and nothing will run it.
    bool post(std::function<void()> block) {
        std::lock_guard lock(mutex);
        if (!context) return false;
        postRunLoopBlock(context, std::move(block));
        return true;
    }

    // On the loop's own thread, at its end: refuse further posts, drop what is queued, invalidate the timers.
    void finish() {
        QObject* ctx = nullptr;
        std::vector<std::shared_ptr<NSTimer>> remaining;
        {
            std::lock_guard lock(mutex);
            ctx = context;
            context = nullptr;
            remaining.swap(timers);
        }
        for (auto& timer : remaining) timer->invalidate();
        delete ctx; // removes the calls still queued on it, which releases their waiters
    }
};
