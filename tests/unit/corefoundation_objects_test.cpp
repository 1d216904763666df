// Strings, numbers, dictionaries, deep copies and descriptions.
#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFPropertyList.h"
#include "corefoundation/CFString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Returns null for input that is not valid in the encoding, including a null pointer (see
// InvalidTextMakesNoString).
CFStringRef str(const char* text) { return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8); }
CFNumberRef num(long long value) { return CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &value); }

// The C string is copied into std::string before the description is released, because the pointer
// belongs to that description.
std::string describe(CFTypeRef object) {
    CFStringRef text = CFCopyDescription(object);
    std::string result = CFStringGetCStringPtr(text, kCFStringEncodingUTF8);
    CFRelease(text);
    return result;
}

// Without kCFCompareCaseInsensitive, 'a' (0x61) sorts after 'A' (0x41), so the lower-case name
// compares greater.
TEST(CFStringTest, CompareCountsCaseOnlyWhenAsked) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        CFStringCompareFlags options;
        CFComparisonResult expected;
    } cases[] = {
        {"identical", "AppleARMPMUCharger", "AppleARMPMUCharger", 0, kCFCompareEqualTo},
        {"lower case sorts after upper case", "applearmpmucharger", "AppleARMPMUCharger", 0, kCFCompareGreaterThan},
        {"lower case equal when insensitive", "applearmpmucharger", "AppleARMPMUCharger", kCFCompareCaseInsensitive,
         kCFCompareEqualTo},
        {"prefix sorts first", "Apple", "AppleARMPMUCharger", 0, kCFCompareLessThan},
    };
    for (const auto& c : cases) {
        CFStringRef a = str(c.a);
        CFStringRef b = str(c.b);
        EXPECT_EQ(CFStringCompare(a, b, c.options), c.expected) << c.name;
        CFRelease(a);
        CFRelease(b);
    }
}

// Locations are in UTF-16 units. "Apple" plus "Something" puts the match at 14, and an empty
// needle is never found.
TEST(CFStringTest, FindCountsCaseOnlyWhenAskedAndCountsUtf16Units) {
    struct Case {
        const char* name;
        const char* haystack;
        const char* needle;
        CFStringCompareFlags options;
        CFIndex foundAt;
    } cases[] = {
        {"whole text", "AppleARMPMUCharger", "AppleARMPMUCharger", 0, 0},
        {"inside, mixed case", "AppleSomethingpmupowerSourceX", "PMUPowerSource", kCFCompareCaseInsensitive, 14},
        {"inside, case-sensitive miss", "xpmupowersource", "PMUPowerSource", 0, kCFNotFound},
        {"non-ASCII before the match", "\xc3\xa9\xf0\x9f\x94\x8bPMUPOWERSOURCE", "pmupowersource",
         kCFCompareCaseInsensitive, 3},
        {"empty haystack", "", "PMUPowerSource", kCFCompareCaseInsensitive, kCFNotFound},
        {"empty needle", "abc", "", kCFCompareCaseInsensitive, kCFNotFound},
    };
    for (const auto& c : cases) {
        CFStringRef haystack = str(c.haystack);
        CFStringRef needle = str(c.needle);
        ASSERT_NE(haystack, nullptr) << c.name;
        const CFRange found = CFStringFind(haystack, needle, c.options);
        EXPECT_EQ(found.location, c.foundAt) << c.name;
        if (c.foundAt != kCFNotFound) {
            EXPECT_EQ(found.length, CFStringGetLength(needle)) << c.name;
        }
        CFRelease(haystack);
        CFRelease(needle);
    }
}

TEST(CFStringTest, InvalidTextMakesNoString) {
    EXPECT_EQ(str("\xff\xfe"), nullptr);
    EXPECT_EQ(str(nullptr), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, "\xc3\xa9", kCFStringEncodingASCII), nullptr);
    const uint8_t withNul[] = {'a', 0, 'b'};
    // The three bytes are valid UTF-8, but the embedded NUL alone makes creation fail.
    EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, withNul, 3, kCFStringEncodingUTF8, false), nullptr);
    CFStringRef ok = str("\xc3\xa9t\xc3\xa9");
    ASSERT_NE(ok, nullptr);
    // The text is five UTF-8 bytes but three characters. CFStringGetCString needs those five bytes
    // plus a terminator, so a 4-byte buffer fails.
    EXPECT_EQ(CFStringGetLength(ok), 3);
    char buffer[4];
    EXPECT_FALSE(CFStringGetCString(ok, buffer, sizeof buffer, kCFStringEncodingUTF8)) << "5 bytes do not fit in 4";
    CFRelease(ok);
    EXPECT_EQ(CFSTR("IOClass"), CFSTR("IOClass")) << "constant strings are interned";
}

// Each conversion returns false when the value does not fit exactly. The output still receives the
// nearest value: INT8_MAX for 5000 and 2 for 2.5.
TEST(CFNumberTest, ConversionsSayWhenTheyLoseSomething) {
    CFNumberRef whole = num(5000);
    float asFloat = 0;
    EXPECT_TRUE(CFNumberGetValue(whole, kCFNumberFloatType, &asFloat));
    EXPECT_EQ(asFloat, 5000.0f);
    int8_t small = 0;
    EXPECT_FALSE(CFNumberGetValue(whole, kCFNumberSInt8Type, &small));
    EXPECT_EQ(small, INT8_MAX);
    const double real = 2.5;
    CFNumberRef decimal = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &real);
    long truncated = 0;
    EXPECT_FALSE(CFNumberGetValue(decimal, kCFNumberLongType, &truncated));
    EXPECT_EQ(truncated, 2);
    EXPECT_TRUE(CFNumberIsFloatType(decimal));
    EXPECT_EQ(describe(decimal), "2.5");
    EXPECT_EQ(describe(whole), "5000");
    float fromNull = 1;
    // A null number also fails, and the output is set to 0 rather than left at its old value of 1.
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberFloatType, &fromNull));
    EXPECT_EQ(fromNull, 0.0f);
    // An unknown number type makes no number.
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, static_cast<CFNumberType>(99), &real), nullptr);
    CFRelease(whole);
    CFRelease(decimal);
}

TEST(CFDictionaryTest, LooksUpByValueAndRetainsWhatItHolds) {
    CFStringRef key = str("Voltage");
    CFNumberRef value = num(12229);
    // key and CFSTR("Voltage") are different objects with equal contents, so the second pair
    // replaces the first and only two entries remain.
    const void* keys[] = {key, CFSTR("Voltage"), CFSTR("CycleCount")};
    CFNumberRef cycles = num(3);
    const void* values[] = {num(1), value, cycles};
    CFDictionaryRef d = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks);
    // The dictionary released num(1) when it was replaced. This drops the test's own reference,
    // the only one left.
    CFRelease(values[0]); // the dictionary dropped it when the repeated key replaced it
    EXPECT_EQ(CFDictionaryGetCount(d), 2) << "a repeated key keeps the last value";
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("Voltage")), value) << "keys compare by contents";
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("Missing")), nullptr);
    // The test holds one reference and the dictionary holds the other through
    // kCFTypeDictionaryValueCallBacks.
    EXPECT_EQ(CFGetRetainCount(value), 2);
    EXPECT_FALSE(CFDictionaryIsMutable(d));
    EXPECT_FALSE(CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(d), CFSTR("Voltage"), cycles))
        << "an immutable dictionary stays as it is";
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("Voltage")), value);
    CFRelease(d);
    EXPECT_EQ(CFGetRetainCount(value), 1);
    CFRelease(value);
    CFRelease(cycles);
    CFRelease(key);

    CFMutableDictionaryRef m = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    // The capacity hint of 0 is exceeded twenty times, so the dictionary must grow. Each key and
    // value is released right after insertion because the dictionary retains both.
    for (int i = 0; i < 20; ++i) {
        CFNumberRef n = num(i);
        CFStringRef k = str(("k" + std::to_string(i)).c_str());
        EXPECT_TRUE(CFDictionarySetValue(m, k, n));
        CFRelease(n);
        CFRelease(k);
    }
    CFDictionaryRemoveValue(m, CFSTR("k3"));
    EXPECT_EQ(CFDictionaryGetCount(m), 19);
    EXPECT_FALSE(CFDictionaryContainsKey(m, CFSTR("k3")));
    EXPECT_TRUE(CFDictionaryContainsKey(m, CFSTR("k19")));
    CFRelease(m);

    // A null dictionary, or an object of another type, gives 0 and nullptr instead of being read
    // as a dictionary.
    EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
    EXPECT_EQ(CFDictionaryGetValue(nullptr, CFSTR("x")), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(reinterpret_cast<CFDictionaryRef>(CFSTR("not a dictionary")), CFSTR("x")), nullptr);
}

// Builds a two-level record (a charger entry with nested adapter details) and releases every local
// reference, so the dictionaries own all values. The caller must release the returned record.
CFMutableDictionaryRef nestedRecord() {
    CFMutableDictionaryRef adapter = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks);
    CFStringRef usb = str("usb pd");
    CFNumberRef watts = num(65);
    CFDictionarySetValue(adapter, CFSTR("Description"), usb);
    CFDictionarySetValue(adapter, CFSTR("Watts"), watts);
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    CFStringRef ioClass = str("AppleARMPMUCharger");
    CFNumberRef voltage = num(12229);
    CFDictionarySetValue(record, CFSTR("Voltage"), voltage);
    CFDictionarySetValue(record, CFSTR("IOClass"), ioClass);
    CFDictionarySetValue(record, CFSTR("AdapterDetails"), adapter);
    CFDictionarySetValue(record, CFSTR("External"), kCFBooleanTrue);
    for (CFTypeRef o : {CFTypeRef(usb), CFTypeRef(watts), CFTypeRef(adapter), CFTypeRef(ioClass), CFTypeRef(voltage)}) {
        CFRelease(o);
    }
    return record;
}

TEST(CFPropertyListTest, DeepCopyIsImmutableAndSharesNothingWithTheOriginal) {
    CFMutableDictionaryRef record = nestedRecord();
    auto copy = static_cast<CFDictionaryRef>(CFPropertyListCreateDeepCopy(kCFAllocatorSystemDefault, record,
                                                                          kCFPropertyListImmutable));
    ASSERT_NE(copy, nullptr);
    // The copy equals the original by content, yet even its nested dictionary and its number are
    // new objects, as the NE checks show.
    EXPECT_TRUE(CFEqual(copy, record));
    EXPECT_FALSE(CFDictionaryIsMutable(copy));
    auto copiedAdapter = static_cast<CFDictionaryRef>(CFDictionaryGetValue(copy, CFSTR("AdapterDetails")));
    EXPECT_FALSE(CFDictionaryIsMutable(copiedAdapter));
    EXPECT_NE(copiedAdapter, CFDictionaryGetValue(record, CFSTR("AdapterDetails")));
    EXPECT_NE(CFDictionaryGetValue(copy, CFSTR("Voltage")), CFDictionaryGetValue(record, CFSTR("Voltage")));

    // Changing the original afterwards, also deep inside, does not reach the copy.
    CFNumberRef other = num(1);
    CFDictionarySetValue(record, CFSTR("Voltage"), other);
    // CFDictionaryGetValue returns a const pointer, but the original's adapter is the mutable
    // dictionary from nestedRecord, so it can be changed here.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(
                             static_cast<CFDictionaryRef>(CFDictionaryGetValue(record, CFSTR("AdapterDetails")))),
                         CFSTR("Watts"), other);
    CFRelease(other);
    long long voltage = 0, watts = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(copy, CFSTR("Voltage"))), kCFNumberLongLongType, &voltage);
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(copiedAdapter, CFSTR("Watts"))), kCFNumberLongLongType,
                     &watts);
    EXPECT_EQ(voltage, 12229);
    EXPECT_EQ(watts, 65);

    // kCFPropertyListMutableContainers makes the top-level copy mutable, unlike the copy made with
    // kCFPropertyListImmutable.
    auto mutableCopy = static_cast<CFDictionaryRef>(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, record,
                                                                                 kCFPropertyListMutableContainers));
    EXPECT_TRUE(CFDictionaryIsMutable(mutableCopy));
    CFRelease(mutableCopy);
    CFRelease(copy);
    CFRelease(record);
}

TEST(CFPropertyListTest, HostileListsMakeNoCopy) {
    // A dictionary that holds itself would nest without end.
    CFMutableDictionaryRef loop = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    // The dictionary now retains itself, so its count cannot reach zero until the entry is
    // removed.
    CFDictionarySetValue(loop, CFSTR("self"), loop);
    EXPECT_EQ(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, loop, kCFPropertyListImmutable), nullptr);
    CFStringRef description = CFCopyDescription(loop);
    EXPECT_NE(description, nullptr) << "the description stops at a depth limit";
    CFRelease(description);
    CFDictionaryRemoveValue(loop, CFSTR("self")); // break the cycle so it can go
    CFRelease(loop);

    // An allocator is not a property-list object.
    const void* keys[] = {CFSTR("allocator")};
    // The allocator is stored as a value with the CFType callbacks, which the dictionary accepts.
    // The deep copy then refuses the whole list.
    const void* values[] = {kCFAllocatorSystemDefault};
    CFDictionaryRef foreign = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                 &kCFTypeDictionaryValueCallBacks);
    EXPECT_EQ(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, foreign, kCFPropertyListImmutable), nullptr);
    CFRelease(foreign);
    EXPECT_EQ(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, nullptr, kCFPropertyListImmutable), nullptr);
}

TEST(CFDescriptionTest, NestedDictionariesAreWrittenOutReadably) {
    CFMutableDictionaryRef record = nestedRecord();
    // Keys appear sorted, not in insertion order, with four spaces of indent per level. Text with
    // a space is quoted, and kCFBooleanTrue is written as 1.
    EXPECT_EQ(describe(record),
              "{\n"
              "    AdapterDetails = {\n"
              "        Description = \"usb pd\";\n"
              "        Watts = 65;\n"
              "    };\n"
              "    External = 1;\n"
              "    IOClass = AppleARMPMUCharger;\n"
              "    Voltage = 12229;\n"
              "}");
    // A string's description is its own text, without quotes.
    EXPECT_EQ(describe(CFSTR("plain text")), "plain text");
    CFRelease(record);
}

} // namespace
