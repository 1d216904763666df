// Strings: UTF-8 text inside the object, checked on creation; comparison and search in UTF-16 code units through
// ICU, case-insensitive on case-folded text. Constant strings are interned once per text.
#include "CFAllocator.h"
#include "CFRuntime.h"
#include "CFString.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// byteLength excludes the terminating NUL. utf16Length is computed once at creation, so
// CFStringGetLength does not rescan the text. createString sizes the flexible bytes array to
// byteLength plus one.
struct __CFString {
    CFRuntimeBase base;
    CFIndex byteLength;
    CFIndex utf16Length;
    char bytes[]; // NUL-terminated UTF-8
};

namespace {

// The view is bounded by byteLength rather than by a NUL search. A null string reads as empty
// text.
std::string_view textOf(CFStringRef string) {
    return string ? std::string_view(string->bytes, static_cast<size_t>(string->byteLength)) : std::string_view();
}

// The text is converted to UTF-16 on every call. The 32-bit cast holds because creation rejects
// texts longer than INT32_MAX bytes.
icu::UnicodeString unicodeOf(CFStringRef string) {
    const auto text = textOf(string);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// UTF-16 length of valid UTF-8, or nothing when the bytes are not valid UTF-8.
std::optional<CFIndex> utf16LengthOf(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // This is a preflight call with no buffer. ICU reports the needed UTF-16 length and signals
    // overflow, which is expected here and is therefore cleared. Malformed UTF-8 stays a failure.
    // For example, the two bytes of "é" give length 1, and a four-byte emoji gives 2.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return std::nullopt;
    // A NUL inside the text would cut off the C string that CFStringGetCStringPtr hands out, so
    // such bytes are refused.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt; // the text must stay a C string
    return length;
}

bool isAscii(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Only UTF-8 and ASCII are accepted, and ASCII additionally requires every byte to be below 0x80.
// The validation runs before allocation, so bad input costs no memory.
CFStringRef createString(CFAllocatorRef allocator, std::string_view bytes, CFStringEncoding encoding) {
    if (encoding != kCFStringEncodingUTF8 && encoding != kCFStringEncodingASCII) return nullptr;
    if (encoding == kCFStringEncodingASCII && !isAscii(bytes)) return nullptr;
    const auto utf16Length = utf16LengthOf(bytes);
    if (!utf16Length) return nullptr;
    auto* object = reinterpret_cast<__CFString*>(
        CFRuntimeCreateInstance(allocator, &kCFStringClass, sizeof(__CFString) + bytes.size() + 1));
    if (!object) return nullptr;
    object->byteLength = static_cast<CFIndex>(bytes.size());
    object->utf16Length = *utf16Length;
    std::memcpy(object->bytes, bytes.data(), bytes.size());
    object->bytes[bytes.size()] = '\0';
    return object;
}

// Equality compares bytes, so canonically equivalent texts with different code points are unequal.
// This stays consistent with hashString, which hashes the same bytes.
Boolean equalStrings(CFTypeRef a, CFTypeRef b) {
    return textOf(static_cast<CFStringRef>(a)) == textOf(static_cast<CFStringRef>(b));
}

CFHashCode hashString(CFTypeRef object) { return std::hash<std::string_view>{}(textOf(static_cast<CFStringRef>(object))); }

// Inside a container a string is quoted unless it is a plain word, as the platform writes property lists.
std::string describeString(CFTypeRef object, int depth) {
    const auto text = textOf(static_cast<CFStringRef>(object));
    if (depth == 0) return std::string(text);
    bool plain = !text.empty();
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':')) plain = false;
    }
    if (plain) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

const CFRuntimeClass kCFStringClass{"CFString", kCFStringTypeID, nullptr, equalStrings, hashString, describeString};

CFTypeID CFStringGetTypeID() { return kCFStringTypeID; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    return createString(allocator, std::string_view(cStr), encoding);
}

// The external-representation flag is ignored. Null bytes with numBytes 0 give an empty string.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    return createString(allocator, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes)),
                        encoding);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef allocator, CFStringRef string) {
    if (!string) return nullptr;
    return createString(allocator, textOf(string), kCFStringEncodingUTF8);
}

CFStringRef CFStringMakeConstantString(const char* cStr) {
    static std::mutex mutex;
    // The map is allocated and never destroyed, so constant strings stay usable while static
    // objects are being destroyed. A failed creation stays in the map as null, so later calls for
    // that text return null without retrying.
    static auto* interned = new std::unordered_map<std::string, CFStringRef>;
    if (!cStr) return nullptr;
    std::lock_guard lock(mutex);
    auto [it, inserted] = interned->try_emplace(cStr, nullptr);
    if (inserted) {
        // Made with the system allocator whatever the calling thread's default is, and never released.
        it->second = CFStringCreateWithCString(kCFAllocatorSystemDefault, cStr, kCFStringEncodingUTF8);
        // The static flag turns retain and release into no-ops, so callers can release constant
        // strings without freeing them.
        if (it->second) const_cast<CFRuntimeBase*>(&it->second->base)->flags |= kCFRuntimeFlagStatic;
    }
    return it->second;
}

CFIndex CFStringGetLength(CFStringRef string) { return string ? string->utf16Length : 0; }

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
    if (!string) return nullptr;
    if (encoding == kCFStringEncodingUTF8) return string->bytes;
    if (encoding == kCFStringEncodingASCII && isAscii(textOf(string))) return string->bytes;
    return nullptr;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const char* text = CFStringGetCStringPtr(string, encoding);
    // The buffer must hold the NUL as well; "abc" needs bufferSize 4. A null string gives a null
    // text first, so its byteLength is never read.
    if (!text || !buffer || bufferSize <= string->byteLength) return false;
    std::memcpy(buffer, text, static_cast<size_t>(string->byteLength) + 1);
    return true;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    const auto ua = unicodeOf(a);
    const auto ub = unicodeOf(b);
    // Null strings compare as empty text. Case-insensitive order uses ICU's default full case
    // folding, and ordering is by UTF-16 code units.
    const int8_t order = (options & kCFCompareCaseInsensitive) ? ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) : ua.compare(ub);
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFRange CFStringFind(CFStringRef string, CFStringRef stringToFind, CFStringCompareFlags options) {
    const CFRange notFound{kCFNotFound, 0};
    // An empty needle reports not found rather than a match at 0.
    if (!string || !stringToFind || stringToFind->utf16Length == 0) return notFound;
    const auto haystack = unicodeOf(string);
    const auto needle = unicodeOf(stringToFind);
    const int32_t n = needle.length();
    if (!(options & kCFCompareCaseInsensitive)) {
        const int32_t at = haystack.indexOf(needle);
        return at < 0 ? notFound : CFRange{at, n};
    }
    // Each position is tried with a window exactly as long as the needle in UTF-16 units, compared
    // after case folding. A match whose folded length differs from the needle's length is
    // therefore not found.
    for (int32_t at = 0; at + n <= haystack.length(); ++at) {
        if (haystack.caseCompare(at, n, needle, U_FOLD_CASE_DEFAULT) == 0) return CFRange{at, n};
    }
    return notFound;
}
