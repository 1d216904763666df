// An e-mail as it leaves the composer: addresses checked, and a standard MIME message (UTF-8,
// multipart/alternative with a plain-text and an HTML part) made from them. Texts from outside (the subject, a
// display name) are encoded, so they can never start a header line of their own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/NSError.h"

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum MFMailComposeErrorCode : long { MFMailComposeErrorCodeSaveFailed = 0, MFMailComposeErrorCodeSendFailed = 1 };

// "user@host" or "Display Name <user@host>". The address itself must be plain ASCII without spaces, controls,
// quotes or brackets; the display name may hold anything and is encoded where needed.
struct MailAddress {
    std::string displayName;
    std::string address;
};
std::optional<MailAddress> parseMailAddress(std::string_view text);

struct MailMessage {
    std::string from;      // one address, as parseMailAddress takes it
    std::string to;        // exactly one address
    std::string subject;   // any UTF-8 text, line breaks included
    std::string plainBody; // UTF-8
    std::string htmlBody;  // UTF-8
};

// A message ready for a transport: its text with CRLF line ends, and the envelope's bare addresses.
struct MIMEMessage {
    std::string text;
    std::string envelopeFrom;
    std::string envelopeTo;
};

// Builds the message; an error (MFMailComposeErrorDomain) names the address that cannot be used.
std::variant<MIMEMessage, NSError>
buildMIMEMessage(const MailMessage& message,
                 std::chrono::system_clock::time_point date = std::chrono::system_clock::now());

// The plain-text rendering of an HTML document for the text part: markup dropped, entities decoded, one line per
// table row and paragraph, table cells separated by a tab.
std::string plainTextFromHTML(std::string_view html);

// Pieces of the builder, open for tests.
std::string encodeQuotedPrintable(std::string_view text);
// "Subject: ..." style value: plain when it is short printable ASCII, else RFC 2047 encoded words on folded lines.
std::string encodeHeaderText(std::string_view text, size_t nameLength);
// RFC 5322 date, English names whatever the locale: "Thu, 17 Dec 2026 02:47:07 +0000".
std::string formatMailDate(std::chrono::system_clock::time_point date);
