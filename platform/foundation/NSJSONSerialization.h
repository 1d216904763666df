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

enum NSJSONReadingOptions : unsigned {
    NSJSONReadingNone = 0,
    NSJSONReadingFragmentsAllowed = 1u << 2,
};

// Reading a large document for a few of its parts. Called for every element of an array as soon as the element is
// complete, with the key under which the array sits in its object (empty for an array in an array or at the top)
// and the array's nesting depth: the containers open, the array included (1 for an array at the top). An element
// it turns down is dropped at once, so the document as a whole is never held in memory.
using NSJSONElementFilter =
    std::function<bool(std::string_view arrayKey, size_t arrayDepth, const nlohmann::json& element)>;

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
