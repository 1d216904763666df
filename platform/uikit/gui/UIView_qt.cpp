// Views on widgets: a plain view is a ViewWidget, a label a QLabel, a button a QPushButton. Frames are widget
// geometries in device-independent pixels, which are the platform's points.
#include "UIKitPrivate.h"

#include "coregraphics/gui/CGContextPainter.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIViewController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace uikitgui {

ViewWidget::ViewWidget(UIView* view) : view_(view) {}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; viewDidResize then fits each subview that fills its superview
    // to the new size and runs the controller's layout callbacks around layoutSubviews.
    QWidget::resizeEvent(event);
    viewDidResize(*view_);
}

void ViewWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The background is filled before drawRect runs, so the view's own drawing lands on top of it;
    // the colour resolves to its light or dark variant through the widget's palette.
    if (const auto color = view_->backgroundColor()) painter.fillRect(rect(), toQColor(*color, palette()));
    // The view's own drawing goes through the current context, on whole device pixels.
    const auto context = CGContextCreateWithPainter(painter);
    UIGraphicsContextScope current(context.get());
    const QRect area = event->rect();
    // Only the area Qt asks to repaint reaches drawRect, in the widget's own coordinates.
    view_->drawRect(CGRectMake(area.x(), area.y(), area.width(), area.height()));
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // For a multiple-touch view, releasing the left button reports an empty touch set, meaning
    // every finger is up. This happens even when the release is outside the widget.
    if (view_->impl().multipleTouch && event->button() == Qt::LeftButton) view_->touchesChanged({});
    // A tap counts only when the release falls inside the widget, so a press dragged out and
    // released elsewhere does not fire tap recognisers.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        view_->touchesEnded({event->position().x(), event->position().y()});
        // A recogniser's action may remove the view and release the last other reference to it.
        const auto recognizers = view_->gestureRecognizers();
        for (const auto& recognizer : recognizers) {
            // Only tap recognisers are fired here. The loop runs over the local copy, and view_ is
            // not used after it.
            if (dynamic_cast<UITapGestureRecognizer*>(recognizer.get())) recognizer->recognized();
        }
    }
}

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // The mouse stands in for a single finger with id 0 at the cursor position.
    if (view_->impl().multipleTouch && event->button() == Qt::LeftButton)
        view_->touchesChanged({UITouch{0, {event->position().x(), event->position().y()}}});
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Move events carry no single button, so the held-buttons mask is tested. The touch follows
    // the cursor only while the left button is down.
    if (view_->impl().multipleTouch && (event->buttons() & Qt::LeftButton))
        view_->touchesChanged({UITouch{0, {event->position().x(), event->position().y()}}});
}

void ViewWidget::keyPressEvent(QKeyEvent* event) {
    struct KeyPress {
        int key;
        UIPressType type;
    };
    // The keys the kernel's KEY_VOLUMEUP, KEY_VOLUMEDOWN and KEY_POWER become through the keyboard map.
    static constexpr KeyPress kPresses[] = {
        {Qt::Key_VolumeUp, UIPressType::volumeUp},
        {Qt::Key_VolumeDown, UIPressType::volumeDown},
        {Qt::Key_PowerOff, UIPressType::power},
        {Qt::Key_PowerDown, UIPressType::power},
    };
    // The first entry matching the key fires pressesBegan, and accepting the event stops it from
    // propagating. Two Qt keys both map to power. Any other key goes to QWidget's handler.
    for (const auto& press : kPresses) {
        if (event->key() != press.key) continue;
        view_->pressesBegan(press.type);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ViewWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Views without multiple touch leave touch events to QWidget::event.
        if (!view_->impl().multipleTouch) break;
        auto* touch = static_cast<QTouchEvent*>(event);
        std::vector<UITouch> down;
        // A cancelled sequence reports an empty set, as if every finger had lifted.
        if (event->type() != QEvent::TouchCancel) {
            for (const auto& point : touch->points()) {
                // Released points are skipped, so the list holds the fingers still down after this
                // event. For example, two fingers with one lifting gives one entry.
                if (point.state() == QEventPoint::Released) continue;
                down.push_back(UITouch{point.id(), {point.position().x(), point.position().y()}});
            }
        }
        view_->touchesChanged(down);
        event->accept();
        // Returning true stops the touch event from being passed on further.
        return true;
    }
    default: break;
    }
    return QWidget::event(event);
}

namespace {
// A property name that marks widgets owned by a UIView. setWidget writes it and isViewWidget reads
// it.
constexpr const char* kViewWidgetProperty = "uikitViewWidget";

// The parent of detached view widgets: never shown, so that what waits in it draws nowhere. Made with the first
// detached widget; it lasts as long as the application.
QWidget* detachedViewHolder() {
    // A QPointer, so if the holder is ever deleted, the next call makes a new one instead of
    // returning a dangling pointer.
    static QPointer<QWidget> holder;
    if (!holder) {
        holder = new QWidget;
        holder->setObjectName("detachedViews");
        holder->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return holder;
}
} // namespace

void reportCallOffMainThread(const char* entry) {
#ifndef NDEBUG
    // Debug builds stop the program here; release builds only log a warning and carry on.
    qFatal("%s was called off the main thread; the windowed layers belong to the main thread", entry);
#else
    qWarning("%s was called off the main thread; the windowed layers belong to the main thread", entry);
#endif
}

// A null widget, or one without the property, counts as not a view widget.
bool isViewWidget(const QWidget* widget) { return widget && widget->property(kViewWidgetProperty).toBool(); }

void detachViewWidget(QWidget* widget) {
    if (!widget) return;
    // The widget is hidden before it moves, and it is reparented only when it is not already in
    // the holder. As a child of the holder, it survives the deletion of its old parent.
    widget->hide();
    QWidget* holder = detachedViewHolder();
    if (widget->parentWidget() != holder) widget->setParent(holder);
}

void detachViewWidgetsInside(QWidget* container) {
    if (!container) return;
    const auto children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are examined at each level. A view widget is moved with its whole
    // subtree, and the search goes deeper only through widgets that belong to no view.
    for (QWidget* child : children) {
        if (isViewWidget(child))
            detachViewWidget(child);
        else
            detachViewWidgetsInside(child);
    }
}

void viewDidResize(UIView& view) {
    const QWidget* widget = view.impl().widget;
    if (!widget) return;
    for (const auto& subview : view.subviews()) {
        // Subviews that fill their superview are fitted first, so layoutSubviews and the
        // controller callbacks see their final sizes.
        if (subview->impl().fillsSuperview && subview->impl().widget)
            subview->impl().widget->setGeometry(widget->rect());
    }
    auto* controller = view.viewController();
    if (controller) controller->viewWillLayoutSubviews();
    view.layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

// The window colour's lightness decides: 127 counts as dark, 128 as light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor toQColor(const UIColor& color, const QPalette& palette) {
    const auto rgba = color.resolved(isDark(palette));
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green), static_cast<float>(rgba.blue),
                            static_cast<float>(rgba.alpha));
}

UIViewController* controllerOfWidget(const QWidget* widget) {
    // The controller pointer is stored as an integer property. A widget without it yields 0, which
    // is a null controller. The widget does not own the controller.
    return reinterpret_cast<UIViewController*>(widget->property("uikitController").value<quintptr>());
}

void setControllerOfWidget(QWidget* widget, UIViewController* controller) {
    widget->setProperty("uikitController", QVariant::fromValue(reinterpret_cast<quintptr>(controller)));
}

QFont mainFont(const QWidget* widget) { return widget->font(); }

QFont detailFont(const QWidget* widget) {
    QFont font = widget->font();
    // Ninety per cent of the widget's font size: a 10-point font gives 9 points.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

QFont headerFont(const QWidget* widget) {
    QFont font = widget->font();
    // Eighty-five per cent of the size, in capitals: a 10-point font gives 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

namespace {

// A label that keeps its UIColor and resolves it again when the palette turns light or dark.
class LabelWidget : public QLabel {
public:
    // When unset, applyColor leaves the palette alone.
    std::optional<UIColor> color;
    void applyColor() {
        // setPalette raises a palette change, which calls applyColor again through changeEvent.
        // This flag stops that recursion.
        if (applying_) return;
        applying_ = true;
        if (color) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, toQColor(*color, p));
            setPalette(p);
        }
        applying_ = false;
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // Application palette changes, such as a switch between light and dark, re-resolve the
        // stored colour.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) applyColor();
    }

private:
    bool applying_ = false;
};

} // namespace
} // namespace uikitgui

using uikitgui::ViewWidget;

void UIView::Impl::setWidget(QWidget* viewWidget) {
    widget = viewWidget;
    // A null widget is accepted and left unmarked.
    if (viewWidget) viewWidget->setProperty(uikitgui::kViewWidgetProperty, true);
}

// The Impl owns the widget. If Qt has already deleted it, the QPointer yields null and the delete
// does nothing.
UIView::Impl::~Impl() { delete widget.data(); }

UIView::UIView() : impl_(std::make_unique<Impl>(nullptr)) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The Impl starts empty because the ViewWidget needs this view's pointer, which exists only
    // once construction has begun.
    impl_->setWidget(new ViewWidget(this));
}
UIView::UIView(const CGRect& frame) : UIView() {
    UIKIT_ASSERT_MAIN_THREAD();
    setFrame(frame);
}
// Subclasses supply their own widget through the Impl. Those widgets, such as QLabel or
// QPushButton, are not ViewWidgets, so they do none of ViewWidget's painting or event handling.
UIView::UIView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { UIKIT_ASSERT_MAIN_THREAD(); }
UIView::~UIView() {
    UIKIT_ASSERT_MAIN_THREAD();
    // The one place where a view lets go of what it shows: subviews, and any other view's widget placed inside
    // this one (a container's children), leave with their widgets; those that nothing else holds go with
    // subviews_, each deleting its own widget, and then this view's widget goes with impl_.
    for (auto& subview : subviews_) subview->superview_ = nullptr;
    uikitgui::detachViewWidgetsInside(impl_->widget);
}

CGRect UIView::frame() const {
    UIKIT_ASSERT_MAIN_THREAD();
    // A view without a widget reports a zero rectangle.
    if (!impl_->widget) return {};
    const QRect r = impl_->widget->geometry();
    return CGRectMake(r.x(), r.y(), r.width(), r.height());
}

void UIView::setFrame(const CGRect& frame) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!impl_->widget) return;
    // Each value is rounded to the nearest whole pixel, halves away from zero. For example, x 10.5
    // becomes 11 and a width of 99.4 becomes 99.
    impl_->widget->setGeometry(
        static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
        static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
}

CGRect UIView::bounds() const {
    UIKIT_ASSERT_MAIN_THREAD();
    const auto f = frame();
    // The origin is always zero; the size is the frame's.
    return CGRectMake(0, 0, f.size.width, f.size.height);
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    UIKIT_ASSERT_MAIN_THREAD();
    // A null view, or the view itself, is ignored.
    if (!view || view.get() == this) return;
    // Leaving the old superview first keeps the view in a single subviews_ list. Re-adding it to
    // the same superview moves it to the end.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    if (impl_->widget && view->impl_->widget) {
        view->impl_->widget->setParent(impl_->widget);
        if (view->impl_->fillsSuperview) view->impl_->widget->setGeometry(impl_->widget->rect());
        // Reparenting hides a Qt widget, so it is shown again here unless hidden_ says otherwise.
        if (!view->isHidden()) view->impl_->widget->show();
    }
}

void UIView::removeFromSuperview() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    // Holding a reference keeps this view alive through the erase, which may drop its superview's
    // last reference to it. shared_from_this requires the view to be owned by a shared_ptr.
    auto self = shared_from_this();
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_ = nullptr;
    // A view without a superview shows nowhere. Whether the view is hidden is kept in hidden_, and addSubview
    // shows it again.
    uikitgui::detachViewWidget(impl_->widget);
}

void UIView::setBackgroundColor(const std::optional<UIColor>& color) {
    UIKIT_ASSERT_MAIN_THREAD();
    backgroundColor_ = color;
    setNeedsDisplay();
}

void UIView::setHidden(bool hidden) {
    UIKIT_ASSERT_MAIN_THREAD();
    // hidden_ is kept on its own, because detaching and reparenting change the widget's visibility
    // without the view having been hidden.
    if (impl_->widget) impl_->widget->setHidden(hidden);
    hidden_ = hidden;
}

bool UIView::isHidden() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return hidden_;
}

void UIView::setAutoresizesToFillSuperview(bool fill) {
    UIKIT_ASSERT_MAIN_THREAD();
    impl_->fillsSuperview = fill;
    // The fit applies at once only when the widget already has a parent. Otherwise addSubview
    // applies it when the view is added.
    if (fill && impl_->widget && impl_->widget->parentWidget())
        impl_->widget->setGeometry(impl_->widget->parentWidget()->rect());
}

void UIView::setNeedsDisplay() {
    UIKIT_ASSERT_MAIN_THREAD();
    // update only schedules a repaint, and Qt merges repeated requests.
    if (impl_->widget) impl_->widget->update();
}

void UIView::setNeedsLayout() {
    UIKIT_ASSERT_MAIN_THREAD();
    // Layout runs at once, inside this call, rather than being deferred.
    if (impl_->widget) uikitgui::viewDidResize(*this);
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!recognizer) return;
    // The recogniser gets a raw pointer back to this view, while the view keeps the recogniser
    // alive. Only tap recognisers are fired, from mouseReleaseEvent.
    recognizer->view_ = this;
    recognizers_.push_back(recognizer);
}

void UIView::addKeyCommand(const std::shared_ptr<UIKeyCommand>& command) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!command || !impl_->widget) return;
    // Only Escape is offered: the key that leaves whatever covers the window.
    if (command->input() != UIKeyInputEscape) return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), impl_->widget);
    shortcut->setContext(Qt::WindowShortcut);
    // The shortcut is a child of the widget and dies with it. The lambda holds the command, so the
    // command lives as long as the shortcut.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [command] { command->perform(); });
}

void UIView::setMultipleTouchEnabled(bool enabled) {
    UIKIT_ASSERT_MAIN_THREAD();
    impl_->multipleTouch = enabled;
    // Without this attribute the widget receives no touch events, and the touch branch of event()
    // never runs.
    if (impl_->widget) impl_->widget->setAttribute(Qt::WA_AcceptTouchEvents, enabled);
}

void UIView::becomeFirstResponder() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!impl_->widget) return;
    // Strong focus lets the view take focus again later by click or Tab, not only through this
    // call.
    impl_->widget->setFocusPolicy(Qt::StrongFocus);
    impl_->widget->setFocus(Qt::OtherFocusReason);
}

// ---- UILabel ----

UILabel::UILabel() : UIView(std::make_unique<Impl>(new uikitgui::LabelWidget)) { UIKIT_ASSERT_MAIN_THREAD(); }

static uikitgui::LabelWidget* labelWidget(const UIView& view) {
    // The cast relies on the UILabel constructor having made a LabelWidget. The result is null
    // once the widget is gone.
    return static_cast<uikitgui::LabelWidget*>(view.impl().widget.data());
}

void UILabel::setText(const std::string& text) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* w = labelWidget(*this)) w->setText(QString::fromStdString(text));
}
std::string UILabel::text() const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* w = labelWidget(*this);
    return w ? w->text().toStdString() : std::string();
}
void UILabel::setTextColor(const UIColor& color) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* w = labelWidget(*this)) {
        // The colour is stored so that later palette changes can resolve it again.
        w->color = color;
        w->applyColor();
    }
}
void UILabel::setTextAlignment(NSTextAlignment alignment) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* w = labelWidget(*this);
    if (!w) return;
    // Any alignment other than Center or Right becomes left. Vertical alignment is always centred.
    const Qt::Alignment horizontal = alignment == NSTextAlignment::Center  ? Qt::AlignHCenter
                                     : alignment == NSTextAlignment::Right ? Qt::AlignRight
                                                                           : Qt::AlignLeft;
    w->setAlignment(horizontal | Qt::AlignVCenter);
}
void UILabel::setNumberOfLines(long lines) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Only exactly one line turns wrapping off. Zero, or two or more, all wrap, with no limit on
    // the number of lines.
    if (auto* w = labelWidget(*this)) w->setWordWrap(lines != 1);
}
void UILabel::setFontSize(CGFloat points, bool bold) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* w = labelWidget(*this);
    if (!w) return;
    QFont font = w->font();
    // A size of zero or less keeps the current size, while the bold setting is applied either way.
    if (points > 0) font.setPointSizeF(points);
    font.setBold(bold);
    w->setFont(font);
}

// ---- UIButton ----

UIButton::UIButton() : UIView(std::make_unique<Impl>(new QPushButton)) { UIKIT_ASSERT_MAIN_THREAD(); }

// The cast relies on the UIButton constructor having made a QPushButton.
static QPushButton* buttonWidget(const UIView& view) { return static_cast<QPushButton*>(view.impl().widget.data()); }

void UIButton::setTitle(const std::string& title) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* w = buttonWidget(*this)) {
        w->setText(QString::fromStdString(title));
        // The title also becomes the widget's object name, so the button can be found by name.
        w->setObjectName(QString::fromStdString(title));
    }
}
std::string UIButton::title() const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* w = buttonWidget(*this);
    return w ? w->text().toStdString() : std::string();
}
void UIButton::setAction(std::function<void()> action) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* w = buttonWidget(*this);
    if (!w) return;
    // Every existing connection to clicked is removed, so only the newest action runs.
    QObject::disconnect(w, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(w, &QPushButton::clicked, w, [action = std::move(action)] {
        // An empty action is allowed; the button then does nothing when clicked.
        if (action) action();
    });
}
