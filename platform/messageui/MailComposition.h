// What the mail composer holds and does, apart from its window: the recipients, subject and body it was given,
// and the three ways it ends (send, save a draft, cancel). The composer dialog of the windowed module shows one
// of these; tests drive it without a window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MailMessage.h"
#include "MailTransport.h"

enum class MFMailComposeResult : long { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposition {
public:
    // True when a mail transport is configured (MailTransport.h).
    static bool canSendMail();

    void setToRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    void setMessageBody_isHTML(std::string body, bool isHTML) {
        body_ = std::move(body);
        isHTML_ = isHTML;
    }
    const std::vector<std::string>& toRecipients() const { return recipients_; }
    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return isHTML_; }

    // The message as it would leave now: From from the transport, the plain-text part rendered from the HTML body.
    std::variant<MIMEMessage, NSError> message() const;

    // Ends the composition; finished runs once, on the main thread. Send hands the message to the transport off
    // the main thread and reports Sent or Failed with the transport's error; a second send while one runs is
    // ignored. Save writes the draft as an .eml file in the documents folder (Saved, or Failed with the reason).
    using Finished = std::function<void(MFMailComposeResult result, const std::optional<NSError>& error)>;
    void send(Finished finished);
    void saveDraft(Finished finished);
    void cancel(Finished finished);

    bool isSending() const { return *sending_; }
    // Where the last draft was written.
    const std::optional<std::filesystem::path>& savedDraft() const { return savedDraft_; }

private:
    std::vector<std::string> recipients_;
    std::string subject_;
    std::string body_;
    bool isHTML_ = false;
    // Shared with a transfer under way, which may end after the composition is gone.
    std::shared_ptr<bool> sending_ = std::make_shared<bool>(false);
    std::optional<std::filesystem::path> savedDraft_;
};
