// The share sheet on Qt Widgets: one button per activity, a line that says why an activity failed, and Cancel.
// Files are written atomically (foundation/NSDataWriting.h); the browser gets a private copy in a folder only the
// user can read.
#include "uikit/UIActivityViewController.h"

#include "UIKitPrivate.h"
#include "foundation/NSDataWriting.h"
#include "foundation/NSPathUtilities.h"
#include "messageui/MFMailComposeViewController.h"
#include "messageui/MailMessage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "webkit/WebEngineView.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

UIActivityViewController::SaveLocationChooser& saveLocationChooser() {
    static UIActivityViewController::SaveLocationChooser chooser;
    return chooser;
}

bool isMarkup(const std::string& text) {
    std::string head = text.substr(0, 512);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos;
}

struct ActivityButton {
    const char* type;
    const char* title;
};
constexpr ActivityButton kActivities[] = {
    {UIActivityTypeCopyToPasteboard, "Copy"},
    {UIActivityTypeSaveAsHTML, "Save as HTML..."},
    {UIActivityTypeSaveAsPDF, "Save as PDF..."},
    {UIActivityTypeOpenInBrowser, "Open in the Web Browser"},
    {UIActivityTypeMail, "E-mail"},
};

std::filesystem::path documentsFolder() {
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return folders.empty() ? std::filesystem::path(NSHomeDirectory()) : std::filesystem::path(folders.front());
}

// A fresh folder that only this user may enter, in the session's runtime folder when there is one.
std::optional<std::filesystem::path> privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = std::string(runtime && *runtime == '/' ? runtime : "/tmp") + "/tavrin-report-XXXXXX";
    if (!mkdtemp(pattern.data())) return std::nullopt; // mkdtemp makes it 0700
    return std::filesystem::path(pattern);
}

// The mail composer opened from the sheet closes itself when it is done.
class ComposerCloser : public MFMailComposeViewControllerDelegate {
public:
    void mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller, MFMailComposeResult,
                                                         const NSError*) override {
        controller.dismissViewControllerAnimated_completion(true);
    }
};

} // namespace

UIActivityViewController::UIActivityViewController(std::vector<std::string> activityItems, std::vector<std::string>)
    : items_(std::move(activityItems)) {
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        popover_ = std::make_unique<UIPopoverPresentationController>();
}

UIActivityViewController::~UIActivityViewController() = default;

UIPopoverPresentationController* UIActivityViewController::popoverPresentationController() { return popover_.get(); }

void UIActivityViewController::setSaveLocationChooserForTesting(SaveLocationChooser chooser) {
    saveLocationChooser() = std::move(chooser);
}

std::string UIActivityViewController::documentTitle() const {
    for (const auto& item : items_)
        if (!isMarkup(item)) return item;
    return "Document";
}

std::string UIActivityViewController::document() const {
    for (const auto& item : items_)
        if (isMarkup(item)) return item;
    return {};
}

std::vector<std::string> UIActivityViewController::activityTypes() const {
    std::vector<std::string> types;
    for (const auto& activity : kActivities) {
        if (std::string_view(activity.type) == UIActivityTypeMail && !MFMailComposeViewController::canSendMail())
            continue;
        types.emplace_back(activity.type);
    }
    return types;
}

void UIActivityViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle("Share");
    QWidget* root = view().impl().widget;
    root->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(root);
    auto* heading = new QLabel(QString::fromStdString(documentTitle()), root);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    const auto offered = activityTypes();
    for (const auto& activity : kActivities) {
        if (std::find(offered.begin(), offered.end(), activity.type) == offered.end()) continue;
        auto* button = new QPushButton(QString::fromUtf8(activity.title), root);
        button->setObjectName(QString::fromUtf8(activity.type));
        QObject::connect(button, &QPushButton::clicked, root,
                         [this, type = std::string(activity.type)] { performActivity(type); });
        layout->addWidget(button);
    }
    auto* status = new QLabel(root);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    status->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(status);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), root);
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, root, [this] {
        dismissViewControllerAnimated_completion(true);
        if (completion_) completion_({}, false, nullptr);
    });
    layout->addWidget(cancel);
}

void UIActivityViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // At the pad idiom the sheet stands at its source view's top right corner, under the share button.
    if (!popover_ || !popover_->sourceView) return;
    QWidget* anchor = popover_->sourceView->impl().widget;
    QWidget* sheet = view().impl().widget ? view().impl().widget->window() : nullptr;
    if (!anchor || !sheet || sheet == anchor->window()) return;
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    sheet->move(corner.x() - sheet->frameGeometry().width(), corner.y());
}

void UIActivityViewController::finish(const std::string& type, bool completed, const std::optional<NSError>& error) {
    if (auto* status =
            view().impl().widget ? view().impl().widget->findChild<QLabel*>(QStringLiteral("status")) : nullptr)
        status->setText(error ? QString::fromStdString(error->localizedDescription()) : QString());
    // A completed activity closes the sheet; a failed one leaves it open with the reason.
    if (completed) dismissViewControllerAnimated_completion(true);
    if (completion_) completion_(type, completed, error ? &*error : nullptr);
}

void UIActivityViewController::performActivity(std::string_view activityType) {
    const std::string type(activityType);
    if (type == UIActivityTypeCopyToPasteboard) {
        auto* data = new QMimeData;
        data->setHtml(QString::fromStdString(document()));
        data->setText(QString::fromStdString(plainTextFromHTML(document())));
        QGuiApplication::clipboard()->setMimeData(data);
        finish(type, true, std::nullopt);
    } else if (type == UIActivityTypeSaveAsHTML) {
        save(type, ".html");
    } else if (type == UIActivityTypeSaveAsPDF) {
        save(type, ".pdf");
    } else if (type == UIActivityTypeOpenInBrowser) {
        openInBrowser();
    } else if (type == UIActivityTypeMail) {
        mail();
    }
}

// A saved web page starts with the UTF-8 byte-order mark, so that a browser opening the file reads "©" and not
// "Â©"; the markup itself names no character set.
static std::string withByteOrderMark(const std::string& html) { return "\xEF\xBB\xBF" + html; }

void UIActivityViewController::save(const std::string& type, const std::string& extension) {
    const auto suggested = documentsFolder() / (documentTitle() + extension);
    auto proceed = [this, type, extension](const std::filesystem::path& file) {
        if (extension == ".html") {
            writeSaved(type, file, withByteOrderMark(document()));
            return;
        }
        // The PDF is the web engine's print of the document.
        const auto* engine = WebKitEngineModuleLoad();
        if (!engine) {
            finish(type, false, NSError{WKErrorDomain, 1, "The web engine is not available to print the report"});
            return;
        }
        printer_ = engine->createView();
        printer_->loadHTMLString(document());
        printer_->createPDF(
            [this, type, file](const std::optional<std::string>& pdf, const std::optional<NSError>& error) {
                if (!pdf) {
                    finish(type, false, error);
                    return;
                }
                writeSaved(type, file, *pdf);
            });
    };
    if (auto& chooser = saveLocationChooser()) {
        if (auto file = chooser(suggested))
            proceed(*file);
        else
            finish(type, false, std::nullopt);
        return;
    }
    auto* dialog =
        new QFileDialog(view().impl().widget->window(),
                        QString::fromStdString(type == UIActivityTypeSaveAsHTML ? "Save as HTML" : "Save as PDF"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(extension == ".html" ? QStringLiteral("Web pages (*.html)")
                                               : QStringLiteral("PDF documents (*.pdf)"));
    dialog->setDefaultSuffix(QString::fromStdString(extension.substr(1)));
    dialog->selectFile(QString::fromStdString(suggested.string()));
    QObject::connect(dialog, &QFileDialog::fileSelected, view().impl().widget,
                     [proceed](const QString& file) { proceed(std::filesystem::path(file.toStdString())); });
    QObject::connect(dialog, &QFileDialog::rejected, view().impl().widget,
                     [this, type] { finish(type, false, std::nullopt); });
    dialog->open();
}

void UIActivityViewController::writeSaved(const std::string& type, const std::filesystem::path& file,
                                          const std::string& bytes) {
    if (auto error = NSDataWriteToFileAtomically(file, bytes))
        finish(type, false, NSError{NSCocoaErrorDomain, 512, *error});
    else
        finish(type, true, std::nullopt);
}

void UIActivityViewController::openInBrowser() {
    const std::string type = UIActivityTypeOpenInBrowser;
    const auto folder = privateFolder();
    if (!folder) {
        finish(type, false, NSError{NSCocoaErrorDomain, 512, "Cannot make a private folder for the report"});
        return;
    }
    const auto file = *folder / (documentTitle() + ".html");
    if (auto error = NSDataWriteToFileAtomically(file, withByteOrderMark(document()),
                                                 {.replaceExisting = false, .permissions = 0600})) {
        finish(type, false, NSError{NSCocoaErrorDomain, 512, *error});
        return;
    }
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString();
    bool opened = false;
    UIApplication::sharedApplication().openURL_options_completionHandler(url, [&opened](bool ok) { opened = ok; });
    if (opened)
        finish(type, true, std::nullopt);
    else
        finish(type, false, NSError{NSCocoaErrorDomain, 1, "The web browser could not be started"});
}

void UIActivityViewController::mail() {
    static ComposerCloser closer;
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setMailComposeDelegate(&closer);
    composer->setSubject(documentTitle());
    composer->setMessageBody_isHTML(document(), true);
    UIViewController* presenter = presentingViewController();
    finish(UIActivityTypeMail, true, std::nullopt);
    if (presenter) presenter->presentViewController_animated_completion(composer, true);
}
