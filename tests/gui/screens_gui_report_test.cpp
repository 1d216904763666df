// The report screen, the share sheet and the mail composer with the real web engine, headless: the preview shows
// values as text and follows the catalogue, sharing hands over the engine's own markup, the sheet's activities
// produce the right clipboard contents and files, and "Submit Report" mails the report through a mail program.
#include "DetailTableViewController.h"
#include "InfoCatalogue.h"
#include "ReportActivities.h"
#include "ReportBuilder.h"
#include "ReportCopies.h"
#include "ReportRedaction.h"
#include "ReportViewController.h"
#include "ProcessRunner.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/Settings.h"
#include "host/HandoffFolder.h"
#include "messageui/MailMessage.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIWindow.h"
#include "uikit/gui/UIKitPrivate.h"
#include "webkit/WebEngineView.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The web engine's own code (Qt WebEngine's copy of its browser, built without the address checker) frees some
// objects through a base type of another size; the address checker's sized-delete check reports that inside the
// engine on every page teardown. These tests turn that one check off; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Upper limit handed to runUntil for each wait in this file. A wait that reaches it comes back
// false, so the surrounding EXPECT or ASSERT fails instead of the test hanging.
constexpr double kPatience = 60;

// Spins the main run loop so engine callbacks, timers and presentations can make progress. It
// stops once done returns true or kPatience runs out, and reports whether done came true.
bool spinUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

// A row in both variants of the report.
SysInfoItem row(std::string section, std::string label, std::string value, std::string link = {}) {
    // The label is passed twice to pageRow. Setting both reportInfo and debugInfo puts the row
    // into the preview and the mail variant alike, and the tests compare the text of those two.
    auto item = screenstest::pageRow(label, label, std::move(value), std::move(section));
    item->reportInfo = true;
    item->debugInfo = true;
    // An empty link leaves the link as pageRow made it. The Submit Report rows pass one, so that
    // selecting the row starts that flow.
    if (!link.empty()) item->link = link;
    return item;
}

// Turns the engine's asynchronous script call into a blocking one. The completion handler stores
// the result and raises done, and the run loop is spun until then. The NSError is not looked at;
// only the result optional comes back.
std::optional<std::string> evaluate(WKWebView& view, const std::string& script) {
    std::optional<std::string> out;
    bool done = false;
    view.evaluateJavaScript_completionHandler(script, [&](const std::optional<std::string>& result, const NSError*) {
        out = result;
        done = true;
    });
    // On a timeout the failure message names the script, and out is still empty.
    EXPECT_TRUE(spinUntil([&] { return done; })) << script;
    return out;
}

// Shared setup for the report screen tests: a two-page catalogue, a window of fixed size, no
// working mail program and a private documents folder. TearDown restores the global hooks that
// SetUp or a test set.
class ReportScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first value holds <, & and quotes, so a test can tell text shown as text from parsed
        // markup. The single Battery row is the one the refresh test rewrites.
        pages = std::make_shared<PageList>(PageList{
            {row("Device", "Model", "a < b & \"c\""), row("Device", "Name", "x")}, {row("Battery", "Level", "50 %")}});
        delegate.setDetailPages(pages);
        // The catalogue becomes the application's delegate before any screen opens. TearDown
        // clears it again.
        UIApplication::sharedApplication().setDelegate(&delegate);
        // A fixed geometry, not a remembered one, keeps layout checks such as the popover corner
        // and the phone-width wrapping the same from run to run.
        window.setRemembersGeometry(false);
        window.setSize({700, 500});
        // Points the mail transport at a program that does not exist, so by default E-mail is not
        // offered. Tests that want mail install their own program.
        MailTransportSetSendmailProgramForTesting(home.path() / "absent");
        std::filesystem::create_directories(documents);
        // The save dialogs start in XDG_DOCUMENTS_DIR. The earlier value is kept before pointing
        // the variable at a folder inside the temporary home, whose name has a space, so TearDown
        // can put it back.
        if (const char* before = std::getenv("XDG_DOCUMENTS_DIR")) documentsBefore = before;
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    }
    // Clears the delegate, URL opener, save-location chooser, mail program and simulated width,
    // and restores the documents variable. Settings values written by tests are reset inside those
    // tests.
    void TearDown() override {
        UIApplication::sharedApplication().setDelegate(nullptr);
        UIApplication::sharedApplication().setURLOpener({});
        UIActivityViewController::setSaveLocationChooserForTesting({});
        MailTransportSetSendmailProgramForTesting({});
        UIDevice::setSimulatedScreenWidth(std::nullopt);
        // Without an earlier value the variable is unset, so the folder set up here does not
        // outlive the test.
        if (documentsBefore)
            setenv("XDG_DOCUMENTS_DIR", documentsBefore->c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
    }

    // Makes a fresh report screen the window's root and shows it. Showing it is what builds and
    // loads the report, so pages must be changed before this call or followed by a new appearance.
    std::shared_ptr<ReportViewController> openReport() {
        auto screen = std::make_shared<ReportViewController>();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        return screen;
    }

    // Shares with no sender and waits until the screen presents something. It returns the screen's
    // activityViewController, which the callers assert is set.
    std::shared_ptr<UIActivityViewController> share(ReportViewController& screen) {
        screen.shareReport(nullptr);
        EXPECT_TRUE(spinUntil([&] { return screen.presentedViewController() != nullptr; }));
        return screen.activityViewController;
    }

    // Temporary home for this test's files: mail programs, saved reports and the documents folder.
    testsupport::TempDir home;
    std::filesystem::path documents = home.path() / "My Documents";
    // XDG_DOCUMENTS_DIR as it was before SetUp, or nothing when it was unset.
    std::optional<std::string> documentsBefore;
    std::shared_ptr<PageList> pages;
    screenstest::TestCatalogue delegate;
    // Declared last, so it is destroyed first among the members, while the catalogue and the pages
    // still exist.
    UIWindow window;
};

TEST_F(ReportScreenTest, PreviewShowsValuesAsTextAndIsRebuiltOnEveryAppearance) {
    auto screen = openReport();
    auto view = screen->reportView.lock();
    ASSERT_TRUE(view && view->hasEngine());
    // innerText is what the page shows. Finding the raw <, & and quotes there proves the value was
    // put in as text rather than parsed as markup.
    const auto text = evaluate(*view, "document.body.innerText");
    ASSERT_TRUE(text.has_value());
    EXPECT_THAT(*text, HasSubstr("a < b & \"c\""));
    EXPECT_THAT(*text, HasSubstr("Tavrin for iOS Version"));
    EXPECT_THAT(*text, Not(HasSubstr(" / "))) << "the preview's version line has no launch count";

    (*pages)[0][1]->infoValue = "changed";
    // Disappearing and reappearing through the appearance calls alone, with nothing presented,
    // must be enough for the preview to be rebuilt from the changed page.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_THAT(evaluate(*view, "document.body.innerText").value_or(""), HasSubstr("changed"));
}

TEST_F(ReportScreenTest, RefreshesTheBatteryWithItselfAsSenderBeforeBuilding) {
    std::vector<const void*> senders;
    int observer = 0;
    // The observer stands in for the battery code. It records the posting object and rewrites the
    // Battery value, so 85 % can only show if the post came before the report was built.
    NSNotificationCenter::defaultCenter().addObserver(&observer, "checkBatteryStatus", nullptr,
                                                      [&](const NSNotification& n) {
                                                          senders.push_back(n.object);
                                                          (*pages)[1][0]->infoValue = "85 %";
                                                      });
    auto screen = openReport();
    // Removed straight after opening, so the stack-local observer and its captures are not called
    // after this test.
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
    // Exactly one post, whose object is the screen itself.
    EXPECT_EQ(senders, (std::vector<const void*>{screen.get()}));
    auto view = screen->reportView.lock();
    ASSERT_TRUE(view && view->hasEngine());
    EXPECT_THAT(evaluate(*view, "document.body.innerText").value_or(""), HasSubstr("85 %"))
        << "the refreshed value is in the report";
}

TEST_F(ReportScreenTest, ShareSheetGetsTheEngineMarkupAndItsActivitiesWork) {
    auto screen = openReport();
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen->presentedViewController(), sheet.get());
    // Two items: the subject text first, the document second.
    ASSERT_EQ(sheet->activityItems().size(), 2u);
    EXPECT_EQ(sheet->activityItems()[0], "iOS Report");
    // The shared markup is kept as the expected contents of the clipboard, the saved files and the
    // browser's copy below.
    const std::string markup = sheet->activityItems()[1];
    EXPECT_THAT(markup, StartsWith("<html><head></head><body>"))
        << "the engine's serialisation, not the builder's text";
    // In the engine's serialisation the < and & of the value come out as entities, while the
    // quotes stay as written.
    EXPECT_THAT(markup, HasSubstr("a &lt; b &amp; \"c\""));
    // The order here is the order the sheet lists its actions in. E-mail is absent because SetUp
    // pointed the mail program at a missing file.
    EXPECT_EQ(sheet->activityTypes(),
              (std::vector<std::string>{UIActivityTypeCopyToPasteboard, UIActivityTypeSaveAsHTML,
                                        UIActivityTypeSaveAsPDF, UIActivityTypeOpenInBrowser}))
        << "no E-mail without a mail transport";

    // Each completion is recorded as its type and its success. The error text of the latest call
    // is kept for the failing save.
    std::vector<std::pair<std::string, bool>> ended;
    std::string lastError;
    sheet->setCompletionWithItemsHandler([&](const std::string& type, bool completed, const NSError* error) {
        ended.emplace_back(type, completed);
        lastError = error ? error->localizedDescription() : "";
    });

    // Copy: the markup as HTML and its plain-text rendering.
    sheet->performActivity(UIActivityTypeCopyToPasteboard);
    // The clipboard is read straight after the copy, with no wait.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->html().toStdString(), markup);
    // The plain text equals plainTextFromHTML of the same markup. The next check shows a table row
    // becoming its label, a tab and its value.
    EXPECT_EQ(copied->text().toStdString(), plainTextFromHTML(markup));
    EXPECT_THAT(copied->text().toStdString(), HasSubstr("Model\ta < b & \"c\""));

    // Save as HTML and as PDF, into the file the user chose.
    std::filesystem::path chosen;
    // Replaces the file dialog. It checks the suggestion and returns whatever chosen holds when
    // called, so one chooser serves each save below.
    UIActivityViewController::setSaveLocationChooserForTesting([&](const std::filesystem::path& suggested) {
        EXPECT_EQ(suggested.parent_path(), documents);
        EXPECT_EQ(suggested.stem(), "Tavrin Report") << "a catalogue without the device's name";
        return std::optional<std::filesystem::path>(chosen);
    });
    chosen = home.path() / "report.html";
    sheet->performActivity(UIActivityTypeSaveAsHTML);
    EXPECT_EQ(testsupport::readFile(chosen), "\xEF\xBB\xBF" + markup) << "a UTF-8 byte-order mark, then the markup";
    {
        // The saved file's permission bits must be exactly 0600, read and write for the owner
        // only.
        struct stat saved {};
        ASSERT_EQ(::stat(chosen.c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 0777, 0600u) << "a saved report is the user's alone";
    }
    chosen = home.path() / "report.pdf";
    sheet->performActivity(UIActivityTypeSaveAsPDF);
    // PDF output finishes later. Its save counts as done at the third completion, after the copy
    // and the HTML save.
    ASSERT_TRUE(spinUntil([&] { return ended.size() == 3; }));
    EXPECT_THAT(testsupport::readFile(chosen), StartsWith("%PDF-"));
    {
        struct stat saved {};
        ASSERT_EQ(::stat(chosen.c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 0777, 0600u) << "a saved report is the user's alone";
    }

    // A write that cannot succeed says why and leaves nothing.
    chosen = home.path() / "missing-folder" / "report.html";
    // The chosen folder does not exist, so the save must fail. It must give the system's reason
    // both to the handler and in the sheet's status label, and it must not create the folder.
    sheet->performActivity(UIActivityTypeSaveAsHTML);
    // Checked without waiting: the failed HTML save has already reported.
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_FALSE(ended.back().second);
    EXPECT_THAT(lastError, HasSubstr("No such file or directory"));
    const auto* status = sheet->view().impl().widget->findChild<QLabel*>("status");
    ASSERT_TRUE(status);
    EXPECT_THAT(status->text().toStdString(), HasSubstr("No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(chosen.parent_path()));

    // The browser gets a private copy.
    std::string opened;
    // Stands in for launching a browser. It records the URL and reports success.
    UIApplication::sharedApplication().setURLOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    sheet->performActivity(UIActivityTypeOpenInBrowser);
    ASSERT_THAT(opened, StartsWith("file:///"));
    // The file URL is turned back into a local path so the browser's copy can be read.
    const std::filesystem::path file = QUrl(QString::fromStdString(opened)).toLocalFile().toStdString();
    EXPECT_EQ(testsupport::readFile(file), "\xEF\xBB\xBF" + markup);
    // The copy is 0600 and sits in a folder of its own at 0700. That folder is removed here
    // because nothing else would remove it during this test.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::remove_all(file.parent_path());

    // Five completions in call order. The HTML save into the missing folder is the only one with
    // completed false.
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, bool>>{{UIActivityTypeCopyToPasteboard, true},
                                                                {UIActivityTypeSaveAsHTML, true},
                                                                {UIActivityTypeSaveAsPDF, true},
                                                                {UIActivityTypeSaveAsHTML, false},
                                                                {UIActivityTypeOpenInBrowser, true}}));
}

TEST_F(ReportScreenTest, HidingNetworkIdentitiesSharesTheRedactedReportUntilTurnedOff) {
    (*pages)[0].push_back(row("Network", "IP Address", "192.0.2.7"));
    auto screen = openReport();
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    // The sheet's only choice is the hide-network-identities checkbox. It is found below by using
    // that type as its object name.
    EXPECT_EQ(sheet->choiceTypes(), std::vector<std::string>{UIActivityTypeHideNetworkIdentities});
    auto* box = sheet->view().impl().widget->findChild<QCheckBox*>(UIActivityTypeHideNetworkIdentities);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text().toStdString(), NSLocalizedString("Hide network identities"));
    EXPECT_FALSE(box->isChecked());
    // The unredacted items are kept to show later that switching off restores them exactly.
    const auto plain = sheet->activityItems();
    ASSERT_THAT(plain.at(1), HasSubstr("192.0.2.7"));

    // The click swaps the shared document for a redacted one, while the subject item stays the
    // same.
    box->click();
    EXPECT_TRUE(box->isChecked());
    ASSERT_EQ(sheet->activityItems().size(), 2u);
    EXPECT_EQ(sheet->activityItems()[0], "iOS Report");
    // document() is what the sheet now shares. The address is gone, the redaction mark appears,
    // and the other values keep their escaping.
    EXPECT_THAT(sheet->document(), Not(HasSubstr("192.0.2.7")));
    EXPECT_THAT(sheet->document(), HasSubstr(std::string(kRedactionMark)));
    EXPECT_THAT(sheet->document(), HasSubstr("a &lt; b &amp;")) << "the rest of the report stays";

    // What the actions share is the redacted report.
    std::filesystem::path chosen = home.path() / "hidden.html";
    UIActivityViewController::setSaveLocationChooserForTesting(
        [&](const std::filesystem::path&) { return std::optional<std::filesystem::path>(chosen); });
    // A save made after the switch writes the redacted document.
    sheet->performActivity(UIActivityTypeSaveAsHTML);
    EXPECT_THAT(testsupport::readFile(chosen), Not(HasSubstr("192.0.2.7")));

    // Performing the choice's own type toggles it off again.
    sheet->performActivity(UIActivityTypeHideNetworkIdentities);
    EXPECT_EQ(sheet->activityItems(), plain) << "turned off, the sheet shares what it was given";
}

TEST_F(ReportScreenTest, EmailIsOfferedWhenMailCanBeSentAndOpensTheComposer) {
    // A program that reads and discards its input is enough for mail to count as sendable. That
    // adds E-mail as the last activity.
    const auto program = home.writeProgram("sendmail", "#!/bin/sh\ncat >/dev/null\n");
    MailTransportSetSendmailProgramForTesting(program);
    auto screen = openReport();
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->activityTypes().back(), UIActivityTypeMail);
    sheet->performActivity(UIActivityTypeMail);
    // The sheet is dismissed and the composer becomes the screen's presented controller in its
    // place.
    auto* composer = dynamic_cast<MFMailComposeViewController*>(screen->presentedViewController());
    ASSERT_TRUE(composer) << "the sheet gives way to the composer";
    EXPECT_EQ(composer->subject(), "iOS Report");
    // The composer's body is the same document the sheet shares, marked as HTML.
    EXPECT_EQ(composer->messageBody(), sheet->activityItems()[1]);
    EXPECT_TRUE(composer->messageBodyIsHTML());
    // Cancelling dismisses the composer, and the wait confirms that nothing is left presented.
    composer->cancel();
    ASSERT_TRUE(spinUntil([&] { return screen->presentedViewController() == nullptr; }));
}

TEST_F(ReportScreenTest, AtThePadIdiomTheSheetStandsAtTheReportView) {
    // A simulated width of 1024 puts the device at the pad idiom, where the sheet comes up as a
    // popover.
    UIDevice::setSimulatedScreenWidth(1024);
    auto screen = openReport();
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->popoverPresentationController());
    // The popover's source view is the report screen's own view.
    EXPECT_EQ(sheet->popoverPresentationController()->sourceView, &screen->view());
    const QWidget* anchor = screen->view().impl().widget;
    const QWidget* sheetWindow = sheet->view().impl().widget->window();
    // The anchor is the view's top-right corner in global coordinates. For example, for a view 700
    // wide at global x 0 the corner is x 700, so the sheet window's frame must end at x 699
    // (right() + 1 == 700) with its top at the corner's y.
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    EXPECT_EQ(sheetWindow->frameGeometry().right() + 1, corner.x());
    EXPECT_EQ(sheetWindow->frameGeometry().top(), corner.y());
}

TEST_F(ReportScreenTest, SubmitReportMailsTheMailVariantThroughTheMailProgram) {
    const auto record = home.path() / "mail.eml";
    // The program copies its input into mail.eml, so the sent message can be read back afterwards.
    const auto program = home.writeProgram("sendmail", "#!/bin/sh\ncat > '" + record.string() + "'\n");
    MailTransportSetSendmailProgramForTesting(program);
    // A sender address for the mail, cleared again at the end of the test.
    Settings::shared().set("mailFrom", "owner@tavrin.example");

    auto detail = std::make_shared<DetailTableViewController>();
    detail->detailSectionNames = std::vector<std::string>{"Report"};
    // A single row whose link is reportsubmit. Selecting it starts the Submit Report flow.
    detail->detailSectionData = std::vector<ItemList>{{row("Report", "Submit report", "", "reportsubmit")}};
    window.setRootViewController(detail);
    window.makeKeyAndVisible();
    // Collects log lines from this point on, so that the one line logged after sending can be
    // checked.
    LogCapture log;
    detail->tableView_didSelectRowAtIndexPath(detail->tableView(), NSIndexPath::indexPathForRow_inSection(0, 0));
    auto* alert = dynamic_cast<UIAlertController*>(detail->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Submit Report");
    // The preferred action leads on to the composer, which appears later, hence the wait.
    alert->chooseAction(*alert->preferredAction());
    ASSERT_TRUE(
        spinUntil([&] { return dynamic_cast<MFMailComposeViewController*>(detail->presentedViewController()); }));
    auto* composer = dynamic_cast<MFMailComposeViewController*>(detail->presentedViewController());
    ASSERT_TRUE(composer);
    QWidget* dialog = composer->view().impl().widget;
    // The To field is filled from the reportEmail setting.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("to")->text().toStdString(), Settings::shared().text("reportEmail"));
    EXPECT_THAT(dialog->findChild<QLineEdit*>("subject")->text().toStdString(), StartsWith("Tavrin for iOS v"));
    // The mail variant's version line carries the ") / " that the preview test shows is absent
    // from the preview.
    EXPECT_THAT(composer->messageBody(), HasSubstr(") / ")) << "the mail variant";
    // Send runs the mail program. The wait ends once the composer has been dismissed.
    dialog->findChild<QPushButton*>("send")->click();
    ASSERT_TRUE(spinUntil([&] { return detail->presentedViewController() == nullptr; }));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Mail sent"});
    EXPECT_THAT(testsupport::readFile(record), HasSubstr("Subject: Tavrin for iOS v"));
    // Resets the sender so later tests start without one.
    Settings::shared().set("mailFrom", "");
}

TEST_F(ReportScreenTest, WithoutAMailTransportSubmitReportOnlyShowsTheNotice) {
    auto detail = std::make_shared<DetailTableViewController>();
    detail->detailSectionNames = std::vector<std::string>{"Report"};
    detail->detailSectionData = std::vector<ItemList>{{row("Report", "Submit report", "", "reportsubmit")}};
    window.setRootViewController(detail);
    window.makeKeyAndVisible();
    detail->tableView_didSelectRowAtIndexPath(detail->tableView(), NSIndexPath::indexPathForRow_inSection(0, 0));
    auto* alert = dynamic_cast<UIAlertController*>(detail->presentedViewController());
    ASSERT_TRUE(alert);
    // With no mail program and no account, the alert has one action, and choosing it only
    // dismisses the alert.
    EXPECT_EQ(alert->title(), "Cannot Submit Report");
    ASSERT_EQ(alert->actions().size(), 1u);
    alert->chooseAction(*alert->actions()[0]);
    EXPECT_TRUE(spinUntil([&] { return detail->presentedViewController() == nullptr; }));
}

// The markup of the report as an unstyled view of the engine holds it.
std::string plainMarkup(const std::string& document) {
    // A bare engine view with no palette style gives the reference serialisation that the shared
    // markup is compared with.
    auto view = WebKitEngineModuleLoad()->createView();
    view->loadHTMLString(document);
    std::optional<std::string> out;
    bool done = false;
    // The same blocking wait as evaluate, on the engine view's own call, whose error is an
    // optional NSError.
    view->evaluateJavaScript("document.documentElement.outerHTML",
                             [&](const std::optional<std::string>& result, const std::optional<NSError>&) {
                                 out = result;
                                 done = true;
                             });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    // Empty when the engine gave no result or the wait ran out.
    return out.value_or("");
}

// Writes a colour the way getComputedStyle reports an opaque one; for example QColor(44, 44, 46)
// gives "rgb(44, 44, 46)". Alpha is left out.
std::string cssRGB(const QColor& color) {
    return "rgb(" + std::to_string(color.red()) + ", " + std::to_string(color.green()) + ", " +
           std::to_string(color.blue()) + ")";
}

TEST_F(ReportScreenTest, TheViewsStyleFollowsThePaletteAndFontAndNeverEntersThePage) {
    // The starting palette, used as the light case and restored after sharing.
    const QPalette light = QGuiApplication::palette();
    auto screen = openReport();
    auto view = screen->reportView.lock();
    ASSERT_TRUE(view && view->hasEngine());
    const std::string background = "getComputedStyle(document.documentElement).backgroundColor";
    // The page background follows the palette's Base colour.
    EXPECT_EQ(evaluate(*view, background), cssRGB(light.color(QPalette::Base)));
    const std::string family = QFontInfo(QApplication::font()).family().toStdString();
    // The desktop family must come first, quoted, in the computed font list.
    EXPECT_THAT(evaluate(*view, "getComputedStyle(document.body).fontFamily").value_or(""),
                StartsWith("\"" + family + "\""))
        << "the desktop's face, not the engine's serif";
    // The computed font size equals the application font's pixel size.
    EXPECT_EQ(evaluate(*view, "getComputedStyle(document.body).fontSize"),
              std::to_string(QFontInfo(QApplication::font()).pixelSize()) + "px");

    // Under a dark palette the page turns dark, the one already shown included.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(28, 28, 30));
    dark.setColor(QPalette::Base, QColor(44, 44, 46));
    dark.setColor(QPalette::Text, QColor(235, 235, 245));
    // Setting the palette application-wide must restyle the page that is already shown. That can
    // take a while, so the check polls.
    QApplication::setPalette(dark);
    EXPECT_TRUE(spinUntil([&] { return evaluate(*view, background) == cssRGB(QColor(44, 44, 46)); }));
    EXPECT_EQ(evaluate(*view, "getComputedStyle(document.body).color"), cssRGB(QColor(235, 235, 245)));

    // What sharing takes is byte for byte the markup of the same report in a view without the style.
    auto sheet = share(*screen);
    // Restored right after sharing, before any assertion can end the test with the dark palette
    // still set.
    QApplication::setPalette(light);
    ASSERT_TRUE(sheet);
    // The shared markup must equal, byte for byte, the preview built afresh and serialised in a
    // bare view. That shows no palette style got into what is shared.
    EXPECT_EQ(sheet->activityItems().at(1),
              plainMarkup(buildReport(ReportVariant::Preview, *pages, currentReportFacts())));
}

TEST_F(ReportScreenTest, LongValuesWrapInsteadOfWideningThePageAtPhoneWidth) {
    // Phone width: a screen 320 wide and a window of the same width.
    UIDevice::setSimulatedScreenWidth(320);
    window.setSize({320, 560});
    (*pages)[0].push_back(row("Network", "A label that goes on and on and on", std::string(300, 'x')));
    (*pages)[0].push_back(row("Network", "Addresses", "fe80::1:2:3:4%wlan0,fe80::5:6:7:8%wlan0,fe80::9:a:b:c%wlan0"));
    auto screen = openReport();
    auto view = screen->reportView.lock();
    ASSERT_TRUE(view && view->hasEngine());
    // The page's layout width stays within the screen's 320.
    EXPECT_EQ(evaluate(*view, "document.documentElement.clientWidth <= 320"), "true");
    // A scrollWidth wider than clientWidth would mean sideways scrolling. The 300-character value
    // and the comma list without spaces must wrap instead.
    EXPECT_EQ(evaluate(*view, "document.documentElement.scrollWidth <= document.documentElement.clientWidth"), "true")
        << evaluate(*view, "document.documentElement.scrollWidth").value_or("?") << " wide";
}

// Every activity that applies, as the sheet shows it: the choice above, the actions, Cancel.
struct OfferCase {
    const char* name;
    std::function<void(const std::filesystem::path& home)> mail;
    bool eMail;
};

// Checks the visible button texts of the sheet for each case in turn.
TEST_F(ReportScreenTest, ShareSheetOffersEveryActivityThatApplies) {
    const std::vector<OfferCase> cases = {
        {"no mail account and no mail program", [](const std::filesystem::path&) {}, false},
        {"a mail program",
         [](const std::filesystem::path& dir) {
             const auto program = dir / "sendmail";
             // A program that drains its input; owner_all lets the owner run it.
             std::ofstream(program) << "#!/bin/sh\ncat >/dev/null\n";
             std::filesystem::permissions(program, std::filesystem::perms::owner_all);
             MailTransportSetSendmailProgramForTesting(program);
         },
         true},
        {"a mail account",
         [](const std::filesystem::path&) {
             // An SMTP URL together with a sender address counts as a mail account.
             Settings::shared().set("smtpURL", "smtp://127.0.0.1:2525");
             Settings::shared().set("mailFrom", "owner@tavrin.example");
         },
         true},
    };
    // Each round starts again from the missing program, so a program set by an earlier row does
    // not carry over.
    for (const auto& row : cases) {
        MailTransportSetSendmailProgramForTesting(home.path() / "absent");
        row.mail(home.path());
        auto screen = openReport();
        auto sheet = share(*screen);
        ASSERT_TRUE(sheet) << row.name;
        std::vector<std::string> shown;
        // Only buttons visible within the sheet count. The expected list has the checkbox first,
        // then the actions, then Cancel.
        for (const auto* button : sheet->view().impl().widget->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(sheet->view().impl().widget)) shown.push_back(button->text().toStdString());
        std::vector<std::string> expected = {NSLocalizedString("Hide network identities"), "Copy", "Save as HTML...",
                                             "Save as PDF...", "Open in the Web Browser"};
        if (row.eMail) expected.push_back("E-mail");
        expected.push_back("Cancel");
        EXPECT_EQ(shown, expected) << row.name;
        // Dismissed without animation, and the mail settings are cleared, so the next row sees
        // only its own setup.
        sheet->dismissViewControllerAnimated_completion(false);
        Settings::shared().set("smtpURL", "");
        Settings::shared().set("mailFrom", "");
    }
}

TEST_F(ReportScreenTest, FileDialogsStartInTheDocumentsFolderWithTheDevicesName) {
    (*pages)[0].insert((*pages)[0].begin(),
                       screenstest::pageRow("deviceModel", "Device", "ThinkPad T14 Gen 1 (Intel)", "Device"));
    auto screen = openReport();
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    // Both save activities, each paired with the extension its suggested file must end in.
    for (const auto& [activity, extension] :
         {std::pair{UIActivityTypeSaveAsHTML, ".html"}, std::pair{UIActivityTypeSaveAsPDF, ".pdf"}}) {
        // No save-location chooser is set here, so the real file dialog opens. It is looked for
        // among the visible top-level widgets.
        sheet->performActivity(activity);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
            return dialog != nullptr;
        })) << activity;
        // The dialog starts in the documents folder and proposes the report name with the device
        // name added, plus the activity's extension.
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), documents.string()) << activity;
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(dialog->selectedFiles().first().toStdString(),
                  (documents / (std::string("Tavrin Report - ThinkPad T14 Gen 1 (Intel)") + extension)).string());
        // Rejecting cancels the save. Waiting for the dialog to hide keeps the next round from
        // finding this one again.
        dialog->reject();
        ASSERT_TRUE(spinUntil([&] { return !dialog->isVisible(); }));
    }
}

TEST(ReportFileNameTest, TheDevicesNameFitForAFileName) {
    struct Case {
        const char* name;
        std::string device;
        std::string expected;
    };
    // A whitespace-only name falls back to the bare report name. Slashes and control characters
    // become single spaces, and the ends are trimmed.
    const std::vector<Case> cases = {
        {"no name", "", "Tavrin Report"},
        {"blank", "  \t ", "Tavrin Report"},
        {"plain", "ThinkPad T14 Gen 1 (Intel)", "Tavrin Report - ThinkPad T14 Gen 1 (Intel)"},
        {"slashes and controls", " A/B\nC\x7F ", "Tavrin Report - A B C"},
    };
    for (const auto& row : cases) EXPECT_EQ(reportFileName(row.device), row.expected) << row.name;
    std::string longName;
    for (int i = 0; i < 80; ++i) longName += "\xC3\xA9"; // "é", two bytes
    // 80 two-byte characters are 160 bytes. The name must be cut to at most 120 bytes, and because
    // the prefix is all ASCII, an even remainder after it means no character was split.
    const std::string cut = reportFileName(longName);
    EXPECT_LE(cut.size(), 120u);
    EXPECT_EQ((cut.size() - std::string("Tavrin Report - ").size()) % 2, 0u) << "whole characters only";
}

TEST_F(ReportScreenTest, ReportsPastTwoMebibytesShowAndAreSharedInFull) {
    // 12000 rows, each with a value of 200 letters plus its index, push the preview past 2 MiB (2u
    // << 20 is 2097152 bytes). The builder's output is checked for that size first.
    for (int i = 0; i < 12000; ++i)
        (*pages)[1].push_back(row("Battery", "Row " + std::to_string(i), std::string(200, 'v') + std::to_string(i)));
    (*pages)[1].push_back(row("Battery", "Last", "the last row"));
    ASSERT_GT(buildReport(ReportVariant::Preview, *pages, currentReportFacts()).size(), 2u << 20);
    auto screen = openReport();
    auto view = screen->reportView.lock();
    ASSERT_TRUE(view && view->hasEngine());
    // Seeing the row added last proves the whole document loaded.
    EXPECT_THAT(evaluate(*view, "document.body.innerText").value_or(""), HasSubstr("the last row"));
    auto sheet = share(*screen);
    ASSERT_TRUE(sheet);
    // The share carries the full document too, still as the engine's serialisation.
    EXPECT_THAT(sheet->document(), HasSubstr("<td>Last</td><td>the last row</td>"));
    EXPECT_THAT(sheet->document(), StartsWith("<html><head></head><body>")) << "the engine's own markup";
}

// A run that quits after opening the report in the browser: no warning from the engine on the way out, and the
// copy it handed over stays for the browser until a later start removes it.
TEST(ReportQuitTest, NoWarningAtQuitAndTheNextStartRemovesTheBrowsersCopy) {
    testsupport::TempDir runtime;
    // Runs this same test binary as a child, filtered to ReportQuitRun. The run variable is set so
    // that test does not skip, and the child gets a private runtime folder and the offscreen
    // platform.
    const auto result = testsupport::runProgram("tests/screens_gui_report_test", {"--gtest_filter=ReportQuitRun.*"},
                                                {{"TAVRIN_TEST_QUIT_RUN", "1"},
                                                 {"XDG_RUNTIME_DIR", runtime.path().string()},
                                                 {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("[  PASSED  ] 1 test"));
    // The child's error output must not contain these teardown messages from the engine.
    EXPECT_THAT(result.err, Not(HasSubstr("still not deleted")));
    EXPECT_THAT(result.err, Not(HasSubstr("WebEnginePage")));
    std::vector<std::filesystem::path> copies;
    // The browser's copy is the one .html file under the child's runtime folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime.path()))
        if (entry.path().extension() == ".html") copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u) << "the copy handed to the browser stays after the run";
    // Removing ended handoff folders with the report-copy prefix must find exactly that one and
    // delete its folder.
    EXPECT_EQ(host::removeEndedHandoffFolders(runtime.path(), kReportCopyFolderPrefix), 1u);
    EXPECT_FALSE(std::filesystem::exists(copies[0].parent_path()));
}

// The run above: a report screen that lives until the process ends, as the application's window does.
TEST(ReportQuitRun, OpensTheReportInTheBrowserAndQuits) {
    // Runs only inside the child started by the test above.
    if (!std::getenv("TAVRIN_TEST_QUIT_RUN"))
        GTEST_SKIP() << "run by NoWarningAtQuitAndTheNextStartRemovesTheBrowsersCopy";
    // The catalogue and the window are made with new and never deleted, so they last until the
    // process ends.
    auto* delegate = new screenstest::TestCatalogue;
    auto pages = std::make_shared<PageList>(PageList{{row("Device", "Model", "x")}});
    delegate->setDetailPages(pages);
    UIApplication::sharedApplication().setDelegate(delegate);
    auto* window = new UIWindow;
    window->setRemembersGeometry(false);
    auto screen = std::make_shared<ReportViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // Accepts any URL without opening anything.
    UIApplication::sharedApplication().setURLOpener([](const std::string&) { return true; });
    screen->shareReport(nullptr);
    ASSERT_TRUE(spinUntil([&] { return screen->activityViewController != nullptr; }));
    screen->activityViewController->performActivity(UIActivityTypeOpenInBrowser);
    // The quit is queued before exec, so exec returns after the events already pending have run.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The application's end, as the program has it: the application object goes, the window stays. (The test
    // main ends the process without tearing down what it made, so nothing uses the object after this.)
    delete QCoreApplication::instance();
}
} // namespace

namespace {

// Pictures of the report screen, its share sheet and the composer, light and dark, wide and narrow, for a person
// to look at: TAVRIN_RENDER_DIR=<folder> screens_gui_report_test --gtest_filter=*Render*
TEST_F(ReportScreenTest, RenderPictures) {
    // Folder the pictures are written to; without it the test skips.
    const char* folder = std::getenv("TAVRIN_RENDER_DIR");
    if (!folder) GTEST_SKIP() << "set TAVRIN_RENDER_DIR to render";
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::Base, QColor(20, 20, 22));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Button, QColor(50, 50, 54));
    // Spins the loop for 1.5 with a condition that never holds, just to let painting and the
    // engine catch up.
    auto settle = [] { NSRunLoop::mainRunLoop().runUntil([] { return false; }, 1.5); };
    // Two renders: light at 900 wide and dark at 380 wide.
    for (const auto& [name, palette, width] :
         {std::tuple{"light-wide", light, 900.0}, std::tuple{"dark-narrow", dark, 380.0}}) {
        QApplication::setPalette(palette);
        window.setSize({width, 560});
        auto screen = openReport();
        settle();
        // Grabs the whole top-level window and saves it as report-<name>.png in the folder.
        screen->view().impl().widget->window()->grab().save(QString("%1/report-%2.png").arg(folder, name));
        auto sheet = share(*screen);
        settle();
        sheet->view().impl().widget->window()->grab().save(QString("%1/share-%2.png").arg(folder, name));
        sheet->dismissViewControllerAnimated_completion(false);
        // The composer is filled in by hand with the mail variant, so no mail program is needed to
        // picture it.
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setToRecipients({Settings::shared().text("reportEmail")});
        composer->setSubject("Tavrin for iOS v1.0.0 Report (x86_64)");
        composer->setMessageBody_isHTML(buildReport(ReportVariant::Mail, *pages, currentReportFacts()), true);
        screen->presentViewController_animated_completion(composer, false);
        settle();
        composer->view().impl().widget->window()->grab().save(QString("%1/composer-%2.png").arg(folder, name));
        composer->dismissViewControllerAnimated_completion(false);
    }
    // Puts the starting palette back for the tests that follow.
    QApplication::setPalette(light);
}

} // namespace
