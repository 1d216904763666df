// Opening a URL through the desktop: xdg-open, started without a shell, with the URL as its one argument. The
// program is not waited for on the calling thread; a small thread reaps it.
#include "UIApplication.h"

#include "foundation/NSLog.h"
#include "foundation/NSURL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

bool openWithDesktop(const std::string& url) {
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
        NSLog("Cannot open %@: xdg-open could not be started", url);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

void UIApplication::setURLOpener(URLOpener opener) { urlOpener_ = std::move(opener); }

void UIApplication::openURL_options_completionHandler(std::string_view text, std::function<void(bool)> completion) {
    const auto url = NSURL::URLWithString(text);
    // Only absolute URLs reach the desktop, so that no text can pose as an option or a local file name.
    bool opened = false;
    if (url && !url->absoluteString().empty() && url->absoluteString().front() != '-') {
        opened = urlOpener_ ? urlOpener_(url->absoluteString()) : openWithDesktop(url->absoluteString());
    }
    if (completion) completion(opened);
}
