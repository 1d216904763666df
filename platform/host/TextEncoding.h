// Text from outside the program as it may be shown: well-formed UTF-8 checked and repaired, bytes written as
// \xNN, and the characters that would act on a terminal (controls, bidirectional overrides, line and paragraph
// separators) made visible instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textencoding {

// The length of the well-formed UTF-8 sequence that starts at text[i] (1 to 4), or 0 when none does: a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF or a sequence cut short.
size_t utf8SequenceLength(std::string_view text, size_t i);
bool isWellFormedUTF8(std::string_view text);

// Every byte that is not part of a well-formed sequence becomes U+FFFD; well-formed text is returned unchanged.
std::string repairedUTF8(std::string_view bytes);

// "\x" and two lowercase hexadecimal digits.
void appendHexEscape(std::string& out, unsigned char byte);

// Raw bytes (a Wi-Fi network name) as readable text: well-formed UTF-8 is kept; control characters (C0, DEL,
// C1) and bytes outside well-formed sequences are written as \xNN, one per byte.
std::string bytesAsText(std::string_view raw);

enum class LineBreaks {
    escaped, // a log line or a value: a line break inside it is shown as \x0a
    kept,    // a document: its own line breaks and tabs stay
};

// Text as it may reach a terminal: C0 controls, DEL, C1 controls and ill-formed bytes as \xNN; the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators
// (U+2028, U+2029) as \u{202e}. Nothing can then move the cursor, start an escape sequence or reorder what
// follows on the line. Everything else is unchanged.
std::string terminalSafe(std::string_view text, LineBreaks lineBreaks = LineBreaks::escaped);

} // namespace textencoding
