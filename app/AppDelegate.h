// The application delegate: owns the catalogue, the probe object and the reachability monitor for the life of
// the process, and runs the launch sequence.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "InfoCatalogue.h"
#include "uikit/UIApplication.h"

class NSTimer;
class NSUserDefaults;
struct UIKitGuiModule;

class AppDelegate : public UIApplicationDelegate, public InfoCatalogue {
public:
    struct Options {
        NSUserDefaults* defaults = nullptr; // the standard user defaults unless set
        double uptimeInterval = 60.0;       // the uptime timer's interval
        bool offline = false;               // the bundled device record only, without the online refresh
        // How long the launch waits for the online refresh: nothing for Settings "launchRefreshSeconds" (the
        // command line); zero for the window, which paints at once and takes a later record in place.
        std::optional<std::chrono::milliseconds> refreshDeadline;
        // Writes the launch counter on a thread of its own (the window), so that the file lock and the flush to the
        // disk stay off the first frame; a reader of the defaults waits on their lock until it is written.
        bool countLaunchInBackground = false;
    };
    AppDelegate();
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    bool application_didFinishLaunchingWithOptions(UIApplication& application) override;

    // Launch steps 1 and 2: the launch counter and the build number seen.
    void updateLaunchCounter();

    // Answers the store's review requests (SKStoreReviewController) with the key window's information bar offering
    // the software centre, at most once per build (the build last offered is kept in the user defaults under
    // "reviewOfferedForBuild"). The windowed application installs it once its window shows.
    static void installReviewRequestBar(const UIKitGuiModule& gui);

    // The windowed application, once its window shows: the Display rows that the record and the panel leave empty
    // show the screen the window is on, and follow it to another screen.
    void followKeyWindowScreen();

    std::shared_ptr<NSTimer> uptimeTimer;

private:
    Options options_;
    std::thread launchCounting_; // joined when the delegate goes
    NSUserDefaults& userDefaults() const;
};
