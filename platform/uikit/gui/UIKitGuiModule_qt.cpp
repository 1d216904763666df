// The windowed module: everything that needs Qt's GUI libraries. The program loads it only for the windowed
// application (UIKitGui.h).
#include "../UIKitGui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

QCoreApplication* createApplication(int& argc, char** argv) {
    // The web engine (libtavrin-webkit.so, loaded when the report screen first opens) shares OpenGL contexts,
    // which must be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return new QApplication(argc, argv);
}

bool primaryScreenWidth(double* width) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    *width = screen->size().width();
    return true;
}

const UIKitGuiModule kModule{createApplication, primaryScreenWidth};

} // namespace

extern "C" __attribute__((visibility("default"))) const UIKitGuiModule* tavrinGuiModule() { return &kModule; }
