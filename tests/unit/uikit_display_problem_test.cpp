// Whether the windowed application has a display that answers, before the toolkit (which ends the process when it
// cannot connect) is started: a platform chosen by name, a Wayland compositor's socket, an X server.
#include "uikit/UIApplication.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace {

using ::testing::HasSubstr;

// A compositor's socket: listening, as a Wayland display's is.
class ListeningSocket {
public:
    // The path is copied into sun_path with snprintf, which cuts it to fit and always ends it with
    // a NUL.
    explicit ListeningSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // listening_ is true only when both bind and listen succeed, and the test asserts it
        // before relying on the socket.
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() { ::close(fd_); }
    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

TEST(DisplayProblem, ADisplayCountsOnlyWhenItAnswers) {
    testsupport::TempDir runtime;
    ListeningSocket compositor(runtime.path() / "wayland-7");
    ASSERT_TRUE(compositor.listening());
    // This is a regular file named like a display, so a name that exists but takes no connection
    // is told apart from an absent one.
    runtime.write("wayland-dead", "a file, not a socket");
    // This full path serves the case that gives WAYLAND_DISPLAY as a path rather than as a name
    // under XDG_RUNTIME_DIR.
    const std::string live = (runtime.path() / "wayland-7").string();
    struct Case {
        const char* name;
        const char* platform;
        const char* wayland;
        const char* x;
        std::optional<std::string> mentions; // nothing: the display answers
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an offscreen platform", "offscreen", nullptr, nullptr, std::nullopt},
        {"a live compositor by name", nullptr, "wayland-7", nullptr, std::nullopt},
        {"a live compositor by path", nullptr, live.c_str(), nullptr, std::nullopt},
        {"a compositor that is gone", nullptr, "wayland-dead", nullptr, "wayland-dead does not answer"},
        {"an absent compositor", nullptr, "wayland-none", nullptr, "wayland-none does not answer"},
        {"an X display nobody serves", nullptr, nullptr, ":397", ":397 does not answer"},
        {"a dead compositor and a silent X display", nullptr, "wayland-dead", ":397", ":397 does not answer"},
        {"X asked for by name, and silent", "xcb", "wayland-7", ":397", ":397 does not answer"},
    };
    for (const auto& c : cases) {
        // Each case sets all four variables for its own scope. A null entry must leave the
        // variable unset for the "nothing set" case to hold. A bare Wayland name is found under
        // XDG_RUNTIME_DIR, where only the temp directory's socket lives.
        testsupport::ScopedEnvironment environment{{"QT_QPA_PLATFORM", c.platform},
                                                   {"WAYLAND_DISPLAY", c.wayland},
                                                   {"DISPLAY", c.x},
                                                   {"XDG_RUNTIME_DIR", runtime.path().c_str()}};
        // When the compositor is dead and DISPLAY is also set, the problem names the X display. A
        // platform of xcb chooses X even with a live compositor, so only the silent X server is
        // reported.
        const auto problem = UIApplicationDisplayProblem();
        if (!c.mentions) {
            EXPECT_EQ(problem, std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(problem.has_value()) << c.name;
            EXPECT_THAT(*problem, HasSubstr(*c.mentions)) << c.name;
            // Every problem must fit on a single line.
            EXPECT_EQ(problem->find('\n'), std::string::npos) << c.name << ": one line";
        }
    }
}

} // namespace
