// The test main: a headless Qt platform unless one is set, the application object every run loop needs, and the
// bundle of the build tree.
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    // Tests of windows need the widget application; the others are content with the core one.
    const bool gui = std::strstr(argv[0], "gui_") != nullptr;
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        // The web engine, loaded later as a module, shares OpenGL contexts; that must be said before the
        // application object exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    int status = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(status); // threads that live for the whole process are not torn down
}
