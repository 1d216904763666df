// Every button of the application's windows and dialogs is at least 44 points square, the size a fingertip hits
// reliably; a desktop style draws many buttons smaller. Applied when a button is first polished, so buttons made by
// any screen, alert or sheet get it without knowing.
#include "UIKitPrivate.h"

#include <QAbstractButton>
#include <QApplication>

namespace uikitgui {
namespace {

const QString kName = QStringLiteral("tavrinTouchTargets");

class TouchTargets : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                const QSize minimum = button->minimumSize();
                button->setMinimumSize(std::max(minimum.width(), kMinimumTouchTarget),
                                       std::max(minimum.height(), kMinimumTouchTarget));
            }
        }
        return false;
    }
};

} // namespace

void ensureTouchTargets() {
    auto* app = QCoreApplication::instance();
    // Found by name: the filter has no meta-object of its own to be found by.
    if (!app || app->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new TouchTargets(app);
    filter->setObjectName(kName);
    app->installEventFilter(filter);
}

} // namespace uikitgui
