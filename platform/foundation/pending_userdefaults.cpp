// TEMPORARY: in-memory user defaults until the file-backed implementation lands; deleted by its owner.
#include "NSUserDefaults.h"

#include <map>
#include <mutex>
#include <variant>

// The transparent comparator lets the string_view keys be looked up without building a
// std::string.
struct NSUserDefaults::Impl {
    std::mutex mutex;
    std::map<std::string, std::variant<int64_t, std::string>, std::less<>> values;
};

namespace {
// Reads and writes Impl without locking. Each NSUserDefaults method constructs one while it
// already holds the mutex.
class MemoryEditor : public NSUserDefaultsEditor {
public:
    explicit MemoryEditor(NSUserDefaults::Impl& impl) : impl_(impl) {}
    // A missing key, or one holding a string, reads as 0.
    int64_t integerForKey(std::string_view key) const override {
        auto it = impl_.values.find(key);
        if (it == impl_.values.end()) return 0;
        if (auto p = std::get_if<int64_t>(&it->second)) return *p;
        return 0;
    }
    // nullopt when the key is missing or holds an integer.
    std::optional<std::string> stringForKey(std::string_view key) const override {
        auto it = impl_.values.find(key);
        if (it == impl_.values.end()) return std::nullopt;
        if (auto p = std::get_if<std::string>(&it->second)) return *p;
        return std::nullopt;
    }
    // Assigning replaces whatever kind of value the key held before.
    void setInteger(int64_t value, std::string_view key) override { impl_.values[std::string(key)] = value; }
    void setObject(const std::string& value, std::string_view key) override { impl_.values[std::string(key)] = value; }

private:
    NSUserDefaults::Impl& impl_;
};
} // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    static NSUserDefaults defaults("");
    return defaults;
}
NSUserDefaults::NSUserDefaults(std::filesystem::path file) : file_(std::move(file)), impl_(new Impl) {}
NSUserDefaults::~NSUserDefaults() { delete impl_; }
int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return MemoryEditor(*impl_).integerForKey(key);
}
std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return MemoryEditor(*impl_).stringForKey(key);
}
void NSUserDefaults::setInteger(int64_t value, std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    MemoryEditor(*impl_).setInteger(value, key);
}
void NSUserDefaults::setObject(const std::string& value, std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    MemoryEditor(*impl_).setObject(value, key);
}
// Removing a key that is not there does nothing.
void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(key);
    if (it != impl_->values.end()) impl_->values.erase(it);
}
// The mutex is held for the whole callback, so all its edits apply together. The callback must not
// call this object's own methods, because that would lock the non-recursive mutex again.
void NSUserDefaults::update(const std::function<void(NSUserDefaultsEditor&)>& change) {
    std::lock_guard lock(impl_->mutex);
    MemoryEditor editor(*impl_);
    change(editor);
}
void NSUserDefaults::setReadOnly(bool) {}
