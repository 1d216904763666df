// The power-source handler: Battery Details texts decoded from captured records (complete, partial, empty and
// hostile ones), applied to the page rows, and exactly one queued "reload_data" per record.
#include "InfoCatalogue.h"
#include "PowerListenerHandler.h"
#include "UIDeviceThread.h"

#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <variant>

namespace {

using Value = std::variant<long long, double, std::string, std::map<std::string, std::variant<long long, std::string>>>;

// A record built from a table of entries; the caller releases it.
CFDictionaryRef makeRecord(const std::map<std::string, Value>& entries) {
    // The dictionary uses the CF type callbacks, so it retains every key and value it is given.
    // The loop below therefore releases its own references right after each set.
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    // Turns one scalar alternative into a new CF object owned by the caller: integers and doubles
    // as CFNumbers of the matching type, strings as UTF-8 CFStrings.
    auto object = [](const auto& v) -> CFTypeRef {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, long long>) return CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &v);
        else if constexpr (std::is_same_v<T, double>) return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &v);
        else if constexpr (std::is_same_v<T, std::string>)
            return CFStringCreateWithCString(kCFAllocatorDefault, v.c_str(), kCFStringEncodingUTF8);
        else return nullptr;
    };
    for (const auto& [key, value] : entries) {
        CFStringRef k = CFStringCreateWithCString(kCFAllocatorDefault, key.c_str(), kCFStringEncodingUTF8);
        CFTypeRef v = nullptr;
        // Alternative 3 is the nested table and becomes an inner dictionary, such as
        // AdapterDetails with its Description and Watts.
        if (const auto* nested = std::get_if<3>(&value)) {
            CFMutableDictionaryRef inner = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                     &kCFTypeDictionaryValueCallBacks);
            for (const auto& [ik, iv] : *nested) {
                CFStringRef innerKey = CFStringCreateWithCString(kCFAllocatorDefault, ik.c_str(), kCFStringEncodingUTF8);
                CFTypeRef innerValue = std::visit(object, iv);
                CFDictionarySetValue(inner, innerKey, innerValue);
                CFRelease(innerKey);
                CFRelease(innerValue);
            }
            v = inner;
        } else {
            // The nested table was handled above. The branch only lets std::visit compile for
            // every alternative.
            v = std::visit([&](const auto& x) -> CFTypeRef {
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::map<std::string, std::variant<long long, std::string>>>) {
                    return nullptr;
                } else {
                    return object(x);
                }
            }, value);
        }
        CFDictionarySetValue(record, k, v);
        CFRelease(k);
        CFRelease(v);
    }
    return record;
}

// Reduces the detail values to key and text, so each case compares only the keys it names. A
// repeated key keeps its last text.
std::map<std::string, std::optional<std::string>> texts(CFDictionaryRef record, bool metric) {
    std::map<std::string, std::optional<std::string>> result;
    for (const auto& v : batteryDetailValues(record, metric)) result[v.key] = v.value;
    return result;
}

// The record behind the worked figures below. Wear is (4474 - 3750) / 4474 = 16.18 %. Charge is
// 3692 / 3750 = 98.5 %. Temperature is 3150 / 100 = 31.5 °C, which is 88.7 °F. Amperage 2250 mA
// gives 2.25A beside Watts 65.
const std::map<std::string, Value> kCharging = {
    {"IOClass", std::string("AppleARMPMUCharger")},
    {"AppleRawCurrentCapacity", 3692LL},
    {"AppleRawMaxCapacity", 3750LL},
    {"DesignCapacity", 4474LL},
    {"InstantAmperage", 1413LL},
    {"Amperage", 2250LL},
    {"Voltage", 12729LL},
    {"CycleCount", 12LL},
    {"Temperature", 3150LL},
    {"AdapterDetails", std::map<std::string, std::variant<long long, std::string>>{{"Description", std::string("usb pd")},
                                                                                  {"Watts", 65LL}}},
};

// Each case builds its record, decodes it in the given region and checks only its expected keys;
// got.at throws if a key was never produced.
TEST(BatteryDetailTextsTest, TableOfRecords) {
    struct Case {
        const char* name;
        std::map<std::string, Value> record;
        bool metric;
        std::map<std::string, std::optional<std::string>> expected; // only the keys the case is about
    } cases[] = {
        {"charging from USB PD, metric", kCharging, true,
         {{"designCapacity", "4474 mAh"},
          {"currentCapacity", "3692 / 3750 mAh (98.5 %)"},
          {"wearLevel", "16.18 %"},
          {"instantAmperage", "1413.0 mA"},
          {"batteryVoltageDetect", "12.729 V"},
          {"batteryCycleCount", "12"},
          {"temperature", "31.5 °C"},
          {"adapterType", "USB Pd"},
          {"adapterPower", "65W / 2.25A"}}},
        {"Fahrenheit outside metric regions", kCharging, false, {{"temperature", "88.7 °F"}}},
        {"on battery",
         {{"AppleRawMaxCapacity", 5000LL}, {"DesignCapacity", 4400LL}, {"Amperage", -800LL},
          {"AdapterDetails", std::map<std::string, std::variant<long long, std::string>>{{"Description", std::string("batt")}}}},
         true,
         {{"wearLevel", "0.00 %"}, {"adapterType", "Operating on battery"}, {"adapterPower", "Not connected"},
          {"instantAmperage", std::nullopt}, {"currentCapacity", std::nullopt}, {"temperature", std::nullopt}}},
        {"mains adapter without watts, words title-cased",
         {{"Amperage", 1500LL},
          {"AdapterDetails", std::map<std::string, std::variant<long long, std::string>>{{"Description", std::string("ac usb-c mains")}}}},
         true, {{"adapterType", "Ac USB-c Mains"}, {"adapterPower", std::nullopt}}},
        {"fractional numbers written as they are",
         {{"DesignCapacity", 4400.5}, {"CycleCount", 7.0}, {"AppleRawCurrentCapacity", 1.0}, {"AppleRawMaxCapacity", 3.0}},
         true, {{"designCapacity", "4400.5 mAh"}, {"batteryCycleCount", "7"}, {"currentCapacity", "1 / 3 mAh (33.3 %)"}}},
        {"empty record: nothing reported, nothing made up",
         {},
         true,
         {{"designCapacity", std::nullopt},
          {"currentCapacity", std::nullopt},
          {"wearLevel", std::nullopt},
          {"instantAmperage", std::nullopt},
          {"batteryVoltageDetect", std::nullopt},
          {"batteryCycleCount", std::nullopt},
          {"temperature", std::nullopt},
          {"adapterType", std::nullopt},
          {"adapterPower", std::nullopt}}},
        {"entries of the wrong kind read as missing",
         {{"DesignCapacity", std::string("lots")}, {"AdapterDetails", std::string("usb pd")}, {"Voltage", std::string("12")}},
         true, {{"designCapacity", std::nullopt}, {"adapterType", std::nullopt}, {"batteryVoltageDetect", std::nullopt}}},
    };
    for (const auto& c : cases) {
        CFDictionaryRef record = makeRecord(c.record);
        const auto got = texts(record, c.metric);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(got.at(key), value) << c.name << ": " << key;
        CFRelease(record);
    }
}

// The ten values always come in this order, and only the first, the debug text, is hidden from
// display and report.
TEST(BatteryDetailTextsTest, KeysFlagsAndOrderFollowTheTable) {
    CFDictionaryRef record = makeRecord(kCharging);
    const auto values = batteryDetailValues(record, true);
    const char* order[] = {"batteryDebugData", "designCapacity", "currentCapacity", "wearLevel", "instantAmperage",
                           "batteryVoltageDetect", "batteryCycleCount", "temperature", "adapterType", "adapterPower"};
    ASSERT_EQ(values.size(), std::size(order));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_STREQ(values[i].key, order[i]);
        const bool debug = i == 0;
        EXPECT_EQ(values[i].display, !debug) << order[i];
        EXPECT_EQ(values[i].report, !debug) << order[i];
    }
    ASSERT_TRUE(values[0].value);
    // The debug text lists the record in a key = value; layout, with nested entries indented eight
    // spaces.
    EXPECT_NE(values[0].value->find("IOClass = AppleARMPMUCharger;"), std::string::npos);
    EXPECT_NE(values[0].value->find("        Description = \"usb pd\";"), std::string::npos);
    CFRelease(record);
    // A null record still yields the ten values, the debug one without text.
    EXPECT_FALSE(batteryDetailValues(nullptr, true)[0].value) << "no record, no debug text";
}

// The typed values beside the texts come from the record's numbers, in the report schema's units, whatever the
// region shows: degrees Celsius under Fahrenheit texts, ampere-hours and volts rather than milli-units.
TEST(BatteryDetailTextsTest, TypedValuesAreTheRecordsFiguresInSchemaUnits) {
    CFDictionaryRef record = makeRecord(kCharging);
    for (const bool metric : {true, false}) {
        std::map<std::string, TypedValue> data;
        for (const auto& v : batteryDetailValues(record, metric)) data[v.key] = v.data;
        // Milliunits are divided by 1000: 4474 mAh becomes 4.474 Ah, and 12729 mV becomes 12.729
        // V.
        EXPECT_EQ(data["designCapacity"], TypedValue(4.474)) << metric;
        EXPECT_EQ(data["currentCapacity"], TypedValue(TypedFields{{"remaining", 3.692}, {"full", 3.75}})) << metric;
        EXPECT_EQ(data["wearLevel"], TypedValue(16.18)) << metric;
        EXPECT_EQ(data["instantAmperage"], TypedValue(1.413)) << metric;
        EXPECT_EQ(data["batteryVoltageDetect"], TypedValue(12.729)) << metric;
        EXPECT_EQ(data["batteryCycleCount"], TypedValue(int64_t{12})) << metric;
        // The typed temperature stays in Celsius even when the text is in Fahrenheit, and the
        // adapter power is the watts figure, 65.
        EXPECT_EQ(data["temperature"], TypedValue(31.5)) << metric;
        EXPECT_EQ(data["adapterType"], TypedValue(std::string("USB Pd"))) << metric;
        EXPECT_EQ(data["adapterPower"], TypedValue(int64_t{65})) << metric;
    }
    CFRelease(record);

    // A figure the record lacks has neither text nor typed value; the adapter's "Not connected" has no figure.
    CFDictionaryRef onBattery = makeRecord(
        {{"AdapterDetails",
          std::map<std::string, std::variant<long long, std::string>>{{"Description", std::string("batt")}}}});
    for (const auto& v : batteryDetailValues(onBattery, true)) {
        // These two are skipped because adapterType holds the text "Operating on battery" and the
        // debug row holds the record dump.
        if (std::string_view(v.key) == "adapterType" || std::string_view(v.key) == "batteryDebugData") continue;
        EXPECT_FALSE(hasTypedValue(v.data)) << v.key;
    }
    CFRelease(onBattery);
}

// The stored text's leading figure is multiplied and divided, then made an integer when asked.
// "2600" × 1e6 gives 2600000000, "40 nm" / 1e9 gives 4e-8, and "5.95" × 0.0254 gives 0.15113. A
// figure beyond the integer range, NaN, no figure or no text gives an empty value.
TEST(TypedValueTest, FiguresFromStoredTexts) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        double multiplier, divisor;
        bool integral;
        TypedValue expected;
    } cases[] = {
        {"megahertz to hertz", "2600", 1e6, 1, true, int64_t{2600000000}},
        {"a figure before words", "4 (8 threads)", 1, 1, true, int64_t{4}},
        {"millimetres to metres", "138.4", 1, 1e3, false, 0.1384},
        {"inches to metres, twelve digits", "5.95", 0.0254, 1, false, 0.15113},
        {"nanometres", "40 nm", 1, 1e9, false, 4e-8},
        {"no figure", "None", 1, 1, true, {}},
        {"empty", "", 1, 1, false, {}},
        {"absent", std::nullopt, 1, 1, true, {}},
        {"beyond an integer", "1e300", 1, 1, true, {}},
        {"not a number", "nan", 1, 1, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaledFigure(c.stored, c.multiplier, c.divisor, c.integral), c.expected) << c.name;
    }
    // Any text other than "No" reads as true, and no text gives an empty value.
    EXPECT_EQ(storedTruth("Yes"), TypedValue(true));
    EXPECT_EQ(storedTruth("No"), TypedValue(false));
    EXPECT_EQ(storedTruth("GPS, GLONASS"), TypedValue(true));
    EXPECT_EQ(storedTruth(std::nullopt), TypedValue());
    // A fraction of 0.985 becomes 98.5, rounded to 99. A negative level gives no value.
    EXPECT_EQ(batteryPercentData(0.985f), TypedValue(int64_t{99}));
    EXPECT_EQ(batteryPercentData(-1.0f), TypedValue());
}

TEST(BatteryDetailTextsTest, AdapterTitles) {
    struct Case {
        const char* description;
        const char* title;
    } cases[] = {{"usb pd", "USB Pd"}, {"USB", "USB"}, {"ac", "Ac"}, {"wireless", "Wireless"}, {"usbusb", "USBusb"},
                 {"  two  spaces", "  Two  Spaces"}, {"", ""}};
    // Words get a capital first letter with spaces kept as they are. A leading "usb" is written
    // "USB" even inside a longer word, and an empty description stays empty.
    for (const auto& c : cases) EXPECT_EQ(adapterTypeTitle(c.description), c.title) << c.description;
}

// A catalogue whose page 1 holds the eleven Battery Details rows, all hidden and unreported, plus
// a counter of reload_data notifications.
class PowerHandlerTest : public ::testing::Test {
protected:
    InfoCatalogue catalogue;
    int reloads = 0;
    bool handlerReturned = false;
    int reloadsBeforeReturn = -1;

    void SetUp() override {
        auto pages = std::make_shared<PageList>();
        ItemList battery;
        for (const char* key : {"batteryStatus", "designCapacity", "currentCapacity", "wearLevel", "instantAmperage",
                                "batteryVoltageDetect", "batteryCycleCount", "temperature", "adapterType", "adapterPower",
                                "batteryDebugData"}) {
            battery.push_back(makeRow({.key = key, .label = key, .section = "Battery Details", .display = false, .report = false}));
        }
        // The battery rows go on page 1 behind an empty page 0, so modify-by-key must search every
        // page, not just the first.
        pages->push_back(ItemList{});
        pages->push_back(std::move(battery));
        catalogue.setDetailPages(pages);
        // The observer counts reload_data posts, and the fields above record the count each test
        // expects.
        NSNotificationCenter::defaultCenter().addObserver(this, "reload_data", nullptr,
                                                          [this](const NSNotification&) { ++reloads; });
    }
    // Removing the observer stops it from touching this fixture after the test ends.
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    SysInfoItem row(const std::string& key) {
        for (auto& item : (*catalogue.detailPages())[1]) {
            if (item->keyName == key) return item;
        }
        return nullptr;
    }
};

TEST_F(PowerHandlerTest, EachCaptureFillsTheRowsAndQueuesOneRedrawAfterTheHandlerReturned) {
    // A metric locale, so the first captures write Celsius.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    CFDictionaryRef record = makeRecord(kCharging);
    for (int capture = 1; capture <= 2; ++capture) {
        catalogue.powerListenerUpdated(NSNotification{UIDeviceThreadNotification, nullptr, std::any(record)});
        // The count checked before the run loop turns shows that the handler only queues its
        // redraw.
        EXPECT_EQ(reloads, capture - 1) << "the redraw is queued, not posted inside the handler";
        // Turns the main run loop until this capture's reload arrives or 5 seconds pass. The next
        // 0.05 s would catch a second post for the same capture.
        NSRunLoop::mainRunLoop().runUntil([&] { return reloads == capture; }, 5);
        NSRunLoop::mainRunLoop().runForInterval(0.05);
        EXPECT_EQ(reloads, capture) << "exactly one reload_data per capture";
    }
    EXPECT_EQ(row("temperature")->infoValue, "31.5 °C");
    EXPECT_EQ(row("adapterPower")->infoValue, "65W / 2.25A");
    EXPECT_TRUE(row("adapterPower")->displayInfo);
    EXPECT_TRUE(row("adapterPower")->reportInfo);
    // Modify-by-key sets display and report but leaves the debug flag as the row had it.
    EXPECT_TRUE(row("adapterPower")->debugInfo) << "modify-by-key leaves the e-mail flag alone";
    EXPECT_FALSE(row("batteryDebugData")->displayInfo);
    EXPECT_FALSE(row("batteryDebugData")->reportInfo);
    EXPECT_FALSE(row("batteryStatus")->infoValue) << "other rows are untouched";

    // The metric flag is read anew for every capture.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    catalogue.powerListenerUpdated(NSNotification{UIDeviceThreadNotification, nullptr, std::any(record)});
    EXPECT_EQ(row("temperature")->infoValue, "88.7 °F");
    unsetenv("LC_ALL");
    // The third reload is drained before the record is released and the fixture torn down.
    NSRunLoop::mainRunLoop().runUntil([&] { return reloads == 3; }, 5);
    CFRelease(record);
}

TEST_F(PowerHandlerTest, UserInformationOfAnotherKindIsAnEmptyRecord) {
    // A string payload and an empty payload are both decoded as an empty record.
    catalogue.powerListenerUpdated(NSNotification{UIDeviceThreadNotification, nullptr, std::any(std::string("junk"))});
    catalogue.powerListenerUpdated(NSNotification{UIDeviceThreadNotification, nullptr, std::any()});
    EXPECT_FALSE(row("designCapacity")->infoValue);
    // With no figure, the row is set hidden and unreported as well as empty.
    EXPECT_FALSE(row("designCapacity")->displayInfo) << "a figure that was not reported hides its row";
    EXPECT_FALSE(row("designCapacity")->reportInfo);
    // Each of the two captures still queues one reload.
    NSRunLoop::mainRunLoop().runUntil([&] { return reloads == 2; }, 5);
    EXPECT_EQ(reloads, 2);
}

} // namespace
