// Threads with a run loop of their own (a QThread running an event loop). The entry function usually sets up
// sources and then calls NSRunLoop::currentRunLoop().run().
#pragma once

#include <functional>
#include <memory>
#include <string>

class NSRunLoop;

class NSThread {
public:
    explicit NSThread(std::function<void()> entry);
    // Asks the thread's run loop to stop and waits for the thread. Threads that live for the whole process are
    // simply never destroyed.
    ~NSThread();
    NSThread(const NSThread&) = delete;
    NSThread& operator=(const NSThread&) = delete;

    void setName(std::string name);
    std::string name() const;
    void start();
    bool isExecuting() const;

    // performSelector:onThread:withObject:waitUntilDone: for a block. Blocks queued before the thread runs its
    // loop run once it does.
    void performBlock(std::function<void()> block, bool waitUntilDone);
    NSRunLoop& runLoop();

    static bool isMainThread();
    static std::string currentThreadName();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
