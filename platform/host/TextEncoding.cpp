// UTF-8 checking and repair, \xNN escapes and the one escaping step for text bound for a terminal.
#include "TextEncoding.h"

#include <cstdint>

namespace textencoding {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Decodes a sequence that utf8SequenceLength has already accepted, so it never checks bytes
// itself. The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07
// for 4. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
uint32_t codePointAt(std::string_view text, size_t i, size_t length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (length == 1) return byte(0);
    uint32_t code = byte(0) & (0xFFu >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3Fu);
    return code;
}

// Newline and tab fall in the C0 range too, so callers that keep them must exempt them themselves.
bool isC0OrDelOrC1(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

bool reordersOrBreaks(uint32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0x2028 || code == 0x2029;
}

} // namespace

size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Narrowing the second byte catches the cases a plain continuation check would pass. E0 needs
    // at least A0, rejecting overlong three-byte forms, and ED allows at most 9F, rejecting
    // surrogates. F0 needs at least 90, rejecting overlong four-byte forms, and F4 allows at most
    // 8F, stopping at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte (no overlong forms, no surrogates)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size check comes before any byte past the lead is read, so a sequence cut off at the end
    // of the text yields 0.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool isWellFormedUTF8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = utf8SequenceLength(bytes, i);
        // Advancing one byte lets the next lead byte start a fresh sequence. A truncated E2 82 at
        // the end therefore becomes two U+FFFD, because the stray 82 is rejected on its own.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

std::string bytesAsText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        const size_t length = utf8SequenceLength(raw, i);
        // A multi-byte control is escaped byte by byte: U+0085 (C2 85) becomes \xc2\x85.
        if (length == 0 || isC0OrDelOrC1(codePointAt(raw, i, length))) {
            const size_t bytes = length == 0 ? 1 : length;
            for (size_t k = 0; k < bytes; ++k) appendHexEscape(out, static_cast<unsigned char>(raw[i + k]));
            i += bytes;
            continue;
        }
        out.append(raw.substr(i, length));
        i += length;
    }
    return out;
}

std::string terminalSafe(std::string_view text, LineBreaks lineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text, i);
        const uint32_t code = length == 0 ? 0 : codePointAt(text, i, length);
        // Only a one-byte newline or tab is exempt; carriage return is still escaped.
        const bool kept = lineBreaks == LineBreaks::kept && length == 1 && (code == '\n' || code == '\t');
        if (length == 0 || (isC0OrDelOrC1(code) && !kept)) {
            const size_t bytes = length == 0 ? 1 : length;
            for (size_t k = 0; k < bytes; ++k) appendHexEscape(out, static_cast<unsigned char>(text[i + k]));
            i += bytes;
            continue;
        }
        if (reordersOrBreaks(code)) {
            out += "\\u{";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
            out += '}';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

} // namespace textencoding
