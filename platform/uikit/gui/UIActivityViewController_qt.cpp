// The share sheet on Qt Widgets: a check box per choice, one button per action, a line that says why an action
// failed, and Cancel. The activities themselves come from the presenter.
#include "uikit/UIActivityViewController.h"

#include "UIKitPrivate.h"
#include "foundation/NSBundle.h"
#include "uikit/UIDevice.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the chooser given to setSaveLocationChooserForTesting. While it holds a function,
// chooseSaveLocation calls it with the suggested path and opens no file dialog.
UIActivityViewController::SaveLocationChooser& saveLocationChooser() {
    static UIActivityViewController::SaveLocationChooser chooser;
    return chooser;
}

// Only the first 512 characters are lowercased and searched, so "<!DOCTYPE HTML><html>…" counts as
// markup and a plain title such as "Trip" does not; a text shorter than 512 is taken whole.
bool isMarkup(const std::string& text) {
    std::string head = text.substr(0, 512);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos;
}

} // namespace

// Items are sorted by isMarkup: the first one that is not markup becomes the sheet's heading, and
// the first markup one becomes the document. A popover controller is made only at the pad idiom,
// so elsewhere popoverPresentationController returns null and viewDidAppear leaves the window
// where it is.
UIActivityViewController::UIActivityViewController(std::vector<std::string> activityItems,
                                                   std::vector<std::shared_ptr<UIActivity>> applicationActivities)
    : items_(std::move(activityItems)), activities_(std::move(applicationActivities)) {
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        popover_ = std::make_unique<UIPopoverPresentationController>();
}

UIActivityViewController::~UIActivityViewController() = default;

UIPopoverPresentationController* UIActivityViewController::popoverPresentationController() { return popover_.get(); }

void UIActivityViewController::setSaveLocationChooserForTesting(SaveLocationChooser chooser) {
    UIKIT_ASSERT_MAIN_THREAD();
    saveLocationChooser() = std::move(chooser);
}

// With items {"<html>…", "Trip"} this returns "Trip"; with only markup items it returns
// "Document".
std::string UIActivityViewController::documentTitle() const {
    UIKIT_ASSERT_MAIN_THREAD();
    for (const auto& item : items_)
        if (!isMarkup(item)) return item;
    return "Document";
}

// Empty when no item is markup.
std::string UIActivityViewController::document() const {
    UIKIT_ASSERT_MAIN_THREAD();
    for (const auto& item : items_)
        if (isMarkup(item)) return item;
    return {};
}

// Actions that become push buttons: activities that are not choices and can perform with the
// current items, in the order they were given. choiceTypes is the same filter for choices.
std::vector<std::string> UIActivityViewController::activityTypes() const {
    UIKIT_ASSERT_MAIN_THREAD();
    std::vector<std::string> types;
    for (const auto& activity : activities_)
        if (!activity->isChoice() && activity->canPerformWithActivityItems(items_))
            types.push_back(activity->activityType());
    return types;
}

std::vector<std::string> UIActivityViewController::choiceTypes() const {
    UIKIT_ASSERT_MAIN_THREAD();
    std::vector<std::string> types;
    for (const auto& activity : activities_)
        if (activity->isChoice() && activity->canPerformWithActivityItems(items_))
            types.push_back(activity->activityType());
    return types;
}

// The first activity of that type, or null; performActivity and the choice boxes both tolerate
// null.
std::shared_ptr<UIActivity> UIActivityViewController::activity(std::string_view type) const {
    UIKIT_ASSERT_MAIN_THREAD();
    for (const auto& activity : activities_)
        if (activity->activityType() == type) return activity;
    return nullptr;
}

// Built once when the view loads. Each check box and button is named after its activity type, the
// status label is named "status" so that activityDidFinish can find it, and every connection uses
// root as its context, so no click is delivered after the view's widget is gone.
void UIActivityViewController::viewDidLoad() {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    setTitle(NSLocalizedString("Share"));
    QWidget* root = view().impl().widget;
    root->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(root);
    auto* heading = new QLabel(QString::fromStdString(NSLocalizedString(documentTitle())), root);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    for (const auto& type : choiceTypes()) {
        const auto choice = activity(type);
        auto* box = new QCheckBox(QString::fromStdString(NSLocalizedString(choice->activityTitle())), root);
        box->setObjectName(QString::fromStdString(type));
        box->setChecked(choice->isChosen());
        // After the choice runs, the box shows what the activity reports through isChosen, not
        // what the click set.
        QObject::connect(box, &QCheckBox::clicked, root, [this, type, box] {
            performActivity(type);
            if (const auto turned = activity(type)) box->setChecked(turned->isChosen());
        });
        layout->addWidget(box);
    }
    for (const auto& type : activityTypes()) {
        auto* button =
            new QPushButton(QString::fromStdString(NSLocalizedString(activity(type)->activityTitle())), root);
        button->setObjectName(QString::fromStdString(type));
        QObject::connect(button, &QPushButton::clicked, root, [this, type] { performActivity(type); });
        layout->addWidget(button);
    }
    auto* status = new QLabel(root);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    status->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(status);
    auto* cancel = new QPushButton(QString::fromStdString(NSLocalizedString("Cancel")), root);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel reports an empty type, not completed and no error.
    QObject::connect(cancel, &QPushButton::clicked, root, [this] {
        dismissViewControllerAnimated_completion(true);
        if (completion_) completion_({}, false, nullptr);
    });
    layout->addWidget(cancel);
}

void UIActivityViewController::viewDidAppear(bool animated) {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewDidAppear(animated);
    // At the pad idiom the sheet stands at its source view's top right corner, under the share button.
    if (!popover_ || !popover_->sourceView) return;
    QWidget* anchor = popover_->sourceView->impl().widget;
    QWidget* sheet = view().impl().widget ? view().impl().widget->window() : nullptr;
    // Nothing moves when the sheet shares a window with its anchor, because then it is part of
    // that window rather than a window of its own.
    if (!anchor || !sheet || sheet == anchor->window()) return;
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    // The sheet's right edge meets the anchor's right edge. For example, an anchor at global x 900
    // that is 40 wide gives a corner at 940, so a sheet 300 wide moves to x 640.
    sheet->move(corner.x() - sheet->frameGeometry().width(), corner.y());
}

// An error's description is shown in the status line, and a call without an error clears it. The
// completion handler hears every finish, whether completed or not.
void UIActivityViewController::activityDidFinish(const UIActivity& activity, bool completed,
                                                 const std::optional<NSError>& error) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* status =
            view().impl().widget ? view().impl().widget->findChild<QLabel*>(QStringLiteral("status")) : nullptr)
        status->setText(error ? QString::fromStdString(NSLocalizedString(error->localizedDescription())) : QString());
    // A completed activity closes the sheet; a failed one leaves it open with the reason.
    if (completed) dismissViewControllerAnimated_completion(true);
    if (completion_) completion_(activity.activityType(), completed, error ? &*error : nullptr);
}

// An unknown type, or an activity that can no longer perform with the items, does nothing.
// Otherwise the activity receives this controller and reports back through activityDidFinish.
void UIActivityViewController::performActivity(std::string_view activityType) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (const auto chosen = activity(activityType); chosen && chosen->canPerformWithActivityItems(items_))
        chosen->performActivity(*this);
}

// chosen receives the picked path, or nullopt on cancel. The set chooser answers before this
// returns. The dialog, opened window-modal, answers later.
void UIActivityViewController::chooseSaveLocation(
    const std::string& title, const std::string& fileKind, const std::filesystem::path& suggested,
    const std::string& extension, std::function<void(const std::optional<std::filesystem::path>&)> chosen) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto& chooser = saveLocationChooser()) {
        chosen(chooser(suggested));
        return;
    }
    QWidget* widget = view().impl().widget;
    auto* dialog =
        new QFileDialog(widget ? widget->window() : nullptr, QString::fromStdString(NSLocalizedString(title)));
    // The dialog deletes itself once closed, so nothing else owns it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // ".pdf" and "pdf" both become "pdf", which is used in the name filter (for example "PDF
    // document (*.pdf)") and as the suffix added to a name typed without one.
    const QString suffix = QString::fromStdString(extension.substr(extension.starts_with('.') ? 1 : 0));
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(QString::fromStdString(NSLocalizedString(fileKind)), suffix));
    dialog->setDefaultSuffix(suffix);
    // The folder and the name apart: some dialogs take a whole path as a name in the folder they start in.
    if (suggested.has_parent_path()) dialog->setDirectory(QString::fromStdString(suggested.parent_path().string()));
    dialog->selectFile(QString::fromStdString(suggested.filename().string()));
    // Both connections use the sheet's widget as context: if that widget is deleted first, chosen
    // is never called.
    QObject::connect(dialog, &QFileDialog::fileSelected, widget,
                     [chosen](const QString& file) { chosen(std::filesystem::path(file.toStdString())); });
    QObject::connect(dialog, &QFileDialog::rejected, widget, [chosen] { chosen(std::nullopt); });
    dialog->open();
}
