// What the Qt halves of the UIKit layer share among themselves: the widget behind a view, the palette helpers,
// and the table of the windowed module. Nothing outside platform/*/gui includes this.
#pragma once

#include "uikit/UIColor.h"
#include "uikit/UIKitGui.h"
#include "uikit/UIView.h"

#include <functional>
#include <QColor>
#include <QCoreApplication>
#include <QThread>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <string_view>

#define UIKIT_ASSERT_MAIN_THREAD() ::uikitgui::assertMainThread(__func__)

class UIViewController;
class UIWindow;

// A view's widget belongs to the view alone: the view deletes it when it goes, and nothing else does. Superviews,
// containers, dialogs and windows only show it; before one of them is deleted it hands the views' widgets it shows
// back (detachViewWidgetsInside), so that a view living on elsewhere keeps its widget. Observers hold QPointer.
struct UIView::Impl {
    explicit Impl(QWidget* widget) { setWidget(widget); }
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // The widget behind the view, marked as a view's so that containers can hand it back.
    void setWidget(QWidget* viewWidget);
    QPointer<QWidget> widget;
    bool fillsSuperview = false;
    bool multipleTouch = false; // touchesChanged hears every touch point
};

namespace uikitgui {

// The windowed layers (UIKit, MessageUI, WebKit) belong to the main thread, whose event loop drives their widgets;
// only Foundation, CoreFoundation and Dispatch are made to be called from other threads. Every public entry checks
// it: a call from another thread stops a debug build, and elsewhere says so as a Qt warning, which fails the test
// during which it came.
void reportCallOffMainThread(const char* entry);
inline void assertMainThread(const char* entry) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) reportCallOffMainThread(entry);
}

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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    UIView* view_;
};

// Takes a view's widget out of whatever shows it (a superview, a container, a window, a dialog): hidden, it waits
// in a holder that is never shown, so that it never becomes a window of its own and its view can show it again.
void detachViewWidget(QWidget* widget);
// Before a widget that shows views' widgets is deleted: detaches every view widget inside it (the outermost ones;
// each keeps its own subviews' widgets).
void detachViewWidgetsInside(QWidget* container);
// Whether the widget is the widget of a view.
bool isViewWidget(const QWidget* widget);

// Called by every view widget after its size changed: fills the subviews that follow their superview's size,
// then lets the view and its controller lay out.
void viewDidResize(UIView& view);

// Dark when the palette's window colour is dark (Qt 6.4 has no colour-scheme hint).
bool isDark(const QPalette& palette);
QColor toQColor(const UIColor& color, const QPalette& palette);

// The top-level widget of a window.
QWidget* widgetOfWindow(const UIWindow& window);

// Content covers the whole screen from the window (a screen test), or no longer does: meanwhile the window's
// information bar stays out of sight, and the place the window had before is what it remembers.
void windowCoversScreen(QWidget* window, bool covering);

// The screen the key window is on, else the primary screen; nothing without a GUI application.
QScreen* screenOfKeyWindow();
// Posts UIScreenModeDidChangeNotification whenever the window (a shown top-level widget) changes screens or its
// screen changes mode; once per window.
void watchScreenOfWindow(QWidget* top);
// A finger landing on the left edge of area and sliding right calls back once, when canGoBack says there is
// somewhere to go. Lives as long as area.
void installEdgeSwipeBack(QWidget* area, std::function<bool()> canGoBack, std::function<void()> back);
// The smallest side of anything a finger taps, in points.
inline constexpr int kMinimumTouchTarget = 44;
// From the first window on, every button the application shows is at least kMinimumTouchTarget square.
void ensureTouchTargets();
// Calls handler once, after the first frame of the window top has been drawn: queued behind the first paint of the
// window or any widget in it, which the whole frame's painting follows in the same pass. (The window itself does not
// paint when its children cover it whole, as on a tall screen.)
void callAfterFirstPaint(QWidget* top, std::function<void()> handler);

// The controller that a container showed last (pushed, revealed, or put in a split view's secondary column).
std::shared_ptr<UIViewController> lastShownViewController();
void noteShownViewController(const std::shared_ptr<UIViewController>& controller);
// Gives the keyboard to a screen: its first visible list, else the first visible widget in it that takes the
// keyboard.
void focusScreen(UIViewController& controller);

// The controller whose root view the widget is, if any.
UIViewController* controllerOfWidget(const QWidget* widget);
void setControllerOfWidget(QWidget* widget, UIViewController* controller);

// Names the application as the desktop knows it: the bundle's name, which is the window class on X11 (the desktop
// entry's StartupWMClass), and the application id, the desktop entry's file name (the app id on Wayland).
void nameApplication();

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

class UIImage;
// The image as the toolkit draws it (every scale).
QIcon uikitImageIcon(const UIImage& image);

namespace uikitgui {} // namespace uikitgui
