// The application loop on Qt.
#include "UIApplication.h"
#include "UIKitGui.h"

#include "foundation/NSLog.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

UIApplication& UIApplication::sharedApplication() {
    static UIApplication application;
    return application;
}

void UIApplication::terminateWithStatus(int status) {
    if (auto* app = QCoreApplication::instance()) {
        if (delegate_) delegate_->applicationWillTerminate(*this);
        app->exit(status);
    }
}

bool UIApplicationHasDisplay() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(var);
        if (value && *value) return true;
    }
    return false;
}

int UIApplicationMain(int argc, char** argv, UIApplicationDelegate& delegate, UIApplicationKind kind,
                      std::function<void(UIApplication&)> afterLaunch) {
    std::unique_ptr<QCoreApplication> app;
    if (kind == UIApplicationKind::Windowed) {
        std::string error;
        const auto* gui = UIKitGuiModuleLoad(&error);
        if (!gui) {
            NSLog("The windowed application cannot start: %@", error);
            return 1;
        }
        app.reset(gui->createApplication(argc, argv));
    } else {
        // Without windows the loop runs on Qt's own POSIX event dispatcher, which starts faster than the GLib one;
        // nothing here needs GLib's main context. Threads made later take the same kind.
        if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    auto& application = UIApplication::sharedApplication();
    application.setDelegate(&delegate);
    QTimer::singleShot(0, app.get(), [&] {
        delegate.application_didFinishLaunchingWithOptions(application);
        if (afterLaunch) afterLaunch(application);
    });
    int status = app->exec();
    application.setDelegate(nullptr);
    return status;
}
