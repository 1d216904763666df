// The layout resource's reader: the bundle's own layout reads, and each kind of fault is named with the scene and
// member it is in.
#include "TestSupport.h"

#include "uikit/UIStoryboardLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(StoryboardLayout, TheBundlesLayoutNamesEveryScreenAndCell) {
    // loadStoryboardFile returns either the parsed document or a reason string; here it reads the
    // layout placed in the build directory's resources folder.
    auto loaded = loadStoryboardFile(testsupport::binaryDir() / "resources" / "Main.storyboard");
    auto* document = std::get_if<UIStoryboardDocument>(&loaded);
    // If the load failed, the reason string is printed with the assertion, so the failure names
    // the fault instead of only reporting a null pointer.
    ASSERT_NE(document, nullptr) << std::get<std::string>(loaded);
    EXPECT_EQ(document->scene(document->initialScene)->className, "BannerViewController");
    // ASSERT_NE stops the test here if there is no "splitID" scene, so the next line never
    // dereferences a null pointer.
    ASSERT_NE(document->scene("splitID"), nullptr);
    EXPECT_EQ(document->scene("splitID")->className, "UISplitViewController");
    std::vector<std::string> cells;
    // Cell identifiers are gathered from every scene, so the check below ignores which scene holds
    // a cell and in what order, but fails on any extra, missing or repeated identifier.
    for (const auto& scene : document->scenes)
        for (const auto& cell : scene.cells) cells.push_back(cell.identifier);
    EXPECT_THAT(cells, ::testing::UnorderedElementsAre("InfoCell", "InfoLocCell", "ScreenDiagCell", "ReportCell",
                                                       "AboutCell", "DetailCell", "DetailSubCell", "sensorCell",
                                                       "sensorTraceCell", "TestCell", "BatteryChartCell"));
    std::vector<std::string> segues;
    for (const auto& segue : document->scene("master")->segues) segues.push_back(segue.identifier);
    // IsSupersetOf lets the master scene carry other segues besides these four.
    EXPECT_THAT(segues, ::testing::IsSupersetOf({"showDetail", "showReport", "showScreenDiag", "showAbout"}));
}

TEST(StoryboardLayout, FaultsAreNamedWhereTheyAre) {
    // Each case pairs a label for failure messages, a storyboard text that must be rejected, and a
    // fragment the reason must contain.
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"not JSON", "{scenes:", "not a JSON document"},
        {"no initial scene", R"({"scenes": []})", "\"initialScene\" is missing"},
        {"scenes not a list", R"({"initialScene": "a", "scenes": 3})", "\"scenes\" must be a list"},
        {"scene without class", R"({"initialScene": "a", "scenes": [{"id": "a"}]})",
         "scene \"a\": \"class\" is missing"},
        {"unknown initial scene", R"({"initialScene": "b", "scenes": [{"id": "a", "class": "X"}]})",
         "names the scene \"b\", which does not exist"},
        {"scene twice", R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X"}, {"id": "a", "class": "Y"}]})",
         "scene \"a\" is defined twice"},
        {"unknown cell style",
         R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "cells": [{"id": "C", "style": "fancy"}]}]})",
         "cell \"C\": unknown style \"fancy\""},
        {"unknown colour",
         R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "cells": [{"id": "C", "detailColor": "mauve"}]}]})",
         "unknown colour \"mauve\""},
        {"unknown segue kind",
         R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "segues": [{"id": "s", "kind": "fly", "destination": "a"}]}]})",
         "unknown kind \"fly\""},
        {"cell names a missing segue",
         R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "cells": [{"id": "C", "segue": "nowhere"}]}]})",
         "cell \"C\": no segue \"nowhere\""},
        {"embedded scene missing", R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "embed": ["z"]}]})",
         "names the scene \"z\""},
        {"row height out of range", R"({"initialScene": "a", "scenes": [{"id": "a", "class": "X", "rowHeight": -4}]})",
         "\"rowHeight\" must be a number of points"},
    };
    // HasSubstr checks only part of each reason, so the wording around the named scene and member
    // can change without breaking these cases.
    for (const auto& c : cases) {
        const auto parsed = parseStoryboard(c.text);
        const auto* reason = std::get_if<std::string>(&parsed);
        // ASSERT_NE ends the whole test at the first case that parses, because the next line would
        // otherwise dereference a null reason.
        ASSERT_NE(reason, nullptr) << c.name;
        EXPECT_THAT(*reason, HasSubstr(c.reason)) << c.name;
    }
}

TEST(StoryboardLayout, AMissingFileSaysSo) {
    // TempDir gives an empty folder, so the path below names a file that is absent.
    testsupport::TempDir dir;
    auto loaded = loadStoryboardFile(dir.path() / "Main.storyboard");
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    // The reason must report the file's absence, not a parse fault.
    EXPECT_THAT(std::get<std::string>(loaded), HasSubstr("does not exist"));
}

} // namespace
