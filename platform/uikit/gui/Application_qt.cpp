// The windowed module's table: the widget application, the screen's width, and the main window made from the
// layout resource "Main".
#include "UIKitPrivate.h"

#include "uikit/UIApplication.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace uikitgui {

void nameApplication() {
    auto& bundle = NSBundle::mainBundle();
    QGuiApplication::setApplicationName(
        QString::fromStdString(bundle.objectForInfoDictionaryKey("CFBundleName").value_or("Tavrin")));
    if (const auto id = bundle.objectForInfoDictionaryKey("CFBundleIdentifier"))
        QGuiApplication::setDesktopFileName(QString::fromStdString(*id));
}

namespace {

QCoreApplication* createApplication(int& argc, char** argv) {
    // The web engine (libtavrin-webkit.so, loaded when the report screen first opens) shares OpenGL contexts,
    // which must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* app = new QApplication(argc, argv);
    nameApplication();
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

bool showInformationBar(const std::string& message, const std::string& actionTitle, std::function<void()> action) {
    UIWindow* window = UIWindow::keyWindow();
    if (!window) return false;
    window->showInformationBar(message, actionTitle, std::move(action));
    return true;
}

bool keyWindowScreenFacts(UIScreenFacts* facts) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const auto screen = UIScreen::mainScreen().facts();
    if (!screen) return false;
    *facts = *screen;
    return true;
}

const UIKitGuiModule kModule{createApplication, primaryScreenWidth, showMainWindow, showInformationBar,
                             keyWindowScreenFacts};

} // namespace

const UIKitGuiModule& moduleTable() { return kModule; }

} // namespace uikitgui
