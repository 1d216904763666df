// The interface idiom: a pad when the primary screen is at least 768 points wide. Points are Qt's
// device-independent pixels.
#include "UIDevice.h"

#include "UIKitGui.h"
#include "host/DeviceRoot.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace {

constexpr double kPadMinimumWidthPoints = 768;

std::optional<double> describedScreenWidth() {
    const auto& description = host::deviceDescription();
    const auto screen = description.find("screen");
    if (screen == description.end() || !screen->is_object()) return std::nullopt;
    const auto width = screen->find("widthPoints");
    if (width == screen->end() || !width->is_number()) return std::nullopt;
    return width->get<double>();
}

std::optional<double> primaryScreenWidth() {
    // Without the windowed module (command-line modes, most tests) there is no GUI application and no screen
    // to ask; it is not loaded for the question.
    const auto* gui = UIKitGuiModuleIfLoaded();
    double width = 0;
    if (!gui || !gui->primaryScreenWidth(&width)) return std::nullopt;
    return width;
}

} // namespace

namespace {
std::atomic<double> simulatedWidth{0};
} // namespace

void UIDevice::setSimulatedScreenWidth(std::optional<double> points) { simulatedWidth.store(points.value_or(0)); }

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    const double simulated = simulatedWidth.load();
    const auto width = simulated > 0              ? std::optional<double>(simulated)
                       : host::deviceRootIsLive() ? primaryScreenWidth()
                                                  : describedScreenWidth();
    return width && *width >= kPadMinimumWidthPoints ? UIUserInterfaceIdiom::Pad : UIUserInterfaceIdiom::Phone;
}
