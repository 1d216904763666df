// The test main: a headless Qt platform unless one is set, the application object every run loop needs, and the
// bundle of the build tree. The tests of windows (their executables link GuiTestKind.cpp) get the widget
// application, and a Qt warning fails the test during which it came.
#include "QtWarnings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Ends every process this one started that is still running: the web engine's helper processes outlive an exit
// that skips teardown, and as long as one holds the test's standard output, CTest waits for it until the time-out.
void endChildProcesses() {
    std::multimap<pid_t, pid_t> children; // parent -> child
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the command name may hold spaces and parentheses, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent) children.emplace(static_cast<pid_t>(parent), std::stoi(name));
    }
    std::vector<pid_t> pending{getpid()};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            ::kill(it->second, SIGKILL);
            pending.push_back(it->second);
        }
    }
}

} // namespace

// Defined by GuiTestKind.cpp, which only the tests of windows link.
extern const bool tavrinTestsOfWindows __attribute__((weak));

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    // Tests of windows need the widget application; the others are content with the core one.
    const bool gui = &tavrinTestsOfWindows != nullptr && tavrinTestsOfWindows;
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        // The web engine, loaded later as a module, shares OpenGL contexts; that must be said before the
        // application object exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(argc, argv);
        testsupport::failTestsOnQtWarnings();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    int status = RUN_ALL_TESTS();
    std::fflush(nullptr);
    endChildProcesses();
    std::_Exit(status); // threads that live for the whole process are not torn down
}
