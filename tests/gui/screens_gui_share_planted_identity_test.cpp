// Redaction proven for what the report screen's share sheet hands out: on every captured device, with identities
// planted (tests/support/PlantedIdentity.h) and "Hide network identities" chosen, the clipboard copy (markup and
// text), the saved HTML and PDF files, the browser's copy and the mail body hold none of them, and every row that
// held none is unchanged. Each device runs in a process of its own, as the application would.
#include "AppDelegate.h"
#include "PlantedIdentity.h"
#include "ProcessRunner.h"
#include "ReportActivities.h"
#include "ReportBuilder.h"
#include "ReportRedaction.h"
#include "ReportViewController.h"
#include "TestSupport.h"
#include "foundation/NSRunLoop.h"
#include "host/DeviceRoot.h"
#include "messageui/MFMailComposeViewController.h"
#include "messageui/MailMessage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

// The web engine's own code (Qt WebEngine's copy of its browser, built without the address checker) frees some
// objects through a base type of another size; the address checker's sized-delete check reports that inside the
// engine on every page teardown. These tests turn that one check off; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kPatience = 60;

bool spinUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

void writeFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// What the sheet handed out, by the name of the file the run left it in.
const std::vector<std::string> kOutputs = {"clipboard.html", "clipboard.txt", "saved.html",
                                           "saved.pdf.txt",  "browser.html",  "mail.html"};

// The table rows of a report's markup, in order.
std::vector<std::string> tableRows(const std::string& markup) {
    std::vector<std::string> rows;
    static const std::regex row("<tr>.*?</tr>");
    for (auto it = std::sregex_iterator(markup.begin(), markup.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back(it->str());
    return rows;
}

class SharePlantedIdentity : public ::testing::TestWithParam<std::string> {};

TEST_P(SharePlantedIdentity, WhatTheSheetHandsOutHoldsNoneOfIt) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "device";
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    fs::copy(testsupport::deviceFixture(GetParam()), root, fs::copy_options::recursive);
    testsupport::plantIdentities(root);
    const auto run =
        testsupport::runProgram("tests/screens_gui_share_planted_identity_test", {"--gtest_filter=SharePlantedRun.*"},
                                {{"TAVRIN_PLANTED_ROOT", root.string()},
                                 {"TAVRIN_PLANTED_OUT", out.string()},
                                 {"TAVRIN_PLANTED_HOME", testsupport::kPlantedHome},
                                 {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                 {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
                                 {"XDG_RUNTIME_DIR", dir.path().string()},
                                 {"LC_ALL", "en_US.UTF-8"},
                                 {"TZ", "UTC"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_THAT(run.out, HasSubstr("[  PASSED  ] 1 test")) << run.out;

    // The PDF as text.
    const auto pdf = testsupport::runProgram("/usr/bin/pdftotext",
                                             {(out / "saved.pdf").string(), (out / "saved.pdf.txt").string()}, {});
    ASSERT_EQ(pdf.status, 0) << "pdftotext (poppler-utils) reads the saved PDF: " << pdf.err;

    const std::string plain = testsupport::readFile(out / "plain.html");
    size_t shown = 0;
    for (const auto& value : testsupport::plantedIdentities()) shown += plain.find(value) != std::string::npos;
    EXPECT_GE(shown, 5u) << "planted values reach the report shared without hiding";
    for (const auto& name : kOutputs) {
        const std::string shared = testsupport::readFile(out / name);
        ASSERT_FALSE(shared.empty()) << GetParam() << " " << name;
        for (const auto& value : testsupport::plantedIdentities())
            EXPECT_THAT(shared, Not(HasSubstr(value))) << GetParam() << " " << name;
        EXPECT_THAT(shared, HasSubstr("Hidden before sharing")) << GetParam() << " " << name;
    }

    // Row by row, only rows that held an identity differ.
    const auto before = tableRows(plain);
    const auto after = tableRows(testsupport::readFile(out / "saved.html"));
    ASSERT_EQ(before.size(), after.size()) << GetParam();
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) EXPECT_THAT(after[i], HasSubstr("[hidden]")) << GetParam() << ": " << before[i];
}

INSTANTIATE_TEST_SUITE_P(EveryCapturedDevice, SharePlantedIdentity, ::testing::ValuesIn(testsupport::capturedDevices()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// One device's run, started by the test above: launch on the planted device, share the report with the network
// identities hidden through every activity, and leave what each handed out in the output folder.
TEST(SharePlantedRun, SharesEverywayWithIdentitiesHidden) {
    const char* root = std::getenv("TAVRIN_PLANTED_ROOT");
    const char* outText = std::getenv("TAVRIN_PLANTED_OUT");
    if (!root || !outText || !std::getenv("TAVRIN_PLANTED_HOME")) GTEST_SKIP() << "run by SharePlantedIdentity";
    const fs::path out = outText;
    // The home folder whose user's name is planted (the test main gave this process a home of its own).
    setenv("HOME", std::getenv("TAVRIN_PLANTED_HOME"), 1);
    ASSERT_TRUE(host::setDeviceRoot(root));
    const auto mailer = out / "sendmail";
    writeFile(mailer, "#!/bin/sh\ncat >/dev/null\n");
    fs::permissions(mailer, fs::perms::owner_all);
    MailTransportSetSendmailProgramForTesting(mailer);

    // What launch makes lives until the process ends.
    auto* delegate = new AppDelegate(AppDelegate::Options{.offline = true});
    UIApplication::sharedApplication().setDelegate(delegate);
    delegate->application_didFinishLaunchingWithOptions(UIApplication::sharedApplication());
    // Launch fills some rows in the background: the report is shared once the catalogue has settled, so that
    // the plain and the hidden report are made from the same rows.
    std::string settled;
    for (int wait = 0; wait < 240; ++wait) {
        NSRunLoop::mainRunLoop().runForInterval(0.25);
        const auto pages = delegate->detailPages();
        std::string now = pages ? buildReport(ReportVariant::Preview, *pages, currentReportFacts()) : "";
        if (!now.empty() && now == settled) break;
        settled = std::move(now);
    }
    auto* window = new UIWindow;
    window->setRemembersGeometry(false);
    window->setSize({700, 500});
    auto screen = std::make_shared<ReportViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();

    screen->shareReport(nullptr);
    ASSERT_TRUE(spinUntil([&] { return screen->activityViewController != nullptr; }));
    auto sheet = screen->activityViewController;
    writeFile(out / "plain.html", sheet->document());
    sheet->performActivity(UIActivityTypeHideNetworkIdentities);

    int ended = 0;
    sheet->setCompletionWithItemsHandler([&](const std::string&, bool completed, const NSError* error) {
        EXPECT_TRUE(completed) << (error ? error->localizedDescription() : "");
        ++ended;
    });
    sheet->performActivity(UIActivityTypeCopyToPasteboard);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    writeFile(out / "clipboard.html", copied->html().toStdString());
    writeFile(out / "clipboard.txt", copied->text().toStdString());

    fs::path chosen;
    UIActivityViewController::setSaveLocationChooserForTesting(
        [&](const fs::path&) { return std::optional<fs::path>(chosen); });
    chosen = out / "saved.html";
    sheet->performActivity(UIActivityTypeSaveAsHTML);
    chosen = out / "saved.pdf";
    sheet->performActivity(UIActivityTypeSaveAsPDF);
    ASSERT_TRUE(spinUntil([&] { return ended == 3; }));

    std::string opened;
    UIApplication::sharedApplication().setURLOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    sheet->performActivity(UIActivityTypeOpenInBrowser);
    ASSERT_FALSE(opened.empty());
    fs::copy_file(QUrl(QString::fromStdString(opened)).toLocalFile().toStdString(), out / "browser.html");

    // A completed activity closes the sheet; the user shares again to mail.
    screen->activityViewController = nullptr;
    screen->shareReport(nullptr);
    ASSERT_TRUE(spinUntil([&] { return screen->activityViewController != nullptr; }));
    sheet = screen->activityViewController;
    sheet->performActivity(UIActivityTypeHideNetworkIdentities);
    sheet->performActivity(UIActivityTypeMail);
    auto* composer = dynamic_cast<MFMailComposeViewController*>(screen->presentedViewController());
    ASSERT_TRUE(composer) << "E-mail is offered with a mail program";
    writeFile(out / "mail.html", composer->messageBody());
}

} // namespace
