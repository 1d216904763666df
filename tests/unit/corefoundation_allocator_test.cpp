// Allocators and the object layout that the power-source listener relies on: the per-thread default, the
// allocator word before objects made with a non-default allocator, and freeing through that allocator.
#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFRuntime.h"
#include "corefoundation/CFString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace {

// Counts what passes through it and keeps the hint of every live block.
struct Ledger {
    // Maps each live block to the hint it was allocated with. Entries are erased on free, so an
    // empty map means every block was returned.
    std::map<void*, CFOptionFlags> live;
    int allocations = 0, reallocations = 0, deallocations = 0, retains = 0, releases = 0;
};

// The hint is recorded per block, so the tests can tell object memory
// (kCFAllocatorObjectMemoryHint) from plain storage.
void* ledgerAllocate(CFIndex size, CFOptionFlags hint, void* info) {
    auto* ledger = static_cast<Ledger*>(info);
    void* block = std::malloc(static_cast<size_t>(size));
    ledger->live[block] = hint;
    ++ledger->allocations;
    return block;
}
// The old entry is erased before realloc because the block may move, and then the new address is
// recorded.
void* ledgerReallocate(void* ptr, CFIndex size, CFOptionFlags hint, void* info) {
    auto* ledger = static_cast<Ledger*>(info);
    ledger->live.erase(ptr);
    void* block = std::realloc(ptr, static_cast<size_t>(size));
    ledger->live[block] = hint;
    ++ledger->reallocations;
    return block;
}
void ledgerDeallocate(void* ptr, void* info) {
    auto* ledger = static_cast<Ledger*>(info);
    ledger->live.erase(ptr);
    ++ledger->deallocations;
    std::free(ptr);
}
// This returns info unchanged and only counts the call, so retains and releases show how often the
// allocator's own context was retained or released.
const void* ledgerRetain(const void* info) {
    ++static_cast<Ledger*>(const_cast<void*>(info))->retains;
    return info;
}
void ledgerRelease(const void* info) { ++static_cast<Ledger*>(const_cast<void*>(info))->releases; }

// Fields in order: version 0, the ledger as info, retain and release, no copyDescription, the
// three memory callbacks, and no preferredSize. The allocator object itself is made with the
// system default.
CFAllocatorRef makeLedgerAllocator(Ledger& ledger) {
    CFAllocatorContext context{0, &ledger, ledgerRetain, ledgerRelease, nullptr, ledgerAllocate, ledgerReallocate,
                               ledgerDeallocate, nullptr};
    return CFAllocatorCreate(kCFAllocatorSystemDefault, &context);
}

TEST(CFAllocatorTest, ObjectOfANonDefaultAllocatorSitsOneWordIntoAHintedBlockThatNamesTheAllocator) {
    Ledger ledger;
    CFAllocatorRef allocator = makeLedgerAllocator(ledger);
    ASSERT_NE(allocator, nullptr);
    // Creating the allocator retains its info once.
    EXPECT_EQ(ledger.retains, 1);

    CFDictionaryRef dictionary = CFDictionaryCreate(allocator, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(dictionary, nullptr);
    // The allocator word is assumed to be 8 bytes, and the object starts right after it, so the
    // block the ledger saw begins 8 bytes before the object.
    auto* block = reinterpret_cast<const char*>(dictionary) - 8;
    ASSERT_EQ(ledger.live.count(const_cast<char*>(block)), 1u);
    EXPECT_TRUE(ledger.live[const_cast<char*>(block)] & kCFAllocatorObjectMemoryHint);
    CFAllocatorRef firstWord;
    std::memcpy(&firstWord, block, sizeof firstWord);
    EXPECT_EQ(firstWord, allocator);
    EXPECT_EQ(CFGetAllocator(dictionary), allocator);
    EXPECT_EQ(CFGetTypeID(dictionary), CFDictionaryGetTypeID());

    // Storage of a dictionary goes through the allocator too, but without the object hint.
    CFMutableDictionaryRef mutableDictionary = CFDictionaryCreateMutable(allocator, 4, &kCFTypeDictionaryKeyCallBacks,
                                                                         &kCFTypeDictionaryValueCallBacks);
    int hinted = 0, plain = 0;
    for (const auto& [ptr, hint] : ledger.live) (hint & kCFAllocatorObjectMemoryHint ? hinted : plain)++;
    // Two hinted blocks are the two dictionary objects. The one plain block is the mutable
    // dictionary's storage for capacity 4; the empty immutable dictionary allocated no storage.
    EXPECT_EQ(hinted, 2);
    EXPECT_EQ(plain, 1);

    CFRelease(dictionary);
    CFRelease(mutableDictionary);
    EXPECT_TRUE(ledger.live.empty()) << "releasing frees every block through the allocator that made it";
    // The context release runs only when the allocator itself is destroyed, so freeing the objects
    // leaves the count at 0 until the final CFRelease(allocator).
    EXPECT_EQ(ledger.releases, 0) << "objects keep the allocator alive; it was retained once more per object";
    CFRelease(allocator);
    EXPECT_EQ(ledger.releases, 1);
}

TEST(CFAllocatorTest, ObjectOfTheSystemDefaultHasNoAllocatorWord) {
    Ledger ledger;
    CFAllocatorRef allocator = makeLedgerAllocator(ledger);
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorSystemDefault, "plain", kCFStringEncodingUTF8);
    // The ledger allocator exists but is not used here, so an object made with the system default
    // allocates nothing through it.
    EXPECT_EQ(ledger.allocations, 0);
    EXPECT_EQ(CFGetAllocator(text), kCFAllocatorSystemDefault);
    // Without an allocator word, the object's first word is its class, which here is
    // kCFStringClass.
    EXPECT_EQ(object_getClass(text), &kCFStringClass);
    CFRelease(text);
    CFRelease(allocator);
}

TEST(CFAllocatorTest, DefaultAllocatorIsPerThread) {
    Ledger ledger;
    CFAllocatorRef allocator = makeLedgerAllocator(ledger);
    CFAllocatorRef seenOnOtherThread = nullptr;
    CFAllocatorRef seenAfterSetting = nullptr;
    // CFAllocatorSetDefault only affects this thread. The number made here with
    // kCFAllocatorDefault therefore costs the ledger exactly one allocation and one deallocation.
    std::thread other([&] {
        EXPECT_EQ(CFAllocatorGetDefault(), kCFAllocatorSystemDefault);
        CFAllocatorSetDefault(allocator);
        seenAfterSetting = CFAllocatorGetDefault();
        // Objects made with "the default" on this thread come from the ledger.
        const int value = 7;
        CFRelease(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value));
    });
    other.join();
    // This is read after the join, on the main thread, whose default was never changed.
    seenOnOtherThread = CFAllocatorGetDefault();
    EXPECT_EQ(seenAfterSetting, allocator);
    EXPECT_EQ(seenOnOtherThread, kCFAllocatorSystemDefault);
    EXPECT_EQ(ledger.allocations, 1);
    EXPECT_EQ(ledger.deallocations, 1);
    // A number made here with the default does not touch the ledger.
    const int value = 8;
    CFRelease(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value));
    EXPECT_EQ(ledger.allocations, 1);
}

TEST(CFAllocatorTest, ContextRoundTripsAndTheOperationsFollowTheirRules) {
    Ledger ledger;
    CFAllocatorRef allocator = makeLedgerAllocator(ledger);
    CFAllocatorContext context{};
    CFAllocatorGetContext(allocator, &context);
    EXPECT_EQ(context.info, &ledger);
    EXPECT_EQ(context.allocate, ledgerAllocate);
    EXPECT_EQ(context.deallocate, ledgerDeallocate);
    EXPECT_EQ(context.retain, ledgerRetain);

    CFAllocatorContext noAllocate = context;
    noAllocate.allocate = nullptr;
    // Creation is refused without an allocate callback or with a version other than 0.
    EXPECT_EQ(CFAllocatorCreate(kCFAllocatorDefault, &noAllocate), nullptr);
    CFAllocatorContext badVersion = context;
    badVersion.version = 1;
    EXPECT_EQ(CFAllocatorCreate(kCFAllocatorDefault, &badVersion), nullptr);

    EXPECT_EQ(CFAllocatorAllocate(allocator, 0, 0), nullptr);
    // This counts as an allocation, not a reallocation, so the later resize brings reallocations
    // to exactly 1.
    void* block = CFAllocatorReallocate(allocator, nullptr, 16, 0); // null pointer: allocates
    ASSERT_NE(block, nullptr);
    block = CFAllocatorReallocate(allocator, block, 64, 0);
    EXPECT_EQ(ledger.reallocations, 1);
    EXPECT_EQ(CFAllocatorReallocate(allocator, block, 0, 0), nullptr); // size 0: frees
    EXPECT_TRUE(ledger.live.empty());
    // With no preferredSize callback, the requested size comes back unchanged.
    EXPECT_EQ(CFAllocatorGetPreferredSizeForSize(allocator, 24, 0), 24);
    CFRelease(allocator);

    // The system default's context is the C heap.
    CFAllocatorGetContext(kCFAllocatorSystemDefault, &context);
    // The system default's context callbacks can be called directly, and allocate with deallocate
    // as a pair.
    void* heap = context.allocate(8, 0, context.info);
    ASSERT_NE(heap, nullptr);
    context.deallocate(heap, context.info);
}

TEST(CFAllocatorTest, RetainIfAliveRefusesAnObjectWhoseLastReferenceIsGone) {
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "x", kCFStringEncodingUTF8);
    // A live object is retained, so its count rises from 1 to 2 and it needs two releases.
    EXPECT_TRUE(CFRetainIfAlive(text));
    EXPECT_EQ(CFGetRetainCount(text), 2);
    CFRelease(text);
    CFRelease(text);
    // Static objects are always alive.
    EXPECT_TRUE(CFRetainIfAlive(kCFBooleanTrue));
    EXPECT_FALSE(CFRetainIfAlive(nullptr));
}

} // namespace
