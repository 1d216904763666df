// Parsing through nlohmann's event (SAX) interface, building the value here so that the depth can be checked
// before every nested container is opened.
#include "NSJSONSerialization.h"

#include <string>
#include <vector>

namespace {

class DepthLimitedBuilder {
public:
    using json = nlohmann::json;

    explicit DepthLimitedBuilder(size_t maximumDepth) : maximumDepth_(maximumDepth) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(json::number_integer_t value) { return place(value); }
    bool number_unsigned(json::number_unsigned_t value) { return place(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(value); }
    bool string(json::string_t& value) { return place(std::move(value)); }
    bool binary(json::binary_t& value) { return place(json::binary(std::move(static_cast<json::binary_t::container_type&>(value)))); }
    bool start_object(size_t) { return open(json::object()); }
    bool key(json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(size_t, const std::string&, const json::exception& error) {
        error_ = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ..."
        if (error_.starts_with("[json.exception.")) {
            if (auto end = error_.find("] "); end != std::string::npos) error_.erase(0, end + 2);
        }
        return false;
    }

    json& result() { return root_; }
    const std::string& error() const { return error_; }

private:
    json* slotForValue() {
        if (open_.empty()) return &root_;
        json* container = open_.back();
        if (container->is_array()) {
            container->push_back(nullptr);
            return &container->back();
        }
        return &(*container)[key_];
    }
    template <class V>
    bool place(V&& value) {
        *slotForValue() = json(std::forward<V>(value));
        return true;
    }
    bool open(json&& container) {
        if (open_.size() >= maximumDepth_) {
            error_ = "the document is nested more than " + std::to_string(maximumDepth_) + " levels deep";
            return false;
        }
        json* slot = slotForValue();
        *slot = std::move(container);
        // Containers that are open are never moved: only the innermost one grows.
        open_.push_back(slot);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    size_t maximumDepth_;
    json root_;
    std::vector<json*> open_;
    std::string key_;
    std::string error_;
};

} // namespace

std::optional<nlohmann::json> NSJSONSerialization::JSONObjectWithData(std::string_view data, unsigned options,
                                                                      NSError* error) {
    auto fail = [&](std::string description) -> std::optional<nlohmann::json> {
        if (error) *error = NSError{NSCocoaErrorDomain, 3840, std::move(description)};
        return std::nullopt;
    };
    DepthLimitedBuilder builder(maximumNestingDepth);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(data.begin(), data.end(), &builder);
    } catch (const std::exception& e) { // allocation failure and the like; the parser itself reports through SAX
        return fail(e.what());
    }
    if (!parsed) return fail(builder.error().empty() ? "the data is not valid JSON" : builder.error());
    auto& value = builder.result();
    if (!(options & NSJSONReadingFragmentsAllowed) && !value.is_object() && !value.is_array())
        return fail("the JSON text does not start with an array or an object");
    return std::move(value);
}
