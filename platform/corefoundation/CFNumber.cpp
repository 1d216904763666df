// Numbers keep either a 64-bit whole value or a double, with the type they were made with; booleans are two
// constant objects.
#include "CFNumber.h"
#include "CFRuntime.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// isFloat decides which of whole and real holds the value. type is kept only to report it back and
// to choose float or double when describing.
struct __CFNumber {
    CFRuntimeBase base;
    CFNumberType type;
    bool isFloat;
    int64_t whole;
    double real;
};

struct __CFBoolean {
    CFRuntimeBase base;
    bool value;
};

namespace {

// size is the byte width of the type; valid is false for a value outside CFNumberType.
struct TypeInfo {
    bool isFloat;
    size_t size;
    bool valid;
};

TypeInfo infoOf(CFNumberType type) {
    switch (type) {
    // Type aliases share a width. The long, long long and CFIndex types are all treated as 8
    // bytes.
    case kCFNumberSInt8Type: case kCFNumberCharType: return {false, 1, true};
    case kCFNumberSInt16Type: case kCFNumberShortType: return {false, 2, true};
    case kCFNumberSInt32Type: case kCFNumberIntType: return {false, 4, true};
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType: case kCFNumberCFIndexType:
        return {false, 8, true};
    case kCFNumberFloat32Type: case kCFNumberFloatType: return {true, 4, true};
    case kCFNumberFloat64Type: case kCFNumberDoubleType: return {true, 8, true};
    }
    return {false, 0, false};
}

// Stores value into a T at out and reports whether that was exact. NaN stores 0. Out-of-range
// values clamp to T's limits. Fractions truncate toward zero. Example with int8_t: 300 stores 127
// and returns false, and -2.5 stores -2 and returns false.
template <class T>
bool storeWhole(long double value, void* out) {
    constexpr auto lo = static_cast<long double>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<long double>(std::numeric_limits<T>::max());
    T result;
    bool exact = true;
    if (std::isnan(value)) {
        result = 0;
        exact = false;
    } else if (value < lo) {
        result = std::numeric_limits<T>::min();
        exact = false;
    } else if (value > hi) {
        result = std::numeric_limits<T>::max();
        exact = false;
    } else {
        result = static_cast<T>(value);
        exact = static_cast<long double>(result) == value;
    }
    std::memcpy(out, &result, sizeof result);
    return exact;
}

Boolean equalNumbers(CFTypeRef a, CFTypeRef b) {
    auto* na = static_cast<const __CFNumber*>(a);
    auto* nb = static_cast<const __CFNumber*>(b);
    // Two whole numbers compare exactly. Otherwise both become doubles, so 3 equals 3.0 and NaN
    // equals nothing.
    if (!na->isFloat && !nb->isFloat) return na->whole == nb->whole;
    const double da = na->isFloat ? na->real : static_cast<double>(na->whole);
    const double db = nb->isFloat ? nb->real : static_cast<double>(nb->whole);
    return da == db;
}

CFHashCode hashNumber(CFTypeRef object) {
    auto* n = static_cast<const __CFNumber*>(object);
    if (!n->isFloat) return static_cast<CFHashCode>(n->whole);
    // An integral double hashes as the matching whole number, so 3 and 3.0 (equal above) hash
    // alike. The 9e18 bound keeps the cast inside the int64_t range. Any other double hashes by
    // its bit pattern.
    if (n->real == std::trunc(n->real) && std::abs(n->real) < 9e18) return static_cast<CFHashCode>(static_cast<int64_t>(n->real));
    uint64_t bits;
    std::memcpy(&bits, &n->real, sizeof bits);
    return static_cast<CFHashCode>(bits);
}

// Whole numbers as digits; decimals in their shortest exact form ("3.5", not "3.500000").
std::string describeNumber(CFTypeRef object, int) {
    auto* n = static_cast<const __CFNumber*>(object);
    if (!n->isFloat) return std::to_string(n->whole);
    char buffer[64];
    // Float types are printed at float precision, so a number made from 0.1f reads "0.1" and not
    // the double expansion of that float.
    const auto result = n->type == kCFNumberFloat32Type || n->type == kCFNumberFloatType
                            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(n->real))
                            : std::to_chars(buffer, buffer + sizeof buffer, n->real);
    return std::string(buffer, result.ptr);
}

// Booleans print as 1 and 0.
std::string describeBoolean(CFTypeRef object, int) { return static_cast<const __CFBoolean*>(object)->value ? "1" : "0"; }

} // namespace

// Numbers own nothing, so they need no finalizer. Booleans supply only a description.
const CFRuntimeClass kCFNumberClass{"CFNumber", kCFNumberTypeID, nullptr, equalNumbers, hashNumber, describeNumber};
const CFRuntimeClass kCFBooleanClass{"CFBoolean", kCFBooleanTypeID, nullptr, nullptr, nullptr, describeBoolean};

namespace {
// Both booleans are static objects marked with the static flag.
__CFBoolean trueObject{{&kCFBooleanClass, {1}, kCFBooleanTypeID, kCFRuntimeFlagStatic}, true};
__CFBoolean falseObject{{&kCFBooleanClass, {1}, kCFBooleanTypeID, kCFRuntimeFlagStatic}, false};
} // namespace

const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;

CFTypeID CFBooleanGetTypeID() { return kCFBooleanTypeID; }
Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    // Null or a non-boolean object gives false.
    return boolean && CFGetTypeID(boolean) == kCFBooleanTypeID && boolean->value;
}

CFTypeID CFNumberGetTypeID() { return kCFNumberTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr) {
    const TypeInfo info = infoOf(theType);
    if (!info.valid || !valuePtr) return nullptr;
    auto* n = reinterpret_cast<__CFNumber*>(CFRuntimeCreateInstance(allocator, &kCFNumberClass, sizeof(__CFNumber)));
    if (!n) return nullptr;
    n->type = theType;
    n->isFloat = info.isFloat;
    if (info.isFloat) {
        // A 4-byte float is widened to double for storage. Whole values are sign-extended from
        // their width, so an int8_t of -1 stores -1.
        if (info.size == 4) {
            float f;
            std::memcpy(&f, valuePtr, sizeof f);
            n->real = f;
        } else {
            std::memcpy(&n->real, valuePtr, sizeof n->real);
        }
    } else {
        switch (info.size) {
        case 1: { int8_t v; std::memcpy(&v, valuePtr, 1); n->whole = v; break; }
        case 2: { int16_t v; std::memcpy(&v, valuePtr, 2); n->whole = v; break; }
        case 4: { int32_t v; std::memcpy(&v, valuePtr, 4); n->whole = v; break; }
        default: std::memcpy(&n->whole, valuePtr, 8); break;
        }
    }
    return n;
}

// Null reports kCFNumberSInt64Type.
CFNumberType CFNumberGetType(CFNumberRef number) { return number ? number->type : kCFNumberSInt64Type; }

Boolean CFNumberIsFloatType(CFNumberRef number) { return number && number->isFloat; }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const TypeInfo info = infoOf(theType);
    if (!info.valid || !valuePtr) return false;
    const bool valid = number && CFGetTypeID(number) == kCFNumberTypeID;
    // A null or non-number object converts as 0. That 0 is still written out, but the result is
    // false.
    const long double value = !valid ? 0.0L : number->isFloat ? static_cast<long double>(number->real)
                                                              : static_cast<long double>(number->whole);
    if (info.isFloat) {
        if (info.size == 4) {
            const float f = static_cast<float>(value);
            std::memcpy(valuePtr, &f, sizeof f);
            // Exact means the converted value widens back unchanged. NaN counts as exact, since it
            // never compares equal to itself.
            return valid && (std::isnan(value) || static_cast<long double>(f) == value);
        }
        const double d = static_cast<double>(value);
        std::memcpy(valuePtr, &d, sizeof d);
        return valid && (std::isnan(value) || static_cast<long double>(d) == value);
    }
    bool exact = false;
    switch (info.size) {
    case 1: exact = storeWhole<int8_t>(value, valuePtr); break;
    case 2: exact = storeWhole<int16_t>(value, valuePtr); break;
    case 4: exact = storeWhole<int32_t>(value, valuePtr); break;
    default:
        // A stored whole number is copied as is for 8-byte targets. This avoids going through long
        // double, which may not hold all 64 bits.
        if (valid && !number->isFloat) {
            std::memcpy(valuePtr, &number->whole, 8);
            exact = true;
        } else {
            exact = storeWhole<int64_t>(value, valuePtr);
        }
        break;
    }
    return valid && exact;
}
