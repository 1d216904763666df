// The .strings format of the localised string tables: "key" = "value"; with /* */ and // comments and the
// escapes \" \\ \n \t \r \uXXXX.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct StringsTableError {
    size_t line;
    std::string message;
};

// The table, or the first error with its line number.
struct StringsTableResult {
    std::map<std::string, std::string, std::less<>> entries;
    std::optional<StringsTableError> error;
};

StringsTableResult parseStringsTable(std::string_view text);

// The language folders to try, best first, for a locale name such as "de_DE.UTF-8@euro": "de_DE", "de", then "en".
std::vector<std::string> languageCandidates(std::string_view localeName);
