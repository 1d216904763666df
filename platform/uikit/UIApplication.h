// The application object, its delegate and the application loop. The windowed application runs a QApplication,
// the command-line modes and the tests a QCoreApplication.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class UIApplication;

enum class UIStatusBarAnimation : long { None = 0, Fade = 1, Slide = 2 };
enum class UIInterfaceOrientation : long;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool application_didFinishLaunchingWithOptions(UIApplication& application) = 0;
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
};

class UIApplication {
public:
    static UIApplication& sharedApplication();

    UIApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(UIApplicationDelegate* delegate) { delegate_ = delegate; }

    // Whether a handler is registered for the URL's scheme in the desktop's MIME-application associations
    // (mimeapps.list and the .desktop files of the XDG data directories). Runs nothing and opens nothing.
    bool canOpenURL(std::string_view url) const;

    // Hands the URL to the desktop (xdg-open, without a shell; the URL is its only argument) and calls completion
    // (when given) at once with whether it could be handed over (xdg-open started). A text that is not an absolute
    // URL opens nothing. failedLater (when given) runs on the main queue when xdg-open, started, ends with an error
    // within a few seconds (no application for the address, a broken desktop setting).
    void openURL_options_completionHandler(std::string_view url, std::function<void(bool success)> completion = {},
                                           std::function<void()> failedLater = {});
    // Where opened URLs go instead of the desktop (tests, the render tool); an empty handler restores the desktop.
    using URLOpener = std::function<bool(const std::string& url)>;
    void setURLOpener(URLOpener opener);

    // Hiding the status bar takes the key window full screen on the screen it is on; showing it again puts the
    // window back as it was (size, place, maximised). Only the windowed module offers these.
    void setStatusBarHidden_withAnimation(bool hidden, UIStatusBarAnimation animation);
    bool isStatusBarHidden() const;
    // How the key window's screen is turned (the primary screen's without a key window).
    UIInterfaceOrientation statusBarOrientation() const;

    // Ends the application loop with the given status.
    void terminateWithStatus(int status);

private:
    UIApplicationDelegate* delegate_ = nullptr;
    URLOpener urlOpener_;
};

enum class UIApplicationKind { Windowed, Headless };

// Creates the application object, hands the delegate its launch on the first turn of the loop, runs the loop and
// returns its exit status. afterLaunch (optional) runs right after the launch handler has returned.
int UIApplicationMain(int argc, char** argv, UIApplicationDelegate& delegate, UIApplicationKind kind,
                      std::function<void(UIApplication&)> afterLaunch = {});

// Whether a display is available for the windowed application (DISPLAY or WAYLAND_DISPLAY set, or a Qt
// platform chosen explicitly).
bool UIApplicationHasDisplay();

// Why the windowed application could not show a window here, or nothing when a display answers: a Wayland
// compositor listens on $WAYLAND_DISPLAY, or the X server of $DISPLAY accepts a connection, or a platform that needs
// no display server was chosen (QT_QPA_PLATFORM=offscreen). One line, for the user.
std::optional<std::string> UIApplicationDisplayProblem();
