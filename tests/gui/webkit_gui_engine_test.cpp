// The web engine behind WKWebView, for real and headless: reports shown as text, markup and PDF read back, and
// a page that may reach nothing outside itself.
#include "HttpsTestServer.h"
#include "ReportBuilder.h"
#include "foundation/NSRunLoop.h"
#include "webkit/WebEngineView.h"

#include <QWidget>

#include <algorithm>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The web engine's own code (Qt WebEngine's copy of its browser, built without the address checker) frees some
// objects through a base type of another size; the address checker's sized-delete check reports that inside the
// engine on every page teardown. These tests turn that one check off; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr double kPatience = 60;

const WebKitEngineModule& engine() {
    std::string error;
    const auto* module = WebKitEngineModuleLoad(&error);
    if (!module) throw std::runtime_error(error);
    return *module;
}

struct Evaluation {
    std::optional<std::string> result;
    std::optional<NSError> error;
};

Evaluation evaluate(WebEngineView& view, const std::string& script) {
    Evaluation out;
    bool done = false;
    view.evaluateJavaScript(script, [&](const std::optional<std::string>& result, const std::optional<NSError>& error) {
        out = {result, error};
        done = true;
    });
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, kPatience)) << script;
    return out;
}

SysInfoItem row(std::string section, std::string label, std::string value) {
    auto item = std::make_shared<SysInfoData>();
    item->section = std::move(section);
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->reportInfo = true;
    return item;
}

bool engineLibraryLoaded() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), {});
    return text.find("libQt6WebEngineCore") != std::string::npos;
}

// First in this file: a process that has made no web view has not loaded the engine at all.
TEST(WebEngineViewTest, EngineIsLoadedWithTheFirstViewOnly) {
    if (WebKitEngineModuleIfLoadedForTesting()) GTEST_SKIP() << "another test of this run made a view first";
    EXPECT_FALSE(engineLibraryLoaded()) << "the windowed code alone does not bring in the web engine";
    auto view = engine().createView();
    EXPECT_TRUE(engineLibraryLoaded());
}

TEST(WebEngineViewTest, ReportValuesWithMarkupCharactersShowAsText) {
    auto view = engine().createView();
    view->widget()->resize(600, 400);
    view->widget()->show();
    const PageList pages{{row("Dev <ice>", "Model", "a < b & \"c\""), row("Dev <ice>", "Tag", "<b>not bold</b>")}};
    view->loadHTMLString(buildReport(ReportVariant::Preview, pages, currentReportFacts()));
    const auto text = evaluate(*view, "document.body.innerText");
    ASSERT_TRUE(text.result) << (text.error ? text.error->description : "");
    EXPECT_THAT(*text.result, HasSubstr("Dev <ice>"));
    EXPECT_THAT(*text.result, HasSubstr("a < b & \"c\""));
    EXPECT_THAT(*text.result, HasSubstr("<b>not bold</b>"));
    EXPECT_EQ(evaluate(*view, "document.getElementsByTagName('td').length").result, "5")
        << "no markup came from values";

    // The markup as the engine holds it: its own serialisation, which adds the head the builder leaves out.
    const auto markup = evaluate(*view, "document.documentElement.outerHTML");
    ASSERT_TRUE(markup.result);
    EXPECT_THAT(*markup.result, StartsWith("<html><head></head><body>"));
    EXPECT_THAT(*markup.result, HasSubstr("a &lt; b &amp; \"c\""));
}

TEST(WebEngineViewTest, PageReachesNothingOutsideItselfAndRunsNoScriptOfItsOwn) {
    testsupport::HttpsTestServer server;
    server.start();
    const std::string remote = "https://" + server.hostAndPort() + "/";
    auto view = engine().createView();
    view->widget()->show();
    view->loadHTMLString("<html><head><link rel=stylesheet href='" + remote +
                         "style.css'></head><body>"
                         "<img src='" +
                         remote +
                         "image.png'><img src='file:///etc/hostname'>"
                         "<iframe src='" +
                         remote +
                         "frame'></iframe>"
                         "<script>document.title = 'ran'; fetch('" +
                         remote +
                         "fetch');</script>"
                         "<p id=p>text</p></body></html>");
    EXPECT_EQ(evaluate(*view, "document.getElementById('p').textContent").result, "text");
    EXPECT_EQ(evaluate(*view, "document.title").result, "") << "the page's own script did not run";
    // Give any request the engine might still make the time to arrive.
    NSRunLoop::mainRunLoop().runUntil([] { return false; }, 1.0);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_THAT(evaluate(*view, "location.href").result.value_or(""), StartsWith("tavrin-document:"))
        << "still on its own document";
}

// Documents of every size the report builder can make show in full, and the page stays on the document it was
// given whatever the document asks for; an evaluation answers from that document, never from one shown before.
struct DocumentCase {
    const char* name;
    size_t fillerBytes;
    std::string head; // markup in the document's head
};

TEST(WebEngineViewTest, EveryDocumentShowsInFullAndStaysItself) {
    const std::vector<DocumentCase> cases = {
        {"small", 1000, ""},
        {"past the 2 MiB of an inline load", 3u << 20, ""},
        {"asking to go to an inline page", 1000,
         "<meta http-equiv=refresh content=\"0;url=data:text/html,<p id=last>elsewhere</p>\">"},
        {"asking to go to another document of the view", 1000,
         "<meta http-equiv=refresh content=\"0;url=tavrin-document:document-1\">"},
    };
    auto view = engine().createView();
    view->widget()->show();
    view->loadHTMLString("<html><body><p id=last>the page before</p></body></html>");
    ASSERT_EQ(evaluate(*view, "document.getElementById('last').textContent").result, "the page before");
    for (const auto& row : cases) {
        std::string filler;
        filler.reserve(row.fillerBytes + 64);
        for (size_t i = 0; filler.size() < row.fillerBytes; ++i)
            filler += "<tr><td>Row " + std::to_string(i) + "</td><td>" + std::string(200, 'v') + " \xC2\xA9</td></tr>";
        const std::string document = "<html><head>" + row.head + "</head><body><table>" + filler +
                                     "</table><p id=last>the end \xC2\xA9 " + row.name + "</p></body></html>";
        view->loadHTMLString(document);
        EXPECT_EQ(evaluate(*view, "document.getElementById('last').textContent").result,
                  std::string("the end \xC2\xA9 ") + row.name)
            << row.name;
        // Time for any refresh the document asks for.
        NSRunLoop::mainRunLoop().runUntil([] { return false; }, 0.5);
        EXPECT_EQ(evaluate(*view, "document.getElementById('last').textContent").result,
                  std::string("the end \xC2\xA9 ") + row.name)
            << row.name << ": the page stayed on its document";
        EXPECT_EQ(evaluate(*view, "document.getElementsByTagName('tr').length").result,
                  std::to_string(std::count(filler.begin(), filler.end(), '<') / 6))
            << row.name << ": every row";
    }
}

TEST(WebEngineViewTest, EvaluationsWaitForTheLoadAndPDFIsPrinted) {
    auto view = engine().createView();
    view->widget()->show();
    EXPECT_EQ(engine().liveViews(), 1u);
    view->loadHTMLString("<html><body><p>first</p></body></html>");
    view->loadHTMLString("<html><body><p>second</p></body></html>");
    EXPECT_EQ(evaluate(*view, "document.body.innerText").result, "second")
        << "asked right after the load, answered from it";

    std::optional<std::string> pdf;
    bool done = false;
    view->createPDF([&](const std::optional<std::string>& bytes, const std::optional<NSError>&) {
        pdf = bytes;
        done = true;
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, kPatience));
    ASSERT_TRUE(pdf.has_value());
    EXPECT_THAT(*pdf, StartsWith("%PDF-"));
    view.reset();
    EXPECT_EQ(engine().liveViews(), 0u);
}

} // namespace
