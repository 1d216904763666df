// The screen facts the Display page takes when the record and the panel are silent: those of the screen the window
// is on, and a notice when the window moves to another screen. Needs two screens: run with Qt's offscreen platform
// configured with tests/fixtures/screens/two-screens.json (tests/CMakeLists.txt does); with one screen it skips.
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "deviceBase.h"

#include "foundation/NSNotificationCenter.h"
#include "uikit/UIKitGui.h"
#include "uikit/UIScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using namespace screenstest;

namespace {

// The Display page's row of a key, as the catalogue holds it.
std::string displayRow(const InfoCatalogue& catalogue, std::string_view key) {
    for (const auto& item : catalogue.detailPages()->at(3))
        if (item->keyName == key) return item->infoValue.value_or("");
    return "(no row)";
}

QScreen* screenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name) return screen;
    return nullptr;
}

TEST(ScreenFacts, FollowTheWindowToAnotherScreen) {
    QScreen* desk = screenNamed("desk");
    QScreen* laptop = screenNamed("laptop");
    if (!desk || !laptop) GTEST_SKIP() << "needs the two screens of tests/fixtures/screens/two-screens.json";
    UIKitGuiModuleUseLinked(&uikitgui::moduleTable());

    int notices = 0;
    const int observer = 0;
    NSNotificationCenter::defaultCenter().addObserver(&observer, UIScreenModeDidChangeNotification, nullptr,
                                                      [&](const NSNotification&) { ++notices; });
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    // A machine whose record and panel say nothing of its display, for the rows the screen fills.
    testsupport::TempDir tree;
    tree.write("etc/os-release", "NAME=\"Test OS\"\nVERSION_ID=\"12\"\n");
    tree.write("device.json", R"({"uname": {"machine": "test,vm", "release": "6.6.0-test"}})");
    InfoCatalogue silent;
    {
        testsupport::ScopedDeviceRoot root(tree.path());
        silent.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        silent.setOverviewItems(std::make_shared<ItemList>());
        silent.buildCatalogue(1);
    }
    {
        MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
        QWidget* top = uikitgui::widgetOfWindow(*main.window);
        top->windowHandle()->setScreen(desk);
        top->move(desk->geometry().topLeft() + QPoint(50, 50));
        processEvents();
        notices = 0;

        struct Case {
            QScreen* screen;
            UIScreenFacts expected;
            const char* scaleRow; // the Display page's "Scale Factor"
        } cases[] = {
            // The offscreen platform gives no size of its own: it takes 100 pixels per inch.
            {laptop, {CGRectMake(0, 0, 2560, 1600), 2, CGSizeMake(1280 / 100.0 * 25.4, 800 / 100.0 * 25.4), 60}, "2"},
            {desk, {CGRectMake(0, 0, 1920, 1080), 1, CGSizeMake(1920 / 100.0 * 25.4, 1080 / 100.0 * 25.4), 60}, "1"},
        };
        for (const auto& c : cases) {
            const int before = notices;
            top->windowHandle()->setScreen(c.screen);
            top->move(c.screen->geometry().topLeft() + QPoint(50, 50));
            processEvents();
            ASSERT_EQ(top->screen(), c.screen);
            EXPECT_GT(notices, before) << "the move to " << c.screen->name().toStdString() << " is announced";
            const auto facts = UIScreen::mainScreen().facts();
            ASSERT_TRUE(facts.has_value());
            EXPECT_EQ(facts->nativeBounds.size.width, c.expected.nativeBounds.size.width);
            EXPECT_EQ(facts->nativeBounds.size.height, c.expected.nativeBounds.size.height);
            EXPECT_EQ(facts->nativeScale, c.expected.nativeScale);
            ASSERT_TRUE(facts->physicalMillimetres.has_value());
            EXPECT_NEAR(facts->physicalMillimetres->width, c.expected.physicalMillimetres->width, 0.5);
            EXPECT_NEAR(facts->physicalMillimetres->height, c.expected.physicalMillimetres->height, 0.5);
            EXPECT_EQ(facts->refreshRate, c.expected.refreshRate);
            // Code outside the windowed module asks through the module, on the live device.
            EXPECT_EQ(UIScreenFactsOfKeyWindow(), facts);
            // The Display page of a silent machine shows this screen.
            silent.applyScreenFacts(facts);
            EXPECT_EQ(displayRow(silent, "scaleFactor"), c.scaleRow);
            EXPECT_EQ(displayRow(silent, "horizontalRes"),
                      std::to_string(static_cast<int>(c.expected.nativeBounds.size.width)) + " Pixels");
        }
    }
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
}

} // namespace
