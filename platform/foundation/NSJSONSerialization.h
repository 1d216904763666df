// JSON documents from bytes, with the platform's reading rules: the top level must be an object or an array
// unless fragments are allowed, text must be valid UTF-8, and nesting is limited so that a hostile document is a
// parse error rather than a stack overflow further on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "NSError.h"
#include "host/JsonRead.h"

enum NSJSONReadingOptions : unsigned {
    NSJSONReadingNone = 0,
    NSJSONReadingFragmentsAllowed = 1u << 2,
};

// Keeps only some array elements of a large document (see host/JsonRead.h).
using NSJSONElementFilter = JsonElementFilter;

class NSJSONSerialization {
public:
    // Objects and arrays nested deeper than this make the document invalid.
    static constexpr size_t maximumNestingDepth = 512;

    // The parsed value, or nothing with error (when given) describing what is wrong and where.
    static std::optional<nlohmann::json> JSONObjectWithData(std::string_view data, unsigned options = NSJSONReadingNone,
                                                            NSError* error = nullptr);
    // The same, keeping only the array elements that keep accepts.
    static std::optional<nlohmann::json> JSONObjectWithData(std::string_view data, unsigned options, NSError* error,
                                                            const NSJSONElementFilter& keep);
};
