// The report e-mail's contents and the composer's log lines.
#include "ReportMail.h"

#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/Settings.h"
#include "host/utsname.h"

ReportMail makeReportMail(const PageList& detailPages, const ReportFacts& facts) {
    ReportMail mail;
    mail.body = buildReport(ReportVariant::Mail, detailPages, facts);
    host::utsname system{};
    // When uname fails, the machine identifier is empty and the subject still forms, ending in
    // "()"; system is zero-initialised so nothing stale is read.
    const std::string machine = host::uname(&system) == 0 ? system.machine : "";
    mail.subject = NSString::stringWithFormat("Tavrin for iOS v%@ Report (%@)", facts.shortVersion, machine);
    // Settings is read at each call, so a changed "reportEmail" applies to the next mail.
    mail.recipients = {Settings::shared().text("reportEmail")};
    return mail;
}

void logMailComposeResult(MFMailComposeResult result, const std::optional<NSError>& error) {
    switch (result) {
    case MFMailComposeResult::Cancelled: NSLog("Mail cancelled"); break;
    case MFMailComposeResult::Saved: NSLog("Mail saved"); break;
    case MFMailComposeResult::Sent: NSLog("Mail sent"); break;
    case MFMailComposeResult::Failed:
        // A failure that carries no error logs "Mail sent failure: " with nothing after the colon.
        NSLog("Mail sent failure: %@", error ? error->localizedDescription() : std::string());
        break;
    }
}
