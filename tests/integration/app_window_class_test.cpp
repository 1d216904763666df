// The windowed application on a real X server (Xvfb, started by the test on a local socket only): its window
// carries the class that the desktop entry's StartupWMClass names, so that a desktop groups the window with its
// launcher, and asks the window manager for the window's minimum size.
#include "TestSupport.h"

#include "foundation/NSBundle.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

extern char** environ;

namespace {

// A process of the test's own, ended (SIGTERM, then SIGKILL) when the test is done with it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts the program (found on PATH) with the environment entries added; its output goes to /dev/null (its
    // standard error to errorFile when one is named), and descriptor 3 is the given one when it is not -1.
    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
               int descriptor3 = -1, const std::string& errorFile = "") {
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = extraEnvironment;
        for (char** e = environ; *e; ++e) env.emplace_back(*e); // earlier entries win
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
        return spawned == 0;
    }

    // How the program ended ("exited with 1", "killed by signal 6"), or "still running".
    std::string state() {
        if (pid_ <= 0) return "not started";
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return "still running";
        pid_ = -1;
        if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

TEST(AppWindowClass, TheWindowCarriesTheDesktopEntrysWindowClassAndAMinimumSize) {
    const std::string id = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier").value_or("");
    const std::string entry = testsupport::readFile(testsupport::binaryDir() / "packaging" / (id + ".desktop"));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(entry, found, std::regex("\nStartupWMClass=([^\n]*)\n"))) << entry;
    const std::string windowClass = found[1];

    // The X server picks a free display and writes its number to the pipe; it listens on its local socket only.
    int numberPipe[2];
    ASSERT_EQ(::pipe(numberPipe), 0);
    Child server;
    ASSERT_TRUE(
        server.start({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, {}, numberPipe[1]))
        << "Xvfb (package xvfb)";
    ::close(numberPipe[1]);
    std::string number;
    pollfd readable{numberPipe[0], POLLIN, 0};
    while (::poll(&readable, 1, 10000) > 0) {
        char c = 0;
        if (::read(numberPipe[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "the X server did not start";
    const std::string display = ":" + number;

    testsupport::TempDir home;
    home.write("config/tavrin/Settings.json", nlohmann::json{{"updateHost", "127.0.0.1:1"}}.dump());
    Child app;
    ASSERT_TRUE(app.start({(testsupport::binaryDir() / "tavrin").string(), "--device-root",
                           testsupport::deviceFixture("thinkpad-t14").string()},
                          {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=",
                           "HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + (home.path() / "config").string()},
                          -1, (home.path() / "stderr.txt").string()));

    // The window as the X server lists it: id "Tavrin": ("instance" "class"). Its size hints may be set a moment
    // after it is listed, and a native window can be replaced while the first frame is made, so both are read
    // again until they agree or the time is up.
    const std::regex listed(R"re((0x[0-9a-f]+) "Tavrin": \("([^"]*)" "([^"]*)"\))re");
    std::smatch window;
    std::string tree;
    std::string hints;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        tree = testsupport::commandOutput("xwininfo -display " + display + " -root -tree 2>/dev/null");
        if (std::regex_search(tree, window, listed)) {
            hints = testsupport::commandOutput("xprop -display " + display + " -id " + window[1].str() +
                                               " WM_NORMAL_HINTS 2>/dev/null");
            if (hints.find("minimum size: 320 by 320") != std::string::npos) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no window named Tavrin appeared (the application " << app.state()
                                 << "):\n" << tree << "\nits standard error:\n"
                                 << testsupport::readFile(home.path() / "stderr.txt");
    EXPECT_EQ(window[3].str(), windowClass) << "the class half of WM_CLASS";
    EXPECT_EQ(window[2].str(), "tavrin") << "the instance half: the program's name";
    EXPECT_NE(hints.find("minimum size: 320 by 320"), std::string::npos) << hints;
}

} // namespace
