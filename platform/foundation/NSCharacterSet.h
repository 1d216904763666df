// Character sets over Unicode code points, and the text operations that take them: percent-encoding and
// splitting at the members of a set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSCharacterSet {
public:
    using Predicate = std::function<bool(char32_t)>;
    explicit NSCharacterSet(Predicate isMember) : isMember_(std::move(isMember)) {}

    // The characters RFC 3986 allows in a fragment: unreserved, sub-delims, ":", "@", "/" and "?".
    static const NSCharacterSet& URLFragmentAllowedCharacterSet();
    // Unicode letters, marks and numbers.
    static const NSCharacterSet& alphanumericCharacterSet();

    bool characterIsMember(char32_t c) const { return isMember_(c); }
    NSCharacterSet invertedSet() const;

private:
    Predicate isMember_;
};

// Every character outside allowed is written as "%" and two uppercase hexadecimal digits per UTF-8 byte. Nothing
// when text is not valid UTF-8.
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                              const NSCharacterSet& allowed);

// The pieces between members of separators (empty pieces included, as the platform does). Bytes that are not
// valid UTF-8 count as members, so they never survive into a piece.
std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view text, const NSCharacterSet& separators);

// The pieces joined with separator between them.
std::string componentsJoinedByString(const std::vector<std::string>& pieces, std::string_view separator);
