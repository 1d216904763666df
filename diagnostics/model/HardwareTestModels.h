// What each guided hardware test decides, without a window: the cells of the touch grid, the most touch points
// seen at once, which buttons exist and were pressed, whether a proximity or light reading changed, how loud a
// recorded tone came back, how long the first position took, and the vibrator's run. The screens feed them the
// events they receive and show what they say; a device without the hardware skips, never fails.
#pragma once

#include "HardwareTestResults.h"

#include "host/ForceFeedback.h"
#include "host/InputDevices.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct HardwareTestVerdict {
    HardwareTestOutcome outcome;
    std::string detail; // English, for the results file and the report

    bool operator==(const HardwareTestVerdict&) const = default;
};

// ---- touch grid ----

// A grid over the whole screen, cells at least minimumCell points on each side (a finger's width), every one of
// which must be touched.
class TouchGrid {
public:
    TouchGrid(double width, double height, double minimumCell = 64);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    double cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    // Marks the cell under the point; true when it was not touched before. Points outside the grid count nowhere.
    bool touch(double x, double y);
    bool isTouched(int column, int row) const;
    size_t untouched() const;
    // Passed when every cell was touched, failed naming how many never were; skipped without a touch screen.
    HardwareTestVerdict verdict(bool touchScreen) const;

private:
    int columns_, rows_;
    double cellWidth_, cellHeight_;
    std::vector<bool> touched_;
};

// ---- multitouch ----

// The most points the screen reported at once; passed at two or more.
class MultitouchCount {
public:
    void update(size_t pointsDown) { most_ = std::max(most_, pointsDown); }
    size_t most() const { return most_; }
    HardwareTestVerdict verdict(bool touchScreen) const;

private:
    size_t most_ = 0;
};

// ---- buttons ----

enum class HardwareButton { volumeUp, volumeDown, power };

// The buttons the input devices offer, and those whose key reached the window. Volume up and down must each be
// pressed; the power key counts only where the compositor passes it on, so a power key never seen fails nothing.
class ButtonsCheck {
public:
    explicit ButtonsCheck(const std::vector<host::InputDevice>& devices);
    bool exists(HardwareButton button) const { return exists_[index(button)]; }
    bool pressed(HardwareButton button) const { return pressed_[index(button)]; }
    // A key of a button the device lacks (a keyboard's volume key on a laptop without one) is taken all the same.
    void press(HardwareButton button) { pressed_[index(button)] = true; }
    // Every volume button that exists was pressed.
    bool done() const;
    HardwareTestVerdict verdict() const;

private:
    static size_t index(HardwareButton button) { return static_cast<size_t>(button); }
    bool exists_[3] = {};
    bool pressed_[3] = {};
};

// ---- proximity and ambient light ----

// Readings of a proximity or light sensor while the user covers it: passed once a reading differs from the first
// by at least the larger of minimumChange and relativeChange times the first.
class SensorChangeCheck {
public:
    SensorChangeCheck(const char* sensorName, bool present, double minimumChange, double relativeChange);
    // A reading, or nothing when the sensor stopped answering (it then fails).
    void reading(std::optional<double> value);
    bool changed() const { return changed_; }
    std::optional<double> first() const { return first_; }
    std::optional<double> last() const { return last_; }
    // Without a change: failed (the reading stayed), or when the sensor went away.
    HardwareTestVerdict verdict() const;

private:
    std::string name_;
    bool present_;
    double minimumChange_, relativeChange_;
    std::optional<double> first_, last_, changedTo_;
    bool changed_ = false;
    bool gone_ = false;
};

// ---- speaker and microphone ----

// Levels in dB relative to full scale (a full-scale square wave is 0 dBFS, a full-scale sine -3 dBFS); minus
// infinity for silence.
struct ToneLevel {
    double overallDbfs; // everything recorded
    double toneDbfs;    // the part at the tone's frequency (Goertzel over a Hann window)
};
ToneLevel measureToneLevel(std::span<const float> samples, double sampleRate, double toneHz);
// Passed when the tone came back loud enough (-60 dBFS) and above the rest of what was heard; skipped without a
// speaker or a microphone.
HardwareTestVerdict loopbackVerdict(const ToneLevel& level, bool outputPresent, bool inputPresent);

// ---- position ----

// Passed with the time to the first fix; skipped without a location source; failed when none came in time.
HardwareTestVerdict locationFixVerdict(std::optional<double> secondsToFirstFix, bool sourceAvailable,
                                       double waitedSeconds);

// ---- vibration ----

// One buzz of the vibrator: found among the input devices, opened through the force-feedback seam, a rumble
// uploaded and played. The effect lasts while this lives.
class VibrationRun {
public:
    explicit VibrationRun(const std::vector<host::InputDevice>& devices, host::RumbleEffect effect = {});
    ~VibrationRun();
    VibrationRun(const VibrationRun&) = delete;
    VibrationRun& operator=(const VibrationRun&) = delete;

    bool vibratorFound() const { return found_; }
    bool playing() const { return playing_; }
    const std::string& vibratorName() const { return name_; }
    // Plays the effect again (the user asked to feel it once more); false when it cannot.
    bool replay();
    // Skipped without a vibrator; failed when it could not be played; else the user's answer: felt or not.
    HardwareTestVerdict verdict(std::optional<bool> userFeltIt) const;

private:
    bool found_ = false;
    bool playing_ = false;
    std::string name_;
    std::string error_;
    std::unique_ptr<host::ForceFeedbackChannel> channel_;
    std::optional<int> effect_;
};
