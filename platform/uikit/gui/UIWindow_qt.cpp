// The application window: the root controller's view above an information bar, a size that suits the screen,
// the size and position of the last run (Window.json in the user's configuration folder), and the shortcuts that
// go back.
#include "UIKitPrivate.h"

#include "uikit/UIDevice.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIWindow.h"

#include "foundation/NSLog.h"
#include "foundation/Settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

UIWindow* currentKeyWindow = nullptr;

QString geometryFile() {
    const auto folder = Settings::userConfigDirectory();
    if (folder.empty()) return {};
    return QString::fromStdString((folder / "Window.json").string());
}

} // namespace

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(UIWindow* window) : window_(window) {
        setObjectName("window");
        setWindowTitle("Tavrin");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        content = new QWidget(this);
        content->setObjectName("windowContent");
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 1);

        bar = new QWidget(this);
        bar->setObjectName("informationBar");
        bar->setAutoFillBackground(true);
        bar->setBackgroundRole(QPalette::AlternateBase);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(12, 6, 6, 6);
        barMessage = new QLabel(bar);
        barMessage->setObjectName("informationBarMessage");
        barMessage->setWordWrap(true);
        barAction = new QToolButton(bar);
        barAction->setObjectName("informationBarAction");
        barClose = new QToolButton(bar);
        barClose->setObjectName("informationBarClose");
        barClose->setText("✕");
        barClose->setToolTip(QApplication::translate("QDialogButtonBox", "Close"));
        barClose->setAutoRaise(true);
        barLayout->addWidget(barMessage, 1);
        barLayout->addWidget(barAction);
        barLayout->addWidget(barClose);
        bar->hide();
        layout->addWidget(bar);
        QObject::connect(barClose, &QToolButton::clicked, bar, [this] {
            barWanted = false;
            bar->hide();
        });
        QObject::connect(barAction, &QToolButton::clicked, bar, [this] {
            barWanted = false;
            bar->hide();
            if (barHandler) barHandler();
        });

        // The desktop's own Back keys too, each once (two shortcuts on one key would cancel each other out).
        QList<QKeySequence> backKeys = {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Left)};
        for (const auto& keys : QKeySequence::keyBindings(QKeySequence::Back)) {
            if (!backKeys.contains(keys)) backKeys.append(keys);
        }
        for (const QKeySequence& keys : backKeys) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, this, [this] { window_->goBack(); });
        }
        // Ctrl+W closes the window, Ctrl+Q ends the application (the desktop's own keys for both as well).
        auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
        close->setObjectName("closeWindowShortcut");
        close->setContext(Qt::WindowShortcut);
        QObject::connect(close, &QShortcut::activated, this, &QWidget::close);
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
        quit->setObjectName("quitShortcut");
        quit->setContext(Qt::WindowShortcut);
        QObject::connect(quit, &QShortcut::activated, this, [] {
            // Every window closes as the user would close it (each saves its place), then the event loop ends.
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
        for (auto standard : {QKeySequence::Close, QKeySequence::Quit}) {
            for (const auto& keys : QKeySequence::keyBindings(standard)) {
                if (keys == close->key() || keys == quit->key()) continue;
                auto* extra = new QShortcut(keys, this);
                extra->setContext(Qt::WindowShortcut);
                QObject::connect(extra, &QShortcut::activated, standard == QKeySequence::Close ? close : quit,
                                 &QShortcut::activated);
            }
        }
        // Small enough for a phone held sideways, large enough for a list beside its bar.
        setMinimumSize(kMinimumWidth, kMinimumHeight);
    }

    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 320;

    QWidget* content;
    QWidget* bar;
    QLabel* barMessage;
    QToolButton* barAction;
    QToolButton* barClose;
    std::function<void()> barHandler;
    bool remember = true;
    // The bar is wanted (shown and not closed) but stays out of sight while content covers the whole screen.
    bool barWanted = false;
    // While content covers the whole screen: what the window was before, the geometry to remember in its place.
    bool coveringScreen = false;
    QByteArray geometryBeforeCovering;

    void showBarIfWanted() { bar->setVisible(barWanted && !coveringScreen); }

    void restoreOrChooseGeometry(const CGSize& requested) {
        if (requested.width > 0 && requested.height > 0) {
            resize(static_cast<int>(requested.width), static_cast<int>(requested.height));
            return;
        }
        if (remember && restoreGeometryFromFile()) return;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Phone) {
            resize(std::min(available.width(), 480), available.height());
        } else {
            resize(std::min(available.width() * 9 / 10, 1100), std::min(available.height() * 9 / 10, 760));
        }
    }

    void saveGeometryToFile() const {
        const QString file = geometryFile();
        if (!remember || file.isEmpty()) return;
        // Full screen is never remembered: covering content (a screen test) leaves the place it had before, and a
        // window full screen otherwise keeps the file as it was.
        QByteArray geometry;
        if (coveringScreen && !geometryBeforeCovering.isEmpty())
            geometry = geometryBeforeCovering;
        else if (!isFullScreen())
            geometry = saveGeometry();
        else
            return;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QJsonObject object;
        object["geometry"] = QString::fromLatin1(geometry.toBase64());
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(object).toJson()) < 0 || !out.commit())
            NSLog("The window's size and position cannot be saved to %@", file.toStdString());
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        saveGeometryToFile();
        QWidget::closeEvent(event);
    }

private:
    bool restoreGeometryFromFile() {
        const QString file = geometryFile();
        if (file.isEmpty()) return false;
        QFile in(file);
        if (!in.exists()) return false;
        if (!in.open(QIODevice::ReadOnly) || in.size() > 65536) return false;
        const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
        const QByteArray geometry = QByteArray::fromBase64(document.object().value("geometry").toString().toLatin1());
        // A damaged file, or a place on a screen that is gone: the window opens at a size of its own.
        if (geometry.isEmpty() || !restoreGeometry(geometry)) return false;
        // A file from a run that remembered full screen: the normal place it also holds.
        if (windowState().testFlag(Qt::WindowFullScreen)) setWindowState(windowState() & ~Qt::WindowFullScreen);
        return true;
    }

    UIWindow* window_;
};

struct UIWindow::Impl {
    QPointer<WindowWidget> widget;
    CGSize requestedSize;
};

UIWindow::UIWindow() : impl_(std::make_unique<Impl>()) {
    UIKIT_ASSERT_MAIN_THREAD();
    uikitgui::ensureTouchTargets();
    impl_->widget = new WindowWidget(this);
}

UIWindow::~UIWindow() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (currentKeyWindow == this) currentKeyWindow = nullptr;
    if (impl_->widget) impl_->widget->saveGeometryToFile();
    // The root controller may outlive the window: its view keeps its widget.
    uikitgui::detachViewWidgetsInside(impl_->widget);
    delete impl_->widget.data();
}

UIWindow* UIWindow::keyWindow() {
    UIKIT_ASSERT_MAIN_THREAD();
    return currentKeyWindow;
}

QWidget* uikitgui::widgetOfWindow(const UIWindow& window) { return window.impl().widget.data(); }

void uikitgui::windowCoversScreen(QWidget* window, bool covering) {
    auto* widget = dynamic_cast<WindowWidget*>(window);
    if (!widget || widget->coveringScreen == covering) return;
    if (covering) widget->geometryBeforeCovering = widget->saveGeometry();
    widget->coveringScreen = covering;
    if (!covering) widget->geometryBeforeCovering.clear();
    widget->showBarIfWanted();
}

QScreen* uikitgui::screenOfKeyWindow() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    if (currentKeyWindow && currentKeyWindow->impl().widget) {
        if (QScreen* screen = currentKeyWindow->impl().widget->screen()) return screen;
    }
    return QGuiApplication::primaryScreen();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (root_ && root_->isOnScreen()) {
        root_->beginAppearanceTransition(false, false);
        root_->endAppearanceTransition();
    }
    if (root_ && root_->isViewLoaded()) uikitgui::detachViewWidget(root_->view().impl().widget);
    root_ = std::move(controller);
    if (!root_ || !impl_->widget) return;
    impl_->widget->content->layout()->addWidget(root_->view().impl().widget);
    if (impl_->widget->isVisible()) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void UIWindow::setSize(const CGSize& size) {
    UIKIT_ASSERT_MAIN_THREAD();
    impl_->requestedSize = size;
    if (impl_->widget && impl_->widget->isVisible())
        impl_->widget->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

void UIWindow::setRemembersGeometry(bool remember) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (impl_->widget) impl_->widget->remember = remember;
}

void UIWindow::setFirstFrameHandler(std::function<void()> handler) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (impl_->widget) uikitgui::callAfterFirstPaint(impl_->widget, std::move(handler));
}

void UIWindow::makeKeyAndVisible() {
    UIKIT_ASSERT_MAIN_THREAD();
    currentKeyWindow = this;
    auto* widget = impl_->widget.data();
    if (!widget || widget->isVisible()) return;
    widget->restoreOrChooseGeometry(impl_->requestedSize);
    if (root_) root_->beginAppearanceTransition(true, false);
    widget->show();
    uikitgui::watchScreenOfWindow(widget);
    if (root_) root_->endAppearanceTransition();
    // The keyboard starts in the first list (the overview), so that the arrows work at once.
    if (!widget->focusWidget()) {
        if (auto* list = widget->findChild<QAbstractItemView*>()) list->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void UIWindow::showInformationBar(const std::string& message, const std::string& actionTitle,
                                  std::function<void()> action) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = impl_->widget.data();
    if (!widget) return;
    widget->barMessage->setText(QString::fromStdString(message));
    widget->barAction->setText(QString::fromStdString(actionTitle));
    widget->barAction->setVisible(!actionTitle.empty());
    widget->barHandler = std::move(action);
    widget->barWanted = true;
    widget->showBarIfWanted();
}

bool UIWindow::isInformationBarVisible() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return impl_->widget && !impl_->widget->bar->isHidden();
}

namespace {

void collectStacks(UIViewController* controller, std::vector<UINavigationController*>& stacks) {
    if (!controller) return;
    if (auto* nav = dynamic_cast<UINavigationController*>(controller)) stacks.push_back(nav);
    for (const auto& child : controller->childViewControllers()) {
        if (child->isOnScreen()) collectStacks(child.get(), stacks);
    }
}

} // namespace

bool UIWindow::goBack() {
    UIKIT_ASSERT_MAIN_THREAD();
    // The stack around the focused widget first, then the deepest on screen.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        for (auto* controller = uikitgui::controllerOfWidget(w); controller;
             controller = controller->parentViewController()) {
            auto* nav = dynamic_cast<UINavigationController*>(controller);
            if (nav && nav->viewControllers().size() > 1) {
                nav->popViewControllerAnimated(true);
                return true;
            }
        }
    }
    std::vector<UINavigationController*> stacks;
    collectStacks(root_.get(), stacks);
    for (auto it = stacks.rbegin(); it != stacks.rend(); ++it) {
        if ((*it)->viewControllers().size() > 1) {
            (*it)->popViewControllerAnimated(true);
            return true;
        }
    }
    return false;
}
