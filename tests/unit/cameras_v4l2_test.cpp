// A V4L2 node turned into a capture device: which nodes count as cameras, where they sit, and how frame sizes,
// intervals and controls become formats. Fed canned answers in the shape of the ioctl reader's.
#include "avfoundation/V4l2Camera.h"
#include "host/DebugLog.h"
#include "host/HostLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using namespace v4l2;

// A discrete interval is a frame period of n/d seconds, so discrete(1, 60) is 60 fps.
FrameInterval discrete(uint32_t n, uint32_t d) {
    FrameInterval i;
    i.discrete = {n, d};
    return i;
}
// A frame size from width, height and optional intervals, with kind left at its default.
FrameSize size(uint32_t w, uint32_t h, std::vector<FrameInterval> intervals = {}) {
    FrameSize s;
    s.width = w;
    s.height = h;
    s.intervals = std::move(intervals);
    return s;
}

// Capture nodes, single- or multi-planar, count as cameras even when metadata bits are also set.
// Metadata-only, output, memory-to-memory and capture-plus-output nodes do not.
TEST(CamerasV4l2, WhichNodesAreCameras) {
    struct Case {
        const char* name;
        uint32_t caps;
        bool camera;
    } cases[] = {
        {"UVC capture node", kCapVideoCapture | kCapStreaming | kCapExtPixFormat, true},
        {"UVC metadata node", kCapMetaCapture | kCapStreaming, false},
        {"multi-planar ISP capture (rkisp1 device caps 0x04201000)", 0x04201000, true},
        {"IPU4 node: multi-planar capture with metadata (device caps 0x24a01000)", 0x24a01000, true},
        {"loopback output node (device caps 0x05200002)", 0x05200002, false},
        {"memory-to-memory codec", kCapVideoM2mMplane | kCapStreaming, false},
        {"old codec with capture and output bits", kCapVideoCapture | kCapVideoOutput, false},
        {"nothing", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isVideoCapture(c.caps), c.camera) << c.name;
}

// A given orientation decides the position outright; External gives Unspecified even on a fixed
// USB bus. Without one, a fixed USB camera is Front, while removable or unknown USB is
// Unspecified. A platform bus is Front unless the driver is the loopback one. PCI stays
// Unspecified.
TEST(CamerasV4l2, PositionFromOrientationBusAndRemovable) {
    struct Case {
        const char* name;
        std::optional<Orientation> orientation;
        std::optional<std::string> removable;
        std::string bus;
        std::string driver;
        AVCaptureDevicePosition position;
    } cases[] = {
        {"orientation back", Orientation::Back, std::nullopt, "platform:1cb0000.csi", "sun6i-csi", AVCaptureDevicePosition::Back},
        {"orientation front", Orientation::Front, "removable", "usb-1", "uvcvideo", AVCaptureDevicePosition::Front},
        {"orientation external wins over a fixed bus", Orientation::External, "fixed", "usb-1", "uvcvideo",
         AVCaptureDevicePosition::Unspecified},
        {"built-in USB camera", std::nullopt, "fixed", "usb-0000:00:14.0-8", "uvcvideo", AVCaptureDevicePosition::Front},
        {"plugged-in USB camera", std::nullopt, "removable", "usb-0000:00:14.0-2", "uvcvideo",
         AVCaptureDevicePosition::Unspecified},
        {"USB camera of unknown placement", std::nullopt, "unknown", "usb-0000:00:14.0-2", "uvcvideo",
         AVCaptureDevicePosition::Unspecified},
        {"SoC camera interface", std::nullopt, std::nullopt, "platform:ff910000.isp", "rkisp1", AVCaptureDevicePosition::Front},
        {"loopback named like a built-in camera", std::nullopt, std::nullopt, "platform:v4l2loopback-000", "v4l2 loopback",
         AVCaptureDevicePosition::Unspecified},
        {"PCI bus", std::nullopt, std::nullopt, "PCI:pci:intel-ipu", "intel-ipu4-isys", AVCaptureDevicePosition::Unspecified},
    };
    for (const auto& c : cases) {
        Camera camera;
        camera.orientation = c.orientation;
        camera.removable = c.removable;
        camera.bus = c.bus;
        camera.driver = c.driver;
        EXPECT_EQ(positionOf(camera), c.position) << c.name;
    }
}

TEST(CamerasV4l2, FormatsFromSizesAndIntervals) {
    Camera camera;
    camera.card = "Integrated Camera";
    // The first two sizes of the Orbbec listing: 640x480 with its interval list given twice (a firmware quirk).
    PixelFormat mjpg{"MJPG", "Motion-JPEG", {}};
    // The duplicated intervals are kept, so this size yields five frame-rate ranges, not three.
    mjpg.sizes.push_back(size(640, 480, {discrete(1, 60), discrete(1, 30), discrete(1, 5), discrete(1, 60), discrete(1, 30)}));
    mjpg.sizes.push_back(size(2592, 1944, {discrete(1, 25), discrete(1, 5)}));
    // The stepwise listing: one format at the largest size; a continuous interval range at that size.
    PixelFormat yu12{"YU12", "Planar YUV 4:2:0", {}};
    // A stepwise size becomes one format at its maximum width and height. Its continuous interval
    // from 1/90 to 1/1 gives rates from 90 down to 1 fps.
    FrameSize stepwise;
    stepwise.kind = FrameSize::Kind::Stepwise;
    stepwise.minWidth = 32, stepwise.maxWidth = 2592, stepwise.stepWidth = 2;
    stepwise.minHeight = 32, stepwise.maxHeight = 1944, stepwise.stepHeight = 2;
    FrameInterval continuous;
    continuous.kind = FrameInterval::Kind::Continuous;
    continuous.min = {1, 90};
    continuous.max = {1, 1};
    stepwise.intervals = {continuous};
    yu12.sizes.push_back(stepwise);
    // Broken answers: a zero interval and an oversized width.
    PixelFormat odd{"GREY", "8-bit Greyscale", {}};
    // A width of 0xffffffff does not fit int32_t and must clamp to INT32_MAX. The intervals 0/30
    // and 1/0 yield no rate.
    odd.sizes.push_back(size(0xffffffffu, 2, {discrete(0, 30), discrete(1, 0)}));
    camera.formats = {mjpg, yu12, odd};
    // Exposure is in 100 µs units, so 10..700 becomes 0.001..0.07 s. This and the ISO range are
    // copied onto every format.
    camera.exposureAbsolute = ControlRange{10, 700};
    camera.isoSensitivity = ControlRange{100, 1600};

    const auto formats = formatsOf(camera);
    // There are four formats: one per discrete MJPG size, one for the stepwise YU12 listing and
    // one for the broken GREY size.
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0]->mediaSubType, "MJPG");
    EXPECT_EQ(formats[0]->highResolutionStillImageDimensions.width, 640);
    ASSERT_EQ(formats[0]->videoSupportedFrameRateRanges.size(), 5u);
    EXPECT_DOUBLE_EQ(formats[0]->videoSupportedFrameRateRanges[0].maxFrameRate, 60.0);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(formats[0]->videoSupportedFrameRateRanges[0].minFrameDuration), 1.0 / 60);
    EXPECT_EQ(formats[1]->highResolutionStillImageDimensions.height, 1944);
    EXPECT_EQ(formats[2]->mediaSubType, "YU12");
    EXPECT_EQ(formats[2]->highResolutionStillImageDimensions.width, 2592);
    EXPECT_EQ(formats[2]->highResolutionStillImageDimensions.height, 1944);
    ASSERT_EQ(formats[2]->videoSupportedFrameRateRanges.size(), 1u);
    EXPECT_DOUBLE_EQ(formats[2]->videoSupportedFrameRateRanges[0].maxFrameRate, 90.0);
    EXPECT_DOUBLE_EQ(formats[2]->videoSupportedFrameRateRanges[0].minFrameRate, 1.0);
    EXPECT_EQ(formats[3]->highResolutionStillImageDimensions.width, INT32_MAX) << "clamped, not negative";
    EXPECT_TRUE(formats[3]->videoSupportedFrameRateRanges.empty()) << "zero intervals are no rates";
    for (const auto& f : formats) {
        EXPECT_FLOAT_EQ(f->minISO, 100);
        EXPECT_FLOAT_EQ(f->maxISO, 1600);
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(f->minExposureDuration), 0.001);
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(f->maxExposureDuration), 0.07);
    }

    // Without exposure or ISO controls, durations stay invalid (NaN seconds) and the ISO bounds
    // stay 0.
    Camera bare;
    bare.formats = {mjpg};
    const auto plain = formatsOf(bare);
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(plain[0]->minExposureDuration))) << "no exposure control, no duration";
    EXPECT_EQ(plain[0]->maxISO, 0);
}

TEST(CamerasV4l2, CamerasRoundTripThroughJSONAndHostileEntriesAreSkipped) {
    Camera camera;
    camera.node = "video0";
    camera.card = "Integrated Camera";
    camera.driver = "uvcvideo";
    camera.bus = "usb-0000:00:14.0-8";
    camera.deviceCaps = kCapVideoCapture | kCapStreaming;
    camera.removable = "fixed";
    camera.orientation = Orientation::Front;
    camera.exposureAbsolute = ControlRange{10, 700};
    PixelFormat mjpg{"MJPG", "Motion-JPEG", {size(640, 480, {discrete(1, 30)})}};
    FrameSize range;
    range.kind = FrameSize::Kind::Stepwise;
    range.minWidth = 32, range.maxWidth = 2592, range.stepWidth = 2;
    range.minHeight = 32, range.maxHeight = 1944, range.stepHeight = 2;
    FrameInterval stepwise;
    stepwise.kind = FrameInterval::Kind::Stepwise;
    stepwise.min = {1, 30};
    stepwise.max = {1, 1};
    stepwise.step = {1, 30};
    range.intervals = {stepwise};
    PixelFormat yu12{"YU12", "Planar YUV 4:2:0", {range}};
    camera.formats = {mjpg, yu12};
    // Every field set here must survive serialising and parsing, including the stepwise size and
    // stepwise interval.
    EXPECT_EQ(camerasFromJSON(camerasToJSON({camera})), std::vector<Camera>{camera});

    // Non-objects are skipped. A node whose caps are metadata only, or not an array, is dropped.
    // An orientation of the wrong type is cleared, and an exposure range with min above max is
    // dropped. Non-object formats, negative sizes, short or negative interval pairs and
    // object-form intervals are also skipped.
    const auto hostile = nlohmann::json::parse(R"([
        7, "video0", null,
        {"node": "video1", "deviceCaps": ["META_CAPTURE"]},
        {"node": "video2", "deviceCaps": "VIDEO_CAPTURE"},
        {"node": "video3", "deviceCaps": ["VIDEO_CAPTURE"], "orientation": 1, "exposureAbsolute": {"min": 700, "max": 10},
         "formats": [5, {"pixelFormat": "MJPG", "sizes": [{"width": -1, "height": 2}, {"width": 640, "height": 480,
                     "intervals": [[1], [1, -30], {"min": [1, 30]}, [1, 30]]}]}]}
    ])");
    // Only video3 survives, keeping its one valid size and its single valid 1/30 interval.
    const auto parsed = camerasFromJSON(hostile);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].node, "video3");
    EXPECT_EQ(parsed[0].orientation, std::nullopt);
    EXPECT_EQ(parsed[0].exposureAbsolute, std::nullopt);
    ASSERT_EQ(parsed[0].formats.size(), 1u);
    ASSERT_EQ(parsed[0].formats[0].sizes.size(), 1u);
    EXPECT_EQ(parsed[0].formats[0].sizes[0].intervals, std::vector<FrameInterval>{discrete(1, 30)});
    // A JSON object in place of an array gives no cameras.
    EXPECT_TRUE(camerasFromJSON(nlohmann::json::object()).empty());
}

// A captured laptop lists its webcam's metadata node beside the camera: with the debug channel on, the node that is
// no camera says so; off, nothing is said.
TEST(CamerasV4l2, TheDebugChannelNamesTheNodeThatIsNoCamera) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("thinkpad-t14"));
    // The destructor turns debug logging back off even when an ASSERT leaves the test early.
    struct ChannelOff {
        ~ChannelOff() { setDebugLogging(false); }
    } channelOff;
    // Each pass captures the log afresh. The metadata node is filtered out either way, but it is
    // reported only while debug logging is on.
    for (const bool on : {true, false}) {
        LogCapture log;
        setDebugLogging(on);
        const auto found = cameras();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].node, "video0");
        EXPECT_EQ(log.lines(), on ? std::vector<std::string>{"debug: camera /dev/video1: not a capture device"}
                                  : std::vector<std::string>{})
            << (on ? "on" : "off");
    }
}

} // namespace
