// The hardware-test screens: one base that shows the title, the instructions, a status line and the buttons, and
// one screen per test that feeds its model (HardwareTestModels.h) from touches, keys, sensor readings, the
// position, the vibrator or the tone that came back.
#include "HardwareTestScreens.h"

#include "avfoundation/AVAudioToneLoopback.h"
#include "coremotion/IioLevelSensor.h"
#include "corelocation/CLLocationManager.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGContext.h"
#include "uikit/UIGraphics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Gap at every edge of the layout. Buttons are separated by a fixed 8 points instead.
constexpr double kMargin = 16;
constexpr double kButtonHeight = 48; // above the 44-point tap target
constexpr double kTitleHeight = 60;  // two lines of a long title

// Every text these screens show, and every format string they fill in, goes through this lookup.
std::string localized(std::string_view key) { return NSLocalizedString(key); }

} // namespace

// ---- the common screen ----

HardwareTestScreen::HardwareTestScreen(const CGRect& frame, std::string test, const std::string& title,
                                       const std::string& instructions)
    : UIView(frame), test_(std::move(test)), title_(std::make_shared<UILabel>()),
      instructions_(std::make_shared<UILabel>()), status_(std::make_shared<UILabel>()) {
    // All three labels wrap without a line limit and are centred. The status stays empty until a
    // subclass sets it, and there are no buttons until setActions runs.
    setBackgroundColor(UIColor::systemBackgroundColor());
    title_->setText(title);
    title_->setFontSize(20, true);
    title_->setNumberOfLines(0);
    title_->setTextAlignment(NSTextAlignment::Center);
    instructions_->setText(instructions);
    instructions_->setNumberOfLines(0);
    instructions_->setTextAlignment(NSTextAlignment::Center);
    status_->setNumberOfLines(0);
    status_->setTextAlignment(NSTextAlignment::Center);
    status_->setFontSize(17, true);
    // The labels are added here once; layoutSubviews only moves them.
    for (const auto& label : {title_, instructions_, status_}) addSubview(label);
}

// Subclass ticks capture this, so a repeating timer left scheduled would call into a destroyed
// screen.
HardwareTestScreen::~HardwareTestScreen() {
    for (const auto& timer : timers_) timer->invalidate();
}

// Timers stop before the subclass's stop() releases its device or manager, so no tick runs against
// a released member. finish calls this before it stores the result.
void HardwareTestScreen::leave() {
    for (const auto& timer : timers_) timer->invalidate();
    timers_.clear();
    stop();
}

// Returns whatever setStatus last put there, or empty before the first call.
std::string HardwareTestScreen::statusText() const { return status_->text(); }

// The titles come in setActions order, which is also the left-to-right order of the buttons.
std::vector<std::string> HardwareTestScreen::actionTitles() const {
    std::vector<std::string> titles;
    for (const auto& [title, action] : actions_) titles.push_back(title);
    return titles;
}

// Runs the action whose title matches exactly, as a tap on that button would. Only the first match
// runs, and false means no button has that title.
bool HardwareTestScreen::performAction(const std::string& title) {
    for (const auto& [offered, action] : actions_) {
        if (offered != title) continue;
        // If the action calls setActions, actions_ is reassigned mid-call, which destroys the
        // callable and the loop's element. The copy keeps the callable alive, and the return right
        // after keeps the loop from going on.
        const auto keep = action; // the action may replace the actions
        keep();
        return true;
    }
    return false;
}

// Space above the button row. A 320×568 view gives 320×(568−48−32) = 320×488; a view shorter than
// 80 points gives height 0 rather than a negative one.
CGRect HardwareTestScreen::contentArea() const {
    const CGRect area = bounds();
    return CGRectMake(0, 0, area.size.width, std::max(0.0, area.size.height - kButtonHeight - 2 * kMargin));
}

void HardwareTestScreen::layoutSubviews() {
    const CGRect area = bounds();
    // The width is clamped so a view narrower than both margins never gets negative label widths.
    const double width = std::max(0.0, area.size.width - 2 * kMargin);
    // Title, instructions and status from the top, each tall enough for the longest translation; the buttons
    // along the bottom.
    title_->setFrame(CGRectMake(kMargin, kMargin + 8, width, kTitleHeight));
    // Instructions start at y = 16 + 8 + 60 = 84 with 80 points of height. The status starts at 84
    // + 88 = 172, leaving 8 points between the two.
    instructions_->setFrame(CGRectMake(kMargin, kMargin + 8 + kTitleHeight, width, 80));
    status_->setFrame(CGRectMake(kMargin, kMargin + 8 + kTitleHeight + 88, width, 150));
    // The button row sits one margin above the bottom edge.
    const double top = area.size.height - kMargin - kButtonHeight;
    // The count is at least 1, so an empty row never divides by zero; the loop then places
    // nothing.
    const double count = static_cast<double>(std::max<size_t>(1, buttons_.size()));
    // A 320-wide view has width 288. Four buttons get (288 − 3·8)/4 = 66 points each, at x = 16,
    // 90, 164 and 238, so the last one ends at 304.
    const double buttonWidth = (width - (count - 1) * 8) / count;
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(CGRectMake(kMargin + i * (buttonWidth + 8), top, buttonWidth, kButtonHeight));
}

void HardwareTestScreen::setStatus(const std::string& text) { status_->setText(text); }
void HardwareTestScreen::setInstructions(const std::string& text) { instructions_->setText(text); }

// The old buttons leave the view before the new list is stored. Each new button gets a copy of the
// same callable that performAction runs.
void HardwareTestScreen::setActions(std::vector<std::pair<std::string, std::function<void()>>> actions) {
    for (const auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    actions_ = std::move(actions);
    for (const auto& [title, action] : actions_) {
        auto button = std::make_shared<UIButton>();
        button->setTitle(title);
        button->setAction(action);
        addSubview(button);
        buttons_.push_back(button);
    }
    // Layout runs at once because the button count changes every button's width.
    layoutSubviews();
}

// The timer repeats until leave() or the destructor invalidates it; keeping it in timers_ is the
// only hold on it.
void HardwareTestScreen::every(double seconds, std::function<void()> tick) {
    timers_.push_back(
        NSTimer::scheduledTimerWithTimeInterval(seconds, true, [tick = std::move(tick)](NSTimer&) { tick(); }));
}

// result_ marks the screen finished, so only the first verdict is kept and any later call returns
// here.
void HardwareTestScreen::finish(const HardwareTestVerdict& verdict) {
    if (result_) return;
    // Timers are invalidated and stop() runs before the result is stored, so nothing keeps polling
    // after the verdict.
    leave();
    // The time is whole seconds since 1970, with the fraction cut off by the cast. The detail is
    // stored untranslated.
    result_ = HardwareTestResult{.test = test_,
                                 .result = verdict.outcome,
                                 .time = static_cast<int64_t>(NSDate::date().timeIntervalSince1970()),
                                 .detail = verdict.detail};
    // A failed write is only logged; the screen still shows the verdict and offers Done.
    if (const auto error = recordHardwareTestResult(*result_))
        NSLog("The hardware-test result could not be kept: %@", *error);
    // The results keep the detail in English; the screen shows it translated where the table knows it (the
    // details without figures).
    std::string status = localized(hardwareTestOutcomeTitle(verdict.outcome));
    // The outcome goes on the first line and the detail, if any, on the next.
    if (!verdict.detail.empty()) status += "\n" + localized(verdict.detail);
    setStatus(status);
    // The button lives with this screen, so its action never outlives it.
    setActions({{localized("Done"), [this] {
                     // If no close handler was given, Done does nothing.
                     if (close_) close_();
                 }}});
}

namespace {

// ---- touch grid ----

class TouchGridScreen : public HardwareTestScreen {
public:
    // The touch-screen check runs once, here. Without a touch screen the test fails at once
    // through a 1×1 grid's verdict, and only Done is offered.
    explicit TouchGridScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "touchGrid", localized("Touch Grid Test"),
                             localized("Touch every cell of the grid until all are green.")),
          touchScreen_(host::hasTouchScreen(host::listInputDevices())) {
        setMultipleTouchEnabled(true);
        if (!touchScreen_) {
            finish(TouchGrid(1, 1).verdict(false));
            return;
        }
        // Finish lets the user end early; the grid's verdict then sees the cells still left.
        setActions({{localized("Skip"),
                     [this] {
                         finish({HardwareTestOutcome::skipped, "skipped by the user"});
                     }},
                    {localized("Finish"), [this] { finish(grid_->verdict(true)); }}});
    }

    void layoutSubviews() override {
        HardwareTestScreen::layoutSubviews();
        // A new size before the first touch lays the grid out again; afterwards the cells stay.
        const CGRect area = bounds();
        // The grid is rebuilt when none exists yet, or when nothing has been touched and its cells
        // no longer tile the bounds exactly. Turning from 320×568 to 568×320 before the first
        // touch, for example, no longer matches the products, so a new grid replaces the old one.
        if (!grid_ || (!touched_ && (grid_->columns() * grid_->cellWidth() != area.size.width ||
                                     grid_->rows() * grid_->cellHeight() != area.size.height))) {
            grid_.emplace(area.size.width, area.size.height);
            showRemaining();
        }
    }

    void touchesChanged(const std::vector<UITouch>& touches) override {
        if (finished() || !grid_) return;
        bool changed = false;
        // touch() is called before the ||, so every finger is marked even after an earlier one has
        // already changed a cell.
        for (const auto& touch : touches) changed = grid_->touch(touch.location.x, touch.location.y) || changed;
        if (!changed) return;
        // After the first change the layout is frozen, so touched cells are never lost to a
        // rebuild.
        touched_ = true;
        setNeedsDisplay();
        showRemaining();
        // The test ends by itself once no cell is left untouched.
        if (grid_->untouched() == 0) finish(grid_->verdict(true));
    }

    void drawRect(const CGRect&) override {
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!context || !grid_) return;
        const auto space = CGColorSpaceCreateDeviceRGB();
        const CGFloat done[] = {0.20, 0.72, 0.35, 1};
        const CGFloat line[] = {0.5, 0.5, 0.5, 1};
        const double w = grid_->cellWidth(), h = grid_->cellHeight();
        // Touched cells are filled first, and the grid lines drawn after them stay visible on top.
        CGContextSetFillColorWithColor(context, CGColorCreate(space, done));
        for (int row = 0; row < grid_->rows(); ++row)
            for (int column = 0; column < grid_->columns(); ++column)
                if (grid_->isTouched(column, row)) CGContextFillRect(context, CGRectMake(column * w, row * h, w, h));
        CGContextSetFillColorWithColor(context, CGColorCreate(space, line));
        const CGRect area = bounds();
        for (int column = 0; column <= grid_->columns(); ++column)
            CGContextFillRect(context, CGRectMake(std::min(column * w, area.size.width - 1), 0, 1, area.size.height));
        for (int row = 0; row <= grid_->rows(); ++row)
            CGContextFillRect(context, CGRectMake(0, std::min(row * h, area.size.height - 1), area.size.width, 1));
    }

    // Null until the first layout has built the grid.
    const TouchGrid* grid() const { return grid_ ? &*grid_ : nullptr; }

private:
    // Once finished, the count no longer overwrites the verdict text.
    void showRemaining() {
        if (!finished() && grid_)
            setStatus(NSString::stringWithFormat(localized("%ld of %ld cells left"),
                                                 static_cast<long>(grid_->untouched()),
                                                 static_cast<long>(grid_->columns() * grid_->rows())));
    }
    bool touchScreen_;
    bool touched_ = false;
    std::optional<TouchGrid> grid_;
};

// ---- multitouch ----

class MultitouchScreen : public HardwareTestScreen {
public:
    // With no touch screen the verdict is taken at once from the empty count.
    explicit MultitouchScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "multitouch", localized("Multitouch Test"),
                             localized("Put as many fingers on the screen as you can, then lift them.")) {
        setMultipleTouchEnabled(true);
        if (!host::hasTouchScreen(host::listInputDevices())) {
            finish(count_.verdict(false));
            return;
        }
        showCount();
        setActions({{localized("Skip"),
                     [this] {
                         finish({HardwareTestOutcome::skipped, "skipped by the user"});
                     }},
                    {localized("Finish"), [this] { finish(count_.verdict(true)); }}});
    }

    void touchesChanged(const std::vector<UITouch>& touches) override {
        if (finished()) return;
        // points_ keeps the latest set for drawing, and count_ keeps the most seen at once.
        points_ = touches;
        count_.update(touches.size());
        showCount();
        setNeedsDisplay();
        // Two fingers at once are the pass; lifting them all after that ends the test.
        if (touches.empty() && count_.most() >= 2) finish(count_.verdict(true));
    }

    // Each touch is drawn as a 60×60 square centred on it. A touch at (100, 200), for example,
    // fills x 70 to 130 and y 170 to 230.
    void drawRect(const CGRect&) override {
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGFloat spot[] = {0.0, 0.48, 1.0, 1};
        CGContextSetFillColorWithColor(context, CGColorCreate(CGColorSpaceCreateDeviceRGB(), spot));
        for (const auto& point : points_)
            CGContextFillRect(context, CGRectMake(point.location.x - 30, point.location.y - 30, 60, 60));
    }

private:
    // Shows the current count next to the highest one so far.
    void showCount() {
        setStatus(NSString::stringWithFormat(localized("%ld now, %ld at most"), static_cast<long>(points_.size()),
                                             static_cast<long>(count_.most())));
    }
    MultitouchCount count_;
    std::vector<UITouch> points_;
};

// ---- buttons ----

class ButtonsScreen : public HardwareTestScreen {
public:
    // check_ learns from the input-device list which of the three keys exist. If none does, the
    // verdict comes at once.
    explicit ButtonsScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "buttons", localized("Buttons Test"),
                             localized("Press volume up, volume down and power, one after the other.")),
          check_(host::listInputDevices()) {
        if (!check_.exists(HardwareButton::volumeUp) && !check_.exists(HardwareButton::volumeDown) &&
            !check_.exists(HardwareButton::power)) {
            finish(check_.verdict());
            return;
        }
        showButtons();
        setActions({{localized("Skip"),
                     [this] {
                         finish({HardwareTestOutcome::skipped, "skipped by the user"});
                     }},
                    {localized("Finish"), [this] { finish(check_.verdict()); }}});
    }

    void appeared() override {
        // Key presses reach pressesBegan only while this view is first responder, so it asks for
        // that on appearing unless already finished.
        if (!finished()) becomeFirstResponder();
    }

    void pressesBegan(UIPressType type) override {
        if (finished()) return;
        // Every press type other than the two volume keys counts as power.
        check_.press(type == UIPressType::volumeUp     ? HardwareButton::volumeUp
                     : type == UIPressType::volumeDown ? HardwareButton::volumeDown
                                                       : HardwareButton::power);
        showButtons();
        // The power key may never come (the compositor keeps it), so the test ends by itself once it has come or
        // when the device has none.
        if (check_.done() && (check_.pressed(HardwareButton::power) || !check_.exists(HardwareButton::power)))
            finish(check_.verdict());
    }

    const ButtonsCheck& check() const { return check_; }

private:
    // One line per key in fixed order. Pressed outranks waiting, and a key the device lacks shows
    // as not on this device.
    void showButtons() {
        struct Line {
            HardwareButton button;
            const char* name;
        };
        static constexpr Line kLines[] = {{HardwareButton::volumeUp, "Volume Up"},
                                          {HardwareButton::volumeDown, "Volume Down"},
                                          {HardwareButton::power, "Power"}};
        std::string text;
        for (const auto& line : kLines) {
            const char* state = check_.pressed(line.button)  ? "pressed"
                                : check_.exists(line.button) ? "waiting"
                                                             : "not on this device";
            // The first line gets no newline in front of it.
            text += (text.empty() ? "" : "\n") + localized(line.name) + ": " + localized(state);
        }
        setStatus(text);
    }
    ButtonsCheck check_;
};

// ---- vibration ----

class VibrationScreen : public HardwareTestScreen {
public:
    explicit VibrationScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "vibration", localized("Vibration Test"),
                             localized("Hold the device. Did it vibrate?")) {
        // The run starts with the device list. If it found no vibrator or isn't playing, its
        // verdict is taken straight away and no question is asked.
        run_ = std::make_unique<VibrationRun>(host::listInputDevices());
        if (!run_->vibratorFound() || !run_->playing()) {
            finish(run_->verdict(true));
            return;
        }
        // Skip passes nullopt, meaning no answer; Again replays without ending the test.
        setActions({{localized("Skip"), [this] { finish(run_->verdict(std::nullopt)); }},
                    {localized("Again"), [this] { run_->replay(); }},
                    {localized("No"), [this] { finish(run_->verdict(false)); }},
                    {localized("Yes"), [this] { finish(run_->verdict(true)); }}});
    }

protected:
    // Because leave() calls this from finish, the run is destroyed as soon as any verdict is in.
    void stop() override { run_.reset(); }

private:
    std::unique_ptr<VibrationRun> run_;
};

// ---- speaker and microphone ----

class SpeakerMicrophoneScreen : public HardwareTestScreen {
public:
    // The same frequency drives both the tone played and the level measured, so the measurement
    // looks where the tone was.
    static constexpr double kToneHz = 1000;
    static constexpr double kToneSeconds = 1.5;

    explicit SpeakerMicrophoneScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "speakerMicrophone", localized("Speaker and Microphone Test"),
                             localized("A tone plays on the speaker while the microphone listens. Keep the room "
                                       "quiet and press Start.")) {
        setActions({{localized("Skip"),
                     [this] {
                         finish({HardwareTestOutcome::skipped, "skipped by the user"});
                     }},
                    {localized("Start"), [this] { play(); }}});
    }

protected:
    // leave() calls this on every finish, including Skip while listening, so the loopback is
    // released then.
    void stop() override { loopback_.reset(); }

private:
    void play() {
        // The speaker and microphone are checked only when Start is pressed. If either is missing,
        // the test ends with an empty measurement and records which one was there.
        const bool output = AVAudioToneLoopback::hasOutput(), input = AVAudioToneLoopback::hasInput();
        if (!output || !input) return finish(loopbackVerdict({}, output, input));
        setStatus(localized("Listening…"));
        // Only Skip stays, so a second Start can't begin another tone while one runs.
        setActions({{localized("Skip"), [this] { finish({HardwareTestOutcome::skipped, "skipped by the user"}); }}});
        loopback_ = AVAudioToneLoopback::start(
            kToneHz, kToneSeconds, [this](std::optional<AVAudioRecording> recording, const std::string& error) {
                if (!recording) return finish({HardwareTestOutcome::failed, error});
                finish(
                    loopbackVerdict(measureToneLevel(recording->samples, recording->sampleRate, kToneHz), true, true));
            });
    }
    std::unique_ptr<AVAudioToneLoopback> loopback_;
};

// ---- proximity and ambient light ----

class SensorChangeScreen : public HardwareTestScreen {
public:
    // Polling every 0.2 s for up to 30 s gives about 150 reads before the test gives up.
    static constexpr double kPollSeconds = 0.2;
    static constexpr double kPatienceSeconds = 30;

    // The key, title, instructions and check figures are all picked by kind. The check is also
    // told whether the sensor opened.
    SensorChangeScreen(const CGRect& frame, coremotion::IioLevelKind kind)
        : HardwareTestScreen(frame, kind == coremotion::IioLevelKind::proximity ? "proximity" : "ambientLight",
                             localized(kind == coremotion::IioLevelKind::proximity ? "Proximity Sensor Test"
                                                                                   : "Ambient Light Sensor Test"),
                             localized(kind == coremotion::IioLevelKind::proximity
                                           ? "Cover the top of the screen, near the earpiece, with your hand."
                                           : "Cover the light sensor beside the earpiece, or dim the light.")),
          sensor_(coremotion::IioLevelSensor::open(kind)),
          check_(kind == coremotion::IioLevelKind::proximity ? "proximity sensor" : "light sensor", sensor_ != nullptr,
                 kind == coremotion::IioLevelKind::proximity ? 20 : 1, 0.5) {
        // Without a sensor the check's verdict comes at once and no Skip is offered.
        if (!sensor_) {
            finish(check_.verdict());
            return;
        }
        // The first reading goes to the check before polling starts in appeared().
        read();
        setActions({{localized("Skip"), [this] { finish({HardwareTestOutcome::skipped, "skipped by the user"}); }}});
    }

    void appeared() override {
        if (finished()) return;
        // Patience counts from appearance, not from construction. While started_ is 0, the time
        // test in read() is skipped.
        started_ = NSDate::date().timeIntervalSince1970();
        every(kPollSeconds, [this] { read(); });
    }

private:
    void read() {
        const auto value = sensor_->read();
        check_.reading(value);
        // A change ends the test, and so does a failed read. The early return is also what makes
        // the *value below valid.
        if (check_.changed() || !value) return finish(check_.verdict());
        // With started_ at t, the first tick after t + 30 s finishes with whatever the check
        // holds, no change having been seen.
        if (started_ && NSDate::date().timeIntervalSince1970() - started_ > kPatienceSeconds)
            return finish(check_.verdict());
        // The reading is shown with no decimals.
        setStatus(NSString::stringWithFormat(localized("Reading: %@"), NSString::stringWithFormat("%.0f", *value)));
    }
    std::unique_ptr<coremotion::IioLevelSensor> sensor_;
    SensorChangeCheck check_;
    double started_ = 0;
};

// ---- position ----

class LocationFixScreen : public HardwareTestScreen, private CLLocationManagerDelegate {
public:
    // How long the test waits for a first position, in seconds.
    static constexpr double kPatienceSeconds = 180;

    explicit LocationFixScreen(const CGRect& frame)
        : HardwareTestScreen(frame, "location", localized("Position Fix Test"),
                             localized("Go outside or near a window. The test measures how long the first position "
                                       "takes.")) {
        setActions({{localized("Skip"), [this] { finish({HardwareTestOutcome::skipped, "skipped by the user"}); }}});
    }
    // The base destructor only invalidates timers, and a virtual call from it would not reach this
    // override. The manager is therefore detached here.
    ~LocationFixScreen() override { stop(); }

    void appeared() override {
        // manager_ already set means the wait is running, so a second appearance does not start it
        // again.
        if (finished() || manager_) return;
        started_ = NSDate::date().timeIntervalSince1970();
        manager_ = std::make_unique<CLLocationManager>();
        // The delegate is set before updates start so the first position can't be missed.
        manager_->setDelegate(this);
        manager_->requestWhenInUseAuthorization();
        manager_->startUpdatingLocation();
        setStatus(localized("Waiting for the first position…"));
        every(1.0, [this] {
            const double waited = NSDate::date().timeIntervalSince1970() - started_;
            // Past 180 s the verdict gets no fix, together with the patience it waited for.
            if (waited > kPatienceSeconds) return finish(locationFixVerdict(std::nullopt, true, kPatienceSeconds));
            setStatus(NSString::stringWithFormat(localized("Waiting for the first position… %ld s"),
                                                 static_cast<long>(waited)));
        });
    }

protected:
    // The delegate is cleared before stopping so no callback reaches this screen afterwards. A
    // second call returns at once.
    void stop() override {
        if (!manager_) return;
        manager_->setDelegate(nullptr);
        manager_->stopUpdatingLocation();
        manager_.reset();
    }

private:
    void locationManager_didUpdateLocations(CLLocationManager&, const std::vector<CLLocation>& locations) override {
        if (locations.empty()) return;
        // The first non-empty update counts as the fix. Appearing at 1000.0 and updating at 1042.5
        // gives 42.5 s.
        finish(locationFixVerdict(NSDate::date().timeIntervalSince1970() - started_, true, 0));
    }
    // Any other error code is ignored, and the wait goes on until a fix arrives or the patience
    // runs out.
    void locationManager_didFailWithError(CLLocationManager&, const NSError& error) override {
        // No source that works, or the user refused: there is nothing to time.
        if (error.code == kCLErrorLocationUnknown || error.code == kCLErrorDenied)
            finish(locationFixVerdict(std::nullopt, false, 0));
    }
    std::unique_ptr<CLLocationManager> manager_;
    double started_ = 0;
};

} // namespace

// Only the eight hardware tests get a screen. The resolution and colour tests and MailResults give
// nullptr, so callers must check.
std::shared_ptr<HardwareTestScreen> makeHardwareTestScreen(ScreenTest test, const CGRect& frame) {
    switch (test) {
    case ScreenTest::TouchGrid: return std::make_shared<TouchGridScreen>(frame);
    case ScreenTest::Multitouch: return std::make_shared<MultitouchScreen>(frame);
    case ScreenTest::Buttons: return std::make_shared<ButtonsScreen>(frame);
    case ScreenTest::Vibration: return std::make_shared<VibrationScreen>(frame);
    case ScreenTest::SpeakerMicrophone: return std::make_shared<SpeakerMicrophoneScreen>(frame);
    // Both sensor tests share one screen, which picks its sensor and texts by kind.
    case ScreenTest::Proximity: return std::make_shared<SensorChangeScreen>(frame, coremotion::IioLevelKind::proximity);
    case ScreenTest::AmbientLight:
        return std::make_shared<SensorChangeScreen>(frame, coremotion::IioLevelKind::illuminance);
    case ScreenTest::Location: return std::make_shared<LocationFixScreen>(frame);
    default: return nullptr;
    }
}
