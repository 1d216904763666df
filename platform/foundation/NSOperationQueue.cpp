// Operation queues on threads with run loops of their own.
#include "NSOperationQueue.h"

#include "NSRunLoop.h"
#include "NSThread.h"

NSOperationQueue::NSOperationQueue() : thread_(std::make_unique<NSThread>([] { NSRunLoop::currentRunLoop().run(); })) {
    thread_->setName("NSOperationQueue");
    thread_->start();
}

NSOperationQueue::~NSOperationQueue() = default; // the thread's destructor stops its loop and waits for it

void NSOperationQueue::setName(std::string name) { thread_->setName(std::move(name)); }

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    thread_->performBlock(std::move(block), false);
}

NSRunLoop& NSOperationQueue::runLoop() { return thread_->runLoop(); }
