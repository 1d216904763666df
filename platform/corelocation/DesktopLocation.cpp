// The desktop's location service as the windowed module offers it.
#include "LocationSource.h"

#include <atomic>

namespace corelocation {
namespace {
std::atomic<DesktopLocationSourceMaker> maker{nullptr};
} // namespace

void setDesktopLocationSourceMaker(DesktopLocationSourceMaker m) { maker = m; }

std::unique_ptr<LocationSource> makeDesktopLocationSource(CLLocationAccuracy desiredAccuracy) {
    const auto make = maker.load();
    return make ? make(desiredAccuracy) : nullptr;
}

} // namespace corelocation
