// Input devices from sysfs (Documentation/ABI/testing/sysfs-class-input and drivers/input/input.c): name,
// properties and capabilities/{key,abs,ff} of /sys/class/input/inputN, and the eventN folder inside it. A missing,
// empty or garbled file is "no such capability", never an error.
#include "InputDevices.h"

#include "DeviceRoot.h"

#include <linux/input.h>

#include <algorithm>
#include <charconv>

namespace host {

// These asserts tie the header's constants to linux/input.h, so a mismatch stops the build instead
// of testing the wrong bit.
static_assert(kKeyVolumeDown == KEY_VOLUMEDOWN && kKeyVolumeUp == KEY_VOLUMEUP && kKeyPower == KEY_POWER);
static_assert(kAbsMtPositionX == ABS_MT_POSITION_X && kInputPropDirect == INPUT_PROP_DIRECT);
static_assert(kForceFeedbackRumble == FF_RUMBLE && kForceFeedbackPeriodic == FF_PERIODIC);

bool CapabilityBits::test(unsigned bit) const {
    // Bit 116 (power) sits in word 1 at position 52; a bit past the stored words reads as unset,
    // which is how an empty bitmap answers every query.
    const size_t word = bit / 64;
    return word < words_.size() && (words_[word] >> (bit % 64)) & 1u;
}

bool CapabilityBits::any() const {
    return std::any_of(words_.begin(), words_.end(), [](uint64_t w) { return w != 0; });
}

std::optional<CapabilityBits> parseCapabilityBitmap(std::string_view text, unsigned wordBits) {
    // Only 32- or 64-bit kernel words are understood; any other width gives nothing.
    if (wordBits != 32 && wordBits != 64) return std::nullopt;
    std::vector<uint64_t> words; // most significant first, as written
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        const size_t end = text.find_first_of(" \n", i);
        const std::string_view word = text.substr(i, end == std::string_view::npos ? text.size() - i : end - i);
        uint64_t value = 0;
        // from_chars must consume the whole word, so "0x1f", "1g" or a sign is rejected, and the
        // whole bitmap with it.
        const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
        if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
        if (wordBits == 32 && value > 0xffffffffu) return std::nullopt;
        words.push_back(value);
        // Advances past the word; the separator after it is skipped at the top of the loop.
        i += word.size();
    }
    // Text holding only spaces or newlines is not a bitmap.
    if (words.empty()) return std::nullopt;
    // Least significant first, in 64-bit words.
    std::reverse(words.begin(), words.end());
    if (wordBits == 32) {
        std::vector<uint64_t> wide((words.size() + 1) / 2);
        // Pairs 32-bit words into 64-bit ones: "1 80000000" reverses to [0x80000000, 0x1] and
        // becomes the single word 0x180000000, setting bits 31 and 32.
        for (size_t w = 0; w < words.size(); ++w) wide[w / 2] |= words[w] << (32 * (w % 2));
        words = std::move(wide);
    }
    return CapabilityBits(std::move(words));
}

namespace {

CapabilityBits bitmapAt(const std::filesystem::path& file) {
    const auto text = readAttributeAt(file);
    if (!text) return {};
    // A missing file and a garbled one both give empty bits, so the device simply lacks that
    // capability.
    return parseCapabilityBitmap(*text).value_or(CapabilityBits());
}

// The number after a prefix ("input12" -> 12); nothing for any other name.
std::optional<unsigned> numberAfter(std::string_view name, std::string_view prefix) {
    // The prefix alone and any trailing non-digit are rejected: "input", "input1a" and "mouse0"
    // give nothing.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), value);
    if (ec != std::errc() || ptr != name.data() + name.size()) return std::nullopt;
    return value;
}

} // namespace

std::vector<InputDevice> listInputDevices() {
    const auto classDir = underRoot("/sys/class/input");
    std::vector<std::pair<unsigned, std::string>> numbered;
    for (const auto& entry : deviceDirectoryEntries(classDir)) {
        if (const auto n = numberAfter(entry, "input")) numbered.emplace_back(*n, entry);
    }
    // Sorting the pairs by number puts input2 before input10, which sorting the names as text
    // would not.
    std::sort(numbered.begin(), numbered.end());

    std::vector<InputDevice> devices;
    for (const auto& [number, entry] : numbered) {
        InputDevice device;
        device.sysfsDirectory = classDir / entry;
        device.name = readAttributeAt(device.sysfsDirectory / "name").value_or("");
        device.keys = bitmapAt(device.sysfsDirectory / "capabilities" / "key");
        device.absoluteAxes = bitmapAt(device.sysfsDirectory / "capabilities" / "abs");
        device.forceFeedback = bitmapAt(device.sysfsDirectory / "capabilities" / "ff");
        device.properties = bitmapAt(device.sysfsDirectory / "properties");
        // The first eventN entry in listing order is taken; a device without one keeps no event
        // node.
        for (const auto& inner : deviceDirectoryEntries(device.sysfsDirectory)) {
            if (numberAfter(inner, "event")) {
                device.eventNode = inner;
                break;
            }
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

bool hasKey(const std::vector<InputDevice>& devices, unsigned key) {
    return std::any_of(devices.begin(), devices.end(), [&](const InputDevice& d) { return d.keys.test(key); });
}

bool hasTouchScreen(const std::vector<InputDevice>& devices) {
    return std::any_of(devices.begin(), devices.end(), [](const InputDevice& d) {
        // Both bits must be on the same device: a multitouch device that is not direct, or a
        // direct one without multitouch X, does not count.
        return d.properties.test(kInputPropDirect) && d.absoluteAxes.test(kAbsMtPositionX);
    });
}

const InputDevice* findVibrator(const std::vector<InputDevice>& devices) {
    for (const auto& device : devices) {
        // Force feedback alone is not enough: a device without an event node is skipped.
        if (device.eventNode &&
            (device.forceFeedback.test(kForceFeedbackRumble) || device.forceFeedback.test(kForceFeedbackPeriodic)))
            return &device;
    }
    return nullptr;
}

} // namespace host
