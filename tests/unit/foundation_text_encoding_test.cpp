// The one home of the text helpers: UTF-8 checking and repair, \xNN escapes for raw bytes, and the escaping step
// for everything written to a terminal.
#include "host/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

using textencoding::LineBreaks;

TEST(TextEncoding, EachFormOfTextAgainstEveryKindOfHostileByte) {
    struct Case {
        const char* name;
        std::string input;
        std::string repaired;   // repairedUTF8
        std::string asBytes;    // bytesAsText
        std::string onTerminal; // terminalSafe, line breaks escaped
        std::string asDocument; // terminalSafe, line breaks kept
    } cases[] = {
        {"plain ASCII", "ThinkPad T14", "ThinkPad T14", "ThinkPad T14", "ThinkPad T14", "ThinkPad T14"},
        {"well-formed UTF-8 of every length", "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb1",
         "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb1", "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb1",
         "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb1", "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x93\xb1"},
        {"terminal title and clear screen", "Evil\x1b]0;PWNED\x07\x1b[2J", "Evil\x1b]0;PWNED\x07\x1b[2J",
         "Evil\\x1b]0;PWNED\\x07\\x1b[2J", "Evil\\x1b]0;PWNED\\x07\\x1b[2J", "Evil\\x1b]0;PWNED\\x07\\x1b[2J"},
        {"line break, tab, carriage return", "a\nb\tc\rd", "a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd", "a\\x0ab\\x09c\\x0dd",
         "a\nb\tc\\x0dd"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f",
         "a\\x00b\\x7f"},
        {"C1 control (CSI, NEL) as UTF-8",
         "a\xc2\x9b"
         "2J\xc2\x85",
         "a\xc2\x9b"
         "2J\xc2\x85",
         "a\\xc2\\x9b2J\\xc2\\x85", "a\\xc2\\x9b2J\\xc2\\x85", "a\\xc2\\x9b2J\\xc2\\x85"},
        {"Latin-1 byte", "Caf\xe9", "Caf\xef\xbf\xbd", "Caf\\xe9", "Caf\\xe9", "Caf\\xe9"},
        {"raw C1 byte",
         "a\x9b"
         "2J",
         "a\xef\xbf\xbd"
         "2J",
         "a\\x9b2J", "a\\x9b2J", "a\\x9b2J"},
        {"sequence cut short", "ab\xe2\x98", "ab\xef\xbf\xbd\xef\xbf\xbd", "ab\\xe2\\x98", "ab\\xe2\\x98",
         "ab\\xe2\\x98"},
        {"overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", "\\xc0\\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80",
         "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", std::string(4, '\0'), "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80",
         "\\xf4\\x90\\x80\\x80"},
        {"right-to-left override and isolates",
         "a\xe2\x80\xae"
         "b\xe2\x81\xa6"
         "c\xe2\x81\xa9",
         "a\xe2\x80\xae"
         "b\xe2\x81\xa6"
         "c\xe2\x81\xa9",
         "a\xe2\x80\xae"
         "b\xe2\x81\xa6"
         "c\xe2\x81\xa9",
         "a\\u{202e}b\\u{2066}c\\u{2069}", "a\\u{202e}b\\u{2066}c\\u{2069}"},
        {"marks: left-to-right, right-to-left, Arabic letter", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
         "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u{200e}\\u{200f}\\u{061c}",
         "\\u{200e}\\u{200f}\\u{061c}"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u{2028}b\\u{2029}", "a\\u{2028}b\\u{2029}"},
        {"a backslash stays itself", "C:\\x41", "C:\\x41", "C:\\x41", "C:\\x41", "C:\\x41"},
    };
    // Past U+10FFFF: four replacement characters.
    cases[11].repaired = "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
    // The row at index 11 gets its four-character repair after the table, so reordering rows must
    // keep index 11 on the past-U+10FFFF row.
    for (const auto& c : cases) {
        EXPECT_EQ(textencoding::repairedUTF8(c.input), c.repaired) << c.name;
        // Repair output is always well-formed, whatever the input.
        EXPECT_TRUE(textencoding::isWellFormedUTF8(textencoding::repairedUTF8(c.input))) << c.name;
        // Input is well-formed exactly when repairing changes nothing.
        EXPECT_EQ(textencoding::isWellFormedUTF8(c.input), c.repaired == c.input) << c.name;
        EXPECT_EQ(textencoding::bytesAsText(c.input), c.asBytes) << c.name;
        EXPECT_EQ(textencoding::terminalSafe(c.input), c.onTerminal) << c.name;
        // Keeping line breaks keeps '\n' and '\t' but still escapes '\r'.
        EXPECT_EQ(textencoding::terminalSafe(c.input, LineBreaks::kept), c.asDocument) << c.name;
    }
}

// A second value of -1 means the byte stands alone. The other second values cover both ends of the
// continuation range, a byte inside it, and the first byte above the C1 range.
TEST(TextEncoding, NothingThatReachesATerminalCanStartAControlSequence) {
    // Every byte value, alone and after a UTF-8 lead: the result holds no byte below 0x20, no DEL, no C1 as UTF-8.
    for (int first = 0; first < 256; ++first) {
        for (int second : {-1, 0x80, 0x9b, 0xa0, 0xbf}) {
            std::string input(1, static_cast<char>(first));
            if (second >= 0) input += static_cast<char>(second);
            const auto shown = textencoding::terminalSafe(input);
            EXPECT_TRUE(textencoding::isWellFormedUTF8(shown)) << first << " " << second;
            for (size_t i = 0; i < shown.size(); ++i) {
                const auto b = static_cast<unsigned char>(shown[i]);
                EXPECT_FALSE(b < 0x20 || b == 0x7f) << first << " " << second;
                // UTF-8 encodes U+0080 to U+009F as 0xC2 followed by 0x80 to 0x9F, so any 0xC2
                // left must be followed by at least 0xA0.
                if (b == 0xc2 && i + 1 < shown.size()) {
                    EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xa0);
                }
            }
        }
    }
}

} // namespace
