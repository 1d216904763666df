// tavrin-render: draws the main window of a captured device to a PNG file, offscreen, at the pad or the phone
// idiom and under a light or dark palette, for the documentation and for looking at the screens without a display.
//
//   tavrin-render --device-root tests/fixtures/devices/thinkpad-t14 --idiom pad --palette dark --output pad-dark.png
//
// --open N opens the overview's row N (0 to 7: the pages; "about": the About page; "report": the report screen;
// "sensors": the sensor page; "screentests": the screen-test menu) before drawing; --screen-test N then shows the
// menu's test N (0: resolution, 1 to 6: the colours), and --hardware-test NAME one of its hardware tests (touchGrid,
// multitouch, buttons, vibration, speakerMicrophone, proximity, ambientLight, location), as it first shows. The
// tests' results go to a folder of their own that is removed afterwards.
//
// --timeline-until SECONDS replays the device root's timeline.txt (on a private copy) up to that time, sampling the
// power session at every change on the way, so that the Battery page charts a real trace: --open 6 shows it.
//
// Run with QT_SCALE_FACTOR=2 for a picture at twice the pixel density. Nothing is written to the user's settings,
// and the device record comes from the bundle (no update request).
#include "AppDelegate.h"
#include "BasicTestScreens.h"
#include "MasterViewController.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSUserDefaults.h"
#include "PowerSession.h"

#include "host/DeviceRoot.h"
#include "host/ForceFeedback.h"
#include "host/PrivateFolder.h"
#include "host/DeviceRootTimeline.h"
#include "uikit/UIDevice.h"
#include "uikit/UIKitGui.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

struct RenderOptions {
    std::filesystem::path deviceRoot;
    bool pad = true;
    bool dark = false;
    std::filesystem::path output;
    std::optional<NSIndexPath> open;
    std::optional<NSIndexPath> screenTest;
    std::optional<double> timelineUntil;
};

constexpr const char* kUsage =
    "Usage: tavrin-render --device-root DIR [--idiom pad|phone] [--palette light|dark]\n"
    "                     [--open 0-7|about|report|sensors] [--open screentests [--screen-test 0-6]]\n"
    "                     [--open screentests --hardware-test NAME]\n"
    "                     [--timeline-until SECONDS] --output FILE.png\n";

// The menu row of the hardware test of that name.
std::optional<NSIndexPath> hardwareTestRow(std::string_view name) {
    const auto sections = ScreenTestsMenuSections();
    for (size_t section = 0; section < sections.size(); ++section) {
        for (size_t row = 0; row < sections[section].rows.size(); ++row) {
            if (!name.empty() && sections[section].rows[row].resultKey == name)
                return NSIndexPath{static_cast<long>(section), static_cast<long>(row)};
        }
    }
    return std::nullopt;
}

bool parseArguments(int argc, char** argv, RenderOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return false;
        ++i;
        if (argument == "--device-root")
            options.deviceRoot = value;
        else if (argument == "--timeline-until" && value && std::strtod(value, nullptr) >= 0)
            options.timelineUntil = std::strtod(value, nullptr);
        else if (argument == "--output")
            options.output = value;
        else if (argument == "--open" && std::strcmp(value, "about") == 0)
            options.open = NSIndexPath{3, 0};
        else if (argument == "--open" && std::strcmp(value, "screentests") == 0)
            options.open = NSIndexPath{1, 1};
        else if (argument == "--screen-test" && std::strlen(value) == 1 && value[0] >= '0' && value[0] <= '6')
            options.screenTest = value[0] == '0' ? NSIndexPath{0, 0} : NSIndexPath{1, value[0] - '1'};
        else if (argument == "--hardware-test" && hardwareTestRow(value))
            options.screenTest = hardwareTestRow(value);
        else if (argument == "--open" && std::strcmp(value, "report") == 0)
            options.open = NSIndexPath{2, 0};
        else if (argument == "--open" && std::strcmp(value, "sensors") == 0)
            options.open = NSIndexPath{1, 0};
        else if (argument == "--open" && std::strlen(value) == 1 && value[0] >= '0' && value[0] <= '7')
            options.open = NSIndexPath{0, value[0] - '0'};
        else if (argument == "--idiom" && (std::strcmp(value, "pad") == 0 || std::strcmp(value, "phone") == 0))
            options.pad = std::strcmp(value, "pad") == 0;
        else if (argument == "--palette" && (std::strcmp(value, "light") == 0 || std::strcmp(value, "dark") == 0))
            options.dark = std::strcmp(value, "dark") == 0;
        else
            return false;
    }
    return !options.deviceRoot.empty() && !options.output.empty();
}

QPalette darkPalette() {
    QPalette p;
    const QColor window(28, 28, 30), base(44, 44, 46), text(235, 235, 245);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(58, 58, 60));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::PlaceholderText, QColor(142, 142, 147));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Mid, QColor(72, 72, 74));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Light, QColor(84, 84, 88));
    return p;
}

QPalette lightPalette() {
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Window, QColor(242, 242, 247));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(229, 229, 234));
    p.setColor(QPalette::Highlight, QColor(0, 122, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

ScreenTestsTableViewController* findScreenTests(UIViewController& controller) {
    if (auto* menu = dynamic_cast<ScreenTestsTableViewController*>(&controller)) return menu;
    for (const auto& child : controller.childViewControllers()) {
        if (auto* menu = findScreenTests(*child)) return menu;
    }
    return nullptr;
}

MasterViewController* findOverview(UIViewController& controller) {
    if (auto* master = dynamic_cast<MasterViewController*>(&controller)) return master;
    for (const auto& child : controller.childViewControllers()) {
        if (auto* master = findOverview(*child)) return master;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    if (!parseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!host::setDeviceRoot(options.deviceRoot)) {
        std::fprintf(stderr, "tavrin-render: cannot use %s as the device root\n", options.deviceRoot.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A captured device has no vibrator to open; a silent stand-in lets the vibration test show its questions.
    if (!host::deviceRootIsLive()) {
        struct SilentVibrator : host::ForceFeedbackChannel {
            std::optional<int> upload(const host::RumbleEffect&, std::string&) override { return 0; }
            bool play(int, std::string&) override { return true; }
            void erase(int) override {}
        };
        host::setForceFeedbackOpener(
            [](const std::filesystem::path&, std::string&) { return std::make_unique<SilentVibrator>(); });
    }
    // A hardware test without its hardware ends (skipped) as it opens; its result stays out of the user's files.
    const auto stateFolder = host::makePrivateFolder(std::filesystem::temp_directory_path(), "tavrin-render-");
    if (stateFolder) setenv("XDG_STATE_HOME", stateFolder->c_str(), 1);
    const auto removeState = [&] {
        std::error_code ignored;
        if (stateFolder) std::filesystem::remove_all(*stateFolder, ignored);
    };
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the report screen's web engine
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(options.dark ? darkPalette() : lightPalette());
    UIKitGuiModuleUseLinked(&uikitgui::moduleTable());
    UIDevice::setSimulatedScreenWidth(options.pad ? 1180 : 390);
    NSUserDefaults::standardUserDefaults().setReadOnly(true);

    // The trace's state at the chosen time is what the launch reads; the session has sampled every change before.
    std::unique_ptr<host::TimelineReplay> replay;
    if (options.timelineUntil) {
        auto started = host::TimelineReplay::start(options.deviceRoot, {});
        if (auto* error = std::get_if<std::string>(&started)) {
            std::fprintf(stderr, "tavrin-render: %s\n", error->c_str());
            return 1;
        }
        replay = std::move(std::get<std::unique_ptr<host::TimelineReplay>>(started));
    }

    // What launch makes lives until the process ends.
    auto* delegate = new AppDelegate(AppDelegate::Options{.offline = true});
    UIApplication::sharedApplication().setDelegate(delegate);
    if (replay) {
        delegate->powerSession = std::make_shared<PowerSession>([&replay] { return replay->position(); });
        for (double t : replay->eventTimes()) {
            if (t > *options.timelineUntil) break;
            replay->advanceTo(t);
            delegate->powerSession->sample();
        }
        replay->advanceTo(*options.timelineUntil);
    }
    delegate->application_didFinishLaunchingWithOptions(UIApplication::sharedApplication());

    auto storyboard = UIStoryboard::storyboardWithName("Main");
    auto root = storyboard ? storyboard->instantiateInitialViewController() : nullptr;
    if (!root) {
        std::fputs("tavrin-render: the layout Main has no usable initial scene\n", stderr);
        return 1;
    }
    auto* window = new UIWindow;
    window->setRemembersGeometry(false);
    window->setSize(options.pad ? CGSizeMake(1180, 820) : CGSizeMake(390, 844));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    delegate->followKeyWindowScreen();
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    if (options.open) {
        if (auto* master = findOverview(*root)) master->tableView().userSelectedRow(*options.open);
        // The report's web engine starts with the screen and draws a moment later; the sensor page shows its
        // readings once the first position has come.
        const bool slow = options.open->section == 2 || *options.open == NSIndexPath{1, 0};
        NSRunLoop::mainRunLoop().runForInterval(slow ? 2.0 : 0.2);
    }
    if (options.screenTest) {
        if (auto* menu = findScreenTests(*root)) menu->tableView().userSelectedRow(*options.screenTest);
        NSRunLoop::mainRunLoop().runForInterval(0.2);
    }

    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != "window" || !widget->isVisible()) continue;
        if (!widget->grab().save(QString::fromStdString(options.output.string()), "PNG")) {
            std::fprintf(stderr, "tavrin-render: cannot write %s\n", options.output.c_str());
            return 1;
        }
        replay.reset(); // its working copy goes with it
        std::fflush(nullptr);
        removeState();
        std::_Exit(0); // threads started at launch are not torn down
    }
    std::fputs("tavrin-render: no window was shown\n", stderr);
    removeState();
    return 1;
}
