// Going back by touch: a finger that lands on the left edge of a navigation stack and slides right takes the stack
// one screen back, as the phone's own navigation does. Only the window's touches are watched; nothing is consumed,
// so taps, long presses and scrolling work as before, and a drag that turns vertical is left to the list.
#include "UIKitPrivate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

namespace uikitgui {
namespace {

constexpr qreal kEdgeWidth = 24;      // points from the left edge where a back swipe may start
constexpr qreal kMinimumTravel = 60;  // points to the right, or a quarter of the stack's width if that is more
constexpr qreal kGiveUpVertical = 24; // points up or down before the horizontal travel decides: a scroll

class EdgeSwipeBack : public QObject {
public:
    EdgeSwipeBack(QWidget* area, std::function<bool()> canGoBack, std::function<void()> back)
        : QObject(area), area_(area), canGoBack_(std::move(canGoBack)), back_(std::move(back)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: break;
        default: return false;
        }
        // Each touch reaches the window first, then a widget: the window's delivery is the one watched.
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !area_ || !area_->isVisible() || area_->window()->windowHandle() != window) return false;
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().size() != 1 || event->type() == QEvent::TouchCancel) {
            tracking_ = false;
            return false;
        }
        // Window coordinates: on Wayland a window's place on the screen is unknown, so global ones mean nothing.
        const QPointF at = touch->points().first().position() - QPointF(area_->mapTo(area_->window(), QPoint(0, 0)));
        switch (event->type()) {
        case QEvent::TouchBegin:
            tracking_ = at.x() >= 0 && at.x() < kEdgeWidth && at.y() >= 0 && at.y() < area_->height() && canGoBack_();
            start_ = at;
            break;
        case QEvent::TouchUpdate: {
            if (!tracking_) break;
            const qreal across = at.x() - start_.x();
            const qreal down = std::abs(at.y() - start_.y());
            if (down > kGiveUpVertical && down > across) {
                tracking_ = false;
            } else if (across >= std::max(kMinimumTravel, area_->width() / 4.0) && across > 2 * down) {
                tracking_ = false;
                back_();
            }
            break;
        }
        default: tracking_ = false; break;
        }
        return false;
    }

private:
    QPointer<QWidget> area_;
    std::function<bool()> canGoBack_;
    std::function<void()> back_;
    bool tracking_ = false;
    QPointF start_;
};

} // namespace

void installEdgeSwipeBack(QWidget* area, std::function<bool()> canGoBack, std::function<void()> back) {
    new EdgeSwipeBack(area, std::move(canGoBack), std::move(back));
}

} // namespace uikitgui
