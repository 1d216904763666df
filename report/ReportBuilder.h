// The HTML report of the whole catalogue, in its preview and mail variants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "HardwareTestResults.h"
#include "SysInfoData.h"

enum class ReportVariant { Preview, Mail };

// What the document says besides the catalogue's rows.
struct ReportFacts {
    std::optional<std::string> shortVersion; // the bundle's CFBundleShortVersionString
    std::optional<std::string> buildVersion; // the bundle's CFBundleVersion
    long launchCount = 0;                    // the mail variant's version line ends with it
    std::string copyright;                   // the small print
    // The hardware tests' last results: a section after the last page's rows when there are any. The mail variant
    // leaves them out unless the user chose to send them.
    std::vector<HardwareTestResult> hardwareTests = {};
    bool hardwareTestsInMail = false;
};

// The facts as the main bundle, the user defaults, the settings and the hardware-test results file hold them now;
// the user default "mailHardwareTests" (1) is the choice to send the results with the mail variant.
ReportFacts currentReportFacts();

// Walks pages in order and writes the document. It reads nothing else and posts nothing: a caller that wants current
// battery rows posts "checkBatteryStatus" first.
// A notice (what a redaction hid) becomes a paragraph of its own before the version line.
std::string buildReport(ReportVariant variant, const PageList& detailPages, const ReportFacts& facts,
                        std::string_view notice = {});

// The report as a file: a UTF-8 byte-order mark, then the document exactly as built. The document names no
// character set, so a browser opening the file would read "©" as "Â©"; every browser honours the mark.
std::string reportFileContents(std::string_view html);
