// The window in German: every screen of a captured device is walked under de_DE, and every text a visible widget
// shows (table rows and headers, labels, buttons, menus, window titles) is checked. A text that the English table
// knows but the window shows in English, or one made of English words that the German table does not translate,
// fails with where it was seen. The walk asks the widgets, not the screens, so a screen or string added later is
// checked too. The device's own facts (model names, numbers with their units) are its data and stay as they are,
// as do numbers: the decimal point is kept.
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "ReportFormats.h"
#include "ReportViewController.h"
#include "deviceBase.h"

#include "foundation/NSBundle.h"
#include "foundation/Settings.h"
#include "foundation/StringsTable.h"
#include "messageui/MFMailComposeViewController.h"
#include "reachability/Reachability.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIPasteboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace {

using namespace screenstest;
using Table = std::map<std::string, std::string, std::less<>>;

// Both tables map the English source text to the language's text, so the same key looks up a text
// in either table, as fault() relies on.
Table readTable(const std::string& language) {
    const auto file = testsupport::binaryDir() / "resources" / (language + ".lproj") / "Localizable.strings";
    return parseStringsTable(testsupport::readFile(file)).entries;
}

// Words that make a text English wherever they stand, besides those of the English table's own texts.
const char* const kEnglishWords[] = {
    "the",     "and",    "or",       "of",       "to",      "in",       "on",       "at",      "for",     "with",
    "from",    "by",     "is",       "are",      "not",     "no",       "yes",      "all",     "none",    "this",
    "that",    "your",   "you",      "can",      "cannot",  "could",    "will",     "please",  "run",     "start",
    "stop",    "test",   "tests",    "show",     "view",    "open",     "close",    "save",    "copy",    "send",
    "share",   "report", "hide",     "back",     "next",    "done",     "cancel",   "pass",    "passed",  "fail",
    "failed",  "error",  "unknown",  "available", "connected", "hardware", "screen", "sensor",  "sensors",
    "information", "color", "colour", "settings", "about",  "help",     "more",     "press",   "tap",     "click",
    "key",     "keys",   "button",   "result",   "results", "ready",    "running",  "waiting", "select",  "choose",
    "file",    "folder", "name",     "reported", "missing", "found",    "supported", "link",   "address", "page",
    "device",  "battery", "network", "memory",   "camera",  "processor", "check",   "working", "works",   "broken",
};

// Words that read the same in German: units, and names of this product and of standards.
const char* const kSameInBoth[] = {"mm", "cm", "kg", "mah", "mhz", "ghz", "gb", "mb", "tb", "nm", "hpa", "inches",
                                   "ounces", "threads", "pixels", "megapixels", "ppi", "tavrin", "quillmere"};

// Lower-cases before converting, so word lookups ignore case; the word sets hold only lowered
// words.
std::string lowered(const QString& text) { return text.toLower().toStdString(); }

// Words are runs of two or more letters, umlauts and ß included, lowered and deduplicated: "Run
// the hardware tests" gives run, the, hardware, tests, while "12.229 V" gives none.
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> words;
    const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]{2,}"));
    for (auto it = word.globalMatch(QString::fromStdString(text)); it.hasNext();)
        words.insert(lowered(it.next().captured()));
    return words;
}

// What the walk saw, with where.
struct Seen {
    // A single trimmed line of shown text.
    std::string text;
    // Widget class, object name and the kind of text, used only in failure messages.
    std::string where;
};

class GermanWalk : public ::testing::Test {
protected:
    // The environment member is constructed with the fixture, so the German locale is already set
    // when the bundle is re-read here.
    void SetUp() override {
        // A fresh bundle reads the German table; the catalogue is built under it, as at a German launch.
        NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath());
        english = readTable("en");
        german = readTable("de");
        ASSERT_FALSE(english.empty());
        ASSERT_FALSE(german.empty());
        // Every word of every German text, from the values; English words come from the keys.
        for (const auto& [key, value] : german)
            for (const auto& word : wordsOf(value)) germanWords.insert(word);
        for (const auto& [key, value] : english)
            for (const auto& word : wordsOf(key)) englishWords.insert(word);
        for (const char* word : kEnglishWords) englishWords.insert(word);
        // Erasing after all insertions means a word that occurs in any German text, or in the
        // same-in-both list, never counts as English, even when kEnglishWords names it.
        for (const auto& word : germanWords) englishWords.erase(word);
        for (const char* word : kSameInBoth) englishWords.erase(word);
        Settings::shared().set("webAddress", "https://www.tavrin.example/");
        Settings::shared().set("copyright", "Copyright © 2026 Quillmere.");
    }
    // Resets the URL opener and mail answer that walkEveryScreen sets.
    void TearDown() override {
        UIApplication::sharedApplication().setURLOpener({});
        MFMailComposeViewController::setCanSendMailAnswer(std::nullopt);
        // The locale variables are restored before the bundle is re-read, so the bundle left
        // behind for other tests is built under the restored locale.
        environment.reset();
        NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath());
    }

    // The catalogue of a captured device, built in German.
    void build(const std::string& device) {
        // Points the device root at the captured device for as long as the fixture or the next
        // build() keeps it.
        root = std::make_unique<testsupport::ScopedDeviceRoot>(testsupport::deviceFixture(device));
        catalogue = std::make_unique<TestCatalogue>();
        catalogue->db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        catalogue->usesMetricSystem = true;
        catalogue->internetReachable = Reachability::reachabilityForInternetConnection();
        catalogue->buildCatalogue(catalogue->internetReachable->currentReachabilityStatus());
        // The device's own facts: values the English table does not know are its data.
        data.clear();
        auto keep = [&](const SysInfoItem& item) {
            // Null items and items without a value are skipped.
            if (!item || !item->infoValue) return;
            const QString value = QString::fromStdString(*item->infoValue).trimmed();
            // Only values the English table lacks are data: "Yes" stays subject to the check,
            // while a model name is kept.
            if (!english.contains(value.toStdString())) data.insert(value.toStdString());
        };
        for (const auto& item : *catalogue->overviewItems()) keep(item);
        for (const auto& page : *catalogue->detailPages())
            for (const auto& item : page) keep(item);
    }

    // Every text of every visible widget.
    static std::vector<Seen> visibleTexts() {
        // Looks through every widget of the application, across windows, but reads only visible
        // ones.
        std::vector<Seen> seen;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!widget->isVisible()) continue;
            const std::string where =
                std::string(widget->metaObject()->className()) + " \"" + widget->objectName().toStdString() + "\"";
            auto add = [&](QString text, const std::string& what) {
                // Rich text is reduced to plain text, so markup does not contribute words.
                if (Qt::mightBeRichText(text)) {
                    QTextDocument document;
                    document.setHtml(text);
                    text = document.toPlainText();
                }
                // Removes mnemonic markers: "&Save" reads "Save", while the lone ampersand in "A &
                // B" stays, since a space follows it.
                text.remove(QRegularExpression(QStringLiteral("&(?=\\S)")));
                // Multi-line text is checked line by line; empty lines, and so empty role data,
                // add nothing.
                for (const auto& line : text.split('\n')) {
                    const QString trimmed = line.trimmed();
                    if (!trimmed.isEmpty()) seen.push_back({trimmed.toStdString(), where + " " + what});
                }
            };
            // Only top-level windows contribute a window title.
            if (widget->isWindow()) add(widget->windowTitle(), "window title");
            if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text(), "label");
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text(), "button");
            if (auto* box = qobject_cast<QGroupBox*>(widget)) add(box->title(), "group");
            if (auto* line = qobject_cast<QLineEdit*>(widget)) add(line->placeholderText(), "placeholder");
            if (auto* combo = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < combo->count(); ++i) add(combo->itemText(i), "choice");
            if (auto* tabs = qobject_cast<QTabBar*>(widget))
                for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i), "tab");
            if (auto* menu = qobject_cast<QMenu*>(widget))
                for (auto* action : menu->actions()) add(action->text(), "menu entry");
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
                const auto* model = view->model();
                // Reads display, accessible and tool-tip text for every cell of the model,
                // recursing into child rows.
                std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                    for (int r = 0; r < model->rowCount(parent); ++r) {
                        for (int c = 0; c < model->columnCount(parent); ++c) {
                            const QModelIndex index = model->index(r, c, parent);
                            const std::string row = "row " + std::to_string(r);
                            add(index.data(Qt::DisplayRole).toString(), row);
                            add(index.data(Qt::AccessibleTextRole).toString(), row);
                            add(index.data(Qt::ToolTipRole).toString(), row);
                            // Recursing only from column 0 visits each child row once, since the
                            // children in a Qt tree hang off the first column's index.
                            if (c == 0) walk(index);
                        }
                    }
                };
                walk({});
            }
        }
        return seen;
    }

    // Why a text shown in the German window is wrong, or nothing.
    std::optional<std::string> fault(const std::string& text) const {
        // A text that the English table knows, with a German entry that differs from it, is a
        // fault even if it also equals some German text elsewhere, because this check runs first.
        if (const auto entry = english.find(text); entry != english.end()) {
            const auto translation = german.find(text);
            if (translation != german.end() && translation->second != text)
                return "shown in English, although the German table has \"" + translation->second + "\"";
        }
        // Any text that equals a German value passes, "Ja" for one.
        for (const auto& [key, value] : german)
            if (value == text) return std::nullopt;
        // Device data passes next.
        if (data.contains(text)) return std::nullopt;
        std::string words;
        // Finally the text's words are checked: "Bildschirmtests" is one word, so its "tests" does
        // not match, while "Run the hardware tests" names its English words.
        for (const auto& word : wordsOf(text))
            if (englishWords.contains(word)) words += (words.empty() ? "" : ", ") + word;
        if (!words.empty()) return "English (" + words + ") without a German entry";
        return std::nullopt;
    }

    // Checks what is on screen now; screen names the step for the failure messages.
    void check(const std::string& screen) {
        // Pending events are handled first, so the widgets show their current texts.
        processEvents();
        // Each text is reported at most once per call, however many widgets show it; textsSeen
        // still counts every occurrence.
        std::set<std::string> reported;
        for (const auto& seen : visibleTexts()) {
            ++textsSeen;
            const auto problem = fault(seen.text);
            if (problem && reported.insert(seen.text).second)
                ADD_FAILURE() << screen << ": \"" << seen.text << "\" (" << seen.where << "): " << *problem;
        }
    }

    // Only an alert is dismissed, by its last action, with up to 2 s for it to go; anything else
    // presented is left as it is.
    static void dismissPresented(UIViewController& page) {
        if (auto* alert = dynamic_cast<UIAlertController*>(page.presentedViewController())) {
            alert->chooseAction(*alert->actions().back());
            QTest::qWaitFor([&] { return page.presentedViewController() == nullptr; }, 2000);
        }
    }

    // Depth first: the controller itself, then its children in order, then the chain of presented
    // controllers; the first match wins.
    template <typename Controller> static Controller* find(UIViewController& from) {
        if (auto* found = dynamic_cast<Controller*>(&from)) return found;
        for (const auto& child : from.childViewControllers())
            if (auto* found = find<Controller>(*child)) return found;
        if (auto* presented = from.presentedViewController()) return find<Controller>(*presented);
        return nullptr;
    }

    // Each screen in a window of its own, so that the walk needs no way back.
    void walkEveryScreen(const std::string& device, UIUserInterfaceIdiom idiom) {
        const std::string at = device + (idiom == UIUserInterfaceIdiom::Pad ? " (pad)" : " (phone)");
        // Each of the first eight rows of section 0 opens in a new window, which is destroyed at
        // the end of its iteration.
        for (long page = 0; page < 8; ++page) {
            MainWindow main(*catalogue, idiom);
            clickRow(main.master().tableView(), {0, page});
            check(at + ", overview and page " + std::to_string(page));
        }
        {
            MainWindow main(*catalogue, idiom);
            clickRow(main.master().tableView(), {1, 0});
            QTest::qWait(600); // the first readings
            check(at + ", sensor page");
        }
        {
            MainWindow main(*catalogue, idiom);
            clickRow(main.master().tableView(), {1, 1});
            check(at + ", screen-test menu");
        }
        {
            MainWindow main(*catalogue, idiom);
            clickRow(main.master().tableView(), {3, 0});
            auto* about = main.detail();
            ASSERT_NE(about, nullptr);
            check(at + ", About page");
            // Each of the About page's alerts.
            UIApplication::sharedApplication().setURLOpener([](const std::string&) { return false; });
            clickRow(about->tableView(), {0, 0});
            check(at + ", a link that cannot be opened");
            dismissPresented(*about);
            // Without a mail account and then with one, the same row shows a different screen,
            // each dismissed before the next.
            for (bool mail : {false, true}) {
                MFMailComposeViewController::setCanSendMailAnswer(mail);
                clickRow(about->tableView(), {0, 3});
                check(at + (mail ? ", report submission" : ", no mail account"));
                dismissPresented(*about);
            }
        }
    }

    // Optional so TearDown can end it before the fixture is destroyed; it sets LC_ALL and LANG to
    // German.
    std::optional<testsupport::ScopedEnvironment> environment{
        std::in_place, std::initializer_list<std::pair<const char*, const char*>>{
                           {"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", nullptr}, {"LANG", "de_DE.UTF-8"}}};
    Table english;
    Table german;
    // Lowered English words, less every word that German texts or the same-in-both list use.
    std::set<std::string> englishWords;
    std::set<std::string> germanWords;
    // Trimmed values of the current device that the English table lacks.
    std::set<std::string> data;
    std::unique_ptr<testsupport::ScopedDeviceRoot> root;
    std::unique_ptr<TestCatalogue> catalogue;
    // Counts texts over all checks, duplicates included.
    size_t textsSeen = 0;
};

TEST_F(GermanWalk, TheCheckKnowsEnglishFromGermanAndData) {
    build("thinkpad-t14");
    // Each expectation below passes through a different step of fault(): German text, device data,
    // no words at all, a known English entry, unknown English words, German.
    EXPECT_EQ(fault("Ja"), std::nullopt);
    EXPECT_EQ(fault("Nicht angegeben"), std::nullopt);
    EXPECT_EQ(fault("ThinkPad T14 Gen 1 (Intel)"), std::nullopt) << "the device's data";
    EXPECT_EQ(fault("12.229 V"), std::nullopt);
    EXPECT_NE(fault("Yes"), std::nullopt) << "the table has it";
    EXPECT_NE(fault("Not reported"), std::nullopt);
    EXPECT_NE(fault("Run the hardware tests"), std::nullopt) << "English words the tables do not know";
    EXPECT_NE(fault("Hardware Tests"), std::nullopt);
    EXPECT_EQ(fault("Bildschirmtests"), std::nullopt);
}

TEST_F(GermanWalk, EveryScreenOfALaptopShowsGerman) {
    build("thinkpad-t14");
    walkEveryScreen("thinkpad-t14", UIUserInterfaceIdiom::Pad);
    // A walk that found no widgets would pass every check, so the count shows that the screens
    // were actually seen.
    EXPECT_GT(textsSeen, 300u) << "the walk saw the screens";
}

TEST_F(GermanWalk, EveryScreenOfAPhoneShowsGerman) {
    build("pinephone");
    walkEveryScreen("pinephone", UIUserInterfaceIdiom::Phone);
}

// build() replaces the catalogue and device root for each device; the longer wait lets readings
// arrive.
TEST_F(GermanWalk, SensorCardsWithReadingsShowGerman) {
    for (const char* device : {"adxl382-evalboard", "rpi2-bmp180"}) {
        build(device);
        MainWindow main(*catalogue, UIUserInterfaceIdiom::Pad);
        clickRow(main.master().tableView(), {1, 0});
        QTest::qWait(1200);
        check(std::string(device) + ", sensor page with readings");
    }
}

TEST_F(GermanWalk, ValuesAndCopiedRowsAreGermanWhileNumbersKeepTheirPoint) {
    build("thinkpad-t14");
    MainWindow main(*catalogue, UIUserInterfaceIdiom::Pad);
    // In the pad idiom a detail page is already shown without a click.
    auto& table = main.detail()->tableView();
    bool cellular = false;
    for (long s = 0; s < table.numberOfSections(); ++s) {
        for (long r = 0; r < table.numberOfRowsInSection(s); ++r) {
            const auto cell = table.cellForRowAtIndexPath({s, r});
            if (cell->textLabel().text != "Mobilfunk") continue;
            cellular = true;
            EXPECT_EQ(cell->detailTextLabel().text, "Nein");
            EXPECT_EQ(table.headerTitleForSection(s), "Fähigkeiten");
            clickRow(table, {s, r});
            // Ctrl+C on the selected row copies its label and value as "label: value", in German.
            QTest::keyClick(&treeOf(table), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Mobilfunk: Nein");
        }
    }
    EXPECT_TRUE(cellular) << "the Device page has its Cellular row";

    // Rows here are section header, label and value; "inches" reads the same in both languages,
    // and 14.0 keeps its point.
    EXPECT_THAT(rowsOf(main.master().tableView()), ::testing::Contains(Row{"Übersicht", "Display", "14.0 inches"}))
        << "a number keeps its decimal point";
    clickRow(main.master().tableView(), {0, 6});
    const auto rows = rowsOf(main.detail()->tableView());
    EXPECT_THAT(rows, ::testing::Contains(Row{"Akku", "Status", "Unbekannt"})) << "no battery reading yet";
    EXPECT_THAT(rows, ::testing::Contains(Row{"Akku", "Spannung", "Nicht angegeben"}));

    // The report of the same catalogue keeps its values and section headings as written, and its empty cells.
    const std::string report =
        reportText({"1.0 (1)", *catalogue->overviewItems(), *catalogue->detailPages(), {}});
    // A heading line, with its newline and two-space indent, not any occurrence of the word.
    EXPECT_THAT(report, ::testing::HasSubstr("\n  Capabilities\n"));
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr("\n  Fähigkeiten\n")));
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr("Nein")));
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr("Nicht angegeben")));
}

TEST_F(GermanWalk, TheReportScreenAndItsShareSheetShowGerman) {
    build("thinkpad-t14");
    MainWindow main(*catalogue, UIUserInterfaceIdiom::Pad);
    // Row 0 of section 2 opens the report screen somewhere under the root, so it is searched for
    // rather than taken from detail().
    clickRow(main.master().tableView(), {2, 0});
    auto* report = find<ReportViewController>(*main.root);
    ASSERT_NE(report, nullptr);
    check("report screen");
    report->shareReport(nullptr);
    // Presentation of the share sheet may lag behind the call, hence the wait of up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return report->presentedViewController() != nullptr; }, 5000));
    check("share sheet");
}

} // namespace
