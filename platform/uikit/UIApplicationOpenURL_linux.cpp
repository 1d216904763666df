// Opening a URL through the desktop: xdg-open with the URL as its one argument (no shell). Whether it could be
// started (xdg-utils installed) is known at once; a thread of its own then waits for it a few seconds, and an opener
// that ends with an error by then is a failure the caller hears of on the main queue. One still running by then (it
// runs the browser itself) counts as handed over, and the thread stays to reap it.
#include "UIApplication.h"

#include "dispatch/dispatch.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace {

// How long an opener may take to say it failed before it counts as handed over.
constexpr auto kOpenerVerdictTime = std::chrono::seconds(5);
constexpr auto kOpenerPoll = std::chrono::milliseconds(25);

// The opener's exit status once it ended, or nothing while it still runs. EINTR is asked again.
std::optional<int> exitStatus(pid_t pid, bool wait) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (done == 0) return std::nullopt;
        if (errno != EINTR) return 128;
    }
}

bool openWithDesktop(const std::string& url, std::function<void()> failedLater) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        NSLog("Cannot open %@: xdg-open could not be started (%@)", url, std::string(std::strerror(failed)));
        return false;
    }
    std::thread([pid, url, failedLater = std::move(failedLater)] {
        const auto deadline = std::chrono::steady_clock::now() + kOpenerVerdictTime;
        std::optional<int> status;
        while (!(status = exitStatus(pid, false)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kOpenerPoll);
        if (status && *status != 0) {
            NSLog("Cannot open %@: xdg-open ended with status %@", url, std::to_string(*status));
            if (failedLater) dispatch_async(dispatch_get_main_queue(), failedLater);
        }
        if (!status) exitStatus(pid, true);
    }).detach();
    return true;
}

} // namespace

void UIApplication::setURLOpener(URLOpener opener) { urlOpener_ = std::move(opener); }

void UIApplication::openURL_options_completionHandler(std::string_view text, std::function<void(bool)> completion,
                                                      std::function<void()> failedLater) {
    const auto url = NSURL::URLWithString(text);
    // Only absolute URLs reach the desktop, so that no text can pose as an option or a local file name.
    bool opened = false;
    if (url && !url->absoluteString().empty() && url->absoluteString().front() != '-') {
        opened = urlOpener_ ? urlOpener_(url->absoluteString())
                            : openWithDesktop(url->absoluteString(), std::move(failedLater));
    }
    if (completion) completion(opened);
}
