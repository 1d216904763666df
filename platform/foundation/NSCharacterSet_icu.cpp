// Character sets and percent-encoding; Unicode classes through ICU.
#include "NSCharacterSet.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

// The code point at text[pos], advancing pos; nothing (and pos past one byte) for an ill-formed sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& pos) {
    // U8_NEXT works on int32_t offsets: it reads the sequence starting at index, leaves index just
    // past the bytes it consumed and sets c below zero when they are ill-formed.
    int32_t index = static_cast<int32_t>(pos);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    pos = static_cast<size_t>(index);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

} // namespace

// The set is built once, on the first call, and shared by every caller after that.
const NSCharacterSet& NSCharacterSet::URLFragmentAllowedCharacterSet() {
    static const NSCharacterSet set([](char32_t c) {
        // A non-ASCII code point is never allowed, so percent-encoding writes each of its UTF-8
        // bytes: "é" becomes "%C3%A9".
        if (c >= 0x80) return false;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
        // The narrowing cast is exact here, because c is already known to be below 0x80.
        return std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
    });
    return set;
}

const NSCharacterSet& NSCharacterSet::alphanumericCharacterSet() {
    static const NSCharacterSet set([](char32_t c) {
        // U_GET_GC_MASK gives a one-bit mask for the code point's general category, so a single
        // AND tests all three classes.
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    });
    return set;
}

NSCharacterSet NSCharacterSet::invertedSet() const {
    // The predicate is copied into the new set, so the inverted set stays usable on its own.
    return NSCharacterSet([inner = isMember_](char32_t c) { return !inner(c); });
}

std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                              const NSCharacterSet& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        auto c = nextCodePoint(text, pos);
        // A single ill-formed byte makes the whole result nothing; it is not encoded.
        if (!c) return std::nullopt;
        if (allowed.characterIsMember(*c)) {
            // An allowed code point is copied as its original UTF-8 bytes.
            out.append(text.substr(start, pos - start));
            continue;
        }
        // Each byte becomes "%" and two hex digits; a space (0x20) gives byte >> 4 = 2 and byte &
        // 0xF = 0, so "%20".
        for (size_t i = start; i < pos; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view text, const NSCharacterSet& separators) {
    // Starting with one empty piece means empty text yields one empty piece, and "a,,b" split at
    // "," yields "a", "" and "b".
    std::vector<std::string> pieces(1);
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        auto c = nextCodePoint(text, pos);
        if (!c || separators.characterIsMember(*c)) {
            pieces.emplace_back();
            continue;
        }
        pieces.back().append(text.substr(start, pos - start));
    }
    return pieces;
}

std::string componentsJoinedByString(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    // The separator goes only between pieces, so an empty list gives "" and a single piece comes
    // back as it is.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out.append(separator);
        out.append(pieces[i]);
    }
    return out;
}
