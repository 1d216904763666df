// The formatter behind NSString::stringWithFormat and NSLog, and the leading-number readings.
#include "NSString.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string formatOne(const std::string& spec, char conversion, const FormatArg* arg) {
    // spec holds "%", the flags, width and precision, without length modifiers and conversion.
    const FormatArg::Value absent{FormatArg::Absent{}};
    const FormatArg::Value& value = arg ? arg->value() : absent;
    std::vector<char> buffer(64);
    auto print = [&](const std::string& fmt, auto number) {
        int n = std::snprintf(buffer.data(), buffer.size(), fmt.c_str(), number);
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) >= buffer.size()) {
            buffer.resize(static_cast<size_t>(n) + 1);
            std::snprintf(buffer.data(), buffer.size(), fmt.c_str(), number);
        }
        return std::string(buffer.data(), static_cast<size_t>(n));
    };
    auto asSigned = [&]() -> long long {
        if (auto p = std::get_if<long long>(&value)) return *p;
        if (auto p = std::get_if<unsigned long long>(&value)) return static_cast<long long>(*p);
        if (auto p = std::get_if<double>(&value)) return static_cast<long long>(*p);
        return 0;
    };
    auto asUnsigned = [&]() -> unsigned long long {
        if (auto p = std::get_if<unsigned long long>(&value)) return *p;
        if (auto p = std::get_if<long long>(&value)) return static_cast<unsigned long long>(*p);
        if (auto p = std::get_if<double>(&value)) return static_cast<unsigned long long>(*p);
        return 0;
    };
    auto asDouble = [&]() -> double {
        if (auto p = std::get_if<double>(&value)) return *p;
        if (auto p = std::get_if<long long>(&value)) return static_cast<double>(*p);
        if (auto p = std::get_if<unsigned long long>(&value)) return static_cast<double>(*p);
        return 0.0;
    };
    auto asText = [&]() -> std::string {
        if (auto p = std::get_if<std::string>(&value)) return *p;
        if (std::holds_alternative<FormatArg::Absent>(value)) return "(null)";
        if (auto p = std::get_if<long long>(&value)) return std::to_string(*p);
        if (auto p = std::get_if<unsigned long long>(&value)) return std::to_string(*p);
        return print("%g", asDouble());
    };

    switch (conversion) {
    case 'd': case 'i': return print(spec + "lld", asSigned());
    case 'u': case 'x': case 'X': case 'o': return print(spec + "ll" + conversion, asUnsigned());
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        return print(spec + conversion, asDouble());
    case 'c': return print(spec + "c", static_cast<int>(asSigned()));
    case '@': case 's': {
        std::string text = asText();
        if (spec == "%") return text;
        return print(spec + "s", text.c_str());
    }
    default: return spec + conversion;
    }
}

} // namespace

std::string NSString::formatWithArguments(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    const FormatArg* next = args.begin();
    const FormatArg* end = args.end();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::string spec = "%";
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0'", format[j])) spec += format[j++];
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) spec += format[j++];
        if (j < format.size() && format[j] == '.') {
            spec += format[j++];
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) spec += format[j++];
        }
        while (j < format.size() && std::strchr("hlLqjzt", format[j])) ++j;
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const FormatArg* arg = next != end ? next++ : nullptr;
        out += formatOne(spec, format[j], arg);
        i = j;
    }
    return out;
}

namespace {
template <class T, class Parse>
T leadingNumber(std::string_view text, Parse parse) {
    std::string copy(text);
    const char* begin = copy.c_str();
    while (*begin && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    char* stop = nullptr;
    T value = parse(begin, &stop);
    if (stop == begin) return T{};
    return value;
}
} // namespace

float NSString::floatValue(std::string_view text) {
    float v = leadingNumber<float>(text, [](const char* s, char** e) { return std::strtof(s, e); });
    return std::isfinite(v) ? v : 0.0f;
}

double NSString::doubleValue(std::string_view text) {
    double v = leadingNumber<double>(text, [](const char* s, char** e) { return std::strtod(s, e); });
    return std::isfinite(v) ? v : 0.0;
}

long long NSString::integerValue(std::string_view text) {
    return leadingNumber<long long>(text, [](const char* s, char** e) { return std::strtoll(s, e, 10); });
}
