// The guided hardware tests as screens that cover the window as the screen tests do: each says what to do, takes
// the touches, keys, readings or answers it needs, and ends in pass, fail or skip. The result is kept in the
// results file and shown until the user leaves with "Done". What each test decides lives in HardwareTestModels.h.
#pragma once

#include "HardwareTestModels.h"
#include "ScreenTestsMenu.h"

#include "uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NSTimer;

class HardwareTestScreen : public UIView {
public:
    ~HardwareTestScreen() override;

    // The test's identifier in the results ("touchGrid").
    const std::string& testIdentifier() const { return test_; }
    // The result once the test ended; nothing before.
    const std::optional<HardwareTestResult>& result() const { return result_; }
    // Called when the user leaves the screen ("Done" after the result).
    void setOnClose(std::function<void()> close) { close_ = std::move(close); }
    // The screen now shows in the window: it starts listening (keys, sensors, position).
    virtual void appeared() {}
    // The user left before the end (Escape): whatever runs stops, and nothing is recorded.
    void leave();

    std::string statusText() const;
    // The titles of the buttons now offered, left to right.
    std::vector<std::string> actionTitles() const;
    // Presses the offered button of that title (tests); false when there is none.
    bool performAction(const std::string& title);

    void layoutSubviews() override;

protected:
    HardwareTestScreen(const CGRect& frame, std::string test, const std::string& title,
                       const std::string& instructions);
    // Ends the test: the verdict is stamped, kept in the results file and shown, and "Done" is offered alone.
    void finish(const HardwareTestVerdict& verdict);
    bool finished() const { return result_.has_value(); }
    void setStatus(const std::string& text);
    void setInstructions(const std::string& text);
    // The buttons along the bottom: titles (already translated) and what each does.
    void setActions(std::vector<std::pair<std::string, std::function<void()>>> actions);
    // A timer on the main loop that lives no longer than the screen and stops when the test ends.
    void every(double seconds, std::function<void()> tick);
    // Lets the test stop what it runs (a sound, a sensor, the position) when it ends or the screen goes.
    virtual void stop() {}
    // The area above the buttons, where a test may draw.
    CGRect contentArea() const;

private:
    std::string test_;
    std::shared_ptr<UILabel> title_, instructions_, status_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::vector<std::pair<std::string, std::function<void()>>> actions_;
    std::vector<std::shared_ptr<NSTimer>> timers_;
    std::optional<HardwareTestResult> result_;
    std::function<void()> close_;
};

// The screen of a hardware test row, started; nothing for the other tests.
std::shared_ptr<HardwareTestScreen> makeHardwareTestScreen(ScreenTest test, const CGRect& frame);
