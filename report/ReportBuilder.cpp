// The HTML report of the whole catalogue. One walk serves both variants: the preview lists the rows meant for the
// report screen, the mail variant the rows meant for the maker, and adds the launch count to its version line.
// The pieces are appended as they are, with no line breaks or spaces of the builder's own between them.
#include "ReportBuilder.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"

namespace {

// Section names, labels, values and the copyright notice may hold any text; they are written as text, never as
// markup.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\0': out += "\xEF\xBF\xBD"; break; // a NUL never reaches the document: U+FFFD, as HTML reads it
        default: out += c; break;
        }
    }
}

std::string escaped(const std::optional<std::string>& text) {
    std::string out;
    if (text) appendEscaped(out, *text);
    return out;
}

} // namespace

ReportFacts currentReportFacts() {
    auto& bundle = NSBundle::mainBundle();
    return {.shortVersion = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"),
            .buildVersion = bundle.objectForInfoDictionaryKey("CFBundleVersion"),
            .launchCount = static_cast<long>(NSUserDefaults::standardUserDefaults().integerForKey("launchCount")),
            .copyright = Settings::shared().text("copyright"),
            .hardwareTests = loadHardwareTestResults(),
            .hardwareTestsInMail = NSUserDefaults::standardUserDefaults().integerForKey("mailHardwareTests") == 1};
}

std::string buildReport(ReportVariant variant, const PageList& detailPages, const ReportFacts& facts,
                        std::string_view notice) {
    const bool mail = variant == ReportVariant::Mail;
    std::string html = "<html><body><table width=\"100%\">";

    // The previous section is carried across pages: a page that opens with the section the last one closed
    // with gets no second section row.
    std::optional<std::string> previousSection = std::string();
    for (const auto& page : detailPages) {
        for (const auto& item : page) {
            if (!item) continue;
            if (item->section != previousSection) {
                html += NSString::stringWithFormat("<tr><td colspan=\"2\"><b>%@</b></td></tr>", escaped(item->section));
            }
            previousSection = item->section;
            if (mail ? item->debugInfo : item->reportInfo) {
                // An item without a value writes an empty cell.
                html += NSString::stringWithFormat("<tr><td>%@</td><td>%@</td></tr>", escaped(item->infoLabel),
                                                   escaped(item->infoValue));
            }
        }
    }

    // The hardware tests follow the last page's rows as one more section of the same table.
    if (!facts.hardwareTests.empty() && (!mail || facts.hardwareTestsInMail)) {
        html += NSString::stringWithFormat("<tr><td colspan=\"2\"><b>%@</b></td></tr>",
                                           escaped(NSLocalizedString("Hardware Tests")));
        for (const auto& result : facts.hardwareTests) {
            std::string value = NSLocalizedString(hardwareTestOutcomeTitle(result.result)) + " (" +
                                hardwareTestTimeText(result.time) + ")";
            if (!result.detail.empty()) value += ": " + result.detail;
            html +=
                NSString::stringWithFormat("<tr><td>%@</td><td>%@</td></tr>",
                                           escaped(NSLocalizedString(hardwareTestTitle(result.test))), escaped(value));
        }
    }

    // The table ends before the notice, when there is one, or with the version line.
    std::string tableEnd = "</table>";
    if (!notice.empty()) {
        html += "</table><p>";
        appendEscaped(html, notice);
        html += "</p>";
        tableEnd.clear();
    }
    if (mail) {
        html += NSString::stringWithFormat("%@<p>Tavrin for iOS Version %@ (%@) / %ld</p>", tableEnd,
                                           facts.shortVersion, facts.buildVersion, facts.launchCount);
    } else {
        html += NSString::stringWithFormat("%@<p>Tavrin for iOS Version %@ (%@)</p>", tableEnd, facts.shortVersion,
                                           facts.buildVersion);
    }
    html += NSString::stringWithFormat("<p style=\"font-size: 70%%;\">");
    appendEscaped(html, facts.copyright);
    html += "</p>";
    html += "</body></html>";
    return html;
}

std::string reportFileContents(std::string_view html) { return "\xEF\xBB\xBF" + std::string(html); }
