// NSTimer on Qt: a timer is a QTimer made on the thread of the run loop it is scheduled on, and kept by that run
// loop until it is invalidated; a timer scheduled on a loop whose thread has ended is invalid from the start.
#include "NSTimer.h"
#include "RunLoopImpl_qt.h"

#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>

struct NSTimer::Impl {
    std::mutex mutex;
    bool valid = true;
    QTimer* timer = nullptr;      // lives on the run loop's thread; made there once the loop takes the timer
    NSRunLoop* runLoop = nullptr; // where it is scheduled
};

NSTimer::NSTimer(double seconds, bool repeats, Action action)
    : interval_(seconds), repeats_(repeats), action_(std::move(action)), impl_(std::make_unique<Impl>()) {}

NSTimer::~NSTimer() = default;

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action) {
    return scheduledTimerWithTimeInterval(seconds, repeats, std::move(action), NSRunLoop::currentRunLoop());
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action,
                                                                 NSRunLoop& runLoop) {
    auto timer = std::make_shared<NSTimer>(seconds, repeats, std::move(action));
    timer->impl_->runLoop = &runLoop;
    auto* loopImpl = runLoop.impl();
    {
        std::lock_guard lock(loopImpl->mutex);
        if (!loopImpl->context) { // the loop's thread has ended: the timer would never fire
            std::lock_guard timerLock(timer->impl_->mutex);
            timer->impl_->valid = false;
            return timer;
        }
        loopImpl->timers.push_back(timer);
    }
    std::weak_ptr<NSTimer> weak = timer;
    // Runs on the loop's thread; scheduling from another thread therefore never blocks on that loop.
    auto start = [weak, seconds, repeats] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->impl_->mutex);
        if (!self->impl_->valid) return; // invalidated before the loop got to it
        auto* qtimer = new QTimer;
        qtimer->setTimerType(Qt::PreciseTimer);
        qtimer->setInterval(clampedMilliseconds(seconds));
        qtimer->setSingleShot(!repeats);
        QObject::connect(qtimer, &QTimer::timeout, qtimer, [weak] {
            auto fired = weak.lock();
            // An invalidation from another thread may still be on its way to this QTimer.
            if (!fired || !fired->isValid()) return;
            fired->action_(*fired);
            if (!fired->repeats_) fired->invalidate();
        });
        qtimer->start();
        self->impl_->timer = qtimer;
    };
    if (runLoop.isCurrent()) {
        start();
    } else {
        runLoop.performBlock(start);
    }
    return timer;
}

bool NSTimer::isValid() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->valid;
}

void NSTimer::invalidate() {
    QTimer* qtimer = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->valid) return;
        impl_->valid = false;
        qtimer = impl_->timer;
        impl_->timer = nullptr;
    }
    std::shared_ptr<NSTimer> keep; // the run loop's reference, released after its lock
    if (NSRunLoop* runLoop = impl_->runLoop) {
        auto* loopImpl = runLoop->impl();
        std::lock_guard lock(loopImpl->mutex);
        auto& timers = loopImpl->timers;
        auto it = std::find_if(timers.begin(), timers.end(), [this](const auto& t) { return t.get() == this; });
        if (it != timers.end()) {
            keep = std::move(*it);
            timers.erase(it);
        }
    }
    if (!qtimer) return;
    if (qtimer->thread() == QThread::currentThread()) {
        qtimer->stop();
        qtimer->deleteLater(); // we may be inside its own timeout
    } else {
        impl_->runLoop->impl()->post([qtimer] { delete qtimer; });
    }
}

void NSTimer::fire() {
    if (!isValid()) return;
    action_(*this);
    if (!repeats_) invalidate();
}
