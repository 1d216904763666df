// Deep copies of property lists: dictionaries, strings, numbers and booleans, nested to any reasonable depth.
#pragma once

#include "CFBase.h"

enum CFPropertyListMutabilityOptions : CFOptionFlags {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

// Every object of the copy is new and made with `allocator` (booleans are shared constants). Null when the list
// holds an object that is not a property-list type, or nests deeper than kCFPropertyListMaxDepth (which is
// also how a dictionary that contains itself ends).
inline constexpr int kCFPropertyListMaxDepth = 256;
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption);
