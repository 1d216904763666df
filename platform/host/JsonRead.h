// JSON documents from bytes, for the ground and every layer above it: no raw NUL, valid UTF-8, and nesting limited
// so that a hostile document is a parse error rather than a stack overflow further on. Foundation's
// NSJSONSerialization adds its reading options and errors on top.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Reading a large document for a few of its parts. Called for every element of an array as soon as the element is
// complete, with the key under which the array sits in its object (empty for an array in an array or at the top)
// and the array's nesting depth: the containers open, the array included (1 for an array at the top). An element
// it turns down is dropped at once, so the document as a whole is never held in memory.
using JsonElementFilter =
    std::function<bool(std::string_view arrayKey, size_t arrayDepth, const nlohmann::json& element)>;

namespace host {

// The parsed value (any JSON value, fragments included), or nothing with error (when given) saying what is wrong
// and where. Objects and arrays nested deeper than maximumDepth make the document invalid.
std::optional<nlohmann::json> readJSON(std::string_view data, size_t maximumDepth, std::string* error = nullptr,
                                       const JsonElementFilter& keep = {});

} // namespace host
