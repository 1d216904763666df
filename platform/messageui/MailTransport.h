// How mail leaves this machine. Two transports, chosen in this order:
//  - an SMTP account in the user's settings file ($XDG_CONFIG_HOME/tavrin/Settings.json):
//      "smtpURL": "smtps://mail.example.org" (TLS from the start, port 465 by default) or
//                 "smtp://mail.example.org:587" (the server must offer STARTTLS; mail is never sent in the clear),
//      "mailFrom": "Name <me@example.org>", and optionally "smtpUser" (the login, else the sender's address).
//    The password is never stored or logged by Tavrin: it comes from the environment variable
//    TAVRIN_SMTP_PASSWORD when the user sets it, else from the user's ~/.netrc; without either, no AUTH is tried.
//    Settings "caFile", when not empty, names the certificates trusted instead of the system's.
//  - else a sendmail-compatible program (/usr/sbin/sendmail, as an MTA or msmtp-mta provides), which holds its
//    own account and credentials.
// A transfer runs off the main thread and ends within Settings "requestTimeout" seconds; its completion runs
// on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "MailMessage.h"

struct SMTPAccount {
    std::string url;  // smtps://host[:port] or smtp://host[:port]
    std::string from; // the sender, as the settings give it
    std::string user; // login; empty means the sender's address
};

struct MailTransportChoice {
    enum class Kind { SMTP, Sendmail } kind;
    SMTPAccount account;           // SMTP
    std::filesystem::path program; // Sendmail
};

// The transport mail would go through now, or nothing when none is configured.
std::optional<MailTransportChoice> MailTransportConfigured();

// The sender for the From header: the account's, else Settings "mailFrom", else the login name at the host name.
std::string MailTransportSenderAddress(const MailTransportChoice& transport);

// Sends the message; completion gets nothing on success or the transport's error, on the main thread.
using MailTransportCompletion = std::function<void(const std::optional<NSError>& error)>;
void MailTransportSend(const MailTransportChoice& transport, const MIMEMessage& message,
                       MailTransportCompletion completion);

// The transfers themselves. SMTP runs on the network worker and calls completion there, once; sendmail blocks,
// and MailTransportSend runs it off the main thread.
using SMTPCompletion = std::function<void(const std::optional<NSError>& error)>;
void MailTransportStartSMTP(const SMTPAccount& account, const MIMEMessage& message, SMTPCompletion completion);
std::optional<NSError> MailTransportSendSendmail(const std::filesystem::path& program, const MIMEMessage& message);

// Tests point the sendmail route at a stand-in program; an empty path restores the system's.
void MailTransportSetSendmailProgramForTesting(const std::filesystem::path& program);
