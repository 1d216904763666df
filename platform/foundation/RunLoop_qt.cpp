// NSRunLoop and NSThread on Qt (timers are in NSTimer_qt.cpp, dates in NSDate.cpp): each run loop is a context object
// living in its thread, and everything queued to the run loop is an event carrying a block, posted to that object. When
// the thread ends, the context object goes with it: blocks still queued are dropped (a waiter is released), timers are
// invalidated, and later posts are refused instead of piling up for a thread that will never run them.
#include "NSRunLoop.h"
#include "NSThread.h"
#include "NSTimer.h"
#include "RunLoopImpl_qt.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <utility>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

// Qt's event queue orders what a poster did before the queued block runs with futexes that ThreadSanitizer cannot
// see. Under the thread checker the handoff of each block is announced to it.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TAVRIN_HANDOFF_RELEASE(tag) __tsan_release(tag)
#define TAVRIN_HANDOFF_ACQUIRE(tag) __tsan_acquire(tag)
#else
#define TAVRIN_HANDOFF_RELEASE(tag) ((void)(tag))
#define TAVRIN_HANDOFF_ACQUIRE(tag) ((void)(tag))
#endif

namespace {

// A queued block travels as an event of our own, built completely before it is handed to Qt, so that the handoff
// can be announced to a thread checker. An event that is dropped unrun (its receiver went) destroys its block.
const QEvent::Type kBlockEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class BlockEvent : public QEvent {
public:
    explicit BlockEvent(std::function<void()> block) : QEvent(kBlockEventType), block_(std::move(block)) {}
    // Also when dropped unrun: the block's captures are the poster's and are destroyed here.
    ~BlockEvent() override { TAVRIN_HANDOFF_ACQUIRE(this); }
    void run() { block_(); }

private:
    std::function<void()> block_;
};

// The object a run loop's blocks are delivered to, living in the run loop's thread.
class RunLoopContext : public QObject {
public:
    bool event(QEvent* event) override {
        TAVRIN_HANDOFF_ACQUIRE(event);
        if (event->type() != kBlockEventType) return QObject::event(event);
        static_cast<BlockEvent*>(event)->run();
        return true;
    }
};

} // namespace

void postRunLoopBlock(QObject* context, std::function<void()> block) {
    auto* event = new BlockEvent(std::move(block));
    TAVRIN_HANDOFF_RELEASE(event);
    QCoreApplication::postEvent(context, event);
}

int clampedMilliseconds(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms > 0)) return 0;
    if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

namespace {

thread_local NSRunLoop* tlsRunLoop = nullptr;

NSRunLoop* makeRunLoop(QThread* thread) {
    auto* impl = new NSRunLoop::Impl;
    impl->thread = thread;
    impl->context = new RunLoopContext;
    if (impl->context->thread() != thread) impl->context->moveToThread(thread);
    return new NSRunLoop(impl);
}

// The run loop of a thread that Qt did not start (a plain std::thread): finished when the thread exits.
struct AdoptedRunLoop {
    NSRunLoop* loop = nullptr;
    ~AdoptedRunLoop() {
        if (loop) loop->impl()->finish();
    }
};
thread_local AdoptedRunLoop tlsAdopted;

QCoreApplication* requireApplication() {
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "tavrin: the main run loop needs the application object\n");
        std::abort();
    }
    return app;
}

// Wakes a waiter when the last copy of the queued call goes: after the call ran, or when it was dropped unrun.
class Completion {
public:
    void signal() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
};

class CompletionSignal {
public:
    explicit CompletionSignal(std::shared_ptr<Completion> completion) : completion_(std::move(completion)) {}
    ~CompletionSignal() { completion_->signal(); }
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;

private:
    std::shared_ptr<Completion> completion_;
};

} // namespace

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop* main = makeRunLoop(requireApplication()->thread());
    return *main;
}

NSRunLoop& NSRunLoop::currentRunLoop() {
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) return mainRunLoop();
    if (!tlsRunLoop) {
        tlsRunLoop = makeRunLoop(QThread::currentThread());
        tlsAdopted.loop = tlsRunLoop;
    }
    return *tlsRunLoop;
}

bool NSRunLoop::isCurrent() const { return QThread::currentThread() == impl_->thread; }

void NSRunLoop::run() {
    // An NSThread asked to quit before its loop started does not start it; a quit while it runs ends it through
    // QThread::quit, which also keeps any later event loop on that thread from starting.
    if (impl_->quitRequested) return;
    QEventLoop loop;
    loop.exec();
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

namespace {
thread_local QEventLoop* stoppableLoop = nullptr;
thread_local bool stopRequested = false;
} // namespace

bool NSRunLoop::runUntilStopped(double timeoutSeconds) {
    QEventLoop loop;
    QEventLoop* const outer = std::exchange(stoppableLoop, &loop);
    stopRequested = false;
    QTimer::singleShot(clampedMilliseconds(timeoutSeconds), &loop, &QEventLoop::quit);
    loop.exec();
    stoppableLoop = outer;
    return std::exchange(stopRequested, false);
}

void NSRunLoop::stop() {
    stopRequested = true;
    if (stoppableLoop) stoppableLoop->quit();
}

void NSRunLoop::runForInterval(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(clampedMilliseconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void NSRunLoop::performBlock(std::function<void()> block) { impl_->post(std::move(block)); }

void NSRunLoop::performBlockAndWait(std::function<void()> block) {
    if (isCurrent()) {
        block();
        return;
    }
    auto completion = std::make_shared<Completion>();
    // The signal travels inside the queued call, so it fires whether the call runs or is dropped unrun.
    bool queued =
        impl_->post([block = std::move(block), signal = std::make_shared<CompletionSignal>(completion)] { block(); });
    if (queued) completion->wait();
}

namespace {
// Deletes a Qt object that lives on a run loop's thread, on that thread. When the loop has finished, its thread is
// gone and the object stays (nothing will ever deliver to it).
void deleteOnLoop(NSRunLoop::Impl* loop, QObject* object) {
    if (!object) return;
    if (object->thread() == QThread::currentThread()) {
        delete object;
    } else {
        loop->post([object] { delete object; });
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
    if (!notifier) return {};
    return Handle(notifier, [loop = impl_](void* p) { deleteOnLoop(loop, static_cast<QObject*>(p)); });
}

NSRunLoop::Handle NSRunLoop::addActivityObserver(unsigned activities, std::function<void(unsigned)> handler) {
    QObject* receiver = nullptr;
    performBlockAndWait([&] {
        receiver = new QObject;
        auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        if (!dispatcher) return;
        if (activities & kRunLoopAfterWaiting) {
            QObject::connect(
                dispatcher, &QAbstractEventDispatcher::awake, receiver, [handler] { handler(kRunLoopAfterWaiting); },
                Qt::DirectConnection);
        }
        if (activities & kRunLoopBeforeWaiting) {
            QObject::connect(
                dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver,
                [handler] { handler(kRunLoopBeforeWaiting); }, Qt::DirectConnection);
        }
    });
    if (!receiver) return {};
    return Handle(receiver, [loop = impl_](void* p) { deleteOnLoop(loop, static_cast<QObject*>(p)); });
}

// ---- NSThread ----

namespace {

struct ThreadName {
    mutable std::mutex mutex;
    std::string text;
};
thread_local const ThreadName* tlsThreadName = nullptr;

class EntryThread;

// Tells the owner when its thread is really gone. Qt ends a thread in code of its own after run() returns: it tears
// the event dispatcher down and wakes the waiters of QThread::wait through a wait condition, and it orders all of
// that with the owner's wait by its own locks (futexes), which a thread checker cannot see. When the owner's wait
// finds the thread already finished, it returns without touching the wait condition, and destroying the QThread
// then looks to the checker like a race with the thread's last wake-up. A thread-local object is destroyed when the
// thread exits, after everything Qt did at its end, so its notice (under a mutex the checker sees) orders that work
// before the owner destroys the QThread.
struct ThreadExitNotice {
    EntryThread* thread = nullptr;
    ~ThreadExitNotice();
};
thread_local ThreadExitNotice tlsExitNotice;

class EntryThread : public QThread {
public:
    std::function<void()> entry;
    NSRunLoop* runLoop = nullptr;
    ThreadName name;

    // The owner's destructor says when QThread::quit has returned. A thread told to quit waits for that before Qt
    // takes its event dispatcher down, so the wake-up that quit() sends never meets a descriptor being closed (and
    // a thread checker, blind to Qt's own locks, sees the order).
    void quitSent() {
        {
            std::lock_guard lock(mutex_);
            quitSent_ = true;
        }
        condition_.notify_all();
    }

    // Starts the thread and returns once it runs. Qt has then made the thread's event dispatcher, so that every
    // later post is ordered after it (Qt publishes the dispatcher with atomics a thread checker does not see).
    void startAndWait() {
        start();
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return started_; });
    }

    bool wasStarted() {
        std::lock_guard lock(mutex_);
        return started_;
    }

    // Once the thread has been started: waits until it has left Qt's code for good (see ThreadExitNotice).
    void waitForExit() {
        wait();
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return exited_; });
    }

    // Notifies under the lock: the owner destroys the condition as soon as it sees the flag.
    void exited() {
        std::lock_guard lock(mutex_);
        exited_ = true;
        condition_.notify_all();
    }

protected:
    void run() override {
        tlsExitNotice.thread = this;
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        condition_.notify_all();
        tlsRunLoop = runLoop;
        tlsThreadName = &name;
        entry();
        runLoop->impl()->finish();
        tlsRunLoop = nullptr;
        tlsThreadName = nullptr;
        if (runLoop->impl()->quitRequested) {
            std::unique_lock lock(mutex_);
            condition_.wait(lock, [this] { return quitSent_; });
        }
        // The owner frees this object once wait() has returned, an order Qt keeps with its own locks.
        TAVRIN_HANDOFF_RELEASE(this);
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool started_ = false;
    bool quitSent_ = false;
    bool exited_ = false;
};

ThreadExitNotice::~ThreadExitNotice() {
    if (thread) thread->exited();
}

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
    auto* loopImpl = impl_->runLoop->impl();
    loopImpl->quitRequested = true;
    if (impl_->thread.wasStarted()) {
        impl_->thread.quit(); // ends the loop in run(), and any nested one; nothing when the thread has ended
        impl_->thread.quitSent();
        impl_->thread.waitForExit();
        TAVRIN_HANDOFF_ACQUIRE(&impl_->thread);
    } else {
        // Never started: what was queued for it will never run.
        loopImpl->finish();
    }
    // The run loop's shell stays: timers and callers may still hold it, and find it finished.
}

void NSThread::setName(std::string name) {
    impl_->thread.setObjectName(QString::fromStdString(name)); // names the system thread when it starts
    std::lock_guard lock(impl_->thread.name.mutex);
    impl_->thread.name.text = std::move(name);
}

std::string NSThread::name() const {
    std::lock_guard lock(impl_->thread.name.mutex);
    return impl_->thread.name.text;
}

void NSThread::start() { impl_->thread.startAndWait(); }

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
    if (tlsThreadName) {
        std::lock_guard lock(tlsThreadName->mutex);
        return tlsThreadName->text;
    }
    return QThread::currentThread()->objectName().toStdString();
}
