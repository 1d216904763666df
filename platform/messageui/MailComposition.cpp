// The composer's three endings: the message handed to the transport, the draft written to the documents folder,
// or nothing at all.
#include "MailComposition.h"

#include "dispatch/dispatch.h"
#include "foundation/NSDataWriting.h"
#include "foundation/NSPathUtilities.h"

namespace {

// Every composer error carries MFMailComposeErrorDomain; only the code and the description differ
// between send and save failures.
NSError composeError(MFMailComposeErrorCode code, std::string description) {
    return NSError{MFMailComposeErrorDomain, code, std::move(description)};
}

// Results reach the delegate from the main run loop, never from inside the call that ended the composition.
void finishLater(const MailComposition::Finished& finished, MFMailComposeResult result, std::optional<NSError> error) {
    // The lambda holds its own copies of the callback, the result and the error, so the caller's
    // objects may be gone before it runs; an empty callback is skipped.
    dispatch_async(dispatch_get_main_queue(), [finished, result, error = std::move(error)] {
        if (finished) finished(result, error);
    });
}

} // namespace

// A configured transport is the only test; recipients and addresses are checked later, by
// message().
bool MailComposition::canSendMail() { return MailTransportConfigured().has_value(); }

std::variant<MIMEMessage, NSError> MailComposition::message() const {
    const auto transport = MailTransportConfigured();
    if (!transport) return composeError(MFMailComposeErrorCodeSendFailed, "No mail account is configured");
    // Both an empty list and a list of two or more end here, for example "not 2".
    if (recipients_.size() != 1)
        return composeError(MFMailComposeErrorCodeSendFailed,
                            "A report goes to exactly one recipient, not " + std::to_string(recipients_.size()));
    MailMessage mail;
    mail.from = MailTransportSenderAddress(*transport);
    mail.to = recipients_.front();
    mail.subject = subject_;
    // An HTML body is sent as given and its plain part is derived by plainTextFromHTML.
    if (isHTML_) {
        mail.htmlBody = body_;
        mail.plainBody = plainTextFromHTML(body_);
    } else {
        mail.plainBody = body_;
        // The HTML part of a plain body shows it as text.
        mail.htmlBody = "<html><body><pre>";
        // Only &, < and > need escaping inside the pre element, so "a<b & c" becomes "a&lt;b &amp;
        // c" and shows exactly as typed.
        for (char c : body_) {
            switch (c) {
            case '&': mail.htmlBody += "&amp;"; break;
            case '<': mail.htmlBody += "&lt;"; break;
            case '>': mail.htmlBody += "&gt;"; break;
            default: mail.htmlBody += c; break;
            }
        }
        mail.htmlBody += "</pre></body></html>";
    }
    // The builder can still fail, on a sender or recipient address that does not parse.
    return buildMIMEMessage(mail);
}

void MailComposition::send(Finished finished) {
    // A send already under way makes this call return without ever calling finished.
    if (*sending_) return;
    const auto transport = MailTransportConfigured();
    auto built = message();
    // A missing transport or a wrong recipient count ends as Failed through finishLater, before
    // the sending flag is set.
    if (auto* error = std::get_if<NSError>(&built)) {
        finishLater(finished, MFMailComposeResult::Failed, *error);
        return;
    }
    *sending_ = true;
    // The callback holds its own share of the flag, so it can clear it even after the composition
    // is destroyed; an absent error means Sent.
    MailTransportSend(*transport, std::get<MIMEMessage>(built),
                      [sending = sending_, finished = std::move(finished)](const std::optional<NSError>& error) {
                          *sending = false;
                          if (finished)
                              finished(error ? MFMailComposeResult::Failed : MFMailComposeResult::Sent, error);
                      });
}

void MailComposition::saveDraft(Finished finished) {
    // A draft needs no transport: without one, the sender is left to the mail program that opens it.
    MailMessage mail;
    const auto transport = MailTransportConfigured();
    // Without a transport a fixed local address fills From, so the builder's sender check still
    // passes.
    mail.from = transport ? MailTransportSenderAddress(*transport) : "tavrin@localhost";
    mail.to = recipients_.empty() ? std::string() : recipients_.front();
    mail.subject = subject_;
    // A plain draft leaves the HTML part empty, unlike message(), which wraps the text in a pre
    // element.
    mail.htmlBody = isHTML_ ? body_ : std::string();
    mail.plainBody = isHTML_ ? plainTextFromHTML(body_) : body_;
    auto built = buildMIMEMessage(mail);
    // The builder reports its errors with the send code; here the same description is passed on
    // under the save code.
    if (auto* error = std::get_if<NSError>(&built)) {
        finishLater(finished, MFMailComposeResult::Failed,
                    composeError(MFMailComposeErrorCodeSaveFailed, error->description));
        return;
    }
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (folders.empty()) {
        finishLater(
            finished, MFMailComposeResult::Failed,
            composeError(MFMailComposeErrorCodeSaveFailed, "There is no documents folder to save the draft in"));
        return;
    }
    // With replaceExisting false the write never overwrites a file that is already there.
    const auto file = NSDataUnusedFileName(folders.front(), "Tavrin Report", ".eml");
    // A draft holds the whole report (addresses, serial numbers): readable by its owner only.
    if (auto error = NSDataWriteToFileAtomically(file, std::get<MIMEMessage>(built).text,
                                                 {.replaceExisting = false, .permissions = 0600})) {
        finishLater(finished, MFMailComposeResult::Failed, composeError(MFMailComposeErrorCodeSaveFailed, *error));
        return;
    }
    // Set only on success, so a failed save keeps the path of the previous draft.
    savedDraft_ = file;
    finishLater(finished, MFMailComposeResult::Saved, std::nullopt);
}

void MailComposition::cancel(Finished finished) { finishLater(finished, MFMailComposeResult::Cancelled, std::nullopt); }
