// The window's wording of values and section names (see WindowText.h).
#include "WindowText.h"

#include "foundation/NSBundle.h"

std::string windowText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return std::string(text);
    const auto last = text.find_last_not_of(" \t\n");
    const std::string_view trimmed = text.substr(first, last - first + 1);
    // A value is looked up as a whole; the table's own empty default would give the key back unchanged.
    const std::string found = NSBundle::mainBundle().localizedStringForKey(trimmed, "", "Localizable");
    return found == trimmed ? std::string(text) : found;
}

std::string notReportedText() { return NSLocalizedString("Not reported"); }

std::optional<std::string> windowValue(const std::optional<std::string>& value) {
    if (!value || value->find_first_not_of(" \t\n") == std::string::npos) return std::nullopt;
    return windowText(*value);
}
