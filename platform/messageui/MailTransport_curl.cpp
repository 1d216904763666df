// The SMTP transport on libcurl, run by the network worker: TLS always (implicit for smtps://, required STARTTLS for
// smtp://), certificates and host names checked, one envelope recipient. libcurl escapes body lines that start with a
// dot. The password comes from TAVRIN_SMTP_PASSWORD or the user's netrc and is handed to libcurl only; nothing of the
// conversation but the server's own reply lines is kept (of the AUTH exchange only their status codes), so no
// credential reaches a log or an error text.
#include "MailTransport.h"

#include "foundation/NetworkWorker.h"
#include "foundation/Settings.h"
#include "foundation/TrustedCertificates.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <strings.h>

namespace {

constexpr const char* kPasswordVariable = "TAVRIN_SMTP_PASSWORD";

// The server's last reply line, so a refusal can say what the server said: one line, at most 300 bytes. Replies
// during the AUTH exchange keep their status codes only, since a server may echo the credentials in them.
struct Conversation {
    std::string lastReply;
    bool authenticating = false;
};

std::string statusCodes(std::string_view line) {
    size_t end = 0;
    while (end < line.size() &&
           (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.' || (line[end] == ' ' && end == 3)))
        ++end;
    std::string codes(line.substr(0, end));
    while (!codes.empty() && codes.back() == ' ') codes.pop_back();
    return codes;
}

int watchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user);

NSError sendFailure(std::string description) {
    return NSError{MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed, std::move(description)};
}

// One message on the network worker. The whole conversation, the wait for the server's answer to the final "."
// included, ends by the deadline: libcurl's own time-out does not cover that last wait, which has a server-response
// time-out of its own, so that is set too and the progress callback ends the transfer once the deadline has passed.
class MailTransfer : public NetworkTransfer {
public:
    MailTransfer(CurlEasy easy, const SMTPAccount& account, const MIMEMessage& message, SMTPCompletion completion)
        : NetworkTransfer(std::move(easy)), recipients_(this->easy().library()), text_(message.text), remaining_(text_),
          completion_(std::move(completion)) {
        CurlEasy& h = this->easy();
        mailFrom_ = "<" + message.envelopeFrom + ">";
        recipients_.append("<" + message.envelopeTo + ">");
        caFile_ = Settings::shared().text("caFile");
        const auto timeout = Settings::shared().requestTimeout();
        deadline_ = std::chrono::steady_clock::now() + timeout;
        // With the variable set, the login is the configured one or the sender's address. Without it, a configured
        // login has its password looked up in netrc; with no login at all, netrc's entry for the server (if any)
        // supplies both, and a server that needs none gets no AUTH.
        const char* password = std::getenv(kPasswordVariable);
        const bool passwordGiven = password && *password;
        login_ = account.user;
        if (login_.empty() && passwordGiven) login_ = parseMailAddress(account.from).value_or(MailAddress{}).address;
        if (passwordGiven) password_ = password;

        // libcurl looks a configured login's password up in netrc only when the login is part of the address.
        url_ = account.url;
        if (!passwordGiven && !login_.empty() && url_.find('@') == std::string::npos) {
            const auto hostStart = url_.find("://") + 3;
            char* escaped = h.library().easy_escape(h.handle(), login_.c_str(), static_cast<int>(login_.size()));
            if (escaped) url_.insert(hostStart, std::string(escaped) + "@");
            h.library().free(escaped);
        }
        const long timeoutMs = static_cast<long>(timeout.count());
        h.set(CURLOPT_URL, url_.c_str());
        h.set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        h.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        h.set(CURLOPT_SSL_VERIFYPEER, 1L);
        h.set(CURLOPT_SSL_VERIFYHOST, 2L);
        trusted_ = caFile_.empty() ? TrustedCertificatesSystemFile().string() : caFile_;
        h.set(CURLOPT_CAINFO, trusted_.c_str());
        h.set(CURLOPT_NOSIGNAL, 1L);
        h.set(CURLOPT_TIMEOUT_MS, timeoutMs);
        h.set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        h.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((timeout.count() + 999) / 1000));
        h.set(CURLOPT_NOPROGRESS, 0L);
        h.set(CURLOPT_XFERINFOFUNCTION, pastDeadline);
        h.set(CURLOPT_XFERINFODATA, this);
        h.set(CURLOPT_ERRORBUFFER, errorText_);
        h.set(CURLOPT_MAIL_FROM, mailFrom_.c_str());
        h.set(CURLOPT_MAIL_RCPT, recipients_.get());
        h.set(CURLOPT_UPLOAD, 1L);
        h.set(CURLOPT_READFUNCTION, readBody);
        h.set(CURLOPT_READDATA, this);
        h.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text_.size()));
        // Credentials: the user's environment variable, else the netrc entry for the server (optional either way).
        h.set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        if (passwordGiven) h.set(CURLOPT_USERNAME, login_.c_str());
        if (passwordGiven) h.set(CURLOPT_PASSWORD, password_.c_str());
        // The debug callback sees only the server's replies; libcurl prints nothing itself.
        h.set(CURLOPT_DEBUGFUNCTION, watchReplies);
        h.set(CURLOPT_DEBUGDATA, &conversation_);
        h.set(CURLOPT_VERBOSE, 1L);
    }

    void finished(CURLcode code) override {
        std::optional<NSError> error;
        if (code == CURLE_ABORTED_BY_CALLBACK && timedOut_) {
            error =
                sendFailure("Operation timed out after " + std::to_string(Settings::shared().requestTimeout().count()) +
                            " milliseconds waiting for the mail server");
        } else if (code != CURLE_OK && caFile_.empty() &&
                   (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION) &&
                   !TrustedCertificatesSystemFilePresent()) {
            error = sendFailure(std::string(kNoTrustedCertificatesMessage));
        } else if (code != CURLE_OK) {
            std::string description = easy().errorText(code, errorText_);
            const auto& reply = conversation_.lastReply;
            if (reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') &&
                description.find(reply) == std::string::npos)
                description += " (the server said: " + reply + ")";
            error = sendFailure(description);
        }
        if (completion_) completion_(error);
    }

private:
    static size_t readBody(char* buffer, size_t size, size_t count, void* user) {
        auto& upload = static_cast<MailTransfer*>(user)->remaining_;
        const size_t n = std::min(size * count, upload.size());
        std::memcpy(buffer, upload.data(), n);
        upload.remove_prefix(n);
        return n;
    }

    static int pastDeadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& transfer = *static_cast<MailTransfer*>(user);
        if (std::chrono::steady_clock::now() < transfer.deadline_) return 0;
        transfer.timedOut_ = true;
        return 1;
    }

    CurlTextList recipients_;
    std::string text_;
    std::string_view remaining_;
    std::string mailFrom_, caFile_, trusted_, login_, password_, url_;
    Conversation conversation_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    char errorText_[CURL_ERROR_SIZE] = {};
    SMTPCompletion completion_;
};

int watchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto& conversation = *static_cast<Conversation*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        // Only the command's name is looked at: what follows AUTH is the credential.
        const std::string_view command(data, std::min<size_t>(size, 5));
        if (command.size() == 5 && strncasecmp(command.data(), "AUTH ", 5) == 0) conversation.authenticating = true;
        return 0;
    }
    if (type != CURLINFO_HEADER_IN) return 0; // nothing else is looked at
    std::string_view line(data, size);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty()) return 0;
    if (conversation.authenticating) {
        if (line.starts_with("334")) return 0; // a challenge; the client's answer follows
        conversation.lastReply = statusCodes(line);
        if (line.size() < 4 || line[3] != '-') conversation.authenticating = false; // the exchange's last line
        return 0;
    }
    conversation.lastReply = std::string(line.substr(0, 300));
    return 0;
}

} // namespace

void MailTransportStartSMTP(const SMTPAccount& account, const MIMEMessage& message, SMTPCompletion completion) {
    std::string reason;
    auto easy = CurlEasy::create(&reason);
    if (!easy) {
        completion(sendFailure("The mail transport could not start a transfer: " + reason));
        return;
    }
    auto fallback = completion;
    if (auto refused = NetworkWorker::start(
            std::make_unique<MailTransfer>(std::move(*easy), account, message, std::move(completion))))
        fallback(sendFailure("The mail transport could not start a transfer: " + *refused));
}
