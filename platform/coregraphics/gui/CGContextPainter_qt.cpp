// Rectangle fills through QPainter. The context has already chosen whole device pixels, so the painter is told
// to address device pixels directly and to draw without antialiasing: nothing is smoothed or spread to a
// neighbouring pixel, whatever the device pixel ratio.
#include "CGContextPainter.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace {

// Painters take int coordinates; anything beyond this is far outside every screen and image.
int deviceCoordinate(long value) {
    constexpr long kLimit = 1L << 24;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

class CGPainterContext final : public CGContext {
public:
    CGPainterContext(QPainter& painter, qreal devicePixelRatio)
        : CGContext(devicePixelRatio), painter_(painter), devicePixelRatio_(devicePixelRatio),
          origin_(painter.worldTransform()) {}

protected:
    void fillDevicePixels(const CGDevicePixelRect& pixels, const CGColor& color) override {
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setWorldTransform(QTransform::fromScale(1 / devicePixelRatio_, 1 / devicePixelRatio_) * origin_);
        const auto& c = color.components;
        painter_.fillRect(QRect(deviceCoordinate(pixels.x), deviceCoordinate(pixels.y), deviceCoordinate(pixels.width),
                                deviceCoordinate(pixels.height)),
                          QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
        painter_.restore();
    }

private:
    QPainter& painter_;
    qreal devicePixelRatio_;
    QTransform origin_;
};

} // namespace

std::unique_ptr<CGContext> CGContextCreateWithPainter(QPainter& painter) {
    const QPaintDevice* device = painter.device();
    const qreal ratio = device && device->devicePixelRatioF() > 0 ? device->devicePixelRatioF() : 1;
    return std::make_unique<CGPainterContext>(painter, ratio);
}
