// The basic types of the core-foundation layer and the operations every object answers: retain, release, type,
// equality, hash and description. Objects are reference-counted blocks whose first word is their runtime class
// (see CFRuntime.h); a handle of any type converts to CFTypeRef.
#pragma once

#include <cstddef>
#include <cstdint>

using CFIndex = long;
using CFOptionFlags = unsigned long;
using CFHashCode = unsigned long;
using CFTypeID = unsigned long;
using Boolean = bool;
using CFTypeRef = const void*;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline constexpr CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }
inline constexpr CFIndex kCFNotFound = -1;

enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

struct __CFAllocator;
struct __CFString;
struct __CFDictionary;
struct __CFNumber;
struct __CFBoolean;
using CFAllocatorRef = const __CFAllocator*;
using CFStringRef = const __CFString*;
using CFMutableStringRef = __CFString*;
using CFDictionaryRef = const __CFDictionary*;
using CFMutableDictionaryRef = __CFDictionary*;
using CFNumberRef = const __CFNumber*;
using CFBooleanRef = const __CFBoolean*;
using CFPropertyListRef = CFTypeRef;

// Null is answered with null (or 0 / false) rather than a crash.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
CFAllocatorRef CFGetAllocator(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef object);
// A readable text of the object; dictionaries are written out with their nested contents. The caller releases it.
CFStringRef CFCopyDescription(CFTypeRef object);
