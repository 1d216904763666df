// Run loops on Qt's event loops: the main run loop is the application's event loop on the main thread; every
// NSThread runs one of its own. Timers, queued blocks, file-descriptor sources and activity observers attach here.
#pragma once

#include <functional>
#include <memory>

// Run-loop activities, with the platform's values.
enum NSRunLoopActivity : unsigned {
    kRunLoopEntry = 1u << 0,
    kRunLoopBeforeTimers = 1u << 1,
    kRunLoopBeforeSources = 1u << 2,
    kRunLoopBeforeWaiting = 1u << 5,
    kRunLoopAfterWaiting = 1u << 6,
    kRunLoopExit = 1u << 7,
};

class NSRunLoop {
public:
    // A source or observer stays attached while its handle lives; dropping the handle detaches it.
    using Handle = std::shared_ptr<void>;

    static NSRunLoop& currentRunLoop();
    static NSRunLoop& mainRunLoop(); // needs the application object (QCoreApplication or QApplication)

    // Runs until the thread is asked to quit (on the main thread: until the application quits).
    void run();
    // Processes events on the calling thread, which must be this run loop's, until done() or the time-out.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    void runForInterval(double seconds);
    // Processes events on the calling thread until a block it runs calls stop(), or the time-out; true when
    // stopped. Unlike runUntil it checks nothing in between, so the thread sleeps until there is work.
    bool runUntilStopped(double timeoutSeconds);
    // Ends the innermost runUntilStopped of the calling thread (a block queued to that thread calls it).
    void stop();

    // Queues a block to run on this run loop's thread in a later turn of the loop.
    void performBlock(std::function<void()> block);
    // Runs the block on this run loop's thread and waits; inline when called from that thread.
    void performBlockAndWait(std::function<void()> block);

    // Calls onReadable on this run loop's thread whenever fd is readable.
    Handle addFileDescriptorSource(int fd, std::function<void()> onReadable);
    // Calls handler with the activity for each activity in the mask that the loop goes through
    // (kRunLoopBeforeWaiting and kRunLoopAfterWaiting are observed).
    Handle addActivityObserver(unsigned activities, std::function<void(unsigned activity)> handler);

    bool isCurrent() const;

    struct Impl;
    explicit NSRunLoop(Impl* impl) : impl_(impl) {}
    Impl* impl() const { return impl_; }

private:
    Impl* impl_;
};
