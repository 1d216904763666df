// Parsing through nlohmann's event (SAX) interface, building the value here so that the depth can be checked
// before every nested container is opened.
#include "JsonRead.h"

#include <string>
#include <vector>

namespace {

class DepthLimitedBuilder {
public:
    using json = nlohmann::json;

    DepthLimitedBuilder(size_t maximumDepth, const JsonElementFilter& keep)
        : maximumDepth_(maximumDepth), keep_(keep) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(json::number_integer_t value) { return place(value); }
    bool number_unsigned(json::number_unsigned_t value) { return place(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(value); }
    bool string(json::string_t& value) { return place(std::move(value)); }
    bool binary(json::binary_t& value) {
        return place(json::binary(std::move(static_cast<json::binary_t::container_type&>(value))));
    }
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
    struct Open {
        json* container;
        std::string key; // under which the container sits in its object; empty in an array or at the top
    };

    json* slotForValue() {
        if (open_.empty()) return &root_;
        json* container = open_.back().container;
        if (container->is_array()) {
            container->push_back(nullptr);
            return &container->back();
        }
        return &(*container)[key_];
    }
    // A value just completed in an array is offered to the filter and dropped when turned down.
    void offer() {
        if (!keep_ || open_.empty()) return;
        const Open& parent = open_.back();
        if (!parent.container->is_array()) return;
        if (!keep_(parent.key, open_.size(), parent.container->back()))
            parent.container->get_ref<json::array_t&>().pop_back();
    }
    template <class V>
    bool place(V&& value) {
        *slotForValue() = json(std::forward<V>(value));
        offer();
        return true;
    }
    bool open(json&& container) {
        if (open_.size() >= maximumDepth_) {
            error_ = "the document is nested more than " + std::to_string(maximumDepth_) + " levels deep";
            return false;
        }
        const bool inObject = !open_.empty() && open_.back().container->is_object();
        json* slot = slotForValue();
        *slot = std::move(container);
        // Containers that are open are never moved: only the innermost one grows.
        open_.push_back({slot, inObject ? key_ : std::string()});
        return true;
    }
    bool close() {
        open_.pop_back();
        offer();
        return true;
    }

    size_t maximumDepth_;
    const JsonElementFilter& keep_;
    json root_;
    std::vector<Open> open_;
    std::string key_;
    std::string error_;
};

} // namespace

namespace host {

std::optional<nlohmann::json> readJSON(std::string_view data, size_t maximumDepth, std::string* error,
                                       const JsonElementFilter& keep) {
    auto fail = [&](std::string description) -> std::optional<nlohmann::json> {
        if (error) *error = std::move(description);
        return std::nullopt;
    };
    // The parser takes a NUL byte for the end of the input, so that a document followed by a NUL and anything at
    // all would pass. JSON has no raw NUL anywhere (inside a string it must be written \u0000).
    if (const auto nul = data.find('\0'); nul != std::string_view::npos)
        return fail("the data holds a NUL byte at offset " + std::to_string(nul));
    DepthLimitedBuilder builder(maximumDepth, keep);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(data.begin(), data.end(), &builder);
    } catch (const std::exception& e) { // allocation failure and the like; the parser itself reports through SAX
        return fail(e.what());
    }
    if (!parsed) return fail(builder.error().empty() ? "the data is not valid JSON" : builder.error());
    return std::move(builder.result());
}

} // namespace host
