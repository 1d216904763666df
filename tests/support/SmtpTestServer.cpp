// Runs the python SMTP server as a child process and reads back what it received.
#include "SmtpTestServer.h"

#include "HttpsTestServer.h"
#include "TestSupport.h"
#include "host/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace testsupport {

// certificate is declared first, so its files exist before the constructor passes them to the
// script.
struct SmtpTestServer::Impl {
    HttpsTestServer certificate; // only for its throwaway certificate and key; never started
    TempDir out;
    Options options;
    pid_t pid = -1;
    int port = 0;
};

std::filesystem::path SmtpTestServer::python() { return "/usr/bin/python3"; }

// Starts the script and blocks until its first line arrives, which must begin with PORT and the
// port it listens on. It waits up to 30 seconds; otherwise it kills the child and throws.
SmtpTestServer::SmtpTestServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    // A proxy configured in the environment must not carry connections meant for this loopback server.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/tests/support/smtp_test_server.py";
    const std::string interpreter = python().string();
    std::vector<std::string> args{interpreter, script, "--out", impl_->out.path().string()};
    // Each mode and TLS choice maps to the script's option word; any mode not named before it is
    // passed as echo-auth.
    args.insert(args.end(), {"--mode", options.mode == Mode::Accept   ? "accept"
                                       : options.mode == Mode::Refuse ? "refuse"
                                       : options.mode == Mode::Silent ? "silent"
                                       : options.mode == Mode::SilentAfterData ? "silent-after-data"
                                                                      : "echo-auth"});
    args.insert(args.end(), {"--tls", options.tls == Tls::None       ? "none"
                                      : options.tls == Tls::Implicit ? "implicit"
                                                                     : "starttls"});
    // With TLS the script presents the throwaway certificate and key of the unstarted
    // HttpsTestServer, so clients trust it through caFile.
    if (options.tls != Tls::None)
        args.insert(args.end(),
                    {"--cert", impl_->certificate.caFile().string(), "--key", impl_->certificate.keyFile().string()});
    if (!options.password.empty()) args.insert(args.end(), {"--password", options.password});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("SmtpTestServer: pipe");
    host::UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. The copy made by dup2 does not
    // carry O_CLOEXEC, so it survives the exec.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int spawned = posix_spawn(&impl_->pid, interpreter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end at once. read then sees end of file when the child exits
    // or closes its output, instead of waiting for the deadline.
    writeEnd.reset();
    if (spawned != 0) throw std::runtime_error("SmtpTestServer: cannot start " + interpreter);

    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{readEnd.get(), POLLIN, 0};
        // Polls in 200 ms steps so the 30-second deadline is checked even while the child prints
        // nothing.
        if (::poll(&fd, 1, 200) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    // The first output must begin with PORT: a line of PORT 2525 gives port 2525, as atoi stops at
    // the newline.
    if (said.rfind("PORT ", 0) != 0) {
        ::kill(impl_->pid, SIGKILL);
        ::waitpid(impl_->pid, nullptr, 0);
        impl_->pid = -1;
        throw std::runtime_error("SmtpTestServer: the server did not start (is python3-aiosmtpd installed?)");
    }
    impl_->port = std::atoi(said.c_str() + 5);
}

// Kills the child outright and reaps it. A server whose start failed already has pid -1 and is
// skipped.
SmtpTestServer::~SmtpTestServer() {
    if (impl_->pid > 0) {
        ::kill(impl_->pid, SIGKILL);
        ::waitpid(impl_->pid, nullptr, 0);
    }
}

// Implicit TLS uses the smtps scheme. STARTTLS and plain connections both use smtp, the upgrade
// being negotiated within the session.
std::string SmtpTestServer::url() const {
    return std::string(impl_->options.tls == Tls::Implicit ? "smtps" : "smtp") +
           "://127.0.0.1:" + std::to_string(impl_->port);
}

std::filesystem::path SmtpTestServer::caFile() const { return impl_->certificate.caFile(); }

// Reads numbered pairs, 1.json with 1.eml, then 2.json with 2.eml and so on. It stops at the first
// number whose envelope does not parse to a JSON object; parse is called without exceptions, so a
// bad envelope ends the list instead of throwing.
std::vector<SmtpTestServer::Delivery> SmtpTestServer::deliveries() const {
    std::vector<Delivery> found;
    for (int n = 1;; ++n) {
        const auto base = impl_->out.path() / std::to_string(n);
        const auto envelope = nlohmann::json::parse(readFile(base.string() + ".json"), nullptr, false);
        if (!envelope.is_object()) break;
        Delivery delivery;
        delivery.message = readFile(base.string() + ".eml");
        delivery.mailFrom = envelope.value("mail_from", "");
        delivery.recipients = envelope.value("rcpt_tos", std::vector<std::string>{});
        if (envelope["login"].is_string()) delivery.login = envelope["login"].get<std::string>();
        found.push_back(std::move(delivery));
    }
    return found;
}

} // namespace testsupport
