// The sendmail route: the message on the standard input of "sendmail -i -- <recipient>", with the local line end
// (LF) that such programs expect. -i keeps a line holding a single dot from ending the message; "--" keeps a
// recipient from being read as an option. The program holds its own account; its exit status says whether it took
// the message, and its first line of output says why not.
#include "MailTransport.h"

#include "foundation/Settings.h"
#include "host/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

NSError sendFailure(std::string description) {
    return NSError{MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed, std::move(description)};
}

std::string withLocalLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::chrono::milliseconds timeout() { return Settings::shared().requestTimeout(); }

// The program's first line of output, for the log: up to the first line break of any kind, at most 300 bytes.
std::string firstLine(const std::string& output) {
    std::string line = output.substr(0, output.find_first_of("\r\n"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.substr(0, 300);
}

// The program runs with a clean environment: what it needs to find itself, its user, language, time zone and its
// own configuration, password store or agent; nothing of Tavrin's own (TAVRIN_SMTP_PASSWORD belongs to the SMTP
// route) and no proxy setting, whose address may carry a password.
std::vector<std::string> mailProgramEnvironment() {
    static constexpr std::string_view kPassed[] = {"PATH",          "HOME",
                                                   "USER",          "LOGNAME",
                                                   "SHELL",         "LANG",
                                                   "LANGUAGE",      "TZ",
                                                   "TMPDIR",        "XDG_CONFIG_HOME",
                                                   "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                                   "GNUPGHOME",     "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::string> passed;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (name.size() == text.size()) continue;
        if (name.starts_with("LC_") || std::find(std::begin(kPassed), std::end(kPassed), name) != std::end(kPassed))
            passed.emplace_back(text);
    }
    if (std::none_of(passed.begin(), passed.end(), [](const std::string& e) { return e.starts_with("PATH="); }))
        passed.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    return passed;
}

// Writing to a program that has stopped reading raises SIGPIPE; while this lives the write fails with EPIPE
// instead, and a signal left pending is taken before the old mask returns.
class PipeSignalBlock {
public:
    PipeSignalBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalBlock() {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipe_, previous_;
};

} // namespace

std::optional<NSError> MailTransportSendSendmail(const std::filesystem::path& program, const MIMEMessage& message) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return sendFailure("The mail program could not be started: no pipe");
    host::UniqueFd inputRead(input[0]), inputWrite(input[1]);
    if (pipe2(output, O_CLOEXEC) != 0) return sendFailure("The mail program could not be started: no pipe");
    host::UniqueFd outputRead(output[0]), outputWrite(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDERR_FILENO);
    const std::string programText = program.string();
    std::string recipient = message.envelopeTo;
    std::vector<char*> argv{const_cast<char*>(programText.c_str()), const_cast<char*>("-i"), const_cast<char*>("--"),
                            recipient.data(), nullptr};
    // The program starts with no signal blocked and SIGPIPE at its default, whatever this thread or the process
    // (the web engine ignores SIGPIPE) has set; a program that writes to a closed pipe then ends as it expects.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment = mailProgramEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv.data(), envp.data());
    // A program that is still open for writing somewhere (just installed or replaced, or its writer's descriptor
    // copied into a child that another thread forked at that moment) cannot be run; that passes within moments.
    for (int attempt = 0; spawned == ETXTBSY && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        spawned = posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    inputRead.reset();
    outputWrite.reset();
    if (spawned != 0)
        return sendFailure("The mail program " + programText + " could not be started: " + std::strerror(spawned));

    PipeSignalBlock noPipeSignal;
    const std::string body = withLocalLineEnds(message.text);
    std::string_view pending = body;
    std::string said;
    fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);
    fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + timeout();
    int status = 0;
    bool exited = false;
    while (!exited) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return sendFailure("The mail program " + programText + " did not finish in time");
        }
        pollfd fds[2] = {{outputRead.get(), POLLIN, 0}, {inputWrite.get(), POLLOUT, 0}};
        poll(fds, inputWrite ? 2 : 1, 50);
        if (fds[0].revents) {
            char buffer[4096];
            const ssize_t n = read(outputRead.get(), buffer, sizeof buffer);
            if (n > 0 && said.size() < 65536) said.append(buffer, static_cast<size_t>(n));
        }
        if (inputWrite && fds[1].revents) {
            const ssize_t n = write(inputWrite.get(), pending.data(), pending.size());
            if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
            // Done, or the program stopped reading: the end of input lets it finish and say why.
            if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) inputWrite.reset();
        }
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    // What the program wrote before it ended; a helper it left running may keep the pipe open, so no wait for EOF.
    char buffer[4096];
    ssize_t n;
    while (said.size() < 65536 && (n = read(outputRead.get(), buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<size_t>(n));

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (!pending.empty()) return sendFailure("The mail program " + programText + " did not read the whole message");
        return std::nullopt;
    }
    std::string description = "The mail program " + programText +
                              (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                                 : std::string(" was stopped by a signal"));
    if (const auto line = firstLine(said); !line.empty()) description += ": " + line;
    return sendFailure(description);
}
