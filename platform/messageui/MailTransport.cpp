// Choosing the transport from the settings and the system, and running a transfer off the main thread.
#include "MailTransport.h"

#include "dispatch/dispatch.h"
#include "foundation/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

constexpr const char* kSystemSendmail = "/usr/sbin/sendmail";

std::mutex sendmailMutex;
std::filesystem::path sendmailOverride;

std::filesystem::path sendmailProgram() {
    std::lock_guard lock(sendmailMutex);
    return sendmailOverride.empty() ? std::filesystem::path(kSystemSendmail) : sendmailOverride;
}

bool isSMTPURL(const std::string& url) {
    for (std::string_view scheme : {"smtps://", "smtp://"}) {
        if (url.size() > scheme.size() && url.compare(0, scheme.size(), scheme) == 0) {
            const char first = url[scheme.size()];
            return first != '/' && first != ':' && first != '@';
        }
    }
    return false;
}

std::string localSender() {
    std::string login;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) login = entry->pw_name;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "localhost");
    const std::string address = (login.empty() ? "tavrin" : login) + "@" + host;
    // A login or host name that is no valid address part still leaves a usable sender.
    return parseMailAddress(address) ? address : "tavrin@localhost";
}

} // namespace

std::optional<MailTransportChoice> MailTransportConfigured() {
    const auto& settings = Settings::shared();
    SMTPAccount account{settings.text("smtpURL"), settings.text("mailFrom"), settings.text("smtpUser")};
    if (isSMTPURL(account.url) && parseMailAddress(account.from))
        return MailTransportChoice{MailTransportChoice::Kind::SMTP, std::move(account), {}};
    const auto program = sendmailProgram();
    if (access(program.c_str(), X_OK) == 0)
        return MailTransportChoice{MailTransportChoice::Kind::Sendmail, {}, program};
    return std::nullopt;
}

std::string MailTransportSenderAddress(const MailTransportChoice& transport) {
    if (transport.kind == MailTransportChoice::Kind::SMTP) return transport.account.from;
    if (auto from = Settings::shared().text("mailFrom"); parseMailAddress(from)) return from;
    return localSender();
}

void MailTransportSend(const MailTransportChoice& transport, const MIMEMessage& message,
                       MailTransportCompletion completion) {
    std::thread([transport, message, completion = std::move(completion)] {
        // A server that closes the connection while it is written to raises SIGPIPE on the writing thread; blocked
        // here, the write fails and the transfer ends with an error instead of the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        auto error = transport.kind == MailTransportChoice::Kind::SMTP
                         ? MailTransportSendSMTP(transport.account, message)
                         : MailTransportSendSendmail(transport.program, message);
        dispatch_async(dispatch_get_main_queue(), [completion, error = std::move(error)] {
            if (completion) completion(error);
        });
    }).detach();
}

void MailTransportSetSendmailProgramForTesting(const std::filesystem::path& program) {
    std::lock_guard lock(sendmailMutex);
    sendmailOverride = program;
}
