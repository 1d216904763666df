// The hardware tests' decisions. The Goertzel filter (G. Goertzel, "An algorithm for the evaluation of finite
// trigonometric series", Amer. Math. Monthly 65, 1958) measures the power of the one frequency that was played.
#include "HardwareTestModels.h"

#include "host/DeviceRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

std::string format(const char* pattern, double value) {
    char text[96];
    // snprintf never writes past the buffer, so a longer result is cut to 95 characters plus the
    // terminator.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A reading as the detail shows it: whole counts without a fraction, else two decimals.
std::string readingText(double value) {
    // The bound limits %.0f to whole values under 1e12. Larger whole values and all fractions get
    // two decimals, so 3.0 reads "3" and 2.5 reads "2.50".
    return value == std::trunc(value) && std::abs(value) < 1e12 ? format("%.0f", value) : format("%.2f", value);
}

} // namespace

// ---- touch grid ----

TouchGrid::TouchGrid(double width, double height, double minimumCell)
    : columns_(std::max(1, static_cast<int>(std::floor(std::max(width, 0.0) / minimumCell)))),
      rows_(std::max(1, static_cast<int>(std::floor(std::max(height, 0.0) / minimumCell)))),
      cellWidth_(std::max(width, 0.0) / columns_), cellHeight_(std::max(height, 0.0) / rows_),
      touched_(static_cast<size_t>(columns_ * rows_), false) {}

// Example: a 390 x 844 screen with 64-point cells has 6 columns of 65 points and 13 rows of about
// 64.9 points. A touch at (130, 70) lands in column 2, row 1.
bool TouchGrid::touch(double x, double y) {
    // Negative and NaN coordinates fail this test and count nowhere. A zero-sized screen gives
    // zero-sized cells, so nothing is ever marked.
    if (!(x >= 0 && y >= 0) || cellWidth_ <= 0 || cellHeight_ <= 0) return false;
    const int column = static_cast<int>(x / cellWidth_);
    const int row = static_cast<int>(y / cellHeight_);
    // A point exactly on the right or bottom edge divides to columns_ or rows_ and is dropped.
    if (column >= columns_ || row >= rows_) return false;
    // Cells are stored row by row, with columns_ entries in each row.
    auto cell = touched_.begin() + row * columns_ + column;
    // A repeated touch returns false, so the caller can tell newly covered cells from old ones.
    if (*cell) return false;
    *cell = true;
    return true;
}

bool TouchGrid::isTouched(int column, int row) const {
    // Out-of-range cells read as untouched instead of being indexed.
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return false;
    return touched_[static_cast<size_t>(row * columns_ + column)];
}

size_t TouchGrid::untouched() const { return static_cast<size_t>(std::count(touched_.begin(), touched_.end(), false)); }

HardwareTestVerdict TouchGrid::verdict(bool touchScreen) const {
    if (!touchScreen) return {HardwareTestOutcome::skipped, "no touch screen"};
    const size_t cells = touched_.size();
    const std::string grid = std::to_string(columns_) + "x" + std::to_string(rows_);
    // Example: with all 78 cells of a 6x13 grid touched, the detail reads "all 78 cells touched
    // (6x13)".
    if (untouched() == 0)
        return {HardwareTestOutcome::passed, "all " + std::to_string(cells) + " cells touched (" + grid + ")"};
    return {HardwareTestOutcome::failed,
            std::to_string(untouched()) + " of " + std::to_string(cells) + " cells never touched (" + grid + ")"};
}

// ---- multitouch ----

HardwareTestVerdict MultitouchCount::verdict(bool touchScreen) const {
    if (!touchScreen) return {HardwareTestOutcome::skipped, "no touch screen"};
    // Only exactly one point takes the singular, so zero reads "0 points at once".
    const std::string seen = std::to_string(most_) + (most_ == 1 ? " point" : " points") + " at once";
    return {most_ >= 2 ? HardwareTestOutcome::passed : HardwareTestOutcome::failed, seen};
}

// ---- buttons ----

namespace {

// Links each button to the input key that signals it and to the name the verdict's detail uses.
struct ButtonKey {
    HardwareButton button;
    unsigned key;
    const char* name;
};
constexpr ButtonKey kButtonKeys[] = {
    {HardwareButton::volumeUp, host::kKeyVolumeUp, "Volume Up"},
    {HardwareButton::volumeDown, host::kKeyVolumeDown, "Volume Down"},
    {HardwareButton::power, host::kKeyPower, "Power"},
};

} // namespace

ButtonsCheck::ButtonsCheck(const std::vector<host::InputDevice>& devices) {
    // Only whether each key exists on some device is recorded here; presses arrive later through
    // press().
    for (const auto& entry : kButtonKeys) exists_[index(entry.button)] = host::hasKey(devices, entry.key);
}

bool ButtonsCheck::done() const {
    // Any existing volume button that is still unpressed keeps the test open.
    for (auto button : {HardwareButton::volumeUp, HardwareButton::volumeDown})
        if (exists(button) && !pressed(button)) return false;
    // Once no volume button is waiting, the test ends if at least one volume button exists. On a
    // device with none, only a power press ends it.
    return exists(HardwareButton::volumeUp) || exists(HardwareButton::volumeDown) || pressed(HardwareButton::power);
}

HardwareTestVerdict ButtonsCheck::verdict() const {
    std::vector<std::string> seen, missed, absent;
    for (const auto& entry : kButtonKeys) {
        // A pressed button counts as seen even if no device listed its key. An unpressed power key
        // never goes into missed, so it cannot fail the test.
        if (pressed(entry.button))
            seen.push_back(entry.name);
        else if (!exists(entry.button))
            absent.push_back(entry.name);
        else if (entry.button != HardwareButton::power)
            missed.push_back(entry.name);
    }
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    // With nothing pressed and no volume button waiting, only absent buttons and perhaps an
    // unpressed power key remain, so the test is skipped.
    if (seen.empty() && missed.empty()) return {HardwareTestOutcome::skipped, "no hardware buttons"};
    std::string detail;
    if (!seen.empty()) detail = "pressed: " + join(seen);
    if (!missed.empty())
        detail += (detail.empty() ? "" : "; ") + std::string("never reached the window: ") + join(missed);
    if (!absent.empty()) detail += (detail.empty() ? "" : "; ") + std::string("not on this device: ") + join(absent);
    // Reached only when seen or missed is non-empty, so detail already has text before this
    // separator.
    if (exists(HardwareButton::power) && !pressed(HardwareButton::power))
        detail += "; power not passed on by the compositor";
    // Only an existing volume button that was never pressed fails the test.
    return {missed.empty() ? HardwareTestOutcome::passed : HardwareTestOutcome::failed, detail};
}

// ---- proximity and ambient light ----

SensorChangeCheck::SensorChangeCheck(const char* sensorName, bool present, double minimumChange, double relativeChange)
    : name_(sensorName), present_(present), minimumChange_(minimumChange), relativeChange_(relativeChange) {}

void SensorChangeCheck::reading(std::optional<double> value) {
    // After the sensor goes away, later readings are ignored, so the silence is kept.
    if (!present_ || gone_) return;
    if (!value || !std::isfinite(*value)) {
        gone_ = true;
        return;
    }
    last_ = value;
    // The first finite reading is the baseline that every later reading is compared with.
    if (!first_) {
        first_ = value;
        return;
    }
    // Example: with a first reading of 100, minimumChange 5 and relativeChange 0.2, the change
    // needed is 20, so 79 passes and 81 does not. A first reading of 0 needs just the minimum of
    // 5.
    const double needed = std::max(minimumChange_, relativeChange_ * std::abs(*first_));
    // Only the first qualifying reading is kept in changedTo_; later readings move last_ alone.
    if (!changed_ && std::abs(*value - *first_) >= needed) {
        changed_ = true;
        changedTo_ = value;
    }
}

HardwareTestVerdict SensorChangeCheck::verdict() const {
    if (!present_) return {HardwareTestOutcome::skipped, "no " + name_};
    // A change that was seen wins, even if the sensor went away afterwards.
    if (changed_)
        return {HardwareTestOutcome::passed,
                "reading changed from " + readingText(*first_) + " to " + readingText(*changedTo_)};
    if (gone_) return {HardwareTestOutcome::failed, "the " + name_ + " stopped answering"};
    if (!first_) return {HardwareTestOutcome::failed, "the " + name_ + " gave no reading"};
    return {HardwareTestOutcome::failed, "reading stayed at " + readingText(*first_)};
}

// ---- speaker and microphone ----

ToneLevel measureToneLevel(std::span<const float> samples, double sampleRate, double toneHz) {
    const double silence = -std::numeric_limits<double>::infinity();
    // Silence on both levels for fewer than two samples (the window divides by n - 1), for a
    // non-positive or NaN rate or tone, or for a tone at or above half the sample rate.
    if (samples.size() < 2 || !(sampleRate > 0) || !(toneHz > 0) || toneHz >= sampleRate / 2) return {silence, silence};
    double sumSquares = 0;
    for (float s : samples) sumSquares += static_cast<double>(s) * s;
    const double n = static_cast<double>(samples.size());
    const double overallRms = std::sqrt(sumSquares / n);

    // Goertzel over a Hann window; the window's coherent gain (1/2) is undone, so a sine of amplitude A reads A.
    const double omega = 2 * std::numbers::pi * toneHz / sampleRate;
    // The recurrence s0 = x + 2cos(omega)·s1 - s2 runs once per sample, and only the last two
    // states are kept.
    const double coefficient = 2 * std::cos(omega);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The Hann weight is 0 at both ends and 1 in the middle.
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (n - 1));
        const double s0 = samples[i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at the tone's frequency. It is clamped at zero so that rounding never
    // hands sqrt a negative value.
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    // Example: a sine of amplitude A at the tone gives a magnitude near A·n/4 (n/2 from the sum,
    // halved by the window). So 2·(A·n/4)/(n/2) = A.
    const double amplitude = 2 * std::sqrt(power) / (n * 0.5);
    auto dbfs = [&](double rms) { return rms > 0 ? 20 * std::log10(rms) : silence; };
    // Dividing by √2 turns the tone's amplitude into RMS, so a full-scale sine (A = 1) reads about
    // -3 dBFS on both levels.
    return {dbfs(overallRms), dbfs(amplitude / std::numbers::sqrt2)};
}

HardwareTestVerdict loopbackVerdict(const ToneLevel& level, bool outputPresent, bool inputPresent) {
    if (!outputPresent) return {HardwareTestOutcome::skipped, "no speaker"};
    if (!inputPresent) return {HardwareTestOutcome::skipped, "no microphone"};
    // A non-finite overall level means every sample was zero.
    if (!std::isfinite(level.overallDbfs)) return {HardwareTestOutcome::failed, "the microphone recorded silence"};
    const std::string heard =
        format("tone heard at %.1f dBFS", level.toneDbfs) + format(" of %.1f dBFS recorded", level.overallDbfs);
    // Example: a tone at -72 dBFS fails as too faint, while a tone at minus infinity fails as not
    // heard.
    if (!std::isfinite(level.toneDbfs) || level.toneDbfs < -60)
        return {HardwareTestOutcome::failed, std::isfinite(level.toneDbfs) ? heard + ", too faint" : "tone not heard"};
    // The tone must lie within 10 dB of all that was recorded. -20 dBFS against -5 overall fails;
    // -12 against -5 passes.
    if (level.toneDbfs < level.overallDbfs - 10) return {HardwareTestOutcome::failed, heard + ", drowned by noise"};
    return {HardwareTestOutcome::passed, heard};
}

// ---- position ----

HardwareTestVerdict locationFixVerdict(std::optional<double> secondsToFirstFix, bool sourceAvailable,
                                       double waitedSeconds) {
    // A fix passes even when the source is reported unavailable.
    if (secondsToFirstFix) return {HardwareTestOutcome::passed, format("first fix after %.1f s", *secondsToFirstFix)};
    if (!sourceAvailable) return {HardwareTestOutcome::skipped, "no location source"};
    return {HardwareTestOutcome::failed, format("no fix within %.0f s", waitedSeconds)};
}

// ---- vibration ----

VibrationRun::VibrationRun(const std::vector<host::InputDevice>& devices, host::RumbleEffect effect) {
    const host::InputDevice* vibrator = host::findVibrator(devices);
    if (!vibrator) return;
    found_ = true;
    name_ = vibrator->name;
    // Each failing step writes its reason into error_ and stops, leaving the later members empty.
    // verdict() then fails with that reason.
    channel_ = host::openForceFeedback(host::underRoot("/dev/input/" + *vibrator->eventNode), error_);
    if (!channel_) return;
    effect_ = channel_->upload(effect, error_);
    // playing_ stays false when the upload or the play fails.
    if (effect_) playing_ = channel_->play(*effect_, error_);
}

VibrationRun::~VibrationRun() {
    // The uploaded effect is erased from the device when the run ends.
    if (channel_ && effect_) channel_->erase(*effect_);
}

bool VibrationRun::replay() {
    if (!channel_ || !effect_) return false;
    playing_ = channel_->play(*effect_, error_);
    return playing_;
}

HardwareTestVerdict VibrationRun::verdict(std::optional<bool> userFeltIt) const {
    if (!found_) return {HardwareTestOutcome::skipped, "no vibrator"};
    if (!playing_) return {HardwareTestOutcome::failed, error_};
    // The vibrator played, but without the user's answer the test is skipped, not failed.
    if (!userFeltIt) return {HardwareTestOutcome::skipped, "not confirmed"};
    return *userFeltIt ? HardwareTestVerdict{HardwareTestOutcome::passed, "vibration felt"}
                       : HardwareTestVerdict{HardwareTestOutcome::failed, "vibration not felt"};
}
