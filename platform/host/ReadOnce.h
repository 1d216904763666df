// Reading a changing fact once per piece of work: while a ReadOnceScope lives on a thread, the readers that take
// part (the interface list, the default route, the power-supply scan, the Wi-Fi associations, free memory, the
// documents file system, and the boot facts behind uname() and sysctl()) read on their first call and answer every
// later call on that thread from that reading. A catalogue build opens one, so every row that needs the interfaces
// or the power supplies shares one reading; outside a scope each call reads afresh, as the live refreshers need.
// A run that is one piece of work from start to end, whatever its threads, opens a scope for every thread: the
// power-source listener's first reading then takes the scan the run's rows already made.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace host {

class ReadOnceScope {
public:
    // Whose calls the scope answers: those of the thread that opens it, or those of every thread of the process
    // (that has no scope of its own) while it lives.
    enum class Reach { ThisThread, EveryThread };

    // A scope inside another on the same thread adds nothing: the outer one keeps the readings.
    explicit ReadOnceScope(Reach reach = Reach::ThisThread) : outermost_(current() == nullptr) {
        if (!outermost_) return;
        current() = this;
        if (reach == Reach::EveryThread) {
            shared_ = std::make_shared<Shared>();
            std::lock_guard lock(everyThreadMutex());
            previous_ = std::exchange(everyThread(), shared_);
        }
    }
    ~ReadOnceScope() {
        if (!outermost_) return;
        current() = nullptr;
        if (shared_) {
            std::lock_guard lock(everyThreadMutex());
            everyThread() = std::move(previous_);
        }
    }
    ReadOnceScope(const ReadOnceScope&) = delete;
    ReadOnceScope& operator=(const ReadOnceScope&) = delete;

    // read() once per scope and key (the address of something of the reader's own), else at every call.
    template <typename Value, typename Read>
    static Value reading(const void* key, Read&& read) {
        if (ReadOnceScope* scope = current()) {
            if (scope->shared_) return sharedReading<Value>(*scope->shared_, key, read);
            auto& slot = scope->readings_[key];
            if (!slot) slot = std::make_shared<Value>(read());
            return *static_cast<const Value*>(slot.get());
        }
        std::shared_ptr<Shared> shared;
        {
            std::lock_guard lock(everyThreadMutex());
            shared = everyThread();
        }
        if (shared) return sharedReading<Value>(*shared, key, read);
        return read();
    }

private:
    // The readings of a scope for every thread, kept alive by whichever thread still reads them.
    struct Shared {
        std::mutex mutex;
        std::map<const void*, std::shared_ptr<void>> readings;
    };

    // Reads without the lock (a reader may ask for other facts); when two threads read at once, the first reading
    // stored is the one both answer.
    template <typename Value, typename Read>
    static Value sharedReading(Shared& shared, const void* key, Read& read) {
        {
            std::lock_guard lock(shared.mutex);
            if (const auto found = shared.readings.find(key); found != shared.readings.end())
                return *static_cast<const Value*>(found->second.get());
        }
        auto value = std::make_shared<Value>(read());
        std::lock_guard lock(shared.mutex);
        auto& slot = shared.readings[key];
        if (!slot) slot = std::move(value);
        return *static_cast<const Value*>(slot.get());
    }

    static ReadOnceScope*& current() {
        static thread_local ReadOnceScope* scope = nullptr;
        return scope;
    }
    static std::mutex& everyThreadMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<Shared>& everyThread() {
        static std::shared_ptr<Shared> scope;
        return scope;
    }

    bool outermost_;
    std::map<const void*, std::shared_ptr<void>> readings_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Shared> previous_;
};

} // namespace host
