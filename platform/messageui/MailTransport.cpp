// Choosing the transport from the settings and the system, and running a transfer off the main thread: SMTP on
// the network worker, the sendmail program on a thread joined at exit.
#include "MailTransport.h"

#include "dispatch/dispatch.h"
#include "foundation/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// The sendmail program runs on a thread of its own (it blocks, and ends within the request time-out); the threads
// are joined, the finished ones when the next starts and the rest at exit, so none is left detached.
class SendmailRuns {
public:
    ~SendmailRuns() {
        std::lock_guard lock(mutex_);
        for (auto& run : runs_) run.thread.join();
    }
    void start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        std::erase_if(runs_, [](Run& run) {
            if (!*run.done) return false;
            run.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        runs_.push_back(Run{std::thread([work = std::move(work), done] {
                                work();
                                *done = true;
                            }),
                            done});
    }

private:
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Run> runs_;
};

SendmailRuns& sendmailRuns() {
    static SendmailRuns runs;
    return runs;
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
    auto onMainThread = [completion = std::move(completion)](const std::optional<NSError>& error) {
        dispatch_async(dispatch_get_main_queue(), [completion, error] {
            if (completion) completion(error);
        });
    };
    if (transport.kind == MailTransportChoice::Kind::SMTP) {
        MailTransportStartSMTP(transport.account, message, std::move(onMainThread));
        return;
    }
    sendmailRuns().start([program = transport.program, message, onMainThread = std::move(onMainThread)] {
        onMainThread(MailTransportSendSendmail(program, message));
    });
}

void MailTransportSetSendmailProgramForTesting(const std::filesystem::path& program) {
    std::lock_guard lock(sendmailMutex);
    sendmailOverride = program;
}
