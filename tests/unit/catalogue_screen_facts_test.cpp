// Which source fills the Display rows: the device record first, then the panel's EDID, then the screen the window
// is on; a screen fills only what both leave empty, follows the window to another screen, and gives way to a record
// that arrives later.
#include "InfoCatalogue.h"
#include "TestSupport.h"

#include "deviceBase.h"
#include "uikit/UIScreen.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

namespace {

using json = nlohmann::json;

// shown() and row() read the Display rows from the detail page at this index, and the overview
// text from the overview item at kDisplayOverviewItem; at() throws if either list is shorter.
constexpr size_t kDisplayPage = 3;
constexpr size_t kDisplayOverviewItem = 3;

// A 24-inch monitor at 1920 x 1200, 60 Hz, drawn at 1.5 device pixels per point.
UIScreenFacts monitor() {
    UIScreenFacts facts;
    facts.nativeBounds = CGRectMake(0, 0, 1920, 1200);
    facts.nativeScale = 1.5;
    facts.physicalMillimetres = CGSizeMake(518, 324);
    facts.refreshRate = 59.95;
    return facts;
}
// A phone-sized screen of a virtual machine that knows no physical size.
UIScreenFacts sizelessScreen() {
    UIScreenFacts facts;
    facts.nativeBounds = CGRectMake(0, 0, 720, 1440);
    facts.nativeScale = 2;
    facts.refreshRate = 120;
    return facts;
}

// The identifier matches the one passed to populateDeviceStringWithJSON_forDeviceIdentifier, so
// the record is stored for that device. It has no aspect ratio and no density, which leaves those
// two rows to a lower source.
json displayRecord() {
    return {{"deviceIdentifier", "Tavrin_test,vm"},
            {"display",
             {{"size", "5.95 inch"},
              {"resolution", {{"horizontal", 720}, {"vertical", 1440}}},
              {"refreshRate", "60 Hz"},
              {"scaleFactor", 3}}}};
}

// silent builds a tree with only os-release and a uname record, so no panel facts come from it.
// edid uses the "thinkpad-t14" fixture, whose rows the expectations show as a 14.0-inch 1920 x
// 1080 panel.
enum class Machine { silent, edid };

struct Shown {
    std::map<std::string, std::string> rows; // key -> value text, for the rows a screen can fill
    std::string overview;                    // the overview's Display item
};

// One fixture serves every case of a table test, so each build() must start from a new root and a
// new overview list.
class ScreenFactsTest : public ::testing::Test {
protected:
    testsupport::TempDir tree;
    // This is an optional so that a case can drop the previous root before emplacing its own.
    std::optional<testsupport::ScopedDeviceRoot> root;
    InfoCatalogue catalogue;

    // A null record means "no record": nothing is loaded into the offline deviceBase, and the
    // Display rows come only from the tree and later from applyScreenFacts.
    void build(Machine machine, const json& record) {
        if (machine == Machine::edid) {
            root.emplace(testsupport::deviceFixture("thinkpad-t14"));
        } else {
            tree.write("etc/os-release", "NAME=\"Test OS\"\nVERSION_ID=\"12\"\n");
            tree.write("device.json", json{{"uname", {{"machine", "test,vm"}, {"release", "6.6.0-test"}}}}.dump());
            root.emplace(tree.path());
        }
        catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        if (!record.is_null()) catalogue.db->populateDeviceStringWithJSON_forDeviceIdentifier(record, "Tavrin_test,vm");
        // A fresh, empty overview list is set before buildCatalogue, so overview items from an
        // earlier case are not carried into this one.
        catalogue.setOverviewItems(std::make_shared<ItemList>());
        catalogue.buildCatalogue(1);
    }

    // Only the seven rows a screen can fill are collected, with a missing value read as "".
    // Comparing the map to kNothing therefore also checks that all seven rows exist.
    Shown shown() const {
        Shown result;
        for (const auto& item : catalogue.detailPages()->at(kDisplayPage)) {
            const auto& key = item->keyName.value_or("");
            if (key == "screenSize" || key == "aspectRatio" || key == "PPI" || key == "verticalRes" ||
                key == "horizontalRes" || key == "refresh" || key == "scaleFactor")
                result.rows[key] = item->infoValue.value_or("");
        }
        result.overview = catalogue.overviewItems()->at(kDisplayOverviewItem)->infoValue.value_or("");
        return result;
    }
    // This is a linear search by key. A missing row throws, which fails the test instead of
    // returning a dangling reference.
    const SysInfoData& row(std::string_view key) const {
        for (const auto& item : catalogue.detailPages()->at(kDisplayPage))
            if (item->keyName == key) return *item;
        throw std::runtime_error("no row " + std::string(key));
    }
};

// Every one of the seven rows is present but empty, as after a build with no record, no EDID and
// no screen.
const std::map<std::string, std::string> kNothing = {{"screenSize", ""},  {"aspectRatio", ""},   {"PPI", ""},
                                                     {"verticalRes", ""}, {"horizontalRes", ""}, {"refresh", ""},
                                                     {"scaleFactor", ""}};
const std::map<std::string, std::string> kMonitor = {
    {"screenSize", "24.1 inches"},    {"aspectRatio", "16:10"}, {"PPI", "94 PPI"},     {"verticalRes", "1200 Pixels"},
    {"horizontalRes", "1920 Pixels"}, {"refresh", "60 Hz"},     {"scaleFactor", "1.5"}};
// A panel's EDID knows no scale factor: that row stays the screen's.
const std::map<std::string, std::string> kEdidOnMonitor = {
    {"screenSize", "14.0 inches"},    {"aspectRatio", "16:9"}, {"PPI", "157 PPI"},    {"verticalRes", "1080 Pixels"},
    {"horizontalRes", "1920 Pixels"}, {"refresh", "60 Hz"},    {"scaleFactor", "1.5"}};

// The cases move through the layers in order: no source at all, a screen alone, EDID over a
// screen, a record over a screen, and all three together.
TEST_F(ScreenFactsTest, TheRecordThenTheEdidThenTheScreen) {
    std::map<std::string, std::string> recordOverSizeless = {
        {"screenSize", "5.95 inch"},     {"aspectRatio", "18:9"}, {"PPI", ""},         {"verticalRes", "1440 Pixels"},
        {"horizontalRes", "720 Pixels"}, {"refresh", "60 Hz"},    {"scaleFactor", "3"}};
    struct Case {
        const char* name;
        Machine machine;
        bool record;
        std::optional<UIScreenFacts> screen;
        std::map<std::string, std::string> expected;
        std::string overview;
    } cases[] = {
        {"silent machine, no screen", Machine::silent, false, std::nullopt, kNothing, ""},
        {"silent machine, a monitor", Machine::silent, false, monitor(), kMonitor, "24.1 inches"},
        {"silent machine, a screen without a size: no diagonal, no density",
         Machine::silent,
         false,
         sizelessScreen(),
         {{"screenSize", ""},
          {"aspectRatio", "18:9"},
          {"PPI", ""},
          {"verticalRes", "1440 Pixels"},
          {"horizontalRes", "720 Pixels"},
          {"refresh", "120 Hz"},
          {"scaleFactor", "2"}},
         ""},
        {"EDID beats the screen", Machine::edid, false, monitor(), kEdidOnMonitor, "14.0 inches"},
        // The record's rows win; a row it leaves empty is the screen's (the density here, the aspect ratio too).
        {"record beats the screen where it speaks", Machine::silent, true, sizelessScreen(), recordOverSizeless,
         "5.95 inch"},
        {"record, then EDID, then the monitor's density",
         Machine::edid,
         true,
         monitor(),
         {{"screenSize", "5.95 inch"},
          {"aspectRatio", "16:9"},
          {"PPI", "157 PPI"},
          {"verticalRes", "1440 Pixels"},
          {"horizontalRes", "720 Pixels"},
          {"refresh", "60 Hz"},
          {"scaleFactor", "3"}},
         "5.95 inch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old root is destroyed and the overview list cleared before build() makes new ones
        // for this case.
        root.reset();
        catalogue.setOverviewItems(nullptr);
        build(c.machine, c.record ? displayRecord() : json());
        // Screen facts are applied only after buildCatalogue, so they fill only the rows that the
        // record and EDID left empty.
        catalogue.applyScreenFacts(c.screen);
        EXPECT_EQ(shown().rows, c.expected);
        EXPECT_EQ(shown().overview, c.overview);
    }
}

TEST_F(ScreenFactsTest, TypedValuesAndAbsenceFollowTheScreensRows) {
    build(Machine::silent, json());
    // Before any screen is applied, the row is marked as not present rather than holding an empty
    // value.
    EXPECT_EQ(row("screenSize").absence, Absence::notPresent);
    catalogue.applyScreenFacts(monitor());
    EXPECT_EQ(row("screenSize").absence, Absence::none);
    EXPECT_EQ(row("horizontalRes").data, TypedValue(int64_t{1920}));
    EXPECT_EQ(row("refresh").data, TypedValue(60.0));
    EXPECT_EQ(row("scaleFactor").data, TypedValue(1.5));
    // The metres value comes from the rounded 24.1 inches (0.61214 m), not the raw 611 mm. The
    // 1e-9 tolerance would not let 0.611 pass.
    const auto metres = std::get<double>(row("screenSize").data);
    EXPECT_NEAR(metres, 24.1 * 0.0254, 1e-9) << "the diagonal in metres, as a panel's";

    // nullopt clears every row the screen filled: text, typed value and absence all go back to
    // their state before any screen.
    catalogue.applyScreenFacts(std::nullopt);
    EXPECT_EQ(row("screenSize").infoValue, std::nullopt) << "a window without a screen shows nothing made up";
    EXPECT_EQ(row("screenSize").absence, Absence::notPresent);
    EXPECT_FALSE(hasTypedValue(row("screenSize").data));
    EXPECT_EQ(row("scaleFactor").infoValue, std::nullopt);
    EXPECT_EQ(row("scaleFactor").absence, Absence::notPresent);
    EXPECT_FALSE(hasTypedValue(row("scaleFactor").data));
}

// Whole scales print without decimals and others to at most two places, so 4/3 gives "1.33". A
// scale of 0 leaves the row without text and without a typed value.
TEST_F(ScreenFactsTest, TheScaleFactorIsWordedAsAPlainNumber) {
    build(Machine::silent, json());
    const struct {
        double scale;
        std::optional<std::string> shown;
    } cases[] = {
        {1, "1"}, {2, "2"}, {1.25, "1.25"}, {1.5, "1.5"}, {4.0 / 3, "1.33"}, {0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        auto facts = monitor();
        facts.nativeScale = c.scale;
        catalogue.applyScreenFacts(facts);
        EXPECT_EQ(row("scaleFactor").infoValue, c.shown);
        EXPECT_EQ(hasTypedValue(row("scaleFactor").data), c.shown.has_value());
    }
}

// Moving to another screen replaces each row the previous screen filled, including clearing rows
// the new screen cannot fill. Moving back restores kMonitor exactly.
TEST_F(ScreenFactsTest, TheRowsFollowTheWindowToAnotherScreen) {
    build(Machine::silent, json());
    catalogue.applyScreenFacts(monitor());
    EXPECT_EQ(shown().rows, kMonitor);
    catalogue.applyScreenFacts(sizelessScreen());
    EXPECT_EQ(shown().rows.at("horizontalRes"), "720 Pixels");
    EXPECT_EQ(shown().rows.at("scaleFactor"), "2");
    EXPECT_EQ(shown().rows.at("screenSize"), "") << "the monitor's diagonal does not stay behind";
    EXPECT_EQ(shown().overview, "");
    catalogue.applyScreenFacts(monitor());
    EXPECT_EQ(shown().rows, kMonitor);
}

TEST_F(ScreenFactsTest, ARecordThatArrivesLaterWinsOverTheScreen) {
    build(Machine::silent, json());
    catalogue.applyScreenFacts(monitor());
    ASSERT_EQ(shown().rows, kMonitor);

    // The refreshed record arrives after the window showed the screen's values.
    catalogue.db->populateDeviceStringWithJSON_forDeviceIdentifier(displayRecord(), "Tavrin_test,vm");
    catalogue.applyRefreshedRecord();
    const auto after = shown();
    EXPECT_EQ(after.rows.at("screenSize"), "5.95 inch");
    EXPECT_EQ(after.rows.at("horizontalRes"), "720 Pixels");
    EXPECT_EQ(after.rows.at("refresh"), "60 Hz");
    EXPECT_EQ(after.rows.at("scaleFactor"), "3");
    EXPECT_EQ(row("scaleFactor").data, TypedValue(3.0));
    // The record has no density, so the monitor's 94 PPI stays.
    EXPECT_EQ(after.rows.at("PPI"), "94 PPI") << "what the record leaves empty stays the screen's";
    EXPECT_EQ(after.overview, "5.95 inch");
    EXPECT_EQ(row("horizontalRes").data, TypedValue(int64_t{720})) << "the typed value follows the text";

    // A later move to another screen leaves the record's rows alone.
    catalogue.applyScreenFacts(sizelessScreen());
    EXPECT_EQ(shown().rows.at("screenSize"), "5.95 inch");
    EXPECT_EQ(shown().rows.at("horizontalRes"), "720 Pixels");
    EXPECT_EQ(shown().rows.at("PPI"), "");
    EXPECT_EQ(shown().rows.at("scaleFactor"), "3");
}

} // namespace
