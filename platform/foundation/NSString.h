// Text helpers in place of the platform's string class: the one printf-style formatter ("%@" included) and the
// leading-number readings. Texts are UTF-8 std::string; an absent text is std::nullopt.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// One argument of a printf-style format. An absent text prints as "(null)" under "%@", as the platform does.
class FormatArg {
public:
    struct Absent {};
    using Value = std::variant<Absent, long long, unsigned long long, double, std::string>;

    FormatArg(std::nullptr_t) : value_(Absent{}) {}
    FormatArg(const std::string& text) : value_(text) {}
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    FormatArg(const char* text) : value_(text ? Value(std::string(text)) : Value(Absent{})) {}
    FormatArg(const std::optional<std::string>& text) : value_(text ? Value(*text) : Value(Absent{})) {}
    FormatArg(bool flag) : value_(static_cast<long long>(flag)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T number) : value_(static_cast<long long>(number)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T number) : value_(static_cast<unsigned long long>(number)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    FormatArg(T number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

struct NSString {
    // printf-style formatting: %d %i %ld %lld %lu %llu %u %x %o %f %.2f %e %g %a %s %c %C %% and %@ (a text
    // argument), with flags, width, precision and '*'. Length modifiers are accepted and ignored: every integer
    // argument is 64-bit. Numbers always use a decimal point, whatever the process locale. A missing argument
    // formats as an empty piece rather than reading past the list; an unknown directive ("%n", "%p") is written
    // as it stands and takes no argument.
    static std::string formatWithArguments(std::string_view format, std::initializer_list<FormatArg> args);

    template <class... Args>
    static std::string stringWithFormat(std::string_view format, const Args&... args) {
        return formatWithArguments(format, {FormatArg(args)...});
    }

    // The platform's floatValue / doubleValue / integerValue: leading white space skipped, then the longest
    // leading decimal number (a point, never a comma); 0 when the text starts with no number. integerValue
    // saturates at the ends of its range.
    static float floatValue(std::string_view text);
    static double doubleValue(std::string_view text);
    static long long integerValue(std::string_view text);

    // Appends the UTF-8 bytes of one code point; false, and nothing appended, for a surrogate or a value past
    // U+10FFFF.
    static bool appendUTF8(std::string& out, unsigned long long code);
};
