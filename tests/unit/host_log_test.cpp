// Where log lines go: the system log always, standard error only when asked for (--verbose, TAVRIN_LOG=stderr) or
// when no system log listens; captures see every line whatever the destination. The debug channel: off by default,
// each reason once while on.
#include "host/DebugLog.h"
#include "host/HostLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each row gives logDestinations its three inputs: the verbose flag, the TAVRIN_LOG value and
// whether a system log socket exists. It also gives the expected standard error choice. The system
// log is expected on in every row, even the row without a socket; TAVRIN_LOG values other than
// stderr and debug leave standard error off.
TEST(HostLogDestinations, StandardErrorOnlyWhenAskedOrWithoutASystemLog) {
    struct Case {
        const char* name;
        bool verbose;
        const char* variable;
        bool socket;
        bool standardError;
    } cases[] = {
        {"a normal run with a system log", false, "", true, false},
        {"--verbose", true, "", true, true},
        {"TAVRIN_LOG=stderr", false, "stderr", true, true},
        {"TAVRIN_LOG=debug", false, "debug", true, true},
        {"another TAVRIN_LOG value", false, "syslog", true, false},
        {"no system log socket", false, "", false, true},
        {"both asked", true, "stderr", false, true},
    };
    for (const auto& c : cases) {
        const auto to = logDestinations(c.verbose, c.variable, c.socket);
        EXPECT_TRUE(to.systemLog) << c.name;
        EXPECT_EQ(to.standardError, c.standardError) << c.name;
    }
}

TEST(HostLogDebugChannel, OffItMakesNoTextOnItSaysEachReasonOnce) {
    // Turns the channel off when the test scope ends, so the test leaves the channel off for later
    // tests in the same process, which rely on the off default checked below.
    struct ChannelOff {
        ~ChannelOff() { setDebugLogging(false); }
    } channelOff;
    LogCapture log;
    int made = 0;
    // Counts each time the reason's text is built. debugLog takes this callable rather than a
    // string, so building the text can be skipped while the channel is off.
    auto reason = [&] {
        ++made;
        return std::string("camera /dev/video2: not a capture device");
    };

    EXPECT_FALSE(debugLoggingEnabled()) << "off by default";
    debugLog(reason);
    debugLogLine("said directly while off");
    EXPECT_EQ(made, 0) << "off, the reason's text is never made";

    setDebugLogging(true);
    debugLog(reason);
    debugLog(reason);
    debugLogLine("Battery \"BAT1\": not present");
    EXPECT_EQ(made, 2) << "the text is made on each call; the line is logged once";
    setDebugLogging(true); // switched on again: the reasons are said afresh
    debugLog(reason);
    // Once off again, the repeat below adds nothing, so the capture ends with the third expected
    // line.
    setDebugLogging(false);
    debugLog(reason);
    // The "debug: " prefix is expected both on the reason built by the callable and on the line
    // given directly.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug: camera /dev/video2: not a capture device",
                                                     "debug: Battery \"BAT1\": not present",
                                                     "debug: camera /dev/video2: not a capture device"}));
}

// Standard error redirected to a file for the life of the object.
class CapturedStandardError {
public:
    // Flushes stderr first so text buffered before the redirect is not written into the file. It
    // then keeps a duplicate of descriptor 2 for restoring and points descriptor 2 at the
    // truncated file. The file's own descriptor is closed because descriptor 2 now holds the file
    // open.
    explicit CapturedStandardError(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStandardError() { restore(); }
    // Restores first, which flushes and detaches the file, so the read sees every byte written.
    // Afterwards the destructor finds saved_ at -1 and does nothing.
    std::string text() {
        restore();
        return testsupport::readFile(file_);
    }

private:
    // Runs at most once: saved_ is set to -1 after the original descriptor is put back and closed.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

// A listening datagram socket at a path, as the system log's is.
class ListeningSocket {
public:
    // Binds a Unix datagram socket to the path, copied with snprintf, which cuts it at the size of
    // sun_path. bound_ records whether bind succeeded so the test can assert it.
    explicit ListeningSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~ListeningSocket() { ::close(fd_); }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(HostLogDestinations, ANormalRunKeepsLogLinesOffTheTerminalAndCapturesStillSeeThem) {
    testsupport::TempDir dir;
    ListeningSocket systemLog(dir.path() / "log");
    ASSERT_TRUE(systemLog.bound());
    // Puts the default socket path and the verbose flag back when the test ends, so later tests
    // see the defaults.
    struct Restore {
        ~Restore() {
            setSystemLogSocketPath("/dev/log");
            setVerboseLogging(false);
        }
    } restore;
    // TAVRIN_LOG is cleared for the test. The first block expects a silent standard error, which a
    // stderr or debug value in the environment would break.
    testsupport::ScopedEnvironment environment("TAVRIN_LOG", nullptr);
    LogCapture capture(false);

    // From here hostLogLine finds the bound socket, so standard error is written only when a block
    // asks for it.
    setSystemLogSocketPath(dir.path() / "log");
    {
        CapturedStandardError err(dir.path() / "quiet.txt");
        hostLogLine("activity 1: Exit");
        EXPECT_EQ(err.text(), "") << "a system log listens: the terminal stays quiet";
    }
    {
        testsupport::ScopedEnvironment asked("TAVRIN_LOG", "stderr");
        CapturedStandardError err(dir.path() / "variable.txt");
        hostLogLine("asked by the environment");
        EXPECT_EQ(err.text(), "asked by the environment\n");
    }
    {
        setVerboseLogging(true);
        CapturedStandardError err(dir.path() / "verbose.txt");
        hostLogLine("asked by --verbose");
        EXPECT_EQ(err.text(), "asked by --verbose\n");
        // Switched off inside the block, so the remaining blocks depend on the socket path alone.
        setVerboseLogging(false);
    }
    {
        setSystemLogSocketPath(dir.path() / "absent");
        CapturedStandardError err(dir.path() / "nolog.txt");
        hostLogLine("nowhere else to go");
        EXPECT_EQ(err.text(), "nowhere else to go\n");
    }
    {
        // A plain file where the socket should be is no system log either.
        setSystemLogSocketPath(dir.write("file", "not a socket"));
        CapturedStandardError err(dir.path() / "file.txt");
        hostLogLine("not a socket");
        EXPECT_EQ(err.text(), "not a socket\n");
    }
    // The capture holds every line from all five blocks, including the first, which never reached
    // standard error.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"activity 1: Exit", "asked by the environment",
                                                         "asked by --verbose", "nowhere else to go", "not a socket"}));
}

} // namespace
