// The object runtime: every object starts with its class word (one shared runtime class per type), then an
// atomic retain count, the type identifier and flags.
//
// Memory layout. An object made with the system default allocator is a block of the C heap that starts with the
// object. An object made with any other allocator is allocated through that allocator with the hint
// kCFAllocatorObjectMemoryHint (0x400), in a block whose first pointer-sized word holds the allocator (retained);
// the object starts one word (8 bytes) later. Releasing the last reference finalizes the object and frees the
// block through the same allocator.
#pragma once

#include <atomic>
#include <string>

#include "CFBase.h"

struct CFRuntimeClass {
    const char* className;
    CFTypeID typeID;
    void (*finalize)(CFTypeRef object);                   // releases what the object holds; may be null
    Boolean (*equal)(CFTypeRef a, CFTypeRef b);           // same type guaranteed; null: identity
    CFHashCode (*hash)(CFTypeRef object);                 // null: the address
    std::string (*describe)(CFTypeRef object, int depth); // null: "<ClassName 0x...>"
};
using Class = const CFRuntimeClass*;

struct CFRuntimeBase {
    Class isa;
    std::atomic<uint32_t> retainCount;
    uint16_t typeID;
    uint16_t flags;
};
static_assert(sizeof(CFRuntimeBase) == 16);

inline constexpr uint16_t kCFRuntimeFlagAllocatorWord = 1u << 0; // a word before the object holds its allocator
inline constexpr uint16_t kCFRuntimeFlagStatic = 1u << 1;        // never freed; retain and release do nothing
inline constexpr uint16_t kCFRuntimeFlagMutable = 1u << 2;
inline constexpr size_t kCFRuntimeAllocatorWordSize = sizeof(void*);
static_assert(kCFRuntimeAllocatorWordSize == 8);

// The runtime class of an object: its first word. The caller must know that object points at live memory.
Class object_getClass(const void* object);

// A new object of the class with `size` bytes (header included), zero-filled, retain count 1. Null allocator: the
// calling thread's default. Null when the allocator gives no memory.
CFRuntimeBase* CFRuntimeCreateInstance(CFAllocatorRef allocator, Class cls, size_t size);

// Retains the object unless its last reference is already gone (it is being finalized); false then. Lets a
// reader that found an object by address, while its memory is known to be allocated, keep it alive.
Boolean CFRetainIfAlive(CFTypeRef object);

// Classes of the built-in types.
extern const CFRuntimeClass kCFAllocatorClass;
extern const CFRuntimeClass kCFStringClass;
extern const CFRuntimeClass kCFDictionaryClass;
extern const CFRuntimeClass kCFNumberClass;
extern const CFRuntimeClass kCFBooleanClass;
extern const CFRuntimeClass kCFRunLoopObserverClass;

enum : CFTypeID {
    kCFAllocatorTypeID = 2,
    kCFStringTypeID = 7,
    kCFDictionaryTypeID = 18,
    kCFNumberTypeID = 22,
    kCFBooleanTypeID = 21,
    kCFRunLoopObserverTypeID = 45,
};

// Text helpers shared by the descriptions.
std::string CFDescribe(CFTypeRef object, int depth);
