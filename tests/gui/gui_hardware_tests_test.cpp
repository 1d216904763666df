// The hardware tests in a window, driven as a user would: synthesized touches over the touch grid and the
// multitouch screen, synthesized volume and power keys for the buttons, a timeline replayed over the sensor tree
// under the proximity and light screens, the vibrator through a stand-in force-feedback device. Each ends in pass,
// fail or skip, keeps its result in the results file and shows it on its menu row; Escape leaves without one.
#include "BasicTestScreens.h"
#include "HardwareTests/HardwareTestScreens.h"

#include "foundation/NSUserDefaults.h"
#include "host/DeviceRootTimeline.h"
#include "host/ForceFeedback.h"
#include "uikit/UIApplication.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"
#include "uikit/gui/UIKitPrivate.h"

#include "TestSupport.h"

#include <QPointingDevice>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The menu section holding the hardware tests.
constexpr long kHardwareSection = 2;
// The tests' rows in menu order, 0 to 7; the row after location is the mail choice.
enum HardwareRow : long {
    touchGrid,
    multitouch,
    buttons,
    vibration,
    speakerMicrophone,
    proximity,
    ambientLight,
    location
};

// Each case's device root is a folder under the hardware fixtures.
fs::path hardwareFixture(const std::string& name) { return testsupport::fixturesDir() / "hardware" / name; }

// One touch device for the whole process, since each createTouchDevice call registers another.
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// The menu in a window as the application arranges it, with the device root of the case and a results file of
// its own.
struct HardwareWindow {
    // Declared first: the environment below reads its path, and members are destroyed in reverse
    // order, so the folder outlives everything that writes to it.
    testsupport::TempDir state;
    // Results are written under this state folder, which kept() reads back.
    testsupport::ScopedEnvironment environment{"XDG_STATE_HOME", state.path().c_str()};
    testsupport::ScopedDeviceRoot root;
    std::shared_ptr<ScreenTestsTableViewController> menu;
    std::shared_ptr<UINavigationController> navigation;
    // Holds the navigation controller as the window's root.
    std::shared_ptr<UIViewController> container = std::make_shared<UIViewController>();
    // Declared last and so destroyed first, before the controllers and the device root.
    UIWindow window;

    // Builds the menu from the storyboard as the application does; menu is null if the storyboard
    // or controller is missing.
    explicit HardwareWindow(const fs::path& deviceRoot) : root(deviceRoot) {
        auto storyboard = UIStoryboard::storyboardWithName("Main");
        menu = std::dynamic_pointer_cast<ScreenTestsTableViewController>(
            storyboard ? storyboard->instantiateViewControllerWithIdentifier("screenTests") : nullptr);
        // The menu is pushed above a plain controller, so it is not the navigation root.
        navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        navigation->pushViewController_animated(menu, false);
        container->embedChildViewController(navigation);
        // Geometry is not remembered, so every window has the size set here.
        window.setRemembersGeometry(false);
        window.setSize({390, 844});
        window.setRootViewController(container);
        window.makeKeyAndVisible();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(uikitgui::widgetOfWindow(window)));
    }
    // Shows the status bar again, so a later window starts with it visible.
    ~HardwareWindow() {
        UIApplication::sharedApplication().setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::None);
    }

    // Selects the row as a user would, lets events run, and returns the menu's current test
    // screen, or null if it is no HardwareTestScreen.
    HardwareTestScreen* open(HardwareRow row) {
        menu->tableView().userSelectedRow(NSIndexPath::indexPathForRow_inSection(row, kHardwareSection));
        QCoreApplication::processEvents();
        return dynamic_cast<HardwareTestScreen*>(menu->TestScreen.get());
    }
    QWidget* widget(HardwareTestScreen* screen) const { return screen->impl().widget.data(); }
    // The detail text of the test's menu row, or empty without a cell.
    std::string rowDetail(HardwareRow row) {
        const auto cell = menu->tableView().cellForRowAtIndexPath({kHardwareSection, row});
        return cell ? cell->detailTextLabel().text : std::string();
    }
    // Results as stored in the window's own state folder, in the application's subfolder.
    std::vector<HardwareTestResult> kept() const {
        return loadHardwareTestResults(state.path() / "tavrin" / "hardware-tests.json");
    }
};

// Nothing when there is no screen or no result yet.
std::optional<HardwareTestOutcome> outcomeOf(HardwareTestScreen* screen) {
    if (!screen || !screen->result()) return std::nullopt;
    return screen->result()->result;
}

} // namespace

TEST(HardwareTestsWindowTest, TouchGridByTouches) {
    struct Case {
        const char* name;
        bool everyCell;
        HardwareTestOutcome expected;
        const char* detail;
    };
    const Case cases[] = {
        {"every cell touched", true, HardwareTestOutcome::passed, "cells touched"},
        {"half the grid, then Finish", false, HardwareTestOutcome::failed, "cells never touched"},
    };
    for (const auto& c : cases) {
        HardwareWindow w(hardwareFixture("phone"));
        HardwareTestScreen* screen = w.open(touchGrid);
        ASSERT_NE(screen, nullptr) << c.name;
        // Before a result, the screen offers Skip and Finish.
        EXPECT_EQ(screen->actionTitles(), (std::vector<std::string>{"Skip", "Finish"})) << c.name;
        QWidget* widget = w.widget(screen);
        // Lets layout finish, so the widget size read next is the real one.
        QTest::qWait(0);
        const QSize size = widget->size();
        // One finger drawn across each row in steps of half a cell; two fingers at once for good measure.
        const int rows = c.everyCell ? 40 : 20;
        for (int row = 0; row < rows; ++row) {
            // Rows are spaced a fortieth of the height apart, 5 px down, clamped inside: at a
            // height of 800, row 0 is at y 5 and row 39 at y 785.
            const int y = std::min(size.height() - 1, row * size.height() / 40 + 5);
            // Finger 0 starts at the left edge and finger 1 at the right; finger 0 then moves 16
            // px at a time while finger 1 stays put.
            QTest::touchEvent(widget, touchScreen()).press(0, QPoint(1, y)).press(1, QPoint(size.width() - 2, y));
            for (int x = 1; x < size.width(); x += 16)
                QTest::touchEvent(widget, touchScreen()).move(0, QPoint(x, y)).stationary(1);
            QTest::touchEvent(widget, touchScreen())
                .release(0, QPoint(size.width() - 2, y))
                .release(1, QPoint(size.width() - 2, y));
            // Stops as soon as a result appears, so no touches reach the screen after it ends.
            if (screen->result()) break;
        }
        // Only the top half was touched, so the test waits and Finish decides it.
        if (!c.everyCell) {
            EXPECT_FALSE(screen->result()) << c.name << ": half a grid does not end the test";
            ASSERT_TRUE(screen->performAction("Finish")) << c.name;
        }
        EXPECT_EQ(outcomeOf(screen), c.expected) << c.name << ": " << screen->statusText();
        EXPECT_THAT(screen->statusText(), HasSubstr(c.detail)) << c.name;
        // Exactly one stored result, under the test's name.
        ASSERT_EQ(w.kept().size(), 1u) << c.name;
        EXPECT_EQ(w.kept()[0].test, "touchGrid");
        EXPECT_EQ(w.kept()[0].result, c.expected);
        // Once decided, Done is the only action.
        EXPECT_EQ(screen->actionTitles(), std::vector<std::string>{"Done"}) << c.name;
        ASSERT_TRUE(screen->performAction("Done"));
        EXPECT_EQ(screen->superview(), nullptr) << c.name << ": Done brings the menu back";
        EXPECT_FALSE(w.navigation->isNavigationBarHidden()) << c.name;
        // The menu row now reports the stored outcome.
        EXPECT_EQ(w.rowDetail(touchGrid),
                  std::string("Last result: ") + std::string(hardwareTestOutcomeTitle(c.expected)));
    }
}

TEST(HardwareTestsWindowTest, MultitouchCountsPointsAtOnce) {
    struct Case {
        const char* name;
        const char* device;
        int fingers;
        std::optional<HardwareTestOutcome> expected;
        const char* status;
    };
    const Case cases[] = {
        {"three fingers", "phone", 3, HardwareTestOutcome::passed, "3 points at once"},
        {"one finger, then Finish", "phone", 1, HardwareTestOutcome::failed, "1 point at once"},
        {"laptop", "laptop", 0, HardwareTestOutcome::skipped, "no touch screen"},
    };
    for (const auto& c : cases) {
        HardwareWindow w(hardwareFixture(c.device));
        HardwareTestScreen* screen = w.open(multitouch);
        ASSERT_NE(screen, nullptr) << c.name;
        QWidget* widget = w.widget(screen);
        if (c.fingers > 0) {
            // All presses go out in one event, so the screen sees the points at once.
            auto press = QTest::touchEvent(widget, touchScreen());
            for (int f = 0; f < c.fingers; ++f) press.press(f, QPoint(60 + 80 * f, 300));
            press.commit();
            // While held, the status shows the current count, "3 now" for three fingers.
            EXPECT_THAT(screen->statusText(), HasSubstr(std::to_string(c.fingers) + " now")) << c.name;
            auto release = QTest::touchEvent(widget, touchScreen());
            for (int f = 0; f < c.fingers; ++f) release.release(f, QPoint(60 + 80 * f, 300));
            release.commit();
        }
        // Finish is needed only when no result came by itself; the laptop is skipped as soon as
        // the test opens.
        if (!screen->result()) ASSERT_TRUE(screen->performAction("Finish")) << c.name;
        EXPECT_EQ(outcomeOf(screen), c.expected) << c.name;
        EXPECT_THAT(screen->statusText(), HasSubstr(c.status)) << c.name;
    }
}

TEST(HardwareTestsWindowTest, ButtonsAreTheKeysTheWindowReceives) {
    struct Case {
        const char* name;
        const char* device;
        std::vector<Qt::Key> keys;
        bool finishByHand;
        HardwareTestOutcome expected;
        const char* detail;
    };
    const Case cases[] = {
        {"all three",
         "phone",
         {Qt::Key_VolumeUp, Qt::Key_VolumeDown, Qt::Key_PowerOff},
         false,
         HardwareTestOutcome::passed,
         "pressed: Volume Up, Volume Down, Power"},
        {"the compositor keeps power",
         "phone",
         {Qt::Key_VolumeDown, Qt::Key_VolumeUp},
         true,
         HardwareTestOutcome::passed,
         "power not passed on by the compositor"},
        {"volume down never came",
         "phone",
         {Qt::Key_VolumeUp, Qt::Key_A},
         true,
         HardwareTestOutcome::failed,
         "never reached the window: Volume Down"},
        {"laptop without buttons", "laptop", {}, false, HardwareTestOutcome::skipped, "no hardware buttons"},
    };
    for (const auto& c : cases) {
        HardwareWindow w(hardwareFixture(c.device));
        HardwareTestScreen* screen = w.open(buttons);
        ASSERT_NE(screen, nullptr) << c.name;
        // Keys as the window system hands them over (the volume and power keys have no text).
        for (Qt::Key key : c.keys) {
            ASSERT_NE(QApplication::focusWidget(), nullptr) << c.name << ": the screen takes the keys";
            // Each key is pressed and released at the focus widget with no text, as the window
            // system hands such keys over.
            QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), key, QString(), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), key, QString(), Qt::NoModifier);
        }
        // Without all three buttons the test waits: a missing power key still passes after Finish,
        // a missing volume key fails, and Key_A counts for nothing.
        if (c.finishByHand) {
            EXPECT_FALSE(screen->result()) << c.name << ": waits for the user";
            ASSERT_TRUE(screen->performAction("Finish")) << c.name;
        }
        ASSERT_TRUE(screen->result()) << c.name;
        EXPECT_EQ(screen->result()->result, c.expected) << c.name;
        EXPECT_THAT(screen->result()->detail, HasSubstr(c.detail)) << c.name;
    }
}

TEST(HardwareTestsWindowTest, VibrationThroughAStandInAsksTheUser) {
    struct Case {
        const char* name;
        const char* device;
        const char* answer;
        HardwareTestOutcome expected;
    };
    const Case cases[] = {
        {"felt", "phone", "Yes", HardwareTestOutcome::passed},
        {"not felt", "phone", "No", HardwareTestOutcome::failed},
        {"skipped", "phone", "Skip", HardwareTestOutcome::skipped},
        {"no vibrator", "laptop", nullptr, HardwareTestOutcome::skipped},
    };
    for (const auto& c : cases) {
        struct Played : host::ForceFeedbackChannel {
            int* plays;
            explicit Played(int* p) : plays(p) {}
            std::optional<int> upload(const host::RumbleEffect&, std::string&) override { return 1; }
            bool play(int, std::string&) override { return ++*plays > 0; }
            void erase(int) override {}
        };
        int plays = 0;
        // Every device opened gets a new channel sharing the plays counter of this case.
        host::setForceFeedbackOpener([&](const fs::path&, std::string&) { return std::make_unique<Played>(&plays); });
        HardwareWindow w(hardwareFixture(c.device));
        HardwareTestScreen* screen = w.open(vibration);
        ASSERT_NE(screen, nullptr) << c.name;
        if (c.answer) {
            EXPECT_EQ(screen->actionTitles(), (std::vector<std::string>{"Skip", "Again", "No", "Yes"})) << c.name;
            ASSERT_TRUE(screen->performAction("Again"));
            ASSERT_TRUE(screen->performAction(c.answer));
            // Opening the test plays once and Again plays once more, before the answer decides.
            EXPECT_EQ(plays, 2) << c.name << ": once as it opened, once again";
        }
        EXPECT_EQ(outcomeOf(screen), c.expected) << c.name;
        // Cleared each case, since the opener captures this iteration's plays.
        host::setForceFeedbackOpener({});
    }
}

TEST(HardwareTestsWindowTest, ProximityAndLightFollowTheReplayedReadings) {
    // Each case's readings come from a timeline over the phone's sensor tree, stepped by a clock the test moves:
    // at 1 s the reading drifts a little (the screen shows it and goes on waiting), at 2 s the hand covers the
    // sensor where the case covers it.
    struct Case {
        const char* name;
        HardwareRow row;
        const char* file;
        const char* drifted; // a reading at 1 s too close to the first to count as a change
        const char* covered; // what the sensor reads once covered; nullptr: it never changes
        std::optional<HardwareTestOutcome> expected;
        const char* detail;
    };
    const Case cases[] = {
        {"proximity covered", proximity, "in_proximity_raw", "5", "912", HardwareTestOutcome::passed,
         "reading changed from 3 to 912"},
        {"light covered", ambientLight, "in_illuminance_raw", "236", "4", HardwareTestOutcome::passed,
         "reading changed from 220 to 4"},
        {"light never covered", ambientLight, "in_illuminance_raw", "236", nullptr, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        testsupport::TempDir tree;
        // The timeline is written into a copy, so the shared fixture stays unchanged.
        fs::copy(hardwareFixture("phone"), tree.path(), fs::copy_options::recursive);
        const std::string file = std::string("/sys/bus/iio/devices/iio:device1/") + c.file;
        // Each timeline line is seconds, path and value: for proximity, "1 …/in_proximity_raw 5"
        // and then "2 …/in_proximity_raw 912".
        std::string timeline = "1 " + file + " " + c.drifted + "\n";
        if (c.covered) timeline += "2 " + file + " " + c.covered + "\n";
        tree.write(host::kTimelineFileName, timeline);
        HardwareWindow w(tree.path());
        double now = 0;
        // The replay's time is now, which the test moves by hand; start gives either a replay or
        // an error text.
        auto started = host::TimelineReplay::start(tree.path(), [&] { return now; });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::TimelineReplay>>(started))
            << c.name << ": " << std::get<std::string>(started);
        auto& replay = *std::get<std::unique_ptr<host::TimelineReplay>>(started);

        HardwareTestScreen* screen = w.open(c.row);
        ASSERT_NE(screen, nullptr) << c.name;
        EXPECT_FALSE(screen->result()) << c.name;
        now = 1;
        // Moving to 1 s applies exactly the one entry due by then.
        EXPECT_EQ(replay.update(), 1u) << c.name;
        const std::string drifted = std::string("Reading: ") + c.drifted;
        // The drifted reading must reach the status before the screen is checked for no result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->statusText() == drifted; }, 3000))
            << c.name << ": " << screen->statusText();
        EXPECT_FALSE(screen->result()) << c.name << ": a drift is no change";
        now = 2;
        // At 2 s the covering entry, if any, is applied, and the timeline is then used up.
        EXPECT_EQ(replay.update(), c.covered ? 1u : 0u) << c.name;
        EXPECT_TRUE(replay.finished()) << c.name;
        // A short wait when nothing changes, as no result is expected.
        QTest::qWaitFor([&] { return screen->result().has_value(); }, c.covered ? 3000 : 600);
        EXPECT_EQ(outcomeOf(screen), c.expected) << c.name << ": " << screen->statusText();
        // The first readings, 3 and 220, come from the copied tree; drifts to 5 and 236 did not
        // count.
        if (c.expected) EXPECT_EQ(screen->result()->detail, c.detail) << c.name;
    }
    HardwareWindow laptop(hardwareFixture("laptop"));
    // A device without either sensor skips both tests at once.
    for (auto row : {proximity, ambientLight})
        EXPECT_EQ(outcomeOf(laptop.open(row)), HardwareTestOutcome::skipped) << "no sensor on the laptop";
}

TEST(HardwareTestsWindowTest, EscapeLeavesWithoutAResult) {
    HardwareWindow w(hardwareFixture("phone"));
    HardwareTestScreen* screen = w.open(touchGrid);
    ASSERT_NE(screen, nullptr);
    // Escape goes to the window itself, not the test screen.
    QTest::keyClick(uikitgui::widgetOfWindow(w.window), Qt::Key_Escape);
    EXPECT_EQ(screen->superview(), nullptr);
    EXPECT_FALSE(screen->result());
    EXPECT_TRUE(w.kept().empty());
    // Without a stored result, the row shows the test's description instead of a last result.
    EXPECT_EQ(w.rowDetail(touchGrid), "Touch every cell of a grid over the whole screen");
}

TEST(HardwareTestsWindowTest, MailChoiceRowChecksAndUnchecks) {
    HardwareWindow w(hardwareFixture("phone"));
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Starts unchecked, so the first selection checks and the second unchecks.
    defaults.setInteger(0, "mailHardwareTests");
    // The row after the last test.
    const NSIndexPath choice = NSIndexPath::indexPathForRow_inSection(location + 1, kHardwareSection);
    for (const auto [checked, accessory] :
         {std::pair{1, UITableViewCellAccessoryType::Checkmark}, std::pair{0, UITableViewCellAccessoryType::None}}) {
        const auto before = w.menu->TestScreen;
        w.menu->tableView().userSelectedRow(choice);
        EXPECT_EQ(defaults.integerForKey("mailHardwareTests"), checked);
        EXPECT_EQ(w.menu->tableView().cellForRowAtIndexPath(choice)->accessoryType(), accessory);
        // Choosing this row leaves the menu's test screen as it was, and the bar stays shown.
        EXPECT_EQ(w.menu->TestScreen, before) << "no test opens";
        EXPECT_FALSE(w.navigation->isNavigationBarHidden());
    }
}

TEST(HardwareTestsWindowTest, FirstPositionFixFromTheReplayedReceiver) {
    struct Case {
        const char* name;
        bool receiverLog;
        HardwareTestOutcome expected;
        const char* detail;
    };
    const Case cases[] = {
        {"a receiver's NMEA log", true, HardwareTestOutcome::passed, "first fix after "},
        {"no location source", false, HardwareTestOutcome::skipped, "no location source"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir tree;
        fs::copy(hardwareFixture("phone"), tree.path(), fs::copy_options::recursive);
        // Only with the receiver log copied from another device's fixture is there a location
        // source.
        if (c.receiverLog)
            fs::copy_file(testsupport::deviceFixture("rpi2-bmp180") / "gps.nmea", tree.path() / "gps.nmea");
        HardwareWindow w(tree.path());
        HardwareTestScreen* screen = w.open(location);
        ASSERT_NE(screen, nullptr) << c.name;
        // A first fix can take a while, hence up to 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->result().has_value(); }, 5000)) << c.name;
        EXPECT_EQ(outcomeOf(screen), c.expected) << c.name << ": " << screen->statusText();
        if (screen->result()) EXPECT_THAT(screen->result()->detail, HasSubstr(c.detail)) << c.name;
    }
}
