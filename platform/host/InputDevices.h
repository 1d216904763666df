// The input devices as sysfs describes them under the device root (/sys/class/input/inputN): their names and the
// capability bitmaps that say which keys, axes and force-feedback effects each one has. Which hardware buttons,
// touch screens and vibrators a device has is read from here; the event nodes themselves (/dev/input/eventN) are
// never read, as they need privileges a user does not have. The vibrator is the one exception: it is written to,
// through the force-feedback seam of ForceFeedback.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A capability bitmap as sysfs writes it ("capabilities/key"): hexadecimal words of the kernel's unsigned long,
// separated by spaces, the most significant first, leading zero words left out.
class CapabilityBits {
public:
    CapabilityBits() = default;
    explicit CapabilityBits(std::vector<uint64_t> words) : words_(std::move(words)) {}
    bool test(unsigned bit) const;
    bool any() const;

private:
    std::vector<uint64_t> words_; // least significant first; each holds 64 bits
};

// Nothing unless every word is hexadecimal and fits wordBits (the kernel's unsigned long: 64, or 32 on 32-bit
// kernels; by default that of this program).
std::optional<CapabilityBits> parseCapabilityBitmap(std::string_view text, unsigned wordBits = 8 * sizeof(long));

// Key, property and force-feedback codes of the kernel's input interface used here.
inline constexpr unsigned kKeyVolumeDown = 114;
inline constexpr unsigned kKeyVolumeUp = 115;
inline constexpr unsigned kKeyPower = 116;
inline constexpr unsigned kAbsMtPositionX = 0x35;
inline constexpr unsigned kInputPropDirect = 0x01;
inline constexpr unsigned kForceFeedbackRumble = 0x50;
inline constexpr unsigned kForceFeedbackPeriodic = 0x51;

struct InputDevice {
    std::string name;                     // "gpio-keys", "vibrator"; empty when sysfs gives none
    std::filesystem::path sysfsDirectory; // /sys/class/input/inputN under the device root
    std::optional<std::string> eventNode; // "event2": the node's name under /dev/input
    CapabilityBits keys, absoluteAxes, forceFeedback, properties;
};

// Every input device under the device root, in the kernel's order (input2 before input10); none when the class
// is missing. A garbled bitmap reads as empty: that device has none of those capabilities.
std::vector<InputDevice> listInputDevices();

// Whether some device offers the key (kKeyVolumeUp, ...).
bool hasKey(const std::vector<InputDevice>& devices, unsigned key);
// Whether some device is a touch screen: a direct device reporting multitouch positions.
bool hasTouchScreen(const std::vector<InputDevice>& devices);
// The first device with a rumble or periodic force-feedback effect and an event node: the vibrator.
const InputDevice* findVibrator(const std::vector<InputDevice>& devices);

} // namespace host
