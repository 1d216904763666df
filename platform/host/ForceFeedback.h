// The vibrator through the kernel's force-feedback interface (Documentation/input/ff.rst): an effect is uploaded
// to the event node of the device, played, and erased. The node is opened in one place, the opener, which a test
// replaces with a stand-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace host {

// A rumble for durationMs milliseconds at the strength of each motor (0 to 0xffff).
struct RumbleEffect {
    uint16_t strongMagnitude = 0xc000;
    uint16_t weakMagnitude = 0xc000;
    uint16_t durationMs = 500;
};

// An open force-feedback device. Its effects go with it: closing the device stops and erases them.
class ForceFeedbackChannel {
public:
    virtual ~ForceFeedbackChannel() = default;
    // Uploads the effect (a periodic sine where the device has no rumble); its id, or nothing with the reason.
    virtual std::optional<int> upload(const RumbleEffect& effect, std::string& error) = 0;
    // Starts the effect once; false with the reason.
    virtual bool play(int effectId, std::string& error) = 0;
    virtual void erase(int effectId) = 0;
};

// Opens the event node ("/dev/input/event3" under the device root); nothing with the reason when it cannot.
using ForceFeedbackOpener =
    std::function<std::unique_ptr<ForceFeedbackChannel>(const std::filesystem::path& node, std::string& error)>;

std::unique_ptr<ForceFeedbackChannel> openForceFeedback(const std::filesystem::path& node, std::string& error);
// Replaces the opener for the rest of the process (tests); an empty one brings the kernel's back.
void setForceFeedbackOpener(ForceFeedbackOpener opener);

} // namespace host
