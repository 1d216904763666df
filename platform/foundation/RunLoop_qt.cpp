// NSRunLoop, NSTimer, NSThread and NSDate on Qt: each run loop is a context object living in its thread, and
// everything queued to the run loop is a queued call on that object.
#include "NSDate.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "NSTimer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

struct NSRunLoop::Impl {
    QThread* thread = nullptr;
    QObject* context = nullptr; // lives in thread
    std::mutex mutex;
    std::vector<std::shared_ptr<NSTimer>> timers; // scheduled timers, kept until invalidated
    QEventLoop* loop = nullptr;                   // the loop inside run(), while it runs
    std::atomic<bool> quitRequested{false};
    NSRunLoop* owner = nullptr;
};

namespace {

thread_local NSRunLoop* tlsRunLoop = nullptr;

NSRunLoop* makeRunLoop(QThread* thread) {
    auto* impl = new NSRunLoop::Impl;
    impl->thread = thread;
    impl->context = new QObject;
    if (impl->context->thread() != thread) impl->context->moveToThread(thread);
    auto* loop = new NSRunLoop(impl);
    impl->owner = loop;
    return loop;
}

QCoreApplication* requireApplication() {
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "tavrin: the main run loop needs the application object\n");
        std::abort();
    }
    return app;
}

int clampedMilliseconds(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms > 0)) return 0;
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

} // namespace

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop* main = makeRunLoop(requireApplication()->thread());
    return *main;
}

NSRunLoop& NSRunLoop::currentRunLoop() {
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) return mainRunLoop();
    if (!tlsRunLoop) tlsRunLoop = makeRunLoop(QThread::currentThread());
    return *tlsRunLoop;
}

bool NSRunLoop::isCurrent() const { return QThread::currentThread() == impl_->thread; }

void NSRunLoop::run() {
    QEventLoop loop;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->quitRequested) return;
        impl_->loop = &loop;
    }
    loop.exec();
    std::lock_guard lock(impl_->mutex);
    impl_->loop = nullptr;
}

bool NSRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(clampedMilliseconds(timeoutSeconds), &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void NSRunLoop::runForInterval(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(clampedMilliseconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void NSRunLoop::performBlock(std::function<void()> block) {
    QMetaObject::invokeMethod(impl_->context, std::move(block), Qt::QueuedConnection);
}

void NSRunLoop::performBlockAndWait(std::function<void()> block) {
    if (isCurrent()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(impl_->context, std::move(block), Qt::BlockingQueuedConnection);
}

namespace {
// Deletes a Qt object on the thread it lives in.
void deleteOnOwnThread(QObject* object) {
    if (object->thread() == QThread::currentThread()) {
        delete object;
    } else {
        QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::QueuedConnection);
    }
}
} // namespace

NSRunLoop::Handle NSRunLoop::addFileDescriptorSource(int fd, std::function<void()> onReadable) {
    QSocketNotifier* notifier = nullptr;
    performBlockAndWait([&] {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onReadable] { onReadable(); });
        notifier->setEnabled(true);
    });
    return Handle(notifier, [](void* p) { deleteOnOwnThread(static_cast<QObject*>(p)); });
}

NSRunLoop::Handle NSRunLoop::addActivityObserver(unsigned activities, std::function<void(unsigned)> handler) {
    QObject* receiver = nullptr;
    performBlockAndWait([&] {
        receiver = new QObject;
        auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        if (!dispatcher) return;
        if (activities & kRunLoopAfterWaiting) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, receiver,
                             [handler] { handler(kRunLoopAfterWaiting); }, Qt::DirectConnection);
        }
        if (activities & kRunLoopBeforeWaiting) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver,
                             [handler] { handler(kRunLoopBeforeWaiting); }, Qt::DirectConnection);
        }
    });
    return Handle(receiver, [](void* p) { deleteOnOwnThread(static_cast<QObject*>(p)); });
}

// ---- NSDate ----

NSDate NSDate::date() {
    using namespace std::chrono;
    return NSDate(duration<double>(system_clock::now().time_since_epoch()).count());
}

NSDate NSDate::distantFuture() { return NSDate(64092211200.0); }

double NSDate::timeIntervalSinceNow() const { return seconds_ - date().seconds_; }

// ---- NSTimer ----

struct NSTimer::Impl {
    QTimer* timer = nullptr;
    NSRunLoop* runLoop = nullptr;
};

NSTimer::NSTimer(double seconds, bool repeats, Action action)
    : interval_(seconds), repeats_(repeats), action_(std::move(action)), impl_(new Impl) {}

NSTimer::~NSTimer() { delete impl_; }

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action) {
    return scheduledTimerWithTimeInterval(seconds, repeats, std::move(action), NSRunLoop::currentRunLoop());
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action,
                                                                 NSRunLoop& runLoop) {
    auto timer = std::make_shared<NSTimer>(seconds, repeats, std::move(action));
    timer->impl_->runLoop = &runLoop;
    {
        std::lock_guard lock(runLoop.impl()->mutex);
        runLoop.impl()->timers.push_back(timer);
    }
    std::weak_ptr<NSTimer> weak = timer;
    runLoop.performBlockAndWait([&] {
        auto* qtimer = new QTimer;
        qtimer->setInterval(clampedMilliseconds(seconds));
        qtimer->setSingleShot(!repeats);
        QObject::connect(qtimer, &QTimer::timeout, qtimer, [weak] {
            if (auto self = weak.lock()) {
                self->action_(*self);
                if (!self->repeats_) self->invalidate();
            }
        });
        qtimer->start();
        timer->impl_->timer = qtimer;
    });
    return timer;
}

bool NSTimer::isValid() const {
    if (!impl_->runLoop) return false;
    std::lock_guard lock(impl_->runLoop->impl()->mutex);
    return impl_->timer != nullptr;
}

void NSTimer::invalidate() {
    NSRunLoop* runLoop = impl_->runLoop;
    if (!runLoop) return;
    std::shared_ptr<NSTimer> keep; // released outside the lock
    QTimer* qtimer = nullptr;
    {
        std::lock_guard lock(runLoop->impl()->mutex);
        qtimer = impl_->timer;
        impl_->timer = nullptr;
        auto& timers = runLoop->impl()->timers;
        auto it = std::find_if(timers.begin(), timers.end(), [this](const auto& t) { return t.get() == this; });
        if (it != timers.end()) {
            keep = *it;
            timers.erase(it);
        }
    }
    if (qtimer) {
        QMetaObject::invokeMethod(qtimer, [qtimer] {
            qtimer->stop();
            qtimer->deleteLater();
        }, qtimer->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }
}

void NSTimer::fire() {
    action_(*this);
    if (!repeats_) invalidate();
}

// ---- NSThread ----

namespace {
class EntryThread : public QThread {
public:
    std::function<void()> entry;
    NSRunLoop* runLoop = nullptr;

protected:
    void run() override {
        tlsRunLoop = runLoop;
        entry();
    }
};
} // namespace

struct NSThread::Impl {
    EntryThread thread;
    NSRunLoop* runLoop = nullptr;
};

NSThread::NSThread(std::function<void()> entry) : impl_(std::make_unique<Impl>()) {
    impl_->thread.entry = std::move(entry);
    impl_->runLoop = makeRunLoop(&impl_->thread);
    impl_->thread.runLoop = impl_->runLoop;
}

NSThread::~NSThread() {
    if (impl_->thread.isRunning()) {
        auto* loopImpl = impl_->runLoop->impl();
        {
            std::lock_guard lock(loopImpl->mutex);
            loopImpl->quitRequested = true;
            if (loopImpl->loop) QMetaObject::invokeMethod(loopImpl->loop, "quit", Qt::QueuedConnection);
        }
        impl_->thread.wait();
    }
}

void NSThread::setName(std::string name) { impl_->thread.setObjectName(QString::fromStdString(name)); }

std::string NSThread::name() const { return impl_->thread.objectName().toStdString(); }

void NSThread::start() { impl_->thread.start(); }

bool NSThread::isExecuting() const { return impl_->thread.isRunning(); }

void NSThread::performBlock(std::function<void()> block, bool waitUntilDone) {
    if (waitUntilDone) {
        impl_->runLoop->performBlockAndWait(std::move(block));
    } else {
        impl_->runLoop->performBlock(std::move(block));
    }
}

NSRunLoop& NSThread::runLoop() { return *impl_->runLoop; }

bool NSThread::isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::string NSThread::currentThreadName() {
    if (isMainThread()) return "main";
    return QThread::currentThread()->objectName().toStdString();
}
