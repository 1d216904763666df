// The object runtime and the allocators: object creation with the allocator word, retain and release with an
// atomic count, the system default allocator and the per-thread default.
#include "CFAllocator.h"
#include "CFRuntime.h"
#include "CFString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Each allocator object is the runtime header followed by a copy of its context. Every allocation
// call goes through the context's function pointers and passes back context.info.
struct __CFAllocator {
    CFRuntimeBase base;
    CFAllocatorContext context;
};

namespace {

// Runs when the last reference is released. If the context has a release function, it receives the
// info that CFAllocatorCreate stored, which is the value returned by retain when a retain function
// was given.
void finalizeAllocator(CFTypeRef object) {
    auto* allocator = static_cast<const __CFAllocator*>(object);
    if (allocator->context.release) allocator->context.release(allocator->context.info);
}

// Text such as "<CFAllocator 0x...>". snprintf truncates any longer text to the 63 characters the
// buffer can hold.
std::string describeAddress(CFTypeRef object) {
    char text[64];
    std::snprintf(text, sizeof text, "<%s %p>", object_getClass(object)->className, object);
    return text;
}

std::string describeAllocator(CFTypeRef object, int) { return describeAddress(object); }

// The system functions ignore the hint and info. CFAllocatorAllocate has already refused sizes of
// zero or less, so the conversion to size_t never sees a negative size from that path.
void* systemAllocate(CFIndex size, CFOptionFlags, void*) { return std::malloc(static_cast<size_t>(size)); }
void* systemReallocate(void* ptr, CFIndex size, CFOptionFlags, void*) {
    return std::realloc(ptr, static_cast<size_t>(size));
}
void systemDeallocate(void* ptr, void*) { std::free(ptr); }

} // namespace

const CFRuntimeClass kCFAllocatorClass{"CFAllocator", kCFAllocatorTypeID, finalizeAllocator, nullptr, nullptr,
                                       describeAllocator};

namespace {
// Constant-initialised, so it is usable from any static initialiser.
__CFAllocator systemDefaultAllocator{
    {&kCFAllocatorClass, {1}, kCFAllocatorTypeID, kCFRuntimeFlagStatic},
    {0, nullptr, nullptr, nullptr, nullptr, systemAllocate, systemReallocate, systemDeallocate, nullptr}};

// This default is per thread. Null means the system default allocator. It is set only through
// CFAllocatorSetDefault, which retains the allocator.
thread_local CFAllocatorRef threadDefaultAllocator = nullptr;

// Casts away const so the retain count can change through the const references the API passes
// around. The object must begin with a CFRuntimeBase.
CFRuntimeBase* baseOf(CFTypeRef object) { return const_cast<CFRuntimeBase*>(static_cast<const CFRuntimeBase*>(object)); }

// A null allocator means the calling thread's default, so the same null argument can produce
// different allocators on different threads.
CFAllocatorRef resolve(CFAllocatorRef allocator) { return allocator ? allocator : CFAllocatorGetDefault(); }
} // namespace

const CFAllocatorRef kCFAllocatorSystemDefault = &systemDefaultAllocator;

// ---- objects ----

Class object_getClass(const void* object) { return object ? *static_cast<const Class*>(object) : nullptr; }

// There are two layouts, chosen by the resolved allocator. The system default gets a calloc block
// that starts with the object and carries no flag. Any other allocator gets a block one word
// longer. For example, size 40 gives a 48-byte block with the allocator pointer in bytes 0 to 7
// and the object from byte 8, and the allocator-word flag is set. CFRelease and CFGetAllocator
// both depend on that flag to find the block start.
CFRuntimeBase* CFRuntimeCreateInstance(CFAllocatorRef allocator, Class cls, size_t size) {
    if (!cls || size < sizeof(CFRuntimeBase)) return nullptr;
    const CFAllocatorRef real = resolve(allocator);
    void* memory = nullptr;
    uint16_t flags = 0;
    if (real == kCFAllocatorSystemDefault) {
        memory = std::calloc(1, size);
        if (!memory) return nullptr;
    } else {
        const size_t blockSize = size + kCFRuntimeAllocatorWordSize;
        auto* block = static_cast<char*>(
            CFAllocatorAllocate(real, static_cast<CFIndex>(blockSize), kCFAllocatorObjectMemoryHint));
        if (!block) return nullptr;
        std::memset(block, 0, blockSize);
        // The object holds a reference to its allocator, because CFRelease needs that allocator to
        // free the block. CFRelease drops this reference only after the block has been
        // deallocated.
        CFRetain(real);
        std::memcpy(block, &real, sizeof real);
        memory = block + kCFRuntimeAllocatorWordSize;
        flags |= kCFRuntimeFlagAllocatorWord;
    }
    // The header starts with a count of 1. The class's type identifier is narrowed to 16 bits.
    // Every byte after the header is still zero from calloc or memset.
    return new (memory) CFRuntimeBase{cls, {1}, static_cast<uint16_t>(cls->typeID), flags};
}

CFTypeRef CFRetain(CFTypeRef object) {
    if (!object) return nullptr;
    CFRuntimeBase* base = baseOf(object);
    // A relaxed increment is enough because the caller already holds a reference, so the count
    // cannot reach zero at the same time.
    if (!(base->flags & kCFRuntimeFlagStatic)) base->retainCount.fetch_add(1, std::memory_order_relaxed);
    return object;
}

// The loop never raises a count of 0 to 1. When compare_exchange_weak fails, it reloads count, so
// a release that reaches zero concurrently ends the loop with false. A spurious failure simply
// retries. Static objects always count as alive.
Boolean CFRetainIfAlive(CFTypeRef object) {
    if (!object) return false;
    CFRuntimeBase* base = baseOf(object);
    if (base->flags & kCFRuntimeFlagStatic) return true;
    uint32_t count = base->retainCount.load(std::memory_order_relaxed);
    while (count != 0) {
        if (base->retainCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void CFRelease(CFTypeRef object) {
    if (!object) return;
    CFRuntimeBase* base = baseOf(object);
    if (base->flags & kCFRuntimeFlagStatic) return;
    // fetch_sub returns the previous count, so only the caller that takes the count from 1 to 0
    // continues. acq_rel makes every earlier write by other holders visible before finalize runs.
    if (base->retainCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The finalizer runs while the header and memory are still intact. The flags are read into a
    // local before the header is destroyed.
    if (base->isa->finalize) base->isa->finalize(object);
    const bool hasAllocatorWord = base->flags & kCFRuntimeFlagAllocatorWord;
    base->~CFRuntimeBase();
    if (hasAllocatorWord) {
        // The block starts one word before the header. The allocator pointer is copied out before
        // the block is freed. The allocator is released last, so it is still alive during its own
        // deallocate call.
        char* block = reinterpret_cast<char*>(base) - kCFRuntimeAllocatorWordSize;
        CFAllocatorRef allocator;
        std::memcpy(&allocator, block, sizeof allocator);
        CFAllocatorDeallocate(allocator, block);
        CFRelease(allocator);
    } else {
        // Objects without the allocator word came from calloc in CFRuntimeCreateInstance. Static
        // objects never get here, because their release returns early.
        std::free(base);
    }
}

CFIndex CFGetRetainCount(CFTypeRef object) {
    if (!object) return 0;
    return static_cast<CFIndex>(baseOf(object)->retainCount.load(std::memory_order_relaxed));
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object ? baseOf(object)->typeID : 0; }

CFAllocatorRef CFGetAllocator(CFTypeRef object) {
    if (!object) return nullptr;
    CFRuntimeBase* base = baseOf(object);
    // Objects without the allocator word, including static ones such as the system default
    // allocator, report the system default.
    if (!(base->flags & kCFRuntimeFlagAllocatorWord)) return kCFAllocatorSystemDefault;
    CFAllocatorRef allocator;
    std::memcpy(&allocator, reinterpret_cast<char*>(base) - kCFRuntimeAllocatorWordSize, sizeof allocator);
    return allocator;
}

// Equal pointers are equal, including two nulls. After that the type IDs must match, so a class's
// equal function only ever sees its own type. A class without one compares by identity, so
// distinct objects are unequal.
Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (!a || !b || CFGetTypeID(a) != CFGetTypeID(b)) return false;
    Class cls = object_getClass(a);
    return cls->equal ? cls->equal(a, b) : false;
}

CFHashCode CFHash(CFTypeRef object) {
    if (!object) return 0;
    Class cls = object_getClass(object);
    // Hashing by address matches the identity equality used when a class has no equal function.
    return cls->hash ? cls->hash(object) : reinterpret_cast<CFHashCode>(object);
}

std::string CFDescribe(CFTypeRef object, int depth) {
    if (!object) return "(null)";
    Class cls = object_getClass(object);
    return cls->describe ? cls->describe(object, depth) : describeAddress(object);
}

// Depth 0 asks for the top-level form, without the quoting used inside containers. The string is
// made with the calling thread's default allocator, and the result is null if the description is
// not valid UTF-8.
CFStringRef CFCopyDescription(CFTypeRef object) {
    if (!object) return nullptr;
    const std::string text = CFDescribe(object, 0);
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// ---- allocators ----

CFTypeID CFAllocatorGetTypeID() { return kCFAllocatorTypeID; }

CFAllocatorRef CFAllocatorGetDefault() {
    return threadDefaultAllocator ? threadDefaultAllocator : kCFAllocatorSystemDefault;
}

// Passing the current default again returns early, so it is not retained a second time. A null
// argument leaves the default unchanged.
void CFAllocatorSetDefault(CFAllocatorRef allocator) {
    if (!allocator || allocator == threadDefaultAllocator) return;
    CFRetain(allocator);
    threadDefaultAllocator = allocator;
}

// Only version 0 contexts that have an allocate function are accepted. The allocator object itself
// comes from `allocator`. The copied info is replaced by the result of retain, and
// finalizeAllocator later hands that same value to release.
CFAllocatorRef CFAllocatorCreate(CFAllocatorRef allocator, const CFAllocatorContext* context) {
    if (!context || context->version != 0 || !context->allocate) return nullptr;
    auto* object = reinterpret_cast<__CFAllocator*>(
        CFRuntimeCreateInstance(allocator, &kCFAllocatorClass, sizeof(__CFAllocator)));
    if (!object) return nullptr;
    object->context = *context;
    if (context->retain) object->context.info = const_cast<void*>(context->retain(context->info));
    return object;
}

// A size of zero or less returns null without calling the context.
void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint) {
    const CFAllocatorRef real = resolve(allocator);
    if (size <= 0) return nullptr;
    return real->context.allocate(size, hint, real->context.info);
}

// A null ptr becomes an allocation, and a newsize of zero or less frees ptr and returns null. When
// the context has no reallocate function, the result is null and ptr stays allocated and
// unchanged.
void* CFAllocatorReallocate(CFAllocatorRef allocator, void* ptr, CFIndex newsize, CFOptionFlags hint) {
    const CFAllocatorRef real = resolve(allocator);
    if (!ptr) return newsize > 0 ? CFAllocatorAllocate(real, newsize, hint) : nullptr;
    if (newsize <= 0) {
        CFAllocatorDeallocate(real, ptr);
        return nullptr;
    }
    if (!real->context.reallocate) return nullptr;
    return real->context.reallocate(ptr, newsize, hint, real->context.info);
}

// The call does nothing for a null ptr or when the context has no deallocate function.
void CFAllocatorDeallocate(CFAllocatorRef allocator, void* ptr) {
    const CFAllocatorRef real = resolve(allocator);
    if (ptr && real->context.deallocate) real->context.deallocate(ptr, real->context.info);
}

// The result is never below the request. For example, with size 100, a preferredSize of 64 yields
// 100 and a preferredSize of 128 yields 128. Sizes of zero or less come back unchanged.
CFIndex CFAllocatorGetPreferredSizeForSize(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint) {
    const CFAllocatorRef real = resolve(allocator);
    if (size <= 0 || !real->context.preferredSize) return size;
    const CFIndex preferred = real->context.preferredSize(size, hint, real->context.info);
    return preferred > size ? preferred : size;
}

// Copies the context of the resolved allocator, so a null allocator reports the calling thread's
// default.
void CFAllocatorGetContext(CFAllocatorRef allocator, CFAllocatorContext* context) {
    if (!context) return;
    *context = resolve(allocator)->context;
}
