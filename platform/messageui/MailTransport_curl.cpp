// The SMTP transport on libcurl: TLS always (implicit for smtps://, required STARTTLS for smtp://), certificates
// and host names checked, one envelope recipient. libcurl escapes body lines that start with a dot.
// The password comes from TAVRIN_SMTP_PASSWORD or the user's netrc and is handed to libcurl only; nothing of the
// conversation but the server's own reply lines is kept (of the AUTH exchange only their status codes), so no
// credential reaches a log or an error text.
#include "MailTransport.h"

#include "foundation/Settings.h"
#include "foundation/TrustedCertificates.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include <strings.h>

namespace {

constexpr const char* kPasswordVariable = "TAVRIN_SMTP_PASSWORD";

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Upload {
    std::string_view remaining;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto& upload = *static_cast<Upload*>(user);
    const size_t n = std::min(size * count, upload.remaining.size());
    std::memcpy(buffer, upload.remaining.data(), n);
    upload.remaining.remove_prefix(n);
    return n;
}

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

long timeoutMilliseconds() {
    double seconds = Settings::shared().number("requestTimeout", 30);
    if (!std::isfinite(seconds) || seconds <= 0) seconds = 30;
    return std::max(1L, static_cast<long>(std::min(seconds, 86400.0) * 1000));
}

NSError sendFailure(std::string description) {
    return NSError{MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed, std::move(description)};
}

} // namespace

std::optional<NSError> MailTransportSendSMTP(const SMTPAccount& account, const MIMEMessage& message) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return sendFailure("The mail transport could not start a transfer");
    CURL* h = curl.get();

    const std::string mailFrom = "<" + message.envelopeFrom + ">";
    std::unique_ptr<curl_slist, CurlDeleter> recipients(
        curl_slist_append(nullptr, ("<" + message.envelopeTo + ">").c_str()));
    const std::string caFile = Settings::shared().text("caFile");
    const long timeout = timeoutMilliseconds();
    // With the variable set, the login is the configured one or the sender's address. Without it, a configured
    // login has its password looked up in netrc; with no login at all, netrc's entry for the server (if any)
    // supplies both, and a server that needs none gets no AUTH.
    const char* password = std::getenv(kPasswordVariable);
    const bool passwordGiven = password && *password;
    std::string login = account.user;
    if (login.empty() && passwordGiven) login = parseMailAddress(account.from).value_or(MailAddress{}).address;

    Upload upload{message.text};
    Conversation conversation;
    char errorText[CURL_ERROR_SIZE] = {};

    // libcurl looks a configured login's password up in netrc only when the login is part of the address.
    std::string url = account.url;
    if (!passwordGiven && !login.empty() && url.find('@') == std::string::npos) {
        const auto hostStart = url.find("://") + 3;
        char* escaped = curl_easy_escape(h, login.c_str(), static_cast<int>(login.size()));
        if (escaped) url.insert(hostStart, std::string(escaped) + "@");
        curl_free(escaped);
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string trusted = caFile.empty() ? TrustedCertificatesSystemFile().string() : caFile;
    curl_easy_setopt(h, CURLOPT_CAINFO, trusted.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.text.size()));
    // Credentials: the user's environment variable, else the netrc entry for the server (optional either way).
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    if (passwordGiven) curl_easy_setopt(h, CURLOPT_USERNAME, login.c_str());
    if (passwordGiven) curl_easy_setopt(h, CURLOPT_PASSWORD, password);
    // The debug callback keeps only the server's replies and the names of the commands; libcurl prints nothing.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &conversation);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) return std::nullopt;
    std::string description = errorText[0] ? errorText : curl_easy_strerror(code);
    while (!description.empty() && (description.back() == '\n' || description.back() == ' ')) description.pop_back();
    if (caFile.empty() && (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION) &&
        !TrustedCertificatesSystemFilePresent())
        return sendFailure(std::string(kNoTrustedCertificatesMessage));
    const auto& reply = conversation.lastReply;
    if (reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') && description.find(reply) == std::string::npos)
        description += " (the server said: " + reply + ")";
    return sendFailure(description);
}
