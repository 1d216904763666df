// The mail composer: a dialog with the recipient, the subject and the body of a message as it will arrive, and
// Send, Save Draft and Cancel; its delegate hears how it ended, on the main thread. Sending goes through the
// configured transport (MailTransport.h) off the main thread; a draft is an .eml file in the documents folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MailComposition.h"
#include "foundation/NSError.h"
#include "uikit/UIViewController.h"

class MFMailComposeViewController;
class WKWebView;

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller,
                                                                 MFMailComposeResult result, const NSError* error) = 0;
};

class MFMailComposeViewController : public UIViewController {
public:
    MFMailComposeViewController();
    ~MFMailComposeViewController() override;

    // True when a mail transport is configured: an SMTP account in the user's settings, or a sendmail program.
    static bool canSendMail();
    // The answer canSendMail gives whatever the device says (tests of the screens); nothing restores the device's.
    static void setCanSendMailAnswer(std::optional<bool> answer);

    void setMailComposeDelegate(MFMailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    MFMailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setSubject(const std::string& subject) { composition_.setSubject(subject); }
    const std::string& subject() const { return composition_.subject(); }
    void setToRecipients(std::vector<std::string> recipients) { composition_.setToRecipients(std::move(recipients)); }
    const std::vector<std::string>& toRecipients() const { return composition_.toRecipients(); }
    void setMessageBody_isHTML(const std::string& body, bool isHTML) {
        composition_.setMessageBody_isHTML(body, isHTML);
    }
    const std::string& messageBody() const { return composition_.messageBody(); }
    bool messageBodyIsHTML() const { return composition_.isHTML(); }

    // The dialog's three buttons. Send and Save Draft take the recipient and subject as the fields show them.
    void send();
    void saveDraft();
    void cancel();
    bool isSending() const { return composition_.isSending(); }
    const MailComposition& composition() const { return composition_; }

    void viewDidLoad() override;

private:
    void takeFields();
    void finished(MFMailComposeResult result, const std::optional<NSError>& error);

    MFMailComposeViewControllerDelegate* delegate_ = nullptr;
    MailComposition composition_;
    std::shared_ptr<WKWebView> preview_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
