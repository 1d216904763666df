// Immutable Unicode strings, held as UTF-8. Lengths, ranges and comparisons count UTF-16 code units, as the
// platform does. Constant strings (CFSTR) are made once per text with the system allocator and never freed.
#pragma once

#include "CFBase.h"

using CFStringEncoding = uint32_t;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

using CFStringCompareFlags = CFOptionFlags;
inline constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1;

CFTypeID CFStringGetTypeID();

// Null when cStr is null, not valid in the encoding, or the allocator gives no memory.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateCopy(CFAllocatorRef allocator, CFStringRef string);

// The interned constant string for a text; lives until the process ends.
CFStringRef CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr) CFStringMakeConstantString("" cStr "")

CFIndex CFStringGetLength(CFStringRef string); // UTF-16 code units
// The UTF-8 text (kCFStringEncodingUTF8; also kCFStringEncodingASCII when the text is ASCII); null otherwise.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// Code-unit order; with kCFCompareCaseInsensitive, on case-folded text.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
// The first occurrence of stringToFind, or {kCFNotFound, 0}.
CFRange CFStringFind(CFStringRef string, CFStringRef stringToFind, CFStringCompareFlags options);
