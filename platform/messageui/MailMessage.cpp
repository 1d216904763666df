// The MIME message builder: address checks, header encoding (RFC 2047), quoted-printable bodies (RFC 2045), the
// multipart/alternative frame (RFC 2046), and the plain-text rendering of the HTML part.
#include "MailMessage.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Every header line, MIME part line and quoted-printable line break uses CRLF, as the mail
// standards require.
constexpr std::string_view kCRLF = "\r\n";
// 254 bytes is the longest address the code accepts; longer text fails before any character is
// checked.
constexpr size_t kMaxAddressLength = 254;

bool isAtomChar(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A dot-atom is a non-empty run of parts joined by single dots, with no dot at either end. Domains
// allow only letters, digits and hyphens; local parts allow the wider atom set. For example,
// "a..b" and ".a" fail, and "a.b-c" passes as a domain.
bool validDotAtom(std::string_view text, bool domain) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    char previous = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '.') {
            if (previous == '.') return false;
        } else if (domain ? !(std::isalnum(c) || ch == '-') : !isAtomChar(c)) {
            return false;
        }
        previous = ch;
    }
    return true;
}

// The last '@' splits the address, so an earlier '@' lands in the local part, where it is not an
// atom character and fails the check.
bool validAddress(std::string_view address) {
    if (address.size() > kMaxAddressLength) return false;
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) return false;
    return validDotAtom(address.substr(0, at), false) && validDotAtom(address.substr(at + 1), true);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only bytes 0x20 to 0x7e pass, so tabs, controls and every UTF-8 byte send the text to encoding.
bool isPlainPrintable(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Each three bytes become four table characters; one or two leftover bytes are padded with "==" or
// "=". For example, "Ma" gives 0x4d6100, whose 6-bit groups 19, 22 and 4 give "TWE=".
std::string base64(std::string_view bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], table[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {table[n >> 18], table[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], '='};
    }
    return out;
}

// Bytes of the UTF-8 sequence that starts with lead (1 for a stray byte), so encoded words never split a character.
size_t sequenceLength(unsigned char lead) {
    // Continuation bytes (0x80 to 0xbf) and bytes 0xf8 and above count as one byte, so a malformed
    // sequence still moves the split forward.
    if (lead >= 0xf0 && lead < 0xf8) return 4;
    if (lead >= 0xe0) return lead < 0xf0 ? 3 : 1;
    if (lead >= 0xc0) return 2;
    return 1;
}

// Each byte from random_device keeps only its low eight bits and becomes two uppercase hex digits,
// so n bytes give 2n characters.
std::string hexRandom(size_t bytes) {
    std::random_device random;
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned char>(random());
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// A word containing "=?" is refused as an atom, because a reader could take it for the start of an
// encoded word.
bool isAtom(std::string_view word) {
    if (word.empty() || word.find("=?") != std::string_view::npos) return false;
    for (char ch : word) {
        if (!isAtomChar(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

// Each single space splits, so "a  b" would give an empty middle word; formatDisplayName rules out
// doubled spaces before calling this.
std::vector<std::string_view> splitAtSpaces(std::string_view text) {
    std::vector<std::string_view> words;
    for (size_t start = 0;;) {
        const size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) return words;
        start = space + 1;
    }
}

// Joins the pieces of a header value with single spaces, putting a line break before the space where a line would
// grow past 78 characters; unfolding gives back the single spaces. A piece may hold folded lines itself.
std::string foldJoined(const std::vector<std::string>& pieces, size_t firstLineUsed) {
    constexpr size_t kLine = 78;
    std::string out;
    size_t used = firstLineUsed;
    for (const auto& piece : pieces) {
        const size_t firstBreak = piece.find("\r\n");
        const size_t firstLength = firstBreak == std::string::npos ? piece.size() : firstBreak;
        // The first piece never gets a break before it. Each later piece folds when the separating
        // space plus its first line would pass 78 characters. The new line then counts one
        // character, for the leading space.
        if (!out.empty()) {
            const bool fold = used + 1 + firstLength > kLine;
            out += fold ? "\r\n " : " ";
            used = fold ? 1 : used + 1;
        }
        out += piece;
        const size_t lastBreak = piece.rfind("\r\n");
        // When a piece ends in a folded line, only that last line counts. For example, with 6
        // used, "Ann" makes it 9, and " Lee" makes it 13.
        used = lastBreak == std::string::npos ? used + piece.size() : piece.size() - lastBreak - 2;
    }
    return out;
}

// The display name as RFC 5322 requires, so that a reader sees one mailbox with the name as written:
//  - words of atom characters stand as they are;
//  - other printable ASCII (commas, colons, dots, quotes, brackets) becomes a quoted string, with a backslash
//    before every quote and backslash;
//  - text beyond ASCII mixes plain atoms with RFC 2047 encoded words for the runs of other words (the spaces
//    between a word and an encoded word are kept by every reader, those between two encoded words by none);
//  - a name with controls, tabs or doubled spaces is encoded whole.
// Long values are folded at spaces.
std::string formatDisplayName(std::string_view name, size_t nameLength) {
    // The 2 counts the ": " after the header name.
    const size_t used = nameLength + 2;
    const bool simpleSpacing =
        !name.empty() && name.front() != ' ' && name.back() != ' ' && name.find("  ") == std::string_view::npos;
    bool controls = false;
    for (char ch : name) controls = controls || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
    // Passing 78 as the name length makes 78 + 2 + size exceed 78 for any text, so
    // encodeHeaderText always produces encoded words here.
    if (!simpleSpacing || controls) return encodeHeaderText(name, 78);

    const auto words = splitAtSpaces(name);
    std::vector<std::string> pieces;
    // Every word is an atom, for example Ann Lee, so the name goes out unchanged.
    if (std::all_of(words.begin(), words.end(), isAtom)) {
        pieces.assign(words.begin(), words.end());
    } else if (isPlainPrintable(name) && name.find("=?") == std::string_view::npos) {
        // The opening quote goes on the first word and the closing quote on the last. The words
        // become separate pieces only so that folding can break between them, and unfolding
        // restores the single spaces inside the quoted string. For example, Lee, Ann becomes "Lee,
        // Ann".
        for (size_t i = 0; i < words.size(); ++i) {
            std::string piece = i == 0 ? "\"" : "";
            for (char ch : words[i]) {
                if (ch == '"' || ch == '\\') piece += '\\';
                piece += ch;
            }
            if (i + 1 == words.size()) piece += '"';
            pieces.push_back(std::move(piece));
        }
    } else {
        std::string run;
        auto flush = [&] {
            if (run.empty()) return;
            pieces.push_back(encodeHeaderText(run, 78)); // forced into encoded words, however short
            run.clear();
        };
        // Neighbouring non-atom words share one run, joined by a space, so the space between them
        // travels inside the encoded text. A reader would drop a space that stood between two
        // encoded words.
        for (const auto word : words) {
            if (isAtom(word)) {
                flush();
                pieces.emplace_back(word);
            } else {
                if (!run.empty()) run += ' ';
                run += word;
            }
        }
        flush();
    }
    return foldJoined(pieces, used);
}

std::string formatAddress(const MailAddress& address, size_t nameLength) {
    // Without a display name the bare address is written, with no angle brackets.
    if (address.displayName.empty()) return address.address;
    return formatDisplayName(address.displayName, nameLength) + " <" + address.address + ">";
}

} // namespace

std::optional<MailAddress> parseMailAddress(std::string_view text) {
    text = trimmed(text);
    MailAddress result;
    // The last '<' starts the address, and the text must end with '>'. What comes before the '<',
    // trimmed, is the display name.
    if (const auto open = text.rfind('<'); open != std::string_view::npos) {
        if (text.back() != '>') return std::nullopt;
        std::string_view name = trimmed(text.substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            // A quoted string: its backslashes only escape the character after them.
            for (size_t i = 1; i + 1 < name.size(); ++i) {
                // The check i + 2 < size keeps the closing quote from being taken as escaped. For
                // example, "A\"B" gives the display name A"B.
                if (name[i] == '\\' && i + 2 < name.size()) ++i;
                result.displayName += name[i];
            }
        } else {
            // An unquoted name is kept as written, with no unescaping.
            result.displayName = std::string(name);
        }
        result.address = std::string(text.substr(open + 1, text.size() - open - 2));
    } else {
        // Text without angle brackets is taken whole as the address, and the display name stays
        // empty.
        result.address = std::string(text);
    }
    if (!validAddress(result.address)) return std::nullopt;
    return result;
}

std::string encodeHeaderText(std::string_view text, size_t nameLength) {
    // "Name: " plus the value stays within the recommended 78 characters per line.
    if (isPlainPrintable(text) && nameLength + 2 + text.size() <= 78) return std::string(text);
    // Encoded words of at most 75 characters: "=?UTF-8?B?" + base64 of up to 45 bytes + "?=".
    constexpr size_t kBytesPerWord = 45;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // The loop grows a word by whole UTF-8 sequences until the next one would pass 45 bytes.
        // For example, 100 ASCII bytes give words of 45, 45 and 10 bytes, while a three-byte
        // character starting at byte 44 goes to the next word. Each word after the first starts on
        // a folded line.
        size_t end = start;
        while (end < text.size()) {
            const size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[end])), text.size() - end);
            if (end + length - start > kBytesPerWord) break;
            end += length;
        }
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

std::string encodeQuotedPrintable(std::string_view text) {
    constexpr size_t kMaxLine = 76;
    std::string out;
    size_t lineLength = 0;
    auto emit = [&](std::string_view piece) {
        // A soft break ("=" at the line's end) keeps every line within 76 characters without splitting a "=XX".
        if (lineLength + piece.size() > kMaxLine - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // CR, LF and CRLF each become one CRLF, so the line count of the body is kept whatever
            // its line ending style.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += kCRLF;
            lineLength = 0;
            continue;
        }
        const bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
        // "From " at a line's start is changed by mailbox files; its F is encoded so the line arrives unchanged.
        const bool mailboxFrom = lineLength == 0 && text.substr(i, 5) == "From ";
        // Spaces and tabs are written literally except just before a line end, where transports
        // may strip them; there they become =20 or =09. '=' is always escaped, so "a=b" becomes
        // "a=3Db".
        const bool literal =
            ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd)) && !mailboxFrom;
        if (literal) {
            const char piece[1] = {static_cast<char>(c)};
            emit(std::string_view(piece, 1));
        } else {
            const char piece[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            emit(std::string_view(piece, 3));
        }
    }
    return out;
}

std::string formatMailDate(std::chrono::system_clock::time_point date) {
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is in seconds east of UTC. For example, -19800 seconds gives -330 minutes, which
    // prints as "-0530".
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    // The % 7 and % 12 keep both table indexes within their arrays.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::variant<MIMEMessage, NSError> buildMIMEMessage(const MailMessage& message,
                                                    std::chrono::system_clock::time_point date) {
    // Address failures carry the send code; saveDraft passes on their description under its own
    // save code.
    auto failure = [](std::string description) {
        return NSError{MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed, std::move(description)};
    };
    const auto from = parseMailAddress(message.from);
    if (!from) return failure("The sender address \"" + message.from + "\" is not a valid e-mail address");
    const auto to = parseMailAddress(message.to);
    if (!to) return failure("The recipient address \"" + message.to + "\" is not a valid e-mail address");

    // The part after the sender's last '@' becomes the domain of the Message-ID.
    const std::string domain = from->address.substr(from->address.rfind('@') + 1);
    // "=_" cannot occur in quoted-printable text, so the boundary never appears inside a part.
    const std::string boundary = "=_tavrin_" + hexRandom(12);
    const std::string version =
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");

    std::string text;
    auto header = [&](std::string_view name, std::string_view value) {
        text.append(name).append(": ").append(value).append(kCRLF);
    };
    header("Date", formatMailDate(date));
    // The second argument is the header name's length, so folding and the plain-text limit count
    // "From: ", "To: " and "Subject: ".
    header("From", formatAddress(*from, 4));
    header("To", formatAddress(*to, 2));
    header("Subject", encodeHeaderText(message.subject, 7));
    header("Message-ID",
           "<" + hexRandom(16) + "." + std::to_string(std::chrono::system_clock::to_time_t(date)) + "@" + domain + ">");
    header("MIME-Version", "1.0");
    // The version is the bundle's short version string, or empty when the bundle has none.
    header("User-Agent", "Tavrin/" + version);
    header("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
    text += kCRLF;
    // Readers without MIME support show this preamble, before the first boundary.
    text += "This is a message in MIME format.";
    text += kCRLF;
    auto part = [&](std::string_view type, std::string_view body) {
        text.append("--").append(boundary).append(kCRLF);
        text.append("Content-Type: ").append(type).append("; charset=UTF-8").append(kCRLF);
        text.append("Content-Transfer-Encoding: quoted-printable").append(kCRLF).append(kCRLF);
        // Each part is quoted-printable with its own CRLF ending, so the next delimiter always
        // starts on a line of its own.
        text += encodeQuotedPrintable(body);
        text += kCRLF;
    };
    part("text/plain", message.plainBody);
    part("text/html", message.htmlBody);
    text.append("--").append(boundary).append("--").append(kCRLF);
    // The envelope addresses are returned bare, without display names, next to the full message
    // text.
    return MIMEMessage{std::move(text), from->address, to->address};
}

std::string plainTextFromHTML(std::string_view html) {
    struct Entity {
        std::string_view name;
        std::string_view text;
    };
    static constexpr Entity kEntities[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                           {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xc2\xa0"}};
    auto appendCodePoint = [](std::string& out, unsigned long cp) {
        // A zero code point, or one that NSString::appendUTF8 does not accept, is written as
        // U+FFFD.
        if (cp == 0 || !NSString::appendUTF8(out, cp)) NSString::appendUTF8(out, 0xfffd);
    };

    std::string out;
    bool pendingSpace = false;
    bool cellOpen = false; // a cell ended on this line, so the next one starts after a tab
    auto newline = [&] {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        // A newline is added only after text that does not already end in one, so repeated breaks
        // never leave an empty line.
        if (!out.empty() && out.back() != '\n') out += '\n';
        pendingSpace = false;
        cellOpen = false;
    };
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            // A '<' with no '>' after it ends the conversion, and the text from there on is
            // dropped.
            if (close == std::string_view::npos) break;
            std::string tag;
            // The tag name ends at the first whitespace, so "<BR />" is read as "br", and
            // attributes are never read.
            for (char t : html.substr(i + 1, close - i - 1)) {
                if (t == ' ' || t == '\t' || t == '\n' || t == '\r' || t == '>') break;
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
            }
            i = close + 1;
            if (tag == "head" || tag == "style" || tag == "script") {
                const size_t end = html.find("</" + tag, i);
                // If the closing tag has no '>' after it, find returns npos and adding one wraps
                // to zero. The next line turns that into the end of the input.
                i = end == std::string_view::npos ? html.size() : html.find('>', end) + 1;
                if (i == 0) i = html.size();
            } else if (tag == "td" || tag == "th") {
                // A tab goes between cells of one row, so "<td>a</td><td>b</td></tr>" gives
                // "a\tb\n".
                if (cellOpen) out += '\t';
                pendingSpace = false;
            } else if (tag == "/td" || tag == "/th") {
                cellOpen = true;
            } else if (tag == "br" || tag == "br/" || tag == "/tr" || tag == "/p" || tag == "p" || tag == "/div" ||
                       tag == "/table" || tag == "/h1" || tag == "/h2" || tag == "/h3" || tag == "/li") {
                newline();
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A run of whitespace becomes at most one space. It is held back until the next
            // character, and dropped at the start of a line or after a tab.
            pendingSpace = !out.empty() && out.back() != '\n' && out.back() != '\t';
            ++i;
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        if (c == '&') {
            const size_t semi = html.find(';', i);
            // Only a semicolon within ten characters of the '&' ends an entity. An unknown or
            // malformed entity is copied as plain text, one character at a time.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::string_view name = html.substr(i + 1, semi - i - 1);
                bool decoded = false;
                if (!name.empty() && name[0] == '#') {
                    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                    const std::string digits(name.substr(hex ? 2 : 1));
                    char* end = nullptr;
                    const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                    // The whole text after '#' or '#x' must be digits. For example, "&#x41;" gives
                    // 'A', while "&#12a;" stays as written.
                    if (!digits.empty() && end && *end == 0) {
                        appendCodePoint(out, cp);
                        decoded = true;
                    }
                } else {
                    for (const auto& entity : kEntities) {
                        if (entity.name == name) {
                            out += entity.text;
                            decoded = true;
                            break;
                        }
                    }
                }
                if (decoded) {
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    // The final newline trims trailing spaces, so any non-empty result ends with exactly one '\n'.
    newline();
    return out;
}
