// The plot view's widget: paints the view's data with the plot painter, and holds back repaints that would come
// sooner than half a second after the last one.
#include "PlotPainter.h"
#include "UIKitPrivate.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace uikitgui {

class PlotWidget : public ViewWidget {
public:
    explicit PlotWidget(UIPlotView* view) : ViewWidget(view), plotView_(view) {
        delay_.setSingleShot(true);
        QObject::connect(&delay_, &QTimer::timeout, this, [this] { update(); });
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void dataChanged() {
        if (delay_.isActive()) return; // the repaint already waiting shows the newest data
        const qint64 interval = std::llround(UIPlotView::kMinimumRepaintInterval * 1000);
        if (!lastPaint_.isValid() || lastPaint_.elapsed() >= interval) {
            update();
        } else {
            delay_.start(static_cast<int>(interval - lastPaint_.elapsed()));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        lastPaint_.start();
        QPainter painter(this);
        paintPlot(painter, QRectF(rect()), plotView_->data(), palette(), detailFont(this));
    }

private:
    UIPlotView* plotView_;
    QElapsedTimer lastPaint_;
    QTimer delay_;
};

} // namespace uikitgui

UIPlotView::UIPlotView() : UIView(std::make_unique<Impl>(nullptr)) {
    UIKIT_ASSERT_MAIN_THREAD();
    impl().setWidget(new uikitgui::PlotWidget(this));
}

void UIPlotView::setData(UIPlotData data) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (data == data_) return;
    data_ = std::move(data);
    if (auto* widget = static_cast<uikitgui::PlotWidget*>(impl().widget.data())) widget->dataChanged();
}
