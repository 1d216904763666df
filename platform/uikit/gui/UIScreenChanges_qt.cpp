// Watching the key window's screen: UIScreenModeDidChangeNotification when the window moves to another screen, or
// when its screen changes size, scale, physical size or refresh rate.
#include "UIKitPrivate.h"

#include "uikit/UIScreen.h"

#include "foundation/NSNotificationCenter.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace uikitgui {
namespace {

const QString kName = QStringLiteral("tavrinScreenWatcher");

class ScreenWatcher : public QObject {
public:
    explicit ScreenWatcher(QWindow* window) : QObject(window), window_(window) {
        connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
            watch(screen);
            post();
        });
        watch(window->screen());
    }

private:
    void watch(QScreen* screen) {
        for (const auto& connection : screenConnections_) disconnect(connection);
        screenConnections_.clear();
        if (!screen) return;
        screenConnections_ = {
            connect(screen, &QScreen::geometryChanged, this, &ScreenWatcher::post),
            connect(screen, &QScreen::physicalSizeChanged, this, &ScreenWatcher::post),
            connect(screen, &QScreen::refreshRateChanged, this, &ScreenWatcher::post),
            connect(screen, &QScreen::physicalDotsPerInchChanged, this, &ScreenWatcher::post),
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenWatcher::post),
        };
    }
    void post() {
        NSNotificationCenter::defaultCenter().postNotificationName(UIScreenModeDidChangeNotification, nullptr);
    }

    QPointer<QWindow> window_;
    std::vector<QMetaObject::Connection> screenConnections_;
};

} // namespace

void watchScreenOfWindow(QWidget* top) {
    QWindow* window = top ? top->windowHandle() : nullptr;
    // Found by name: the watcher has no meta-object of its own to be found by.
    if (!window || window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    (new ScreenWatcher(window))->setObjectName(kName);
}

} // namespace uikitgui
