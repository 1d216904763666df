// The hardware tests without a window: capability bitmaps and the input devices of a phone and a laptop, each
// test's pass, fail and skip paths (touch grid, multitouch, buttons, proximity and light replayed through a copied
// sensor tree, the tone's level on made-up recordings, the first position fix, the vibrator through a stand-in
// force-feedback device), and the results file.
#include "HardwareTestModels.h"
#include "HardwareTestResults.h"

#include "coremotion/IioLevelSensor.h"
#include "host/DeviceRoot.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Each device's fixture folder holds a captured root tree. The phone and laptop cases below point
// the device root at it so that input and sensor lookups read that tree instead of the running
// machine.
fs::path hardwareFixture(const std::string& name) { return testsupport::fixturesDir() / "hardware" / name; }

// Lets gtest print an outcome by name, not as a bare enum number, when an EXPECT_EQ on outcomes
// fails.
std::ostream& operator<<(std::ostream& out, HardwareTestOutcome outcome) {
    return out << hardwareTestOutcomeName(outcome);
}

} // namespace

// gtest looks up PrintTo for HardwareTestVerdict, so a failed comparison shows the outcome name
// and the quoted detail, not raw bytes.
void PrintTo(const HardwareTestVerdict& verdict, std::ostream* out) {
    *out << hardwareTestOutcomeName(verdict.outcome) << " \"" << verdict.detail << "\"";
}

// ---- capability bitmaps and input devices ----

TEST(CapabilityBitmapTest, WordsMostSignificantFirst) {
    // One bitmap text, the word width the kernel used, and the bits that must and must not come
    // out set.
    struct Case {
        const char* name;
        const char* text;
        unsigned wordBits;
        std::vector<unsigned> set, clear;
    };
    // Words are most significant first, so in "c000000000000 0" the trailing "0" is bits 0 to 63
    // and the leading word is bits 64 to 127. Its top hex digit c sits at bits 48 to 51 of that
    // word and sets 50 and 51, that is 114 and 115. With 32-bit words, "c0000 0 0 0" puts c in the
    // fourth word from the right (bits 96 to 127), at bits 18 and 19: again 114 and 115.
    const Case cases[] = {
        {"volume keys in the second 64-bit word", "c000000000000 0\n", 64, {114, 115}, {113, 116, 0}},
        {"power key alone", "10000000000000 0", 64, {116}, {114, 115}},
        {"one word", "3", 64, {0, 1}, {2, 64}},
        {"32-bit kernel words", "c0000 0 0 0", 32, {114, 115}, {116, 50}},
        {"no bit", "0", 64, {}, {0, 114}},
    };
    for (const auto& c : cases) {
        // Returns an empty optional when the text cannot be read, so each case asserts presence
        // before testing bits.
        const auto bits = host::parseCapabilityBitmap(c.text, c.wordBits);
        ASSERT_TRUE(bits) << c.name;
        for (unsigned bit : c.set) EXPECT_TRUE(bits->test(bit)) << c.name << ": bit " << bit;
        for (unsigned bit : c.clear) EXPECT_FALSE(bits->test(bit)) << c.name << ": bit " << bit;
    }
    // An empty string, non-hex text, a bad digit in a later word, a sign, and nine hex digits (33
    // bits) in a 32-bit word must all be refused rather than partly read.
    for (const char* garbled : {"", "xyz", "12 g4", "-1", "1ffffffff"}) {
        EXPECT_FALSE(host::parseCapabilityBitmap(garbled, 32)) << '"' << garbled << '"';
    }
    // Seventeen hex digits is 65 bits, one more than a 64-bit word holds.
    EXPECT_FALSE(host::parseCapabilityBitmap("10000000000000000", 64)) << "more than 64 bits in one word";
}

TEST(InputDevicesTest, PhoneAndLaptop) {
    struct Case {
        const char* device;
        std::vector<std::string> names;
        bool volumeUp, volumeDown, power, touchScreen;
        std::optional<std::string> vibratorNode;
    };
    // The expected name order is the order of the input folders sorted by number. The phone's
    // vibrator is expected on event node "event2"; the laptop has none.
    const Case cases[] = {
        {"phone",
         {"1c21800.lradc", "axp20x-pek", "vibrator", "Goodix Capacitive TouchScreen"},
         true,
         true,
         true,
         true,
         "event2"},
        // The touchpad reports multitouch positions but is a pointer, not a touch screen.
        {"laptop",
         {"AT Translated Set 2 keyboard", "SynPS/2 Synaptics TouchPad", "Lid Switch"},
         false,
         false,
         false,
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Scoped per iteration, so each case reads only its own fixture tree and the root is
        // restored before the next one.
        testsupport::ScopedDeviceRoot root(hardwareFixture(c.device));
        const auto devices = host::listInputDevices();
        std::vector<std::string> names;
        for (const auto& d : devices) names.push_back(d.name);
        // Folders are ordered by their number, not as text, which would put input12 before input5.
        EXPECT_EQ(names, c.names) << c.device << ": input12 comes after input5";
        EXPECT_EQ(host::hasKey(devices, host::kKeyVolumeUp), c.volumeUp) << c.device;
        EXPECT_EQ(host::hasKey(devices, host::kKeyVolumeDown), c.volumeDown) << c.device;
        EXPECT_EQ(host::hasKey(devices, host::kKeyPower), c.power) << c.device;
        EXPECT_EQ(host::hasTouchScreen(devices), c.touchScreen) << c.device;
        // A null pointer means no device offers force feedback; the optional comparison then
        // expects no event node at all.
        const auto* vibrator = host::findVibrator(devices);
        EXPECT_EQ(vibrator ? vibrator->eventNode : std::nullopt, c.vibratorNode) << c.device;
    }
}

// Builds a root by hand to test how listing copes with damaged entries, as opposed to the captured
// fixtures.
TEST(InputDevicesTest, GarbledBitmapIsNoCapabilityAndMissingClassIsNoDevice) {
    testsupport::TempDir tree;
    tree.write("sys/class/input/input0/name", "broken keys\n");
    // The "zz" makes the key bitmap unreadable; the device must still be listed, just with no
    // keys.
    tree.write("sys/class/input/input0/capabilities/key", "c0000000000zz 0\n");
    // An empty force-feedback bitmap means no vibrator, so findVibrator must return null.
    tree.write("sys/class/input/input0/capabilities/ff", "\n");
    fs::create_directories(tree.path() / "sys/class/input/input0/event0");
    tree.write("sys/class/input/mouse0/dev", "13:32\n"); // not an input device folder
    {
        testsupport::ScopedDeviceRoot root(tree.path());
        const auto devices = host::listInputDevices();
        // Only input0 counts; mouse0 lacks the input device layout and is skipped.
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_FALSE(host::hasKey(devices, host::kKeyVolumeUp));
        EXPECT_EQ(host::findVibrator(devices), nullptr);
    }
    // A root with no sys/class/input folder at all must give an empty list rather than an error.
    testsupport::TempDir empty;
    empty.write("etc/os-release", "NAME=x\n");
    testsupport::ScopedDeviceRoot root(empty.path());
    EXPECT_TRUE(host::listInputDevices().empty());
}

// ---- touch grid and multitouch ----

TEST(TouchGridTest, EveryCellMustBeTouched) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> touches;
        HardwareTestVerdict expected;
    };
    // 390 x 844 points in cells of at least 64: 6 columns of 65, 13 rows of 64.92.
    std::vector<std::pair<double, double>> everyCell, allButLast;
    for (int row = 0; row < 13; ++row)
        for (int column = 0; column < 6; ++column) everyCell.emplace_back(column * 65 + 30, row * 64.92 + 30);
    allButLast.assign(everyCell.begin(), everyCell.end() - 1);
    // (0,0) hits the first cell and (389.9, 843.9) the last. x = 390, x = -1 and y = 900 fall
    // outside and must be ignored, leaving 78 - 2 = 76 untouched.
    std::vector<std::pair<double, double>> edgesAndOutside = {{0, 0}, {389.9, 843.9}, {390, 10}, {-1, 5}, {10, 900}};
    const Case cases[] = {
        {"every cell", everyCell, {HardwareTestOutcome::passed, "all 78 cells touched (6x13)"}},
        {"the last cell never reached",
         allButLast,
         {HardwareTestOutcome::failed, "1 of 78 cells never touched (6x13)"}},
        {"corners only; outside counts nowhere",
         edgesAndOutside,
         {HardwareTestOutcome::failed, "76 of 78 cells never touched (6x13)"}},
        {"nothing", {}, {HardwareTestOutcome::failed, "78 of 78 cells never touched (6x13)"}},
    };
    for (const auto& c : cases) {
        // A fresh grid per case, so touches never carry over between cases.
        TouchGrid grid(390, 844);
        for (auto [x, y] : c.touches) grid.touch(x, y);
        EXPECT_EQ(grid.verdict(true), c.expected) << c.name;
    }
    TouchGrid grid(390, 844);
    EXPECT_TRUE(grid.touch(10, 10));
    // touch reports whether it newly filled a cell; (20,20) lands in the same first cell as
    // (10,10), so it returns false.
    EXPECT_FALSE(grid.touch(20, 20)) << "a cell counts once";
    EXPECT_TRUE(grid.isTouched(0, 0));
    // Without a touch screen the verdict is skipped even though a cell was touched.
    EXPECT_EQ(grid.verdict(false), (HardwareTestVerdict{HardwareTestOutcome::skipped, "no touch screen"}));
}

TEST(MultitouchTest, PassesAtTwoPoints) {
    struct Case {
        const char* name;
        std::vector<size_t> counts;
        bool touchScreen;
        HardwareTestVerdict expected;
    };
    const Case cases[] = {
        {"five fingers", {1, 2, 5, 3, 0}, true, {HardwareTestOutcome::passed, "5 points at once"}},
        {"two", {1, 2, 1}, true, {HardwareTestOutcome::passed, "2 points at once"}},
        {"one finger at a time", {1, 0, 1, 0}, true, {HardwareTestOutcome::failed, "1 point at once"}},
        {"never touched", {}, true, {HardwareTestOutcome::failed, "0 points at once"}},
        {"no touch screen", {}, false, {HardwareTestOutcome::skipped, "no touch screen"}},
    };
    for (const auto& c : cases) {
        // The count keeps the largest number of simultaneous points seen. Later drops such as 5
        // then 3 then 0 do not lower it, and the check passes once that maximum reaches 2.
        MultitouchCount count;
        for (size_t n : c.counts) count.update(n);
        EXPECT_EQ(count.verdict(c.touchScreen), c.expected) << c.name;
    }
}

// ---- buttons ----

TEST(ButtonsCheckTest, ExistingVolumeKeysMustArrive) {
    struct Case {
        const char* name;
        const char* device;
        std::vector<HardwareButton> pressed;
        bool done;
        HardwareTestVerdict expected;
    };
    using enum HardwareButton;
    // The detail lists Volume Up before Volume Down whatever the press order. A missing power key
    // only adds a note and does not fail the check. The laptop has no such keys, so it skips
    // unless a power press arrives.
    const Case cases[] = {
        {"all three",
         "phone",
         {volumeUp, volumeDown, power},
         true,
         {HardwareTestOutcome::passed, "pressed: Volume Up, Volume Down, Power"}},
        {"power kept by the compositor",
         "phone",
         {volumeDown, volumeUp},
         true,
         {HardwareTestOutcome::passed, "pressed: Volume Up, Volume Down; power not passed on by the compositor"}},
        {"volume down never arrived",
         "phone",
         {volumeUp},
         false,
         {HardwareTestOutcome::failed,
          "pressed: Volume Up; never reached the window: Volume Down; power not passed on by the compositor"}},
        {"laptop without buttons", "laptop", {}, false, {HardwareTestOutcome::skipped, "no hardware buttons"}},
        {"laptop whose compositor passes a power key",
         "laptop",
         {power},
         true,
         {HardwareTestOutcome::passed, "pressed: Power; not on this device: Volume Up, Volume Down"}},
    };
    for (const auto& c : cases) {
        testsupport::ScopedDeviceRoot root(hardwareFixture(c.device));
        // The check is built from the device list, so which buttons it expects depends on the
        // fixture's key bitmaps.
        ButtonsCheck check(host::listInputDevices());
        for (auto button : c.pressed) check.press(button);
        // done() turns true once the expected volume keys have arrived (the phone without power,
        // the laptop with only power). It stays false for the laptop with no presses.
        EXPECT_EQ(check.done(), c.done) << c.name;
        EXPECT_EQ(check.verdict(), c.expected) << c.name;
    }
}

// ---- proximity and ambient light, replayed through a copy of the phone's sensor tree ----

TEST(SensorChangeTest, CoveringTheSensorChangesTheReading) {
    struct Case {
        const char* name;
        coremotion::IioLevelKind kind;
        const char* file;
        std::vector<const char*> timeline; // what the file holds at each reading; nullptr: the file is gone
        HardwareTestVerdict expected;
    };
    using coremotion::IioLevelKind;
    // Passing cases report the first reading and the one that changed it. Proximity 3 to 870
    // passes while 3, 5, 4, 6 stays at 3. Light 220 to 12 passes while a drift to 180 or 230 does
    // not. A vanished file or a non-numeric value fails as a sensor that stopped answering.
    const Case cases[] = {
        {"proximity covered",
         IioLevelKind::proximity,
         "in_proximity_raw",
         {"3", "4", "870", "2"},
         {HardwareTestOutcome::passed, "reading changed from 3 to 870"}},
        {"proximity noise only",
         IioLevelKind::proximity,
         "in_proximity_raw",
         {"3", "5", "4", "6"},
         {HardwareTestOutcome::failed, "reading stayed at 3"}},
        {"light darkened",
         IioLevelKind::illuminance,
         "in_illuminance_raw",
         {"220", "210", "12"},
         {HardwareTestOutcome::passed, "reading changed from 220 to 12"}},
        {"light unchanged",
         IioLevelKind::illuminance,
         "in_illuminance_raw",
         {"220", "180", "230"},
         {HardwareTestOutcome::failed, "reading stayed at 220"}},
        {"sensor gone mid-test",
         IioLevelKind::illuminance,
         "in_illuminance_raw",
         {"220", nullptr},
         {HardwareTestOutcome::failed, "the light sensor stopped answering"}},
        {"garbled reading",
         IioLevelKind::proximity,
         "in_proximity_raw",
         {"3", "near"},
         {HardwareTestOutcome::failed, "the proximity sensor stopped answering"}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir tree;
        // A fresh copy per case, so rewriting or deleting the sensor file never touches the shared
        // phone fixture.
        fs::copy(hardwareFixture("phone"), tree.path(), fs::copy_options::recursive);
        const auto sensorFile = tree.path() / "sys/bus/iio/devices/iio:device1" / c.file;
        testsupport::ScopedDeviceRoot root(tree.path());
        auto sensor = coremotion::IioLevelSensor::open(c.kind);
        ASSERT_NE(sensor, nullptr) << c.name;
        const bool proximity = c.kind == IioLevelKind::proximity;
        // The name feeds the detail text, and true marks the sensor as present. The proximity and
        // light checks get different thresholds (20 and 1), both with 0.5.
        SensorChangeCheck check(proximity ? "proximity sensor" : "light sensor", true, proximity ? 20 : 1, 0.5);
        for (const char* value : c.timeline) {
            // The file is rewritten before each read, so the sensor opened once sees the timeline
            // as successive values.
            if (value)
                tree.write(fs::relative(sensorFile, tree.path()).string(), std::string(value) + "\n");
            else
                fs::remove(sensorFile);
            // Whatever read() yields, including a failed read after the file is removed, is handed
            // to the check.
            check.reading(sensor->read());
        }
        EXPECT_EQ(check.verdict(), c.expected) << c.name;
    }
}

// The laptop tree has no matching sensors, so open returns null for both kinds. A check built as
// not present skips even after it is fed a reading.
TEST(SensorChangeTest, LaptopHasNoSensorAndSkips) {
    testsupport::ScopedDeviceRoot root(hardwareFixture("laptop"));
    for (auto kind : {coremotion::IioLevelKind::proximity, coremotion::IioLevelKind::illuminance}) {
        EXPECT_EQ(coremotion::IioLevelSensor::open(kind), nullptr);
    }
    SensorChangeCheck check("proximity sensor", false, 20, 0.5);
    check.reading(5);
    EXPECT_EQ(check.verdict(), (HardwareTestVerdict{HardwareTestOutcome::skipped, "no proximity sensor"}));
}

// ---- speaker and microphone: the level of the tone in injected recordings ----

namespace {

// Builds a mono test signal: a sine plus uniform noise in [-1, 1] scaled by noise. A nonzero offHz
// replaces the tone's frequency, so the measured tone bin sees only a stray hum.
std::vector<float> recording(double seconds, double rate, double toneHz, double amplitude, double noise,
                             double offHz = 0) {
    // A fixed seed makes the noise, and so the measured levels, the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * (offHz ? offHz : toneHz) * t) +
                                        noise * uniform(random));
    }
    return samples;
}

} // namespace

TEST(ToneLevelTest, MeasuresTheToneAgainstEverythingRecorded) {
    // A sine of amplitude A has an RMS of A/sqrt(2): 0.5 is -9.03 dBFS, 0.001 is -63.0 dBFS.
    const auto clean = measureToneLevel(recording(1.0, 48000, 1000, 0.5, 0), 48000, 1000);
    EXPECT_NEAR(clean.toneDbfs, -9.03, 0.1);
    EXPECT_NEAR(clean.overallDbfs, -9.03, 0.05);
    // Off a bin (1 kHz at 44.1 kHz over 0.7 s): the Hann window keeps the loss small.
    EXPECT_NEAR(measureToneLevel(recording(0.7, 44100, 1000, 0.5, 0), 44100, 1000).toneDbfs, -9.03, 1.5);

    struct Case {
        const char* name;
        std::vector<float> samples;
        bool output, input;
        HardwareTestOutcome expected;
        const char* detail;
    };
    // For the first case, 0.3 / sqrt(2) = 0.212 and 20 log10(0.212) = -13.5 dBFS, the level in its
    // expected detail. Each case checks only a substring of the detail, so the wording around the
    // level can change.
    const Case cases[] = {
        {"loud tone, a little noise", recording(1.0, 48000, 1000, 0.3, 0.01), true, true, HardwareTestOutcome::passed,
         "tone heard at -13.5 dBFS"},
        {"faint tone", recording(1.0, 48000, 1000, 0.001, 0), true, true, HardwareTestOutcome::failed, "too faint"},
        {"noise only", recording(1.0, 48000, 1000, 0, 0.2), true, true, HardwareTestOutcome::failed,
         "drowned by noise"},
        {"a hum at 3 kHz, no tone", recording(1.0, 48000, 1000, 0.3, 0.0, 3000), true, true,
         HardwareTestOutcome::failed, "too faint"},
        {"silence", std::vector<float>(48000, 0.0f), true, true, HardwareTestOutcome::failed, "recorded silence"},
        {"no speaker", {}, false, true, HardwareTestOutcome::skipped, "no speaker"},
        {"no microphone", {}, true, false, HardwareTestOutcome::skipped, "no microphone"},
    };
    for (const auto& c : cases) {
        // Every case is measured at 48 kHz for a 1 kHz tone, matching how the recordings were
        // made. The output and input flags decide the skip cases before any level matters.
        const auto verdict = loopbackVerdict(measureToneLevel(c.samples, 48000, 1000), c.output, c.input);
        EXPECT_EQ(verdict.outcome, c.expected) << c.name << ": " << verdict.detail;
        EXPECT_THAT(verdict.detail, HasSubstr(c.detail)) << c.name;
    }
}

// ---- position ----

TEST(LocationFixTest, TimeToFirstFix) {
    struct Case {
        const char* name;
        std::optional<double> seconds;
        bool source;
        HardwareTestVerdict expected;
    };
    const Case cases[] = {
        {"fix after 12.34 s", 12.34, true, {HardwareTestOutcome::passed, "first fix after 12.3 s"}},
        {"no fix in time", std::nullopt, true, {HardwareTestOutcome::failed, "no fix within 120 s"}},
        {"no source", std::nullopt, false, {HardwareTestOutcome::skipped, "no location source"}},
    };
    for (const auto& c : cases) EXPECT_EQ(locationFixVerdict(c.seconds, c.source, 120), c.expected) << c.name;
}

// ---- vibration through a stand-in force-feedback device ----

namespace {

struct StandInLog {
    std::vector<std::string> calls;
    fs::path opened;
};

// Records each call instead of driving hardware; it can be told to refuse the upload.
class StandInForceFeedback : public host::ForceFeedbackChannel {
public:
    StandInForceFeedback(StandInLog& log, bool refuseUpload) : log_(log), refuseUpload_(refuseUpload) {}
    // Returns effect id 4 on success, which the following play and erase calls must carry. On
    // refusal it sets the error text and returns nothing, and that text becomes the failed
    // verdict's detail.
    std::optional<int> upload(const host::RumbleEffect& effect, std::string& error) override {
        log_.calls.push_back("upload " + std::to_string(effect.durationMs) + " ms");
        if (refuseUpload_) {
            error = "the vibrator refused the effect: No space left on device";
            return std::nullopt;
        }
        return 4;
    }
    bool play(int id, std::string&) override {
        log_.calls.push_back("play " + std::to_string(id));
        return true;
    }
    void erase(int id) override { log_.calls.push_back("erase " + std::to_string(id)); }

private:
    StandInLog& log_;
    bool refuseUpload_;
};

struct ScopedOpener {
    explicit ScopedOpener(host::ForceFeedbackOpener opener) { host::setForceFeedbackOpener(std::move(opener)); }
    ~ScopedOpener() { host::setForceFeedbackOpener({}); }
};

} // namespace

TEST(VibrationRunTest, StandInDevice) {
    enum class Device { works, refusesUpload, cannotOpen };
    struct Case {
        const char* name;
        const char* fixture;
        Device device;
        std::optional<bool> felt;
        HardwareTestVerdict expected;
        std::vector<std::string> calls;
    };
    // Every working case expects upload, play and erase with id 4. A refused upload stops after
    // the upload with no erase. A failed open makes no calls, and the laptop never opens anything.
    const Case cases[] = {
        {"felt",
         "phone",
         Device::works,
         true,
         {HardwareTestOutcome::passed, "vibration felt"},
         {"upload 500 ms", "play 4", "erase 4"}},
        {"not felt",
         "phone",
         Device::works,
         false,
         {HardwareTestOutcome::failed, "vibration not felt"},
         {"upload 500 ms", "play 4", "erase 4"}},
        {"left unanswered",
         "phone",
         Device::works,
         std::nullopt,
         {HardwareTestOutcome::skipped, "not confirmed"},
         {"upload 500 ms", "play 4", "erase 4"}},
        {"effect refused",
         "phone",
         Device::refusesUpload,
         true,
         {HardwareTestOutcome::failed, "the vibrator refused the effect: No space left on device"},
         {"upload 500 ms"}},
        {"node not writable",
         "phone",
         Device::cannotOpen,
         true,
         {HardwareTestOutcome::failed, "cannot open event2: Permission denied"},
         {}},
        {"laptop", "laptop", Device::works, true, {HardwareTestOutcome::skipped, "no vibrator"}, {}},
    };
    for (const auto& c : cases) {
        StandInLog log;
        ScopedOpener opener(
            [&](const fs::path& node, std::string& error) -> std::unique_ptr<host::ForceFeedbackChannel> {
                log.opened = node;
                if (c.device == Device::cannotOpen) {
                    error = "cannot open " + node.filename().string() + ": Permission denied";
                    return nullptr;
                }
                return std::make_unique<StandInForceFeedback>(log, c.device == Device::refusesUpload);
            });
        testsupport::ScopedDeviceRoot root(hardwareFixture(c.fixture));
        // Only a placeholder; it is overwritten inside the inner scope.
        HardwareTestVerdict verdict{HardwareTestOutcome::skipped, ""};
        {
            VibrationRun run(host::listInputDevices());
            verdict = run.verdict(c.felt);
        }
        EXPECT_EQ(verdict, c.expected) << c.name;
        EXPECT_EQ(log.calls, c.calls) << c.name << ": the effect is erased when the run ends";
        // The node must come from the phone's vibrator entry, event2, resolved under the fixture
        // root.
        if (std::string(c.fixture) == "phone")
            EXPECT_EQ(log.opened, host::underRoot("/dev/input/event2")) << c.name << ": the vibrator's node";
    }
}

// ---- the results file ----

TEST(HardwareTestResultsTest, RecordReplacesTheSameTestAndKeepsTheFilePrivate) {
    testsupport::TempDir state;
    // The parent folder does not exist yet, so recording must create it.
    const auto file = state.path() / "tavrin" / "hardware-tests.json";
    const HardwareTestResult grid{"touchGrid", HardwareTestOutcome::failed, 1'797'500'000,
                                  "3 of 78 cells never touched"};
    const HardwareTestResult buttons{"buttons", HardwareTestOutcome::skipped, 1'797'500'100, "no hardware buttons"};
    const HardwareTestResult gridAgain{"touchGrid", HardwareTestOutcome::passed, 1'797'500'200, "all 78 cells touched"};
    // An empty optional means the write succeeded; on failure it would carry a message.
    EXPECT_EQ(recordHardwareTestResult(grid, file), std::nullopt);
    EXPECT_EQ(recordHardwareTestResult(buttons, file), std::nullopt);
    EXPECT_EQ(recordHardwareTestResult(gridAgain, file), std::nullopt);
    // Recording touchGrid again replaces its entry in place, so it stays first, ahead of buttons,
    // with the newer result.
    EXPECT_EQ(loadHardwareTestResults(file), (std::vector<HardwareTestResult>{gridAgain, buttons}));

    // The file must be mode 0600 and its folder 0700.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by the user only";
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Any leftover file from writing would show up here unless its name begins with the results
    // file's own name.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_THAT(entry.path().filename().string(), ::testing::StartsWith("hardware-tests.json"))
            << "no temporary file left behind";
}

TEST(HardwareTestResultsTest, HostileAndDamagedFiles) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> tests; // the tests read back
    };
    // A broken or wrongly shaped file yields no results and an explanation in why. Within a list,
    // each entry stands alone. An unknown result, a non-numeric time, an empty test name or a
    // non-object is dropped, a missing detail is accepted, and a second entry for the same test
    // leaves only one.
    const Case cases[] = {
        {"not JSON", "{\"results\": [", {}},
        {"a list at the top", "[]", {}},
        {"results not a list", R"({"results": {"test": "buttons"}})", {}},
        {"entries checked one by one",
         R"({"results": [{"test": "buttons", "result": "pass", "time": 5, "detail": "ok"},
                         {"test": "vibration", "result": "maybe", "time": 5, "detail": ""},
                         {"test": "proximity", "result": "fail", "time": "yesterday", "detail": ""},
                         {"test": "", "result": "fail", "time": 5, "detail": ""},
                         {"test": "location", "result": "skip", "time": 5},
                         {"test": "buttons", "result": "fail", "time": 6, "detail": "a second entry"},
                         7]})",
         {"buttons", "location"}},
    };
    for (const auto& c : cases) {
        std::string why;
        std::vector<std::string> tests;
        for (const auto& result : parseHardwareTestResults(c.text, &why)) tests.push_back(result.test);
        EXPECT_EQ(tests, c.tests) << c.name << ": " << why;
        // When nothing is read back, the parser must say why.
        if (c.tests.empty()) EXPECT_FALSE(why.empty()) << c.name << ": says why";
    }
    // A corrupt file reads as no results and is replaced by the next one recorded.
    testsupport::TempDir state;
    // A file of unreadable bytes must load as empty; the next record then overwrites it with a
    // valid list holding only the new result.
    const auto file = state.write("tavrin/hardware-tests.json", "\x01garbage");
    EXPECT_TRUE(loadHardwareTestResults(file).empty());
    const HardwareTestResult result{"multitouch", HardwareTestOutcome::passed, 10, "2 points at once"};
    EXPECT_EQ(recordHardwareTestResult(result, file), std::nullopt);
    EXPECT_EQ(loadHardwareTestResults(file), std::vector<HardwareTestResult>{result});
}

TEST(HardwareTestResultsTest, FileFollowsXdgStateHome) {
    struct Case {
        const char* name;
        std::optional<std::string> state, home;
        fs::path expected;
    };
    // An absolute XDG_STATE_HOME wins, and a relative one is ignored. Otherwise HOME/.local/state
    // is used, and with neither set the path is empty.
    const Case cases[] = {
        {"state home", "/var/tmp/s", "/home/u", "/var/tmp/s/tavrin/hardware-tests.json"},
        {"relative state home ignored", "state", "/home/u", "/home/u/.local/state/tavrin/hardware-tests.json"},
        {"home only", std::nullopt, "/home/u", "/home/u/.local/state/tavrin/hardware-tests.json"},
        {"neither", std::nullopt, std::nullopt, fs::path()},
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnvironment environment;
        // ScopedEnvironment undoes the set or unset variables at the end of each iteration.
        environment.set("XDG_STATE_HOME", c.state).set("HOME", c.home);
        EXPECT_EQ(hardwareTestResultsFile(), c.expected) << c.name;
    }
    // Times are seconds since the epoch, written as UTC with a trailing Z.
    EXPECT_EQ(hardwareTestTimeText(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(hardwareTestTimeText(1'797'504'703), "2026-12-17T10:51:43Z");
}
