// Opening a URL through the desktop: xdg-open with the URL as its one argument, started in the background by a
// shell that ends at once, so that no thread waits for it and nothing is left to reap.
#include "UIApplication.h"

#include "foundation/NSLog.h"
#include "foundation/NSURL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

bool openWithDesktop(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A shell starts xdg-open in the background and ends at once, so the opener (which may run as long as the
    // browser it starts) is no child of ours and nothing has to wait for it; the URL is the shell's argument,
    // never part of its script.
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string script = "command -v xdg-open >/dev/null 2>&1 || exit 127; xdg-open \"$1\" &";
    std::string name = "tavrin-open";
    std::string argument = url;
    char* argv[] = {shell.data(), option.data(), script.data(), name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!failed) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        NSLog("Cannot open %@: xdg-open could not be started", url);
        return false;
    }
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
