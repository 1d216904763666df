// Alerts in a small window of their own over the presenter's: title, message, one button per action in the order
// added, the preferred one the default button (Enter). Choosing an action dismisses the alert, then runs the
// action's handler.
#include "UIKitPrivate.h"

#include "uikit/UIAlertController.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The handler is not called here; chooseAction runs it through runHandler once the alert is
// dismissed.
std::shared_ptr<UIAlertAction>
UIAlertAction::actionWithTitle_style_handler(std::string title, UIAlertActionStyle style,
                                             std::function<void(UIAlertAction&)> handler) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto action = std::make_shared<UIAlertAction>();
    action->title_ = std::move(title);
    action->style_ = style;
    action->handler_ = std::move(handler);
    return action;
}

std::shared_ptr<UIAlertController>
UIAlertController::alertControllerWithTitle_message_preferredStyle(std::string title, std::string message,
                                                                   UIAlertControllerStyle style) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto alert = std::make_shared<UIAlertController>();
    alert->setTitle(title);
    alert->message_ = std::move(message);
    alert->style_ = style;
    return alert;
}

// Null actions are ignored. Buttons appear in the order of addition, but only for actions present
// when loadView runs.
void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (action) actions_.push_back(std::move(action));
}

// Only an action that belongs to this alert is run. The copied shared pointer keeps the action
// alive through the deferred call.
void UIAlertController::chooseAction(UIAlertAction& chosen) {
    UIKIT_ASSERT_MAIN_THREAD();
    std::shared_ptr<UIAlertAction> action;
    for (const auto& each : actions_) {
        if (each.get() == &chosen) action = each;
    }
    if (!action) return;
    // After the button's own click has ended: the dismissal deletes the alert's widgets, the button among them.
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());
    // self keeps the alert alive until the queued call runs. With a presenter, the handler runs as
    // the dismissal's completion, after the alert is gone. An alert that was never presented runs
    // it at once.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, action] {
        auto finish = [action] { action->runHandler(); };
        if (auto* presenter = self->presentingViewController())
            presenter->dismissViewControllerAnimated_completion(true, finish);
        else
            finish();
    });
}

// A plain UIView whose widget gets a vertical layout: centred bold title, centred wrapped message
// at least 280 wide, then a right-aligned row of buttons.
void UIAlertController::loadView() {
    UIKIT_ASSERT_MAIN_THREAD();
    auto view = std::make_shared<UIView>();
    QWidget* widget = view->impl().widget;
    widget->setObjectName("alert");
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* titleLabel = new QLabel(QString::fromStdString(title()), widget);
    titleLabel->setObjectName("alertTitle");
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    auto* messageLabel = new QLabel(QString::fromStdString(message_), widget);
    messageLabel->setObjectName("alertMessage");
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumWidth(280);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const auto& action : actions_) {
        auto* button = new QPushButton(QString::fromStdString(action->title()), widget);
        button->setObjectName(QString::fromStdString("alertAction:" + action->title()));
        // Auto-default is off, so focus does not make any other button the default: Enter only
        // reaches the preferred action's button.
        button->setAutoDefault(false);
        if (action == preferred_) {
            button->setDefault(true);
            button->setFocus();
        }
        // The button is the connection's context and the action is held weakly, so a click neither
        // keeps the action alive nor runs it once it is gone.
        QObject::connect(button, &QPushButton::clicked, button, [this, weak = std::weak_ptr<UIAlertAction>(action)] {
            if (auto chosen = weak.lock()) chooseAction(*chosen);
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    setView(view);
}
