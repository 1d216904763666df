// JSON reading with the platform's rules and errors; the parser itself is the ground's (host/JsonRead.h).
#include "NSJSONSerialization.h"

#include "host/JsonRead.h"

#include <string>

std::optional<nlohmann::json> NSJSONSerialization::JSONObjectWithData(std::string_view data, unsigned options,
                                                                      NSError* error) {
    return JSONObjectWithData(data, options, error, {});
}

std::optional<nlohmann::json> NSJSONSerialization::JSONObjectWithData(std::string_view data, unsigned options,
                                                                      NSError* error, const NSJSONElementFilter& keep) {
    // Only a caller that passed an error receives one. Every failure uses domain
    // NSCocoaErrorDomain and code 3840, with the reason as the description.
    auto fail = [&](std::string description) -> std::optional<nlohmann::json> {
        if (error) *error = NSError{NSCocoaErrorDomain, 3840, std::move(description)};
        return std::nullopt;
    };
    std::string reason;
    // The parser enforces the nesting limit and applies the filter. On failure it fills reason,
    // which becomes the error's description.
    auto value = host::readJSON(data, maximumNestingDepth, &reason, keep);
    if (!value) return fail(std::move(reason));
    // This check runs only after a successful parse. So "42" fails here without
    // NSJSONReadingFragmentsAllowed, while a syntax error is reported by the parser first.
    if (!(options & NSJSONReadingFragmentsAllowed) && !value->is_object() && !value->is_array())
        return fail("the JSON text does not start with an array or an object");
    return value;
}
