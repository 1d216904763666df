// The mail composer's dialog: To and Subject fields, the HTML body in a web view as it will arrive, and Cancel,
// Save Draft and Send. While a message is on its way the buttons wait; the delegate hears the end.
#include "messageui/MFMailComposeViewController.h"

#include "foundation/NSBundle.h"
#include "uikit/gui/UIKitPrivate.h"
#include "webkit/WKWebView.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

// -1: the device's own answer; 0 or 1: the answer set.
std::atomic<int> answerSet{-1};

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

// Storing -1 for an empty optional hands the answer back to MailComposition::canSendMail; true
// stores 1 and false stores 0. For example, setCanSendMailAnswer(false) makes canSendMail return
// false whatever the device can do.
void MFMailComposeViewController::setCanSendMailAnswer(std::optional<bool> answer) {
    UIKIT_ASSERT_MAIN_THREAD();
    answerSet.store(answer ? (*answer ? 1 : 0) : -1);
}

bool MFMailComposeViewController::canSendMail() {
    UIKIT_ASSERT_MAIN_THREAD();
    const int set = answerSet.load();
    // Any stored value of 0 or above wins, 1 reading as true and 0 as false; only -1 asks
    // MailComposition.
    return set >= 0 ? set == 1 : MailComposition::canSendMail();
}

MFMailComposeViewController::MFMailComposeViewController() {
    UIKIT_ASSERT_MAIN_THREAD();
    setTitle(NSLocalizedString("New Message"));
}

// Clearing the shared flag makes every transport callback still pending skip finished(), since
// each holds only a weak reference to that flag.
MFMailComposeViewController::~MFMailComposeViewController() {
    UIKIT_ASSERT_MAIN_THREAD();
    *alive_ = false;
}

void MFMailComposeViewController::viewDidLoad() {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    // The controls are children of the view's root widget; takeFields and send find them again by
    // object name, so the names set here must match those lookups.
    QWidget* root = view().impl().widget;
    root->setMinimumSize(560, 480);
    auto* layout = new QVBoxLayout(root);
    auto* form = new QFormLayout;
    auto* to = new QLineEdit(root);
    to->setObjectName(QStringLiteral("to"));
    // Only the first recipient is shown, and an empty list leaves the field blank; takeFields
    // later replaces the whole list with this field's single trimmed text.
    to->setText(text(toRecipients().empty() ? std::string() : toRecipients().front()));
    auto* subjectField = new QLineEdit(root);
    subjectField->setObjectName(QStringLiteral("subject"));
    subjectField->setText(text(subject()));
    form->addRow(QString::fromStdString(NSLocalizedString("To:")), to);
    form->addRow(QString::fromStdString(NSLocalizedString("Subject:")), subjectField);
    layout->addLayout(form);

    // An HTML body renders in a WKWebView kept in preview_, so it looks as it will arrive; a plain
    // body goes into a read-only text box. Either one gets stretch factor 1 and takes the spare
    // height.
    if (messageBodyIsHTML()) {
        preview_ = std::make_shared<WKWebView>();
        preview_->loadHTMLString_baseURL(messageBody(), nullptr);
        // When the web view has no widget, the layout simply has no body row.
        if (QWidget* page = preview_->impl().widget) layout->addWidget(page, 1);
    } else {
        auto* body = new QPlainTextEdit(text(messageBody()), root);
        body->setObjectName(QStringLiteral("body"));
        body->setReadOnly(true);
        layout->addWidget(body, 1);
    }

    // Stays empty until send() writes "Sending..." into it.
    auto* status = new QLabel(root);
    status->setObjectName(QStringLiteral("status"));
    layout->addWidget(status);
    auto* buttons = new QDialogButtonBox(root);
    auto* cancelButton =
        buttons->addButton(QString::fromStdString(NSLocalizedString("Cancel")), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* draftButton =
        buttons->addButton(QString::fromStdString(NSLocalizedString("Save Draft")), QDialogButtonBox::ActionRole);
    draftButton->setObjectName(QStringLiteral("saveDraft"));
    auto* sendButton =
        buttons->addButton(QString::fromStdString(NSLocalizedString("Send")), QDialogButtonBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("send"));
    sendButton->setDefault(true);
    layout->addWidget(buttons);
    // root is the connections' context object, so they end when the root widget is destroyed; the
    // lambdas call through the raw this.
    QObject::connect(cancelButton, &QPushButton::clicked, root, [this] { cancel(); });
    QObject::connect(draftButton, &QPushButton::clicked, root, [this] { saveDraft(); });
    QObject::connect(sendButton, &QPushButton::clicked, root, [this] { send(); });
}

void MFMailComposeViewController::takeFields() {
    UIKIT_ASSERT_MAIN_THREAD();
    // Before the view loads there are no fields, and the properties keep whatever the caller set.
    if (!isViewLoaded()) return;
    QWidget* root = view().impl().widget;
    if (!root) return;
    if (auto* to = root->findChild<QLineEdit*>(QStringLiteral("to")))
        setToRecipients({to->text().trimmed().toStdString()});
    if (auto* subjectField = root->findChild<QLineEdit*>(QStringLiteral("subject")))
        setSubject(subjectField->text().toStdString());
}

void MFMailComposeViewController::send() {
    UIKIT_ASSERT_MAIN_THREAD();
    // While isSending() is true, a repeated press does nothing.
    if (isSending()) return;
    // The edited fields must be copied into the properties before composition_.send reads the
    // message.
    takeFields();
    if (isViewLoaded() && view().impl().widget) {
        // Every push button in the view is disabled, Cancel and Save Draft included, so no other
        // action can start while the message is on its way.
        for (auto* button : view().impl().widget->findChildren<QPushButton*>()) button->setEnabled(false);
        if (auto* status = view().impl().widget->findChild<QLabel*>(QStringLiteral("status")))
            status->setText(QString::fromStdString(NSLocalizedString("Sending...")));
    }
    // The composer may be gone when the transport ends; then nobody is told.
    std::weak_ptr<bool> alive = alive_;
    // The callback calls through the raw this, but only when the weak pointer still resolves and
    // the destructor has not cleared the flag.
    composition_.send([this, alive](MFMailComposeResult result, const std::optional<NSError>& error) {
        if (alive.lock() && *alive.lock()) finished(result, error);
    });
}

void MFMailComposeViewController::saveDraft() {
    UIKIT_ASSERT_MAIN_THREAD();
    // Unlike send, this has no sending guard and leaves the buttons enabled.
    takeFields();
    std::weak_ptr<bool> alive = alive_;
    composition_.saveDraft([this, alive](MFMailComposeResult result, const std::optional<NSError>& error) {
        if (alive.lock() && *alive.lock()) finished(result, error);
    });
}

void MFMailComposeViewController::cancel() {
    UIKIT_ASSERT_MAIN_THREAD();
    std::weak_ptr<bool> alive = alive_;
    composition_.cancel([this, alive](MFMailComposeResult result, const std::optional<NSError>& error) {
        if (alive.lock() && *alive.lock()) finished(result, error);
    });
}

// shared_from_this requires the controller to be owned by a shared_ptr; keep holds it so that a
// delegate that dismisses and releases the composer cannot destroy it during this call. The
// delegate gets a pointer to the error, or null when there is none.
void MFMailComposeViewController::finished(MFMailComposeResult result, const std::optional<NSError>& error) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The delegate dismisses the composer; without one it goes by itself.
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->mailComposeController_didFinishWithResult_error(*this, result, error ? &*error : nullptr);
    else
        dismissViewControllerAnimated_completion(true);
}
