// The launch sequence, step by step in its fixed order.
#include "AppDelegate.h"

#include "deviceBase.h"
#include "UIDeviceThread.h"

#include "analytics/Analytics.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLocale.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSTimer.h"
#include "foundation/NSUserDefaults.h"
#include "reachability/Reachability.h"
#include "storekit/SKStoreReviewController.h"
#include "uikit/UIDevice.h"
#include "uikit/UIKitGui.h"
#include "uikit/UIScreen.h"

#include <cstdint>

AppDelegate::AppDelegate() : AppDelegate(Options{}) {}
AppDelegate::AppDelegate(Options options) : options_(options) {}
AppDelegate::~AppDelegate() {
    if (launchCounting_.joinable()) launchCounting_.join();
}

void AppDelegate::installReviewRequestBar(const UIKitGuiModule& gui) {
    SKStoreReviewController::setRequestHandler([&gui] {
        auto& bundle = NSBundle::mainBundle();
        const auto build = bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("");
        auto& defaults = NSUserDefaults::standardUserDefaults();
        if (defaults.stringForKey("reviewOfferedForBuild") == build) return;
        const auto id = bundle.objectForInfoDictionaryKey("CFBundleIdentifier").value_or("com.quillmere.tavrin");
        if (gui.showInformationBar(
                NSLocalizedString("Do you like Tavrin? Rate it in your software centre."),
                NSLocalizedString("Rate Tavrin"),
                [id] { UIApplication::sharedApplication().openURL_options_completionHandler("appstream:" + id); }))
            defaults.setObject(build, "reviewOfferedForBuild");
    });
}

void AppDelegate::followKeyWindowScreen() {
    applyScreenFacts(UIScreenFactsOfKeyWindow());
    NSNotificationCenter::defaultCenter().addObserver(
        this, UIScreenModeDidChangeNotification, nullptr,
        [this](const NSNotification&) { applyScreenFacts(UIScreenFactsOfKeyWindow()); });
}

NSUserDefaults& AppDelegate::userDefaults() const {
    return options_.defaults ? *options_.defaults : NSUserDefaults::standardUserDefaults();
}

void AppDelegate::updateLaunchCounter() {
    const auto current = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");
    userDefaults().update([&](NSUserDefaultsEditor& editor) {
        // A count that is negative or not a whole number is no count: the launch counts as a first one.
        const auto count = editor.wholeNumberForKey("launchCount");
        const auto storedBuild = editor.stringForKey("buildNo");
        const bool sameBuild = storedBuild && current && *storedBuild == *current && count && *count >= 0;
        editor.setInteger(sameBuild ? (*count == INT64_MAX ? *count : *count + 1) : 0, "launchCount");
        if (current) editor.setObject(*current, "buildNo");
    });
}

bool AppDelegate::application_didFinishLaunchingWithOptions(UIApplication&) {
    auto& center = NSNotificationCenter::defaultCenter();

    // 1-2. launch counter
    if (options_.countLaunchInBackground) {
        launchCounting_ = std::thread([this] { updateLaunchCounter(); });
    } else {
        updateLaunchCounter();
    }
    // 3. the probe object; waits for the online refresh of the device record unless asked to stay offline
    if (options_.offline)
        db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    else if (options_.refreshDeadline)
        db = std::make_shared<deviceBase>(*options_.refreshDeadline);
    else
        db = std::make_shared<deviceBase>();
    // 4. usage analytics
    Analytics::start();
    // 5. the split view is wired by the windowed application's root container when its view loads.
    // 6. metric flag, read once
    usesMetricSystem = NSLocale::currentLocale().usesMetricSystem();
    // 7. the empty overview list
    setOverviewItems(std::make_shared<ItemList>());
    // 8. network refresher, registered before the monitor exists
    center.addObserver(this, kReachabilityChangedNotification, nullptr,
                       [this](const NSNotification& n) { checkNetworkStatus(&n); });
    // 9. the reachability monitor, started, and its status read once
    internetReachable = Reachability::reachabilityForInternetConnection();
    internetReachable->startNotifier();
    const long status = internetReachable->currentReachabilityStatus();
    // 10. the catalogue
    buildCatalogue(status);
    // 11. the uptime timer
    uptimeTimer = NSTimer::scheduledTimerWithTimeInterval(options_.uptimeInterval, true,
                                                          [this](NSTimer& timer) { refreshUptime(&timer); });
    // 12. the power-source listener, observed before it starts
    auto& listener = UIDeviceThread::sharedUIDevice();
    center.addObserver(this, UIDeviceThreadNotification, nullptr,
                       [this](const NSNotification& n) { powerListenerUpdated(n); });
    listener.startListener();
    // 13. battery observers
    for (const char* name :
         {UIDeviceBatteryLevelDidChangeNotification, UIDeviceBatteryStateDidChangeNotification, "checkBatteryStatus"}) {
        center.addObserver(this, name, nullptr, [this](const NSNotification& n) { checkBatteryStatus(&n); });
    }
    // In the window, a refreshed record that arrives after the launch's deadline rewrites the rows in place; the
    // command line reports from the record it had at the deadline.
    if (options_.refreshDeadline && !options_.offline) db->setLateRecordHandler([this] { applyRefreshedRecord(); });
    // 14.
    return true;
}
