// The subset of libdispatch the system calls: the main queue (on the main run loop), serial queues on threads of
// their own, counting semaphores and once-only initialisation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

using dispatch_block_t = std::function<void()>;

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;

dispatch_queue_t dispatch_get_main_queue();
// A serial queue served by a thread of its own; queues live until the process ends.
dispatch_queue_t dispatch_queue_create(const char* label);

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// Blocks until the block has run; runs inline when already on the queue's thread.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);

// Semaphores
using dispatch_time_t = uint64_t;
inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
// Steady-clock nanoseconds. A sum past the clock's range is DISPATCH_TIME_FOREVER; a step back past its start is
// a time already passed.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNanoseconds);

struct dispatch_semaphore_s;
using dispatch_semaphore_t = std::shared_ptr<dispatch_semaphore_s>;
// nullptr for a negative start value.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore);
// 0 when the semaphore was taken, non-zero on time-out.
long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout);

// Once-only initialisation; a second caller waits until the first has finished.
using dispatch_once_t = std::once_flag;
inline void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) { std::call_once(*predicate, block); }
