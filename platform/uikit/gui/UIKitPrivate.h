// What the Qt halves of the UIKit layer share among themselves: the widget behind a view, the palette helpers,
// and the table of the windowed module. Nothing outside platform/*/gui includes this.
#pragma once

#include "uikit/UIColor.h"
#include "uikit/UIKitGui.h"
#include "uikit/UIView.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <string_view>

class UIViewController;
class UIWindow;

struct UIView::Impl {
    explicit Impl(QWidget* widget) : widget(widget) {}
    ~Impl() { delete widget.data(); }
    QPointer<QWidget> widget;
    bool fillsSuperview = false;
};

namespace uikitgui {

// The widget of a plain view: paints the background colour and the view's own drawing, and reports layout
// changes and taps to the view and its controller.
class ViewWidget : public QWidget {
public:
    explicit ViewWidget(UIView* view);
    UIView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UIView* view_;
};

// Called by every view widget after its size changed: fills the subviews that follow their superview's size,
// then lets the view and its controller lay out.
void viewDidResize(UIView& view);

// Dark when the palette's window colour is dark (Qt 6.4 has no colour-scheme hint).
bool isDark(const QPalette& palette);
QColor toQColor(const UIColor& color, const QPalette& palette);

// The top-level widget of a window.
QWidget* widgetOfWindow(const UIWindow& window);

// The screen the key window is on, else the primary screen; nothing without a GUI application.
QScreen* screenOfKeyWindow();

// The controller whose root view the widget is, if any.
UIViewController* controllerOfWidget(const QWidget* widget);
void setControllerOfWidget(QWidget* widget, UIViewController* controller);

// The layout "Main" as the program was built with it.
extern const std::string_view kBuiltinMainLayout;

// The windowed module's table (the module hands it out; directly linked programs pass it to
// UIKitGuiModuleUseLinked).
const UIKitGuiModule& moduleTable();

// Fonts in points relative to the desktop's: main text, detail text, section headers.
QFont mainFont(const QWidget* widget);
QFont detailFont(const QWidget* widget);
QFont headerFont(const QWidget* widget);

} // namespace uikitgui
