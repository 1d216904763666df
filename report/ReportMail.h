// The report e-mail that the detail page's "Submit Report" hands to the mail composer, and the log line that
// each ending of the composer writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ReportBuilder.h"
#include "SysInfoData.h"
#include "foundation/NSError.h"
#include "messageui/MailComposition.h"

struct ReportMail {
    std::string subject;                 // "Tavrin for iOS v<short version> Report (<machine identifier>)"
    std::vector<std::string> recipients; // exactly one: the maker's report address (Settings "reportEmail")
    std::string body;                    // the mail variant of the report, HTML
};

// The mail variant of the report over detailPages, with the subject and the maker's address.
ReportMail makeReportMail(const PageList& detailPages, const ReportFacts& facts);

// "Mail cancelled", "Mail saved", "Mail sent" or "Mail sent failure: <the error's description>".
void logMailComposeResult(MFMailComposeResult result, const std::optional<NSError>& error);
