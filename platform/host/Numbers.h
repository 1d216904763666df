// Numbers read from text that a kernel, a device or a file wrote: the one parser every reader uses, so that each
// accepts and refuses the same things. The whole text must be the number: nothing before it, nothing after it, and
// no value outside the type. Readers trim a file's line end first (host::trimSpaces) where the file has one.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace host {

// A whole number in the given base (10, or 16 without a "0x" prefix). A minus sign only for a signed type; no plus
// sign, no spaces, no digits beyond what the type holds.
template <class Integer>
std::optional<Integer> parseWholeNumber(std::string_view text, int base = 10) {
    static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>);
    if (text.empty()) return std::nullopt;
    Integer value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// A finite decimal number ("12", "-0.5", "+3.25", "1e3"). One leading plus sign is taken, as sensors and NMEA
// receivers write one; "nan", "inf" and a number too large for a double are not readings.
inline std::optional<double> parseDecimalNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt; // "+-1"
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace host
