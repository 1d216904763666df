// Parser of the .strings tables.
#include "StringsTable.h"

#include "NSString.h"

#include <algorithm>
#include <cctype>

namespace {

// Walks the text with one cursor, pos_, reading key and value tokens between comments and
// whitespace. Entries go into a sorted map, so a repeated key keeps its last value. The first
// error clears the map, so a result holds either the whole table or one error, never both.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    StringsTableResult parse() {
        StringsTableResult result;
        // Three leading bytes are skipped. Otherwise they would be taken as the start of a key,
        // fail as neither a quote nor a word character, and give "expected a quoted key".
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        while (true) {
            if (!skipSpaceAndComments()) return fail(result, "unterminated comment");
            // Text that runs out between entries ends the table normally, so empty or comment-only
            // text gives an empty table and no error.
            if (pos_ >= text_.size()) break;
            std::string key, value;
            if (!readToken(key)) return failToken(result, "expected a quoted key");
            if (!skipSpaceAndComments()) return fail(result, "unterminated comment");
            if (peek() == ';') { // "key"; means the key is its own value
                ++pos_;
                result.entries[key] = key;
                continue;
            }
            if (peek() != '=') return fail(result, "expected '=' after the key");
            ++pos_;
            if (!skipSpaceAndComments()) return fail(result, "unterminated comment");
            if (!readToken(value)) return failToken(result, "expected a quoted value");
            if (!skipSpaceAndComments()) return fail(result, "unterminated comment");
            if (peek() != ';') return fail(result, "expected ';' after the value");
            ++pos_;
            result.entries[key] = value;
        }
        return result;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0; // opening quote of the string being read

    // Returns '\0' past the end, so the checks for ';' and '=' fail with a message instead of
    // reading beyond the text.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // Counts the newlines before pos, starting at 1. It only runs when an error is reported.
    size_t lineAt(size_t pos) const {
        size_t line = 1;
        for (size_t i = 0; i < pos && i < text_.size(); ++i) line += text_[i] == '\n';
        return line;
    }

    StringsTableResult& fail(StringsTableResult& result, std::string message) {
        result.entries.clear();
        result.error = StringsTableError{lineAt(pos_), std::move(message)};
        return result;
    }

    // A quoted string that went wrong is reported on the line where it opened, not where the file ran out.
    StringsTableResult& failToken(StringsTableResult& result, std::string message) {
        // tokenStart_ is npos after a bare word, so peekAt gives '\0' and the message stays as it
        // is. Only a quoted string that consumed characters moves the reported position back to
        // its opening quote.
        if (peekAt(tokenStart_) == '"' && tokenStart_ < pos_) {
            pos_ = tokenStart_;
            message = "unterminated string or bad escape";
        }
        return fail(result, std::move(message));
    }

    char peekAt(size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

    bool skipSpaceAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return false;
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Needs exactly `digits` hex digits in either case, and moves pos_ only on success. For
    // example "00e9" gives 0xE9, which is 233.
    bool readHex(size_t digits, unsigned& code) {
        if (pos_ + digits > text_.size()) return false;
        code = 0;
        for (size_t i = 0; i < digits; ++i) {
            char c = text_[pos_ + i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
        }
        pos_ += digits;
        return true;
    }

    // A quoted string, or a bare word of letters, digits, '_', '.', '-'.
    bool readToken(std::string& out) {
        // Reset so that a failed bare word is not reported at the quote of an earlier string.
        tokenStart_ = std::string_view::npos;
        // A bare word stops at the first other character. If nothing matched, there is no token
        // and the call fails.
        if (peek() != '"') {
            size_t start = pos_;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                           text_[pos_] == '.' || text_[pos_] == '-'))
                ++pos_;
            out.assign(text_.substr(start, pos_ - start));
            return !out.empty();
        }
        tokenStart_ = pos_;
        ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character of the text is an error.
            if (pos_ >= text_.size()) return false;
            char e = text_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case 'u':
            case 'U': {
                unsigned code = 0;
                if (!readHex(4, code)) return false;
                // A surrogate pair written as two escapes.
                if (code >= 0xD800 && code <= 0xDBFF &&
                    (text_.substr(pos_, 2) == "\\u" || text_.substr(pos_, 2) == "\\U")) {
                    pos_ += 2;
                    unsigned low = 0;
                    if (!readHex(4, low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    return false;
                }
                NSString::appendUTF8(out, code);
                break;
            }
            // Any other escaped character stands for itself, so \a gives 'a'.
            default: out += e; break;
            }
        }
        return false; // no closing quote
    }
};

} // namespace

StringsTableResult parseStringsTable(std::string_view text) { return Parser(text).parse(); }

// The name is cut at the first '.' or '@'. "en_GB.UTF-8" gives "en_GB" and then "en", and the find
// below stops a second "en". An empty name, "C" or "POSIX" gives only "en".
std::vector<std::string> languageCandidates(std::string_view localeName) {
    std::vector<std::string> result;
    std::string name(localeName.substr(0, localeName.find_first_of(".@")));
    if (!name.empty() && name != "C" && name != "POSIX") {
        result.push_back(name);
        auto underscore = name.find('_');
        if (underscore != std::string::npos) result.push_back(name.substr(0, underscore));
    }
    if (std::find(result.begin(), result.end(), "en") == result.end()) result.push_back("en");
    return result;
}
