// The first frame of a window: the first paint of the window or of any widget inside it starts a pass that paints
// and flushes the whole frame; a call queued then runs once that pass is over.
#include "UIKitPrivate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace uikitgui {
namespace {

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* top, std::function<void()> handler) : QObject(top), top_(top), handler_(std::move(handler)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !handler_ || !watched->isWidgetType()) return false;
        if (!top_ || static_cast<QWidget*>(watched)->window() != top_) return false;
        QTimer::singleShot(0, top_, std::exchange(handler_, nullptr));
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> top_;
    std::function<void()> handler_;
};

} // namespace

void callAfterFirstPaint(QWidget* top, std::function<void()> handler) {
    if (top && handler) new FirstPaint(top, std::move(handler));
}

} // namespace uikitgui
