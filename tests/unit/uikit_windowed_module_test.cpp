// The windowed module (the file name keeps clear of "gui_", which would give this test the widget application):
// found beside the build's programs, loaded once, and asked nothing before it is loaded.
#include "TestSupport.h"

#include "uikit/UIKitGui.h"

#include <gtest/gtest.h>

namespace {

TEST(UIKitGuiModule, LoadsOnceFromBesideTheProgramAndNeedsAWidgetApplicationForTheScreen) {
    EXPECT_EQ(UIKitGuiModuleIfLoaded(), nullptr) << "asking whether it is loaded does not load it";

    std::string error;
    const UIKitGuiModule* module = UIKitGuiModuleLoad(&error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(UIKitGuiModuleLoad(), module);
    EXPECT_EQ(UIKitGuiModuleIfLoaded(), module);
    ASSERT_NE(module->createApplication, nullptr);

    // This test runs under the core application object: there is no screen to measure.
    double width = -1;
    EXPECT_FALSE(module->primaryScreenWidth(&width));
    EXPECT_EQ(width, -1);
}

} // namespace
