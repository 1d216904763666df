// The start/stop record of the sensor frameworks.
#include "SensorTrace.h"

#include <mutex>

namespace sensortrace {
namespace {
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
Listener& listener() {
    static Listener l;
    return l;
}
} // namespace

void setListener(Listener l) {
    std::lock_guard lock(mutex());
    listener() = std::move(l);
}

void record(std::string_view operation) {
    std::lock_guard lock(mutex());
    if (listener()) listener()(operation);
}

} // namespace sensortrace
