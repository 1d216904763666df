// Dictionaries: keys and values in one storage block (keys first, then values) allocated through the
// dictionary's own allocator with no hint, so only the object itself carries the object-memory hint. Lookups are
// linear: the dictionaries of this system hold a few dozen entries at most.
#include "CFAllocator.h"
#include "CFDictionary.h"
#include "CFRuntime.h"
#include "CFString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// One object per dictionary. Entries occupy slots 0 to count-1 of both the key half and the value
// half of storage, and the slot index pairs each key with its value.
struct __CFDictionary {
    CFRuntimeBase base;
    CFAllocatorRef allocator; // the one that made the object; kept alive by the object's allocator word
    // Entries in use. Slots from count up to capacity are never read.
    CFIndex count;
    // Slots in each half of storage. Zero, with storage null, until the first reserve.
    CFIndex capacity;
    const void** storage; // capacity keys, then capacity values
    // Copied from the caller. Null members mean nothing is retained or released and keys compare
    // by identity (see keysEqual).
    CFDictionaryKeyCallBacks keyCallBacks;
    CFDictionaryValueCallBacks valueCallBacks;
};

namespace {

// Adapters from the dictionary callback signatures to the object operations. The allocator
// argument is ignored.
const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
CFStringRef describeType(const void* value) { return CFCopyDescription(value); }
Boolean equalType(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode hashType(const void* value) { return CFHash(value); }

const void** keysOf(const __CFDictionary* d) { return d->storage; }
// The values half starts capacity slots in, so it moves whenever capacity changes. With capacity
// 4, the value for key slot 2 is at storage[6].
const void** valuesOf(const __CFDictionary* d) { return d->storage + d->capacity; }

bool keysEqual(const __CFDictionary* d, const void* a, const void* b) {
    // Identity is tried first, so a null equal callback leaves plain pointer comparison.
    if (a == b) return true;
    return d->keyCallBacks.equal ? d->keyCallBacks.equal(a, b) : false;
}

// Linear scan over the used slots, using this dictionary's key equality. Each duplicate check on
// insert costs O(count).
CFIndex indexOfKey(const __CFDictionary* d, const void* key) {
    const void** keys = keysOf(d);
    for (CFIndex i = 0; i < d->count; ++i) {
        if (keysEqual(d, keys[i], key)) return i;
    }
    return kCFNotFound;
}

// Grows to the largest of wanted, twice the old capacity, and 4. Example: capacity 4 and wanted 5
// give max(5, 8) = 8. Capacity 0 and wanted 1 give max(1, 0) = 1, raised to 4. If allocation
// fails, the old storage and count stay untouched and false is returned.
bool reserve(__CFDictionary* d, CFIndex wanted) {
    if (wanted <= d->capacity) return true;
    CFIndex capacity = std::max<CFIndex>(wanted, d->capacity * 2);
    capacity = std::max<CFIndex>(capacity, 4);
    auto* storage = static_cast<const void**>(
        CFAllocatorAllocate(d->allocator, capacity * 2 * static_cast<CFIndex>(sizeof(void*)), 0));
    if (!storage) return false;
    if (d->count > 0) {
        // Keys and values are copied separately because the values half starts at the new
        // capacity, not the old one.
        std::memcpy(storage, keysOf(d), static_cast<size_t>(d->count) * sizeof(void*));
        std::memcpy(storage + capacity, valuesOf(d), static_cast<size_t>(d->count) * sizeof(void*));
    }
    if (d->storage) CFAllocatorDeallocate(d->allocator, d->storage);
    d->storage = storage;
    d->capacity = capacity;
    return true;
}

// Stores key and value; the dictionary retains what its callbacks say.
bool store(__CFDictionary* d, const void* key, const void* value) {
    const CFIndex at = indexOfKey(d, key);
    if (at != kCFNotFound) {
        // The new value is retained before the old one is released. Storing the value already held
        // therefore never drops it to zero in between. The existing key stays, and the passed key
        // is not retained.
        if (d->valueCallBacks.retain) value = d->valueCallBacks.retain(d->allocator, value);
        const void* old = valuesOf(d)[at];
        valuesOf(d)[at] = value;
        if (d->valueCallBacks.release) d->valueCallBacks.release(d->allocator, old);
        return true;
    }
    // Room is made before anything is retained, so a failed allocation leaves no stray retains.
    if (!reserve(d, d->count + 1)) return false;
    if (d->keyCallBacks.retain) key = d->keyCallBacks.retain(d->allocator, key);
    if (d->valueCallBacks.retain) value = d->valueCallBacks.retain(d->allocator, value);
    keysOf(d)[d->count] = key;
    valuesOf(d)[d->count] = value;
    ++d->count;
    return true;
}

// Runs once when the object is destroyed. It releases every key and value through the callbacks
// and then frees the storage block.
void finalizeDictionary(CFTypeRef object) {
    auto* d = const_cast<__CFDictionary*>(static_cast<const __CFDictionary*>(object));
    for (CFIndex i = 0; i < d->count; ++i) {
        if (d->keyCallBacks.release) d->keyCallBacks.release(d->allocator, keysOf(d)[i]);
        if (d->valueCallBacks.release) d->valueCallBacks.release(d->allocator, valuesOf(d)[i]);
    }
    d->count = 0;
    if (d->storage) CFAllocatorDeallocate(d->allocator, d->storage);
    d->storage = nullptr;
}

// Each key of a is looked up in b with b's key equality. Values match by identity or, failing
// that, a's value equal callback. A dictionary without a value equal callback therefore only
// equals one holding the same value pointers.
Boolean equalDictionaries(CFTypeRef a, CFTypeRef b) {
    auto* da = static_cast<const __CFDictionary*>(a);
    auto* db = static_cast<const __CFDictionary*>(b);
    if (da->count != db->count) return false;
    for (CFIndex i = 0; i < da->count; ++i) {
        const CFIndex j = indexOfKey(db, keysOf(da)[i]);
        if (j == kCFNotFound) return false;
        const void* va = valuesOf(da)[i];
        const void* vb = valuesOf(db)[j];
        if (va != vb && !(da->valueCallBacks.equal && da->valueCallBacks.equal(va, vb))) return false;
    }
    return true;
}

// The hash is the entry count. Equal dictionaries always have equal counts, so this stays
// consistent with equalDictionaries.
CFHashCode hashDictionary(CFTypeRef object) {
    return static_cast<CFHashCode>(static_cast<const __CFDictionary*>(object)->count);
}

// Written out the way the platform writes a dictionary: one "key = value;" line per entry, keys in order,
// nested dictionaries indented by four spaces per level.
constexpr int kMaxDescribedDepth = 64;

std::string describeDictionary(CFTypeRef object, int depth) {
    auto* d = static_cast<const __CFDictionary*>(object);
    // Below 64 levels of nesting, a dictionary prints as "{...}" instead of recursing further.
    if (depth > kMaxDescribedDepth) return "{...}";
    std::vector<std::pair<std::string, std::string>> lines;
    for (CFIndex i = 0; i < d->count; ++i) {
        // Keys and values are described one level deeper, so a nested dictionary value indents its
        // own entries further.
        lines.emplace_back(CFDescribe(keysOf(d)[i], depth + 1), CFDescribe(valuesOf(d)[i], depth + 1));
    }
    // Sorting the described text makes the output independent of storage order. That order changes
    // after removals.
    std::sort(lines.begin(), lines.end());
    // At depth 0, entries are indented 4 spaces and the closing brace 0. A dictionary nested one
    // level gets 8 and 4.
    const std::string inner(static_cast<size_t>(4 * (depth + 1)), ' ');
    std::string text = "{\n";
    for (const auto& [key, value] : lines) text += inner + key + " = " + value + ";\n";
    return text + std::string(static_cast<size_t>(4 * depth), ' ') + "}";
}

__CFDictionary* createDictionary(CFAllocatorRef allocator, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
                                 const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable) {
    auto* d = reinterpret_cast<__CFDictionary*>(
        CFRuntimeCreateInstance(allocator, &kCFDictionaryClass, sizeof(__CFDictionary)));
    if (!d) return nullptr;
    // A null allocator is resolved to the thread default once, at creation. Later changes of that
    // default do not affect this dictionary's storage.
    d->allocator = allocator ? allocator : CFAllocatorGetDefault();
    if (keyCallBacks) d->keyCallBacks = *keyCallBacks;
    if (valueCallBacks) d->valueCallBacks = *valueCallBacks;
    if (isMutable) d->base.flags |= kCFRuntimeFlagMutable;
    // If the initial reservation fails, the half-made object is released and null is returned. Its
    // storage is still null, so finalizing frees nothing.
    if (capacity > 0 && !reserve(d, capacity)) {
        CFRelease(d);
        return nullptr;
    }
    return d;
}

// Every public query goes through this check, so null or a non-dictionary gives 0, false or no
// effect instead of a bad cast.
bool isDictionary(CFTypeRef object) { return object && CFGetTypeID(object) == kCFDictionaryTypeID; }

} // namespace

// Only keys get a hash callback. Values need equality only.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0, retainType, releaseType, describeType, equalType, hashType};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0, retainType, releaseType, describeType, equalType};

const CFRuntimeClass kCFDictionaryClass{"CFDictionary", kCFDictionaryTypeID, finalizeDictionary, equalDictionaries,
                                        hashDictionary, describeDictionary};

CFTypeID CFDictionaryGetTypeID() { return kCFDictionaryTypeID; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    // A negative count, or a positive count with a missing array, gives null.
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
    __CFDictionary* d = createDictionary(allocator, numValues, keyCallBacks, valueCallBacks, false);
    if (!d) return nullptr;
    // A repeated key replaces the earlier value, so the count can end up below numValues.
    for (CFIndex i = 0; i < numValues; ++i) store(d, keys[i], values[i]); // capacity is reserved: cannot fail
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    // A negative capacity is clamped to 0. No storage is allocated until the first SetValue.
    return createDictionary(allocator, std::max<CFIndex>(capacity, 0), keyCallBacks, valueCallBacks, true);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) { return isDictionary(dictionary) ? dictionary->count : 0; }

// A stored null value and an absent key both give null. CFDictionaryGetValueIfPresent tells them
// apart.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    const void* value = nullptr;
    CFDictionaryGetValueIfPresent(dictionary, key, &value);
    return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key, const void** value) {
    if (!isDictionary(dictionary)) return false;
    const CFIndex at = indexOfKey(dictionary, key);
    if (at == kCFNotFound) return false;
    // *value is written only when the key is found; otherwise it is left as it was.
    if (value) *value = valuesOf(dictionary)[at];
    return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) {
    return CFDictionaryGetValueIfPresent(dictionary, key, nullptr);
}

// Both arrays must hold CFDictionaryGetCount entries. Only the pointers are copied, and nothing is
// retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
    if (!isDictionary(dictionary)) return;
    for (CFIndex i = 0; i < dictionary->count; ++i) {
        if (keys) keys[i] = keysOf(dictionary)[i];
        if (values) values[i] = valuesOf(dictionary)[i];
    }
}

Boolean CFDictionaryIsMutable(CFDictionaryRef dictionary) {
    return isDictionary(dictionary) && (dictionary->base.flags & kCFRuntimeFlagMutable);
}

Boolean CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    // The mutable flag is set only by CFDictionaryCreateMutable, so immutable dictionaries refuse
    // here even though the handle type is mutable.
    if (!CFDictionaryIsMutable(dictionary)) return false;
    return store(dictionary, key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
    if (!CFDictionaryIsMutable(dictionary)) return;
    const CFIndex at = indexOfKey(dictionary, key);
    if (at == kCFNotFound) return;
    const void* oldKey = keysOf(dictionary)[at];
    const void* oldValue = valuesOf(dictionary)[at];
    const CFIndex last = dictionary->count - 1;
    // The last entry is moved into the vacated slot. This keeps the slots packed but changes the
    // order: removing a from [a, b, c] leaves [c, b].
    keysOf(dictionary)[at] = keysOf(dictionary)[last];
    valuesOf(dictionary)[at] = valuesOf(dictionary)[last];
    dictionary->count = last;
    // Releases happen only after the entry is out of the storage, so a release callback never sees
    // a half-removed entry.
    if (dictionary->keyCallBacks.release) dictionary->keyCallBacks.release(dictionary->allocator, oldKey);
    if (dictionary->valueCallBacks.release) dictionary->valueCallBacks.release(dictionary->allocator, oldValue);
}
