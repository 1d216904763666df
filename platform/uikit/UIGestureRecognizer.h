// Gesture recognisers attached to a view, and key commands: what a tap (a click, or a touch that the desktop turns
// into one) or a key does on a view.
#pragma once

#include <functional>
#include <memory>
#include <string>

class UIView;

class UIGestureRecognizer {
public:
    virtual ~UIGestureRecognizer() = default;
    // The view the recogniser is attached to (set by addGestureRecognizer).
    UIView* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // For the view: the gesture has been recognised.
    void recognized() {
        if (enabled_ && action_) action_(*this);
    }

protected:
    explicit UIGestureRecognizer(std::function<void(UIGestureRecognizer&)> action) : action_(std::move(action)) {}

private:
    friend class UIView;
    std::function<void(UIGestureRecognizer&)> action_;
    UIView* view_ = nullptr;
    bool enabled_ = true;
};

// One tap with one finger, anywhere on the view.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    // The action is called on the target with the recogniser for as long as the target lives; the recogniser does
    // not keep the target alive.
    template <class Target>
    UITapGestureRecognizer(const std::shared_ptr<Target>& target, void (Target::*action)(UIGestureRecognizer&))
        : UIGestureRecognizer([weak = std::weak_ptr<Target>(target), action](UIGestureRecognizer& recognizer) {
              if (auto strong = weak.lock()) ((*strong).*action)(recognizer);
          }) {}

    long numberOfTapsRequired() const { return 1; }
    long numberOfTouchesRequired() const { return 1; }
};

// The Escape key.
inline constexpr const char* UIKeyInputEscape = "\x1b";

// A key that acts while the view it is added to shows in the active window.
class UIKeyCommand {
public:
    UIKeyCommand(std::string input, std::function<void()> action)
        : input_(std::move(input)), action_(std::move(action)) {}
    const std::string& input() const { return input_; }
    void perform() const {
        if (action_) action_();
    }

private:
    std::string input_;
    std::function<void()> action_;
};
