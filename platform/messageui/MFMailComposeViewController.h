// The mail composer: a screen with the recipients, the subject and the body of a message, which the user sends
// or cancels; its delegate hears how it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/NSError.h"
#include "uikit/UIViewController.h"

class MFMailComposeViewController;

enum class MFMailComposeResult : long { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller,
                                                                 MFMailComposeResult result, const NSError* error) = 0;
};

class MFMailComposeViewController : public UIViewController {
public:
    // Whether mail can be sent from this device.
    static bool canSendMail();
    // The answer canSendMail gives whatever the device says (tests of the screens); nothing restores the device's.
    static void setCanSendMailAnswer(std::optional<bool> answer);

    void setMailComposeDelegate(MFMailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    MFMailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setSubject(const std::string& subject) { subject_ = subject; }
    const std::string& subject() const { return subject_; }
    void setToRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::vector<std::string>& toRecipients() const { return recipients_; }
    void setMessageBody_isHTML(const std::string& body, bool isHTML) {
        body_ = body;
        bodyIsHTML_ = isHTML;
    }
    const std::string& messageBody() const { return body_; }
    bool messageBodyIsHTML() const { return bodyIsHTML_; }

private:
    MFMailComposeViewControllerDelegate* delegate_ = nullptr;
    std::string subject_;
    std::vector<std::string> recipients_;
    std::string body_;
    bool bodyIsHTML_ = false;
};
