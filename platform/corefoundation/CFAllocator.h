// Allocators: a context of callbacks that does the real work, the system default (the C heap), and a default
// allocator per thread. Objects made with an allocator other than the system default carry that allocator in
// the word before the object (see CFRuntime.h).
#pragma once

#include "CFBase.h"

using CFAllocatorRetainCallBack = const void* (*)(const void* info);
using CFAllocatorReleaseCallBack = void (*)(const void* info);
using CFAllocatorCopyDescriptionCallBack = CFStringRef (*)(const void* info);
using CFAllocatorAllocateCallBack = void* (*)(CFIndex allocSize, CFOptionFlags hint, void* info);
using CFAllocatorReallocateCallBack = void* (*)(void* ptr, CFIndex newsize, CFOptionFlags hint, void* info);
using CFAllocatorDeallocateCallBack = void (*)(void* ptr, void* info);
using CFAllocatorPreferredSizeCallBack = CFIndex (*)(CFIndex size, CFOptionFlags hint, void* info);

struct CFAllocatorContext {
    CFIndex version;
    void* info;
    CFAllocatorRetainCallBack retain;
    CFAllocatorReleaseCallBack release;
    CFAllocatorCopyDescriptionCallBack copyDescription;
    CFAllocatorAllocateCallBack allocate;
    CFAllocatorReallocateCallBack reallocate;
    CFAllocatorDeallocateCallBack deallocate;
    CFAllocatorPreferredSizeCallBack preferredSize;
};

// Null: "the calling thread's default allocator".
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
// The C heap. Objects made with it carry no allocator word.
extern const CFAllocatorRef kCFAllocatorSystemDefault;

// The hint the runtime passes when it allocates the memory of a new object.
inline constexpr CFOptionFlags kCFAllocatorObjectMemoryHint = 0x400;

CFTypeID CFAllocatorGetTypeID();

// The calling thread's default allocator; kCFAllocatorSystemDefault until the thread sets another. Other threads
// are not affected by a thread's choice.
CFAllocatorRef CFAllocatorGetDefault();
// The new default is retained; the previous one is not released, as callers may still hold it unretained.
void CFAllocatorSetDefault(CFAllocatorRef allocator);

// The allocator object itself is made with `allocator` (null: the thread's default). Null when the context has no
// allocate callback or a version other than 0. The context's retain callback is applied to its info.
CFAllocatorRef CFAllocatorCreate(CFAllocatorRef allocator, const CFAllocatorContext* context);

// Null allocator: the thread's default. Sizes of 0 or less allocate nothing.
void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
// Null ptr allocates; newsize 0 frees and returns null; an allocator without a reallocate callback returns null.
void* CFAllocatorReallocate(CFAllocatorRef allocator, void* ptr, CFIndex newsize, CFOptionFlags hint);
void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr);
CFIndex CFAllocatorGetPreferredSizeForSize(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
void CFAllocatorGetContext(CFAllocatorRef allocator, CFAllocatorContext* context);
