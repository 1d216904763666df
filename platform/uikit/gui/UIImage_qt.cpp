// Bundle images as icons: SVG drawn at whatever scale the screen needs, else PNG (with @2x and @3x variants).
// A missing or unreadable image is reported once on standard error and shows nothing.
#include "UIKitPrivate.h"

#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"

#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <filesystem>
#include <map>
#include <mutex>

// The icon as drawn at every scale, and the image's size in points.
struct UIImage::Impl {
    QIcon icon;
    CGSize size;
};

namespace {

// The point size reported for SVG images, which scale to any size.
constexpr CGFloat kIconPoints = 29;

// A ".png" or ".svg" ending is stripped first. An SVG file is preferred; an unreadable SVG yields
// nothing and is not replaced by PNGs. Otherwise each readable PNG variant is added to the icon
// with its device pixel ratio, and unreadable ones are logged and skipped.
std::optional<std::pair<QIcon, CGSize>> loadImage(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path stem = name;
    const std::string extension = stem.extension().string();
    if (extension == ".png" || extension == ".svg") stem = stem.replace_extension();
    // The error_code form never throws, so a failed check counts as a missing file.
    std::error_code error;
    const auto svg = folder / (stem.string() + ".svg");
    if (std::filesystem::is_regular_file(svg, error)) {
        QSvgRenderer renderer(QString::fromStdString(svg.string()));
        if (!renderer.isValid()) {
            NSLog("Image %@: %@ is not a readable SVG image", name, svg.string());
            return std::nullopt;
        }
        return std::pair{QIcon(QString::fromStdString(svg.string())), CGSize{kIconPoints, kIconPoints}};
    }
    QIcon icon;
    CGSize size;
    for (const auto& [suffix, scale] : {std::pair{"", 1.0}, std::pair{"@2x", 2.0}, std::pair{"@3x", 3.0}}) {
        const auto png = folder / (stem.string() + suffix + ".png");
        if (!std::filesystem::is_regular_file(png, error)) continue;
        QImageReader reader(QString::fromStdString(png.string()));
        const QImage image = reader.read();
        if (image.isNull()) {
            NSLog("Image %@: %@ cannot be read (%@)", name, png.string(), reader.errorString().toStdString());
            continue;
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
        // The size comes from the first readable variant, divided by its scale. For example, with
        // only a 58×58 @2x file the size is 29×29 points.
        if (size.width == 0) size = {image.width() / scale, image.height() / scale};
    }
    if (icon.isNull()) {
        NSLog("Image %@ is not in the bundle (%@); it shows nothing", name, folder.string());
        return std::nullopt;
    }
    return std::pair{icon, size};
}

} // namespace

UIImage::UIImage(std::string name, std::unique_ptr<Impl> impl) : name_(std::move(name)), impl_(std::move(impl)) {
    UIKIT_ASSERT_MAIN_THREAD();
}
UIImage::~UIImage() = default;

CGSize UIImage::size() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return impl_->size;
}

// Each name is cached, including one that failed as a null image, so a missing image is looked up
// and logged only once.
std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name) {
    UIKIT_ASSERT_MAIN_THREAD();
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<UIImage>, std::less<>> cache;
    std::lock_guard lock(cacheMutex);
    if (const auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<UIImage> image;
    const std::string text(name);
    // Names stay inside the images folder.
    const bool plain = !text.empty() && text.find('/') == std::string::npos && text != "." && text != "..";
    const auto folder = NSBundle::mainBundle().bundlePath() / "images";
    if (!plain) NSLog("Image name %@ is not a plain name; it shows nothing", text);
    if (plain) {
        if (auto loaded = loadImage(folder, text)) {
            auto impl = std::make_unique<Impl>();
            impl->icon = loaded->first;
            impl->size = loaded->second;
            image = std::make_shared<UIImage>(text, std::move(impl));
        }
    }
    cache.emplace(text, image);
    return image;
}

QIcon uikitImageIcon(const UIImage& image) { return image.impl().icon; }

// ---- UIImageView: a widget that paints the image's icon, crisp at every scale ----

namespace {

// Draws the icon centred and scaled into the whole widget, so it stays sharp at any device pixel
// ratio.
class ImageWidget : public QWidget {
public:
    QIcon icon;

protected:
    void paintEvent(QPaintEvent*) override {
        if (icon.isNull()) return;
        QPainter painter(this);
        icon.paint(&painter, rect(), Qt::AlignCenter);
    }
};

} // namespace

UIImageView::UIImageView() : UIView(std::make_unique<Impl>(new ImageWidget)) { UIKIT_ASSERT_MAIN_THREAD(); }

// A null image clears the icon. If the widget is already gone, only image_ is kept.
void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    UIKIT_ASSERT_MAIN_THREAD();
    image_ = std::move(image);
    if (auto* widget = static_cast<ImageWidget*>(impl().widget.data())) {
        widget->icon = image_ ? image_->impl().icon : QIcon();
        widget->update();
    }
}
