// The formatter behind NSString::stringWithFormat and NSLog, and the leading-number readings.
#include "NSString.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

// Numbers are written the same whatever the process locale: the formats of the system always mean a decimal point.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

class CLocaleScope {
public:
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

template <class T>
std::string printNumber(const std::string& fmt, T number) {
    char small[64];
    int n = std::snprintf(small, sizeof small, fmt.c_str(), number);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), number);
    big.resize(static_cast<size_t>(n));
    return big;
}

long long clampToSigned(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return LLONG_MAX;
    if (d <= -9.2233720368547758e18) return LLONG_MIN;
    return static_cast<long long>(d);
}

unsigned long long clampToUnsigned(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 1.8446744073709552e19) return ULLONG_MAX;
    if (d <= -9.2233720368547758e18) return static_cast<unsigned long long>(LLONG_MIN);
    if (d < 0) return static_cast<unsigned long long>(static_cast<long long>(d));
    return static_cast<unsigned long long>(d);
}


// The argument as the text "%@" shows: a text as is, an absent one as "(null)", a number as its shortest form.
std::string describe(const FormatArg::Value& value) {
    if (auto p = std::get_if<std::string>(&value)) return *p;
    if (std::holds_alternative<FormatArg::Absent>(value)) return "(null)";
    if (auto p = std::get_if<long long>(&value)) return std::to_string(*p);
    if (auto p = std::get_if<unsigned long long>(&value)) return std::to_string(*p);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
    return std::string(buffer, result.ptr);
}

long long asSigned(const FormatArg::Value& value) {
    if (auto p = std::get_if<long long>(&value)) return *p;
    if (auto p = std::get_if<unsigned long long>(&value)) return static_cast<long long>(*p);
    if (auto p = std::get_if<double>(&value)) return clampToSigned(*p);
    return 0;
}

unsigned long long asUnsigned(const FormatArg::Value& value) {
    if (auto p = std::get_if<unsigned long long>(&value)) return *p;
    if (auto p = std::get_if<long long>(&value)) return static_cast<unsigned long long>(*p);
    if (auto p = std::get_if<double>(&value)) return clampToUnsigned(*p);
    return 0;
}

double asDouble(const FormatArg::Value& value) {
    if (auto p = std::get_if<double>(&value)) return *p;
    if (auto p = std::get_if<long long>(&value)) return static_cast<double>(*p);
    if (auto p = std::get_if<unsigned long long>(&value)) return static_cast<double>(*p);
    return 0.0;
}

// directive holds "%", the flags, width and precision (numbers, never '*'), without length modifiers and conversion.
std::string formatOne(const std::string& directive, char conversion, const FormatArg::Value& value) {
    switch (conversion) {
    case 'd':
    case 'i': return printNumber(directive + "lld", asSigned(value));
    case 'u':
    case 'x':
    case 'X':
    case 'o': return printNumber(directive + "ll" + conversion, asUnsigned(value));
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': return printNumber(directive + conversion, asDouble(value));
    case 'c':
    case 'C': {
        std::string character;
        if (auto text = std::get_if<std::string>(&value)) {
            character = text->substr(0, 1);
        } else {
            if (const auto code = asUnsigned(value); code != 0) NSString::appendUTF8(character, code);
        }
        if (directive == "%") return character;
        return printNumber(directive + "s", character.c_str());
    }
    case '@':
    case 's': {
        std::string text = describe(value);
        if (directive == "%") return text; // whole, even with an embedded NUL
        return printNumber(directive + "s", text.c_str());
    }
    default: return {};
    }
}

// No field of the system's texts is anywhere near this wide; a wider one would only ask for gigabytes.
constexpr long long kMaxFieldWidth = 10000;

bool isConversion(char c) { return c != '\0' && std::strchr("diuxXofFeEgGaAcCs@", c) != nullptr; }

} // namespace

std::string NSString::formatWithArguments(std::string_view format, std::initializer_list<FormatArg> args) {
    CLocaleScope cLocaleNumbers;
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    const FormatArg* next = args.begin();
    const FormatArg* end = args.end();
    auto takeArgument = [&]() -> const FormatArg* { return next != end ? next++ : nullptr; };
    // A '*' width or precision takes an integer argument, as printf does.
    auto takeStar = [&](std::string& directive, bool precision) {
        const FormatArg* arg = takeArgument();
        long long n = arg ? asSigned(arg->value()) : 0;
        if (precision && n < 0) {
            directive.pop_back(); // a negative precision is as if none was given
            return;
        }
        directive += std::to_string(std::clamp<long long>(n, -kMaxFieldWidth, kMaxFieldWidth));
    };
    // A written width or precision, capped like a '*' one.
    auto takeNumber = [&](std::string& directive, size_t& j) {
        long long n = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
            n = std::min<long long>(n * 10 + (format[j++] - '0'), kMaxFieldWidth);
        }
        directive += std::to_string(n);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        std::string directive = "%";
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0'", format[j]) && format[j] != '\0') directive += format[j++];
        if (j < format.size() && format[j] == '*') {
            ++j;
            takeStar(directive, false);
        } else {
            if (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) takeNumber(directive, j);
        }
        if (j < format.size() && format[j] == '.') {
            directive += format[j++];
            if (j < format.size() && format[j] == '*') {
                ++j;
                takeStar(directive, true);
            } else {
                takeNumber(directive, j);
            }
        }
        while (j < format.size() && format[j] != '\0' && std::strchr("hlLqjzt", format[j])) ++j;
        if (j >= format.size()) { // a format that ends inside a directive keeps its text
            out += format.substr(i);
            break;
        }
        const char conversion = format[j];
        if (conversion == '%') {
            out += '%';
        } else if (!isConversion(conversion)) {
            // Not a directive this formatter knows ("%n", "%p", "%1$@"): written as it stands, taking no argument.
            out += format.substr(i, j + 1 - i);
        } else if (const FormatArg* arg = takeArgument()) {
            out += formatOne(directive, conversion, arg->value());
        }
        // A directive without its argument writes nothing rather than reading past the list.
        i = j;
    }
    return out;
}

namespace {
// Leading white space, an optional sign, then the longest number; never the locale's decimal separator, never a
// hexadecimal form, and 0 when nothing numeric leads or the number is out of range.
std::string_view afterSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

template <class T>
T leadingFloat(std::string_view text) {
    text = afterSpace(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return T{};
    }
    T value{};
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value)) return T{};
    return value;
}
} // namespace

float NSString::floatValue(std::string_view text) { return leadingFloat<float>(text); }

double NSString::doubleValue(std::string_view text) { return leadingFloat<double>(text); }

long long NSString::integerValue(std::string_view text) {
    text = afterSpace(text);
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned long long magnitude = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ptr == text.data()) return 0;
    // Too large for the type: the nearest end of its range, as the platform does.
    const bool tooLarge = result.ec == std::errc::result_out_of_range;
    if (negative) {
        if (tooLarge || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        return magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                           : -static_cast<long long>(magnitude);
    }
    if (tooLarge || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(magnitude);
}

bool NSString::appendUTF8(std::string& out, unsigned long long code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}
