// The camera probe: the walk that keeps the extremes over every format (ties never replace, 32-bit area, exposure
// texts), the system-version gate, and the captured devices built from real V4L2 listings.
#include "CameraProbe.h"
#include "deviceBase.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cameraprobe::recordsForDevices;

struct FormatSpec {
    int32_t width;
    int32_t height;
    float minISO = 0;
    float maxISO = 0;
    std::vector<double> maxRates = {};
    double minExposure = NAN; // seconds; NaN: no exposure control
    double maxExposure = NAN;
};

// Turns seconds into a CMTime on a microsecond timescale. NaN becomes kCMTimeInvalid, which the
// probe reads as a format without exposure control. For example, 0.000125 s becomes 125/1000000.
CMTime seconds(double s) {
    if (std::isnan(s)) return kCMTimeInvalid;
    return CMTimeMake(static_cast<int64_t>(std::llround(s * 1000000)), 1000000);
}

// Builds an in-memory device: each spec becomes one format in the given order. Each maxRates entry
// becomes its own frame-rate range with a minimum rate of 1 and default durations. The order
// matters, because the walk keeps the first of equal extremes.
std::shared_ptr<AVCaptureDevice> device(AVCaptureDevicePosition position, std::vector<FormatSpec> specs,
                                        std::string name = "camera") {
    auto d = std::make_shared<AVCaptureDevice>();
    d->localizedName = std::move(name);
    d->position = position;
    for (const auto& s : specs) {
        auto f = std::make_shared<AVCaptureDeviceFormat>();
        f->highResolutionStillImageDimensions = {s.width, s.height};
        f->minISO = s.minISO;
        f->maxISO = s.maxISO;
        for (double rate : s.maxRates) f->videoSupportedFrameRateRanges.push_back({1, rate, {}, {}});
        f->minExposureDuration = seconds(s.minExposure);
        f->maxExposureDuration = seconds(s.maxExposure);
        d->formats.push_back(f);
    }
    return d;
}

constexpr auto kBack = AVCaptureDevicePosition::Back;
constexpr auto kFront = AVCaptureDevicePosition::Front;

// In each case a later format replaces the kept one only if its width times height, taken in 32
// bits, is strictly larger. The ISO range travels with the winning format.
TEST(CamerasProbe, StillImageTiesKeepTheFirstFormat) {
    struct Case {
        const char* name;
        std::vector<FormatSpec> formats;
        int64_t width, height;
        float minISO, maxISO;
    } cases[] = {
        {"equal area keeps the first with its ISO range",
         {{4032, 3024, 25, 2000}, {3024, 4032, 50, 3000}}, 4032, 3024, 25, 2000},
        {"a larger later format replaces", {{1920, 1080, 25, 800}, {4032, 3024, 32, 2304}}, 4032, 3024, 32, 2304},
        {"a smaller later format does not", {{4032, 3024, 32, 2304}, {1280, 720, 20, 400}}, 4032, 3024, 32, 2304},
        {"a product past 2^31 wraps negative and never wins", {{1280, 720, 1, 2}, {65536, 32768, 5, 6}}, 1280, 720, 1, 2},
        {"a product that wraps to a small positive area loses to a real one",
         {{1920, 1080, 1, 2}, {65536, 65537, 5, 6}}, 1920, 1080, 1, 2},
        {"zero-sized formats leave the defaults", {{0, 0, 5, 6}}, 0, 0, 0, 0},
        {"no formats leave the defaults", {}, 0, 0, 0, 0},
    };
    // Every case is a single back camera, so its one record is found under "backcamera".
    for (const auto& c : cases) {
        const auto records = recordsForDevices({device(kBack, c.formats)});
        const auto& r = *records.at("backcamera");
        EXPECT_EQ(r.maxStillResolutionWidth, c.width) << c.name;
        EXPECT_EQ(r.maxStillResolutionHeight, c.height) << c.name;
        EXPECT_EQ(r.minStillISO, c.minISO) << c.name;
        EXPECT_EQ(r.maxStillISO, c.maxISO) << c.name;
    }
}

TEST(CamerasProbe, FrameRateTiesKeepTheFirstFormat) {
    // 240 fps is first reached by the third format, at 1280x720. The fourth, 1920x1080, only ties
    // it and does not replace it. The rate is the highest over all ranges of a format, so the 30
    // beside the 240 does not matter.
    const auto records = recordsForDevices({device(kBack, {{1280, 720, 0, 0, {30}},
                                                           {1920, 1080, 0, 0, {60}},
                                                           {1280, 720, 0, 0, {30, 240}},
                                                           {1920, 1080, 0, 0, {240}}})});
    const auto& r = *records.at("backcamera");
    EXPECT_EQ(r.maxFrameRateSupported, "240");
    EXPECT_EQ(r.maxFrameRateAtWidth, 1280);
    EXPECT_EQ(r.maxFrameRateAtHeight, 720);

    // With no frame-rate ranges the rate text stays empty. The next check shows that the text is
    // the rate rounded to a whole number: 29.97 becomes "30".
    const auto none = recordsForDevices({device(kBack, {{1280, 720}})});
    EXPECT_EQ(none.at("backcamera")->maxFrameRateSupported, std::nullopt);
    EXPECT_EQ(recordsForDevices({device(kBack, {{640, 480, 0, 0, {29.97}}})}).at("backcamera")->maxFrameRateSupported, "30");
}

// Durations up to two seconds read "1/N sec" with N = round(1/seconds), half away from zero. For
// example, 0.4 s gives 2.5, which becomes "1/3 sec", and 0.07 s gives 14.28, which becomes "1/14
// sec". Longer durations read as whole seconds. Zero, negative, NaN and infinite give no text.
TEST(CamerasProbe, ShutterSpeedTexts) {
    struct Case {
        const char* name;
        double seconds;
        std::optional<std::string> text;
    } cases[] = {
        {"1/8000", 0.000125, "1/8000 sec"},
        {"one second", 1.0, "1/1 sec"},
        {"a third", 0.333, "1/3 sec"},
        {"half rounds away from zero", 0.4, "1/3 sec"}, // 2.5
        {"UVC minimum 10 x 100 us", 0.001, "1/1000 sec"},
        {"UVC maximum 700 x 100 us", 0.07, "1/14 sec"},
        {"two seconds", 2.0, "1/1 sec"},   // 0.5 rounds up
        {"longer than two seconds", 4.0, "4 sec"},
        {"zero", 0.0, std::nullopt},
        {"negative", -0.01, std::nullopt},
        {"not a number", NAN, std::nullopt},
        {"infinite", INFINITY, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cameraprobe::shutterSpeedText(c.seconds), c.text) << c.name;
}

TEST(CamerasProbe, ExposureExtremesOverFormats) {
    // The shortest exposure is the smallest positive minimum over all formats: 0.000125 s, so
    // "1/8000 sec". The zero minimum and the NaN format are skipped. The longest is the largest
    // maximum, 1.0 s, so "1/1 sec".
    const auto records = recordsForDevices({device(kBack, {{1280, 720, 0, 0, {}, 0.001, 0.5},
                                                           {1920, 1080, 0, 0, {}, 0.000125, 1.0},
                                                           {640, 480, 0, 0, {}, 0.0, 0.333},
                                                           {320, 240, 0, 0, {}, NAN, NAN}})});
    const auto& r = *records.at("backcamera");
    EXPECT_EQ(r.minShutterSpeed, "1/8000 sec") << "a zero duration is no exposure";
    EXPECT_EQ(r.maxShutterSpeed, "1/1 sec");

    // A device whose formats all lack exposure bounds gets neither shutter text.
    const auto noControl = recordsForDevices({device(kFront, {{1280, 720}})});
    EXPECT_EQ(noControl.at("frontcamera")->minShutterSpeed, std::nullopt);
    EXPECT_EQ(noControl.at("frontcamera")->maxShutterSpeed, std::nullopt);
}

// The back position maps to "backcamera" and the front to "frontcamera". Unspecified devices get
// no record, and a later device at a taken position overwrites the earlier one.
TEST(CamerasProbe, PositionsDecideTheKeys) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<AVCaptureDevice>> devices;
        std::map<std::string, std::string> descriptions;
    } cases[] = {
        {"only a back camera", {device(kBack, {{640, 480}}, "rear")}, {{"backcamera", "rear"}}},
        {"back and front", {device(kFront, {}, "user"), device(kBack, {}, "rear")},
         {{"backcamera", "rear"}, {"frontcamera", "user"}}},
        {"a later camera at the same position replaces", {device(kFront, {}, "first"), device(kFront, {}, "second")},
         {{"frontcamera", "second"}}},
        {"unspecified position is dropped", {device(AVCaptureDevicePosition::Unspecified, {{640, 480}}, "usb")}, {}},
        {"no cameras", {}, {}},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> seen;
        // The description comes from each record's cameraDesc, which the helper fills from
        // localizedName. An absent value is compared as an empty string.
        for (const auto& [key, record] : recordsForDevices(c.devices)) seen[key] = record->cameraDesc.value_or("");
        EXPECT_EQ(seen, c.descriptions) << c.name;
    }
}

// "7.9" fails while "8" passes, so a leading number must be at least 8. Leading space, a sign or a
// bare decimal point still count as a number: " 6.1", "-9" and ".5" fail. Text that does not start
// with a number passes.
TEST(CamerasProbe, SystemVersionGate) {
    struct Case {
        const char* version;
        bool allowed;
    } cases[] = {
        {"12", true},       {"22.04", true},    {"8", true},        {"8.0.1", true},   {"7.9", false},
        {"7", false},       {" 6.1", false},    {"0", false},       {"-9", false},     {"rolling", true},
        {"", true},         {"v23.12", true},   {"edge", true},     {".5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(cameraprobe::systemVersionAllowsCameras(c.version), c.allowed) << c.version;
}

TEST(CamerasProbe, CapturedDevices) {
    struct Case {
        const char* device;
        std::map<std::string, std::pair<int64_t, int64_t>> sizes;
        std::optional<std::string> frontShortest, frontLongest, frontFrameRate;
    } cases[] = {
        // The built-in UVC webcam: 2592x1944 first offered as MJPG; 60 fps first at 640x480; exposure 10..700.
        {"thinkpad-t14", {{"frontcamera", {2592, 1944}}}, "1/1000 sec", "1/14 sec", "60"},
        // Back: the stepwise listing's largest size; front: the OV8865 sizes; no intervals or exposure control.
        {"pinephone", {{"backcamera", {2592, 1944}}, {"frontcamera", {3264, 2448}}}, std::nullopt, std::nullopt, std::nullopt},
        {"qemu-vm", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    // Each case reads one captured device listing through the offline detector, without touching
    // real hardware.
    for (const auto& c : cases) {
        // The root redirects device reads to the fixture directory for the lifetime of this scope,
        // and the next case installs its own.
        testsupport::ScopedDeviceRoot root(testsupport::deviceFixture(c.device));
        const auto records = deviceBase{deviceBase::OfflineTag{}}.detectDeviceCameras();
        // The result is empty as a whole only when the gate rejects the system version. A system
        // with no cameras still gives a present, empty map.
        ASSERT_TRUE(records.has_value()) << c.device << ": its os-release VERSION_ID passes the gate";
        std::map<std::string, std::pair<int64_t, int64_t>> sizes;
        for (const auto& [key, r] : *records) sizes[key] = {r->maxStillResolutionWidth, r->maxStillResolutionHeight};
        EXPECT_EQ(sizes, c.sizes) << c.device;
        // The shutter and frame-rate texts are checked only when a front camera was found.
        if (auto front = records->find("frontcamera"); front != records->end()) {
            EXPECT_EQ(front->second->minShutterSpeed, c.frontShortest) << c.device;
            EXPECT_EQ(front->second->maxShutterSpeed, c.frontLongest) << c.device;
            EXPECT_EQ(front->second->maxFrameRateSupported, c.frontFrameRate) << c.device;
        }
    }
}

// As a version, 6.6.1 would fail the gate's threshold of 8, yet the back camera must still be
// reported.
TEST(CamerasProbe, KernelReleaseStandingInForTheVersionDoesNotHideCameras) {
    // A rolling distribution's os-release has no VERSION_ID; the system version is then the kernel release.
    testsupport::TempDir dir;
    dir.write("etc/os-release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n");
    dir.write("proc/sys/kernel/osrelease", "6.6.1-arch1-1\n");
    dir.write("device.json", R"({"uname": {"machine": "x86_64", "release": "6.6.1-arch1-1"},
                                 "cameras": [{"node": "video0", "card": "c", "deviceCaps": ["VIDEO_CAPTURE"],
                                   "orientation": "back", "formats": []}]})");
    testsupport::ScopedDeviceRoot root(dir.path());
    const auto cameras = deviceBase{deviceBase::OfflineTag{}}.detectDeviceCameras();
    ASSERT_TRUE(cameras.has_value());
    EXPECT_EQ(cameras->count("backcamera"), 1u);
}

// VERSION_ID 7 is below 8, so detection gives no map at all, not an empty one, even though a
// capture camera is listed.
TEST(CamerasProbe, OldSystemGivesNothing) {
    testsupport::TempDir dir;
    dir.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"7\"\n");
    dir.write("device.json", R"({"cameras": [{"node": "video0", "card": "c", "deviceCaps": ["VIDEO_CAPTURE"],
                                   "orientation": "back", "formats": []}]})");
    testsupport::ScopedDeviceRoot root(dir.path());
    EXPECT_EQ(deviceBase{deviceBase::OfflineTag{}}.detectDeviceCameras(), std::nullopt);
}

} // namespace
