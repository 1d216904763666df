// device.json "cameras": the V4L2 description of each camera read from a captured tree and written by the capture
// tool. Defensive: every member is checked before it is used, and an entry that is not a capture device is skipped.
#include "V4l2Camera.h"

#include "host/DeviceRoot.h"
#include "host/DebugLog.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace v4l2 {
namespace {

// Both directions walk this table. A bit not listed here is dropped when writing and cannot be
// produced when reading, and the table's order is the order the names are written in.
struct CapabilityName {
    uint32_t bit;
    const char* name;
};
constexpr CapabilityName kCapabilityNames[] = {
    {kCapVideoCapture, "VIDEO_CAPTURE"},
    {kCapVideoOutput, "VIDEO_OUTPUT"},
    {kCapVideoOverlay, "VIDEO_OVERLAY"},
    {kCapVideoCaptureMplane, "VIDEO_CAPTURE_MPLANE"},
    {kCapVideoOutputMplane, "VIDEO_OUTPUT_MPLANE"},
    {kCapVideoM2mMplane, "VIDEO_M2M_MPLANE"},
    {kCapVideoM2m, "VIDEO_M2M"},
    {kCapExtPixFormat, "EXT_PIX_FORMAT"},
    {kCapMetaCapture, "META_CAPTURE"},
    {kCapReadWrite, "READWRITE"},
    {kCapStreaming, "STREAMING"},
    {kCapMetaOutput, "META_OUTPUT"},
    {kCapIoMc, "IO_MC"},
};

// Indexed by Orientation's underlying value (Front 0, Back 1, External 2), so the enum and this
// array must stay in step.
constexpr const char* kOrientationNames[] = {"front", "back", "external"};

// ---- JSON, defensively: every member is checked before use ----
using host::stringMember;

// Accepts only unsigned JSON integers. A negative number, a float, a string, or a value such as
// 4294967296 that does not fit 32 bits all give nothing.
std::optional<uint32_t> u32Member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<uint64_t>();
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// A fraction is a two-element array [numerator, denominator], such as [1, 30]. Only the element
// types and the 32-bit limit are checked.
std::optional<Fraction> fractionFrom(const nlohmann::json& pair) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() || !pair[1].is_number_unsigned())
        return std::nullopt;
    const auto n = pair[0].get<uint64_t>();
    const auto d = pair[1].get<uint64_t>();
    if (n > std::numeric_limits<uint32_t>::max() || d > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return Fraction{static_cast<uint32_t>(n), static_cast<uint32_t>(d)};
}

// Writes the same two-element array shape that fractionFrom reads.
nlohmann::json fractionTo(const Fraction& f) { return nlohmann::json::array({f.numerator, f.denominator}); }

// Needs an object whose min and max are both integers, signed or unsigned. An inverted pair is
// rejected, matching the check applied to live controls.
std::optional<ControlRange> rangeFrom(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    auto min = it->find("min");
    auto max = it->find("max");
    if (min == it->end() || max == it->end() || !min->is_number_integer() || !max->is_number_integer())
        return std::nullopt;
    ControlRange range{min->get<int64_t>(), max->get<int64_t>()};
    if (range.min > range.max) return std::nullopt;
    return range;
}

// Each entry is either a pair (discrete) or an object with min and max fractions. A missing or
// malformed step makes the interval continuous, with a 1/1 step filled in. Entries of any other
// shape are skipped, and a missing "intervals" member gives an empty list.
std::vector<FrameInterval> intervalsFrom(const nlohmann::json& size) {
    std::vector<FrameInterval> intervals;
    auto it = size.find("intervals");
    if (it == size.end() || !it->is_array()) return intervals;
    for (const auto& entry : *it) {
        FrameInterval interval;
        if (auto discrete = fractionFrom(entry)) {
            interval.discrete = *discrete;
        } else if (entry.is_object()) {
            auto min = entry.contains("min") ? fractionFrom(entry["min"]) : std::nullopt;
            auto max = entry.contains("max") ? fractionFrom(entry["max"]) : std::nullopt;
            if (!min || !max) continue;
            auto step = entry.contains("step") ? fractionFrom(entry["step"]) : std::nullopt;
            interval.kind = step ? FrameInterval::Kind::Stepwise : FrameInterval::Kind::Continuous;
            interval.min = *min;
            interval.max = *max;
            interval.step = step.value_or(Fraction{1, 1});
        } else {
            continue;
        }
        intervals.push_back(interval);
    }
    return intervals;
}

// One frame size: a width and height, or a range (stepwise when it has steps); its intervals follow.
std::optional<FrameSize> frameSizeFrom(const nlohmann::json& s) {
    if (!s.is_object()) return std::nullopt;
    FrameSize size;
    // Width and height are used only when both are valid; with just one of them the entry falls
    // through to the range form.
    if (auto w = u32Member(s, "width"), h = u32Member(s, "height"); w && h) {
        size.width = *w;
        size.height = *h;
    } else if (auto range = s.find("range"); range != s.end() && range->is_object()) {
        auto minW = u32Member(*range, "minWidth"), maxW = u32Member(*range, "maxWidth");
        auto minH = u32Member(*range, "minHeight"), maxH = u32Member(*range, "maxHeight");
        if (!minW || !maxW || !minH || !maxH) return std::nullopt;
        auto stepW = u32Member(*range, "stepWidth"), stepH = u32Member(*range, "stepHeight");
        // Both steps must be present for Stepwise. A range with neither step, or only one, becomes
        // Continuous with steps of 1.
        size.kind = stepW && stepH ? FrameSize::Kind::Stepwise : FrameSize::Kind::Continuous;
        size.minWidth = *minW;
        size.maxWidth = *maxW;
        size.minHeight = *minH;
        size.maxHeight = *maxH;
        size.stepWidth = stepW.value_or(1);
        size.stepHeight = stepH.value_or(1);
    } else {
        return std::nullopt;
    }
    size.intervals = intervalsFrom(s);
    return size;
}

// One pixel format with its sizes; a format without a list of sizes is none.
std::optional<PixelFormat> pixelFormatFrom(const nlohmann::json& f) {
    // Missing or non-string names become empty strings. A non-array "sizes" drops the whole
    // format, malformed sizes are dropped one by one, and an empty array keeps the format with no
    // sizes.
    if (!f.is_object()) return std::nullopt;
    PixelFormat pixelFormat;
    pixelFormat.fourcc = stringMember(f, "pixelFormat").value_or("");
    pixelFormat.description = stringMember(f, "description").value_or("");
    auto sizes = f.find("sizes");
    if (sizes == f.end() || !sizes->is_array()) return std::nullopt;
    for (const auto& s : *sizes) {
        if (auto size = frameSizeFrom(s)) pixelFormat.sizes.push_back(std::move(*size));
    }
    return pixelFormat;
}

} // namespace

// A non-array input gives an empty list. Each object entry is filtered on its capabilities before
// anything else is read, so a non-capture entry is logged and skipped without parsing its formats.
std::vector<Camera> camerasFromJSON(const nlohmann::json& array) {
    std::vector<Camera> result;
    if (!array.is_array()) return result;
    for (const auto& entry : array) {
        if (!entry.is_object()) continue;
        Camera camera;
        camera.node = stringMember(entry, "node").value_or("");
        camera.card = stringMember(entry, "card").value_or("");
        camera.driver = stringMember(entry, "driver").value_or("");
        camera.bus = stringMember(entry, "bus").value_or("");
        if (auto caps = entry.find("deviceCaps"); caps != entry.end() && caps->is_array()) {
            // Names must match exactly, including case. Unknown names are ignored, and a repeated
            // name only sets the same bit again.
            for (const auto& name : *caps)
                for (const auto& c : kCapabilityNames)
                    if (name.is_string() && name.get<std::string>() == c.name) camera.deviceCaps |= c.bit;
        }
        // An entry with no usable "deviceCaps" list has no bits at all and is skipped here.
        if (!isVideoCapture(camera.deviceCaps)) {
            debugLog([&] { return "camera /dev/" + camera.node + ": not a capture device"; });
            continue;
        }
        if (auto orientation = stringMember(entry, "orientation")) {
            // An unknown orientation name leaves the orientation empty rather than rejecting the
            // camera.
            for (int i = 0; i < 3; ++i)
                if (*orientation == kOrientationNames[i]) camera.orientation = static_cast<Orientation>(i);
        }
        camera.removable = stringMember(entry, "removable");
        camera.exposureAbsolute = rangeFrom(entry, "exposureAbsolute");
        camera.isoSensitivity = rangeFrom(entry, "isoSensitivity");
        if (auto formats = entry.find("formats"); formats != entry.end() && formats->is_array()) {
            for (const auto& f : *formats) {
                if (auto pixelFormat = pixelFormatFrom(f)) camera.formats.push_back(std::move(*pixelFormat));
            }
        }
        result.push_back(std::move(camera));
    }
    return result;
}

// Writes the shape the reader accepts: capabilities as names in table order, optional members only
// when set, and steps only for stepwise kinds. Because of this, each size and interval kind is
// rebuilt as the same kind when read back.
nlohmann::json camerasToJSON(const std::vector<Camera>& cameras) {
    auto array = nlohmann::json::array();
    for (const auto& camera : cameras) {
        nlohmann::json entry = {
            {"node", camera.node}, {"card", camera.card}, {"driver", camera.driver}, {"bus", camera.bus}};
        auto caps = nlohmann::json::array();
        for (const auto& c : kCapabilityNames)
            if (camera.deviceCaps & c.bit) caps.push_back(c.name);
        entry["deviceCaps"] = caps;
        // The enum value is the index into kOrientationNames.
        if (camera.orientation) entry["orientation"] = kOrientationNames[static_cast<int>(*camera.orientation)];
        if (camera.removable) entry["removable"] = *camera.removable;
        if (camera.exposureAbsolute)
            entry["exposureAbsolute"] = {{"min", camera.exposureAbsolute->min}, {"max", camera.exposureAbsolute->max}};
        if (camera.isoSensitivity)
            entry["isoSensitivity"] = {{"min", camera.isoSensitivity->min}, {"max", camera.isoSensitivity->max}};
        auto formats = nlohmann::json::array();
        for (const auto& pixelFormat : camera.formats) {
            auto sizes = nlohmann::json::array();
            for (const auto& size : pixelFormat.sizes) {
                nlohmann::json s;
                if (size.kind == FrameSize::Kind::Discrete) {
                    s = {{"width", size.width}, {"height", size.height}};
                } else {
                    nlohmann::json range = {{"minWidth", size.minWidth},
                                            {"maxWidth", size.maxWidth},
                                            {"minHeight", size.minHeight},
                                            {"maxHeight", size.maxHeight}};
                    if (size.kind == FrameSize::Kind::Stepwise) {
                        range["stepWidth"] = size.stepWidth;
                        range["stepHeight"] = size.stepHeight;
                    }
                    s = {{"range", range}};
                }
                auto intervals = nlohmann::json::array();
                for (const auto& interval : size.intervals) {
                    if (interval.kind == FrameInterval::Kind::Discrete) {
                        intervals.push_back(fractionTo(interval.discrete));
                    } else {
                        nlohmann::json i = {{"min", fractionTo(interval.min)}, {"max", fractionTo(interval.max)}};
                        if (interval.kind == FrameInterval::Kind::Stepwise) i["step"] = fractionTo(interval.step);
                        intervals.push_back(i);
                    }
                }
                s["intervals"] = intervals;
                sizes.push_back(s);
            }
            formats.push_back(
                {{"pixelFormat", pixelFormat.fourcc}, {"description", pixelFormat.description}, {"sizes", sizes}});
        }
        entry["formats"] = formats;
        array.push_back(std::move(entry));
    }
    return array;
}

} // namespace v4l2
