// Operation queues: each queue runs its blocks one after another on a thread of its own (an NSThread with its run
// loop), so timers that feed a queue fire on that thread too. A queue lives while someone holds it; when the last
// holder lets go, the block in progress finishes and the ones not yet started are dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>

class NSRunLoop;
class NSThread;

class NSOperationQueue {
public:
    NSOperationQueue();
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    void setName(std::string name);
    void addOperationWithBlock(std::function<void()> block);
    // The queue thread's run loop, for timers whose actions belong on this queue.
    NSRunLoop& runLoop();

private:
    std::unique_ptr<NSThread> thread_;
};
