// The typed value of a row beside its display text: the probe's own figure in the one unit its key's report
// schema names (bytes, hertz, seconds, volts, ...), a truth value, a name, or a few named figures. Made where the
// row is made, from the probe's number, never read back out of the display text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

using TypedFigure = std::variant<int64_t, double>;
// One named field of an object value: a figure, a name, or nothing where the probe does not know it.
using TypedField = std::variant<std::monostate, int64_t, double, std::string>;
using TypedFields = std::vector<std::pair<std::string, TypedField>>; // {"width": 2592, "height": 1944}
using TypedValue = std::variant<std::monostate, bool, int64_t, double, std::string, TypedFields>;

inline bool hasTypedValue(const TypedValue& value) { return !std::holds_alternative<std::monostate>(value); }

// A figure from a stored text that must begin with a decimal number ("2600", "3.8", "4 (8 threads)", "40 nm"),
// times multiplier and divided by divisor (a division keeps 3000 mAh at exactly 3 Ah): the database keeps its figures
// as texts in a fixed unit per key. Nothing when the text does not begin with a number.
std::optional<double> leadingFigure(std::string_view text);
TypedValue scaledFigure(const std::optional<std::string>& text, double multiplier, double divisor, bool integral);

// "Yes"/"No" of the database; any other text names what the device has ("GPS, GLONASS"), which reads as true.
TypedValue storedTruth(const std::optional<std::string>& text);

// The battery level of the platform (0 to 1, -1 when not known) in whole percent, rounded as its text is.
TypedValue batteryPercentData(float level);
