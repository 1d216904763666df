// The key window's screen for code outside the windowed module: asked of the module on the live device, read from
// the device description (device.json "screen") on a captured one. Without the module loaded there is no screen.
#include "UIScreen.h"

#include "UIKitGui.h"
#include "host/DeviceRoot.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<double> positiveNumber(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!(value > 0) || value > 1e6) return std::nullopt;
    return value;
}

// {"widthPixels": 1280, "heightPixels": 800, "scale": 1, "widthMillimetres": 338, "heightMillimetres": 211,
//  "refreshRate": 60}: the pixel size is required, the rest may be missing.
std::optional<UIScreenFacts> describedFacts() {
    const auto& description = host::deviceDescription();
    const auto screen = description.find("screen");
    if (screen == description.end() || !screen->is_object()) return std::nullopt;
    const auto width = positiveNumber(*screen, "widthPixels");
    const auto height = positiveNumber(*screen, "heightPixels");
    if (!width || !height) return std::nullopt;
    UIScreenFacts facts;
    facts.nativeBounds = CGRectMake(0, 0, *width, *height);
    facts.nativeScale = positiveNumber(*screen, "scale").value_or(1);
    const auto widthMm = positiveNumber(*screen, "widthMillimetres");
    const auto heightMm = positiveNumber(*screen, "heightMillimetres");
    if (widthMm && heightMm) facts.physicalMillimetres = CGSizeMake(*widthMm, *heightMm);
    facts.refreshRate = positiveNumber(*screen, "refreshRate");
    return facts;
}

} // namespace

std::optional<UIScreenFacts> UIScreenFactsOfKeyWindow() {
    if (!host::deviceRootIsLive()) return describedFacts();
    const auto* gui = UIKitGuiModuleIfLoaded();
    UIScreenFacts facts;
    if (!gui || !gui->keyWindowScreenFacts || !gui->keyWindowScreenFacts(&facts)) return std::nullopt;
    return facts;
}
