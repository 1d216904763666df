// What a hostile captured device can put on the user's terminal: nothing raw. A DMI product name that sets the
// terminal's title and clears its screen, and a right-to-left override, reach standard output (on a terminal, in
// every format) and the log lines on standard error only as visible escapes; written to a file or a pipe, the
// report keeps its exact bytes.
#include "ProcessRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kHostileName = "Evil\x1b]0;PWNED\x07\x1b[2J\xe2\x80\xae\xe2\x80\xa8";

// A pseudo-terminal whose far end stands in for the user's terminal: run() hands its name to the program as
// standard output and collects what arrives.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        // Held open so that the terminal outlives the program; raw, so that line endings arrive as written.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return slave_ >= 0; }

    testsupport::ProcessResult run(const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment, std::string& shown) {
        std::atomic<bool> done{false};
        std::thread reader([&] {
            char buffer[4096];
            while (true) {
                pollfd ready{master_, POLLIN, 0};
                if (::poll(&ready, 1, 50) <= 0) {
                    if (done) break;
                    continue;
                }
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n <= 0) break;
                shown.append(buffer, static_cast<size_t>(n));
            }
        });
        auto result = testsupport::runProgram("tavrin", arguments, environment, name_);
        done = true;
        reader.join();
        return result;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

class TerminalOutput : public ::testing::Test {
protected:
    testsupport::TempDir home;
    fs::path root = home.path() / "device";
    std::map<std::string, std::string> environment;

    void SetUp() override {
        fs::copy(testsupport::deviceFixture("thinkpad-t14"), root, fs::copy_options::recursive);
        fs::remove(root / "sys/class/dmi/id/product_name");
        home.write("device/sys/class/dmi/id/product_name", kHostileName + "\n");
        environment = {{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                       {"HOME", home.path().string()},
                       {"LC_ALL", "en_US.UTF-8"},
                       {"TZ", "UTC"},
                       {"TAVRIN_LOG", "stderr"}};
    }
    std::vector<std::string> arguments(const std::string& format) const {
        return {"report", "--offline", "--format", format, "--device-root", root.string()};
    }
};

TEST_F(TerminalOutput, EveryFormatOnATerminalShowsControlsAsEscapes) {
    for (const char* format : {"html", "text", "json"}) {
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.ok());
        std::string shown;
        const auto result = terminal.run(arguments(format), environment, shown);
        EXPECT_EQ(result.status, 0) << format << result.err;
        EXPECT_THAT(shown, HasSubstr("Evil")) << format;
        EXPECT_THAT(shown, Not(HasSubstr("\x1b"))) << format;
        EXPECT_THAT(shown, Not(HasSubstr("\x07"))) << format;
        EXPECT_THAT(shown, Not(HasSubstr("\xe2\x80\xae"))) << format;
        EXPECT_THAT(shown, Not(HasSubstr("\xe2\x80\xa8"))) << format;
        EXPECT_THAT(shown, HasSubstr("\\u{202e}")) << format;
        if (std::string_view(format) != "html") // the HTML document has no line breaks of its own
            EXPECT_THAT(shown, HasSubstr("\n  ")) << format << ": the document's own line breaks stay";
        // The log line that names the device.
        EXPECT_THAT(result.err, HasSubstr("Evil\\x1b]0;PWNED\\x07\\x1b[2J\\u{202e}\\u{2028}")) << format;
        EXPECT_THAT(result.err, Not(HasSubstr("\x1b"))) << format;
    }
}

TEST_F(TerminalOutput, TextIsEscapedWhereverItGoesAndOtherFormatsKeepTheirBytesOffTheTerminal) {
    const auto text = testsupport::runProgram("tavrin", arguments("text"), environment);
    EXPECT_THAT(text.out, HasSubstr("Evil\\x1b]0;PWNED\\x07\\x1b[2J\\u{202e}\\u{2028}"));
    const auto html = testsupport::runProgram("tavrin", arguments("html"), environment);
    EXPECT_THAT(html.out, HasSubstr(kHostileName)) << "a pipe gets the document itself";
    auto saved = arguments("html");
    saved.insert(saved.end(), {"--output", (home.path() / "report.html").string()});
    EXPECT_EQ(testsupport::runProgram("tavrin", saved, environment).status, 0);
    EXPECT_THAT(testsupport::readFile(home.path() / "report.html"), HasSubstr(kHostileName));
    EXPECT_THAT(html.err, Not(HasSubstr("\x1b")));
}

} // namespace
