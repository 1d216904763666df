// Views: rectangles in points that draw and hold subviews. Behind each stands a widget of the windowed module;
// this header stays free of it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIColor.h"
#include "coregraphics/CGGeometry.h"

class UIGestureRecognizer;
class UIKeyCommand;
class UIViewController;

// A finger on a view that takes touches (or the mouse, its button held): an identifier that stays with the finger
// while it is down, and where it is in the view's own coordinates.
struct UITouch {
    long identifier = 0;
    CGPoint location;
};

// The hardware buttons a window may receive as keys, when the compositor passes them on.
enum class UIPressType { volumeUp, volumeDown, power };

enum class NSTextAlignment { Left = 0, Center = 1, Right = 2 };
enum class NSLineBreakMode { ByWordWrapping = 0, ByCharWrapping = 1, ByClipping = 2, ByTruncatingTail = 4 };

class UIView : public std::enable_shared_from_this<UIView> {
public:
    UIView();
    explicit UIView(const CGRect& frame);
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    CGRect frame() const;
    void setFrame(const CGRect& frame);
    CGRect bounds() const; // origin 0, 0 and the frame's size

    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }

    void setBackgroundColor(const std::optional<UIColor>& color);
    std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
    void setHidden(bool hidden);
    bool isHidden() const;
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // Fills the superview, following its size (the platform's flexible width and height).
    void setAutoresizesToFillSuperview(bool fill);

    void setNeedsDisplay();
    void setNeedsLayout();

    // Recognisers live with the view; a tap on the view reaches every enabled one.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Key commands live with the view and act while it shows in the active window.
    void addKeyCommand(const std::shared_ptr<UIKeyCommand>& command);

    // Overridable: arranges subviews after a size change; the default does nothing.
    virtual void layoutSubviews() {}
    // Overridable: draws the view's own content; the default draws nothing beyond the background colour.
    virtual void drawRect(const CGRect& rect) { (void)rect; }
    // Taps (mouse click or touch), in the view's own coordinates; the default ignores them.
    virtual void touchesEnded(const CGPoint& location) { (void)location; }
    // With multiple touch enabled the view hears every change of the points on it: all points down at once, in
    // the view's coordinates (empty when the last one lifted or the touch was cancelled). A mouse with its button
    // held is one point.
    void setMultipleTouchEnabled(bool enabled);
    virtual void touchesChanged(const std::vector<UITouch>& touches) { (void)touches; }
    // The view takes the keyboard focus, so that hardware buttons reach pressesBegan.
    void becomeFirstResponder();
    virtual void pressesBegan(UIPressType type) { (void)type; }

    struct Impl;
    Impl& impl() const { return *impl_; }
    // The controller whose root view this is (set by the controller), told about layout.
    UIViewController* viewController() const { return viewController_; }
    void setViewController(UIViewController* controller) { viewController_ = controller; }

protected:
    explicit UIView(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::optional<UIColor> backgroundColor_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    UIViewController* viewController_ = nullptr;
    long tag_ = 0;
    bool hidden_ = false;
};

// A line or block of text.
class UILabel : public UIView {
public:
    UILabel();
    void setText(const std::string& text);
    std::string text() const;
    void setTextColor(const UIColor& color);
    void setTextAlignment(NSTextAlignment alignment);
    // 0: as many lines as the text needs; text then wraps at word boundaries.
    void setNumberOfLines(long lines);
    // Font size in points; 0 keeps the desktop's size. bold for a heavier face.
    void setFontSize(CGFloat points, bool bold = false);
};

// A push button with a title and an action.
class UIButton : public UIView {
public:
    UIButton();
    void setTitle(const std::string& title);
    std::string title() const;
    void setAction(std::function<void()> action);
};
