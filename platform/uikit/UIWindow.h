// The application's window: shows its root controller, opens at a sensible size for the screen (never smaller than
// 320 by 320 points), remembers its size and position between runs (never full screen), follows the desktop's
// light or dark palette, and takes the keyboard shortcuts that act on the whole window (Backspace and Alt+Left go
// back, Ctrl+W closes the window, Ctrl+Q ends the application).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "UIViewController.h"

class UIWindow {
public:
    UIWindow();
    ~UIWindow();
    UIWindow(const UIWindow&) = delete;
    UIWindow& operator=(const UIWindow&) = delete;

    // The window the application shows (nothing before makeKeyAndVisible).
    static UIWindow* keyWindow();

    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    // Shows the window; the root controller appears.
    void makeKeyAndVisible();
    // Size in points for the next showing (else the remembered one, else one that suits the screen).
    void setSize(const CGSize& size);
    // Whether the window remembers its place in the user's configuration folder (on unless switched off).
    void setRemembersGeometry(bool remember);
    // Calls back once, after the window has drawn its first complete frame.
    void setFirstFrameHandler(std::function<void()> handler);

    // A small non-modal bar at the foot of the window with a message, one action and a close button; replaced
    // when shown again. It closes itself after its action.
    void showInformationBar(const std::string& message, const std::string& actionTitle, std::function<void()> action);
    bool isInformationBarVisible() const;

    // Goes back in the navigation stack that has the keyboard focus, else the deepest one that can go back.
    bool goBack();

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<UIViewController> root_;
    std::unique_ptr<Impl> impl_;
};
