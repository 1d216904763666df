// Reading a changing fact once per piece of work: while a ReadOnceScope lives on a thread, the readers that take
// part (the interface list, the default route, the power-supply scan, the Wi-Fi associations, free memory, the
// documents file system, and the boot facts behind uname() and sysctl()) read on their first call and answer every
// later call on that thread from that reading. A catalogue build opens one, so every row that needs the interfaces
// or the power supplies shares one reading; outside a scope each call reads afresh, as the live refreshers need.
#pragma once

#include <map>
#include <memory>

namespace host {

class ReadOnceScope {
public:
    // A scope inside another on the same thread adds nothing: the outer one keeps the readings.
    ReadOnceScope() : outermost_(current() == nullptr) {
        if (outermost_) current() = this;
    }
    ~ReadOnceScope() {
        if (outermost_) current() = nullptr;
    }
    ReadOnceScope(const ReadOnceScope&) = delete;
    ReadOnceScope& operator=(const ReadOnceScope&) = delete;

    // read() once per scope and key (the address of something of the reader's own), else at every call.
    template <typename Value, typename Read>
    static Value reading(const void* key, Read&& read) {
        ReadOnceScope* scope = current();
        if (!scope) return read();
        auto& slot = scope->readings_[key];
        if (!slot) slot = std::make_shared<Value>(read());
        return *static_cast<const Value*>(slot.get());
    }

private:
    static ReadOnceScope*& current() {
        static thread_local ReadOnceScope* scope = nullptr;
        return scope;
    }
    bool outermost_;
    std::map<const void*, std::shared_ptr<void>> readings_;
};

} // namespace host
