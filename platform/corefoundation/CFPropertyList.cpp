// Deep copies of property lists. Every container and leaf is made anew with the given allocator, so nothing of
// the copy is shared with (or changed through) the original.
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "CFString.h"

#include <vector>

namespace {

// Declared ahead because copyNode and copyDictionary call each other.
CFTypeRef copyNode(CFAllocatorRef allocator, CFTypeRef node, CFOptionFlags option, int depth);

// Keys are always copied immutable. Values take the requested option, so nested dictionaries
// follow it. If any key or value fails to copy, everything copied so far is released and null is
// returned.
CFTypeRef copyDictionary(CFAllocatorRef allocator, CFDictionaryRef source, CFOptionFlags option, int depth) {
    const CFIndex count = CFDictionaryGetCount(source);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(source, keys.data(), values.data());
    std::vector<const void*> keyCopies, valueCopies;
    keyCopies.reserve(keys.size());
    valueCopies.reserve(values.size());
    auto releaseCopies = [&] {
        for (auto k : keyCopies) CFRelease(k);
        for (auto v : valueCopies) CFRelease(v);
    };
    for (CFIndex i = 0; i < count; ++i) {
        CFTypeRef key = copyNode(allocator, keys[static_cast<size_t>(i)], kCFPropertyListImmutable, depth + 1);
        // The value is copied only after its key succeeded, so a failed key needs no value
        // cleanup.
        CFTypeRef value = key ? copyNode(allocator, values[static_cast<size_t>(i)], option, depth + 1) : nullptr;
        if (!key || !value) {
            // key may be null here, which CFRelease answers without effect.
            CFRelease(key);
            releaseCopies();
            return nullptr;
        }
        keyCopies.push_back(key);
        valueCopies.push_back(value);
    }
    CFTypeRef copy = nullptr;
    if (option == kCFPropertyListImmutable) {
        copy = CFDictionaryCreate(allocator, keyCopies.data(), valueCopies.data(), count, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks);
    } else {
        CFMutableDictionaryRef mutableCopy = CFDictionaryCreateMutable(allocator, count, &kCFTypeDictionaryKeyCallBacks,
                                                                       &kCFTypeDictionaryValueCallBacks);
        for (CFIndex i = 0; mutableCopy && i < count; ++i) {
            CFDictionarySetValue(mutableCopy, keyCopies[static_cast<size_t>(i)], valueCopies[static_cast<size_t>(i)]);
        }
        copy = mutableCopy;
    }
    // The new dictionary retains the copies through the object callbacks, so the references held
    // here are dropped. If creation failed, this frees the copies and null is returned.
    releaseCopies();
    return copy;
}

CFTypeRef copyNumber(CFAllocatorRef allocator, CFNumberRef number) {
    const CFNumberType type = CFNumberGetType(number);
    if (CFNumberIsFloatType(number)) {
        double value = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &value);
        // Float32 and float values are narrowed back and made with their own type. Every other
        // floating type becomes kCFNumberFloat64Type.
        if (type == kCFNumberFloat32Type || type == kCFNumberFloatType) {
            const float narrow = static_cast<float>(value);
            return CFNumberCreate(allocator, type, &narrow);
        }
        return CFNumberCreate(allocator, kCFNumberFloat64Type, &value);
    }
    int64_t value = 0;
    // All whole types are copied as kCFNumberSInt64Type, so the value is kept but the original
    // type is not.
    CFNumberGetValue(number, kCFNumberSInt64Type, &value);
    return CFNumberCreate(allocator, kCFNumberSInt64Type, &value);
}

CFTypeRef copyNode(CFAllocatorRef allocator, CFTypeRef node, CFOptionFlags option, int depth) {
    // Nesting deeper than kCFPropertyListMaxDepth, or a null node, fails the copy. That failure
    // makes every enclosing dictionary copy fail too.
    if (!node || depth > kCFPropertyListMaxDepth) return nullptr;
    const CFTypeID type = CFGetTypeID(node);
    if (type == CFDictionaryGetTypeID()) {
        return copyDictionary(allocator, static_cast<CFDictionaryRef>(node), option, depth);
    }
    if (type == CFStringGetTypeID()) return CFStringCreateCopy(allocator, static_cast<CFStringRef>(node));
    if (type == CFNumberGetTypeID()) return copyNumber(allocator, static_cast<CFNumberRef>(node));
    // Booleans are the shared constant objects, so they are retained rather than made anew.
    if (type == CFBooleanGetTypeID()) return CFRetain(node);
    // Any other type of object cannot be copied and gives null.
    return nullptr;
}

} // namespace

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
    // The root is depth 0, and each dictionary level adds one.
    return copyNode(allocator, propertyList, mutabilityOption, 0);
}
