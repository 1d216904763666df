// The windowed module's table: the widget application, the screen's width, and the main window made from the
// layout resource "Main".
#include "UIKitPrivate.h"

#include "uikit/UIApplication.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "storekit/SKStoreReviewController.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace uikitgui {

namespace {

QCoreApplication* createApplication(int& argc, char** argv) {
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName("Tavrin");
    if (const auto id = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier"))
        QGuiApplication::setDesktopFileName(QString::fromStdString(*id));
    return app;
}

bool primaryScreenWidth(double* width) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    *width = screen->size().width();
    return true;
}

bool showMainWindow(std::string* error) {
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    auto root = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
    if (!root) {
        if (error) *error = "the layout Main has no usable initial scene";
        return false;
    }
    // The window lives until the process ends, as everything launch makes does.
    auto* window = new UIWindow;
    window->setRootViewController(root);
    installReviewRequestBar(*window);
    // For measuring the start-up (benchmark, tests): the process ends as soon as the first frame is on screen,
    // without the windows' teardown, as the command-line modes end.
    if (const char* exitAfterFirstFrame = std::getenv("TAVRIN_EXIT_AFTER_FIRST_FRAME");
        exitAfterFirstFrame && *exitAfterFirstFrame == '1') {
        window->setFirstFrameHandler([] {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    }
    window->makeKeyAndVisible();
    return true;
}

const UIKitGuiModule kModule{createApplication, primaryScreenWidth, showMainWindow};

} // namespace

const UIKitGuiModule& moduleTable() { return kModule; }

void installReviewRequestBar(UIWindow& window) {
    SKStoreReviewController::setRequestHandler([&window] {
        auto& bundle = NSBundle::mainBundle();
        const auto build = bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("");
        auto& defaults = NSUserDefaults::standardUserDefaults();
        if (defaults.stringForKey("reviewOfferedForBuild") == build) return;
        defaults.setObject(build, "reviewOfferedForBuild");
        const auto id = bundle.objectForInfoDictionaryKey("CFBundleIdentifier").value_or("com.quillmere.tavrin");
        window.showInformationBar(
            NSLocalizedString("Do you like Tavrin? Rate it in your software centre."), NSLocalizedString("Rate Tavrin"),
            [id] { UIApplication::sharedApplication().openURL_options_completionHandler("appstream:" + id); });
    });
}

} // namespace uikitgui
