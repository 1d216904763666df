// Sending the report e-mail through real transports: an SMTP server on loopback (implicit TLS and STARTTLS, with
// and without AUTH, refusing, silent, without TLS) and a stand-in sendmail program. Delivered messages are parsed
// by Python's email package, a MIME parser that owes nothing to ours.
#include "ReportMail.h"
#include "SmtpTestServer.h"
#include "TestSupport.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/Settings.h"
#include "foundation/TrustedCertificates.h"
#include "host/utsname.h"
#include "messageui/MailComposition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdio>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::SmtpTestServer;

constexpr double kPatience = 60;
using Mode = SmtpTestServer::Mode;
using Tls = SmtpTestServer::Tls;

// Python's reading of a message: headers decoded, parts with their types and decoded text, and its defects.
nlohmann::json parseWithPython(const std::string& message) {
    testsupport::TempDir dir;
    const auto file = dir.write("message.eml", message);
    const auto script = dir.write("parse.py", R"PY(
import email, email.policy, json, sys
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
parts = []
for part in (msg.walk() if msg.is_multipart() else [msg]):
    if part.is_multipart():
        continue
    parts.append({"type": part.get_content_type(), "charset": part.get_content_charset(),
                  "text": part.get_content(), "defects": [str(d) for d in part.defects]})
print(json.dumps({
    "type": msg.get_content_type(), "subject": str(msg["subject"]), "to": str(msg["to"]), "from": str(msg["from"]),
    "date": str(msg["date"]), "message_id": str(msg["message-id"]), "mime_version": str(msg["mime-version"]),
    "bcc": msg["bcc"] is not None, "header_names": list(msg.keys()),
    "mailboxes": {name: [[a.display_name, a.addr_spec] for a in msg[name].addresses] if msg[name] else None
                  for name in ("from", "to")},
    "address_defects": [str(d) for name in ("from", "to") if msg[name] for d in msg[name].defects],
    "defects": [str(d) for d in msg.defects], "parts": parts}))
)PY");
    const std::string command = SmtpTestServer::python().string() + " " + script.string() + " " + file.string();
    return nlohmann::json::parse(testsupport::commandOutput(command), nullptr, false);
}

// MIME text parts carry CRLF line ends.
std::string withCRLF(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
    return text;
}

std::string machineIdentifier() {
    host::utsname system{};
    host::uname(&system);
    return system.machine;
}

SysInfoItem row(std::string section, std::string label, std::string value) {
    auto item = std::make_shared<SysInfoData>();
    item->keyName = label;
    item->section = std::move(section);
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->reportInfo = true;
    item->debugInfo = true;
    return item;
}

struct Ending {
    std::optional<MFMailComposeResult> result;
    std::optional<NSError> error;
};

class MailDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"smtpURL", "mailFrom", "smtpUser", "caFile"}) Settings::shared().set(key, "");
        Settings::shared().set("requestTimeout", 20);
        MailTransportSetSendmailProgramForTesting(home.path() / "no-sendmail-here");
    }
    void TearDown() override {
        for (const char* key : {"smtpURL", "mailFrom", "smtpUser", "caFile"}) Settings::shared().set(key, "");
        Settings::shared().set("requestTimeout", 30);
        MailTransportSetSendmailProgramForTesting({});
    }

    void useAccount(const SmtpTestServer& server, const std::string& from = "Device Owner <owner@tavrin.example>") {
        Settings::shared().set("smtpURL", server.url());
        Settings::shared().set("caFile", server.caFile().string());
        Settings::shared().set("mailFrom", from);
    }

    // The detail page's flow without its window: the report mail put into a composer and sent.
    Ending sendReport(MailComposition& composer) {
        Ending ending;
        bool done = false;
        composer.send([&](MFMailComposeResult result, const std::optional<NSError>& error) {
            ending = {result, error};
            done = true;
            logMailComposeResult(result, error);
        });
        EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, kPatience)) << "the transport never ended";
        return ending;
    }

    MailComposition reportComposer() {
        auto previewOnly = row("Device", "Preview only", "not mailed");
        previewOnly->debugInfo = false;
        const PageList pages{
            {row("Device", "Model", "Tavrin <Test> & \"Co\""), row("Device", "Line", "a\n.\n.dot"), previewOnly}};
        const ReportMail mail = makeReportMail(pages, currentReportFacts());
        reportBody = mail.body;
        MailComposition composer;
        composer.setToRecipients(mail.recipients);
        composer.setSubject(mail.subject);
        composer.setMessageBody_isHTML(mail.body, true);
        return composer;
    }

    testsupport::TempDir home;
    std::string reportBody;
};

TEST_F(MailDeliveryTest, ReportArrivesAsOneValidMimeMessageOverEitherTls) {
    for (auto tls : {Tls::Implicit, Tls::StartTls}) {
        SCOPED_TRACE(tls == Tls::Implicit ? "implicit TLS" : "STARTTLS");
        SmtpTestServer server({Mode::Accept, tls, ""});
        useAccount(server);
        LogCapture log;
        auto composer = reportComposer();
        const Ending ending = sendReport(composer);
        ASSERT_EQ(ending.result, MFMailComposeResult::Sent) << (ending.error ? ending.error->description : "");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Mail sent"});

        const auto deliveries = server.deliveries();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].recipients, std::vector<std::string>{Settings::shared().text("reportEmail")});
        EXPECT_EQ(deliveries[0].mailFrom, "owner@tavrin.example");

        const auto parsed = parseWithPython(deliveries[0].message);
        ASSERT_TRUE(parsed.is_object()) << deliveries[0].message;
        EXPECT_EQ(parsed["defects"], nlohmann::json::array());
        EXPECT_EQ(parsed["type"], "multipart/alternative");
        EXPECT_EQ(parsed["subject"],
                  "Tavrin for iOS v" +
                      *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString") + " Report (" +
                      machineIdentifier() + ")");
        EXPECT_EQ(parsed["to"], Settings::shared().text("reportEmail"));
        EXPECT_EQ(parsed["from"], "Device Owner <owner@tavrin.example>");
        EXPECT_EQ(parsed["mime_version"], "1.0");
        EXPECT_THAT(parsed["message_id"].get<std::string>(),
                    testing::MatchesRegex("<[0-9A-F]+\\.[0-9]+@tavrin\\.example>"));
        EXPECT_NE(parsed["date"], "None");
        ASSERT_EQ(parsed["parts"].size(), 2u);
        EXPECT_EQ(parsed["parts"][0]["type"], "text/plain");
        EXPECT_EQ(parsed["parts"][1]["type"], "text/html");
        EXPECT_EQ(parsed["parts"][1]["charset"], "utf-8");
        EXPECT_EQ(parsed["parts"][0]["defects"], nlohmann::json::array());
        EXPECT_EQ(parsed["parts"][1]["defects"], nlohmann::json::array());
        // The mail variant, byte for byte, lines that start with a dot included.
        EXPECT_THAT(reportBody, Not(HasSubstr("Preview only"))) << "the mail variant";
        EXPECT_THAT(reportBody, HasSubstr(") / ")) << "the mail variant's version line";
        EXPECT_THAT(reportBody, HasSubstr("\n.\n.dot"));
        EXPECT_EQ(parsed["parts"][1]["text"], withCRLF(reportBody));
        EXPECT_THAT(parsed["parts"][0]["text"].get<std::string>(), HasSubstr("Model\tTavrin <Test> & \"Co\""));
    }
}

TEST_F(MailDeliveryTest, ServerThatDoesNotDeliverGivesFailedWithItsReason) {
    struct Case {
        const char* name;
        SmtpTestServer::Options server;
        std::string expectedReason;
        bool trusted = true;             // whether its certificate is trusted
        bool systemStoreMissing = false; // a system without the ca-certificates package
    } cases[] = {
        {"refuses the recipient", {Mode::Refuse, Tls::Implicit, ""}, "550"},
        {"never answers", {Mode::Silent, Tls::Implicit, ""}, "timed out"},
        {"falls silent after the final dot", {Mode::SilentAfterData, Tls::Implicit, ""}, "timed out"},
        {"speaks no TLS", {Mode::Accept, Tls::None, ""}, "STARTTLS"},
        {"wants a password that is not given", {Mode::Accept, Tls::StartTls, "secret"}, "530"},
        {"shows a certificate nobody vouches for", {Mode::Accept, Tls::Implicit, ""}, "certificate", false},
        {"cannot be verified without the system's certificates",
         {Mode::Accept, Tls::StartTls, ""},
         "no trusted certificates on this system (install ca-certificates)",
         false,
         true},
    };
    struct RestoreSystemStore {
        ~RestoreSystemStore() { TrustedCertificatesSetSystemFileForTesting({}); }
    } restore;
    Settings::shared().set("requestTimeout", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(c.server);
        useAccount(server);
        if (!c.trusted) Settings::shared().set("caFile", "");
        TrustedCertificatesSetSystemFileForTesting(c.systemStoreMissing ? home.path() / "no-ca-certificates.crt"
                                                                        : std::filesystem::path());
        LogCapture log;
        auto composer = reportComposer();
        const auto started = std::chrono::steady_clock::now();
        const Ending ending = sendReport(composer);
        // The whole transfer, the wait for the answer to the final "." included, ends within the time-out
        // (libcurl checks its progress about once a second while it waits for a reply).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000 + 1500));
        EXPECT_EQ(ending.result, MFMailComposeResult::Failed);
        ASSERT_TRUE(ending.error.has_value());
        EXPECT_THAT(ending.error->localizedDescription(), HasSubstr(c.expectedReason));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "Mail sent failure: " + ending.error->localizedDescription());
        EXPECT_TRUE(server.deliveries().empty());
    }
}

// Display names holding what RFC 5322 gives a meaning (list commas, group colons, quotes, comments, encoded-word
// markers) or text beyond ASCII reach a standard mail reader as exactly one mailbox with the name as written.
TEST_F(MailDeliveryTest, DisplayNamesReachMailReadersAsOneMailboxEach) {
    struct Case {
        std::string mailFrom;
        std::string name; // what a reader shows
    } cases[] = {
        {"Doe, Jane <jane@example.org>", "Doe, Jane"},
        {"Jane \"JD\" Doe <jane@example.org>", "Jane \"JD\" Doe"},
        {"Night shift: ops <ops@example.org>", "Night shift: ops"},
        {"back\\slash <b@example.org>", "back\\slash"},
        {"Zoë Ωmega, Ph.D. <z@example.org>", "Zoë Ωmega, Ph.D."},
        {"\"Doe, Jane\" <jane@example.org>", "Doe, Jane"},
        {"\"Say \\\"hi\\\"\" <jane@example.org>", "Say \"hi\""},
        {"(not a comment) <c@example.org>", "(not a comment)"},
        {"=?UTF-8?B?SGk=?= <e@example.org>", "=?UTF-8?B?SGk=?="},
        {"a;b <d@example.org>", "a;b"},
        {"J. R. Doe <jr@example.org>", "J. R. Doe"},
        {std::string(70, 'x') + ", " + std::string(20, 'y') + " <long@example.org>",
         std::string(70, 'x') + ", " + std::string(20, 'y')},
        {"Quillmere Reports <reports@example.org>", "Quillmere Reports"},
        {"Zoë Ωmega-Schmidt Müller, Ph.D. von und zu Großbrückenhausen am See <z@example.org>",
         "Zoë Ωmega-Schmidt Müller, Ph.D. von und zu Großbrückenhausen am See"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mailFrom);
        const auto address = parseMailAddress(c.mailFrom);
        ASSERT_TRUE(address.has_value());
        // The same name as the recipient's, so both headers are read.
        const auto built = buildMIMEMessage({c.mailFrom, c.mailFrom, "Report", "text", "<p>text</p>"});
        ASSERT_TRUE(std::holds_alternative<MIMEMessage>(built));
        const auto parsed = parseWithPython(std::get<MIMEMessage>(built).text);
        ASSERT_TRUE(parsed.is_object());
        const nlohmann::json one = nlohmann::json::array({nlohmann::json::array({c.name, address->address})});
        EXPECT_EQ(parsed["mailboxes"]["from"], one);
        EXPECT_EQ(parsed["mailboxes"]["to"], one);
        EXPECT_EQ(parsed["address_defects"], nlohmann::json::array());
        EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    }
}

TEST_F(MailDeliveryTest, PasswordComesFromTheEnvironmentOrNetrcAndIsNeverLogged) {
    const std::string password = "correct horse 7";
    SmtpTestServer server({Mode::Accept, Tls::StartTls, password});
    useAccount(server, "owner@tavrin.example");
    Settings::shared().set("smtpUser", "owner");
    {
        testsupport::ScopedEnvironment environment("TAVRIN_SMTP_PASSWORD", password.c_str());
        LogCapture log;
        auto composer = reportComposer();
        EXPECT_EQ(sendReport(composer).result, MFMailComposeResult::Sent);
        for (const auto& line : log.lines()) EXPECT_THAT(line, Not(HasSubstr(password)));
    }
    {
        // netrc in the (test's own) home folder; no variable set.
        testsupport::ScopedEnvironment environment("TAVRIN_SMTP_PASSWORD", nullptr);
        const auto netrc = home.write(".netrc", "machine 127.0.0.1 login owner password \"" + password + "\"\n");
        ::chmod(netrc.c_str(), 0600);
        testsupport::ScopedEnvironment homeFolder("HOME", home.path().c_str());
        auto composer = reportComposer();
        const Ending ending = sendReport(composer);
        EXPECT_EQ(ending.result, MFMailComposeResult::Sent) << (ending.error ? ending.error->description : "");
    }
    {
        testsupport::ScopedEnvironment environment("TAVRIN_SMTP_PASSWORD", "wrong");
        LogCapture log;
        auto composer = reportComposer();
        const Ending ending = sendReport(composer);
        EXPECT_EQ(ending.result, MFMailComposeResult::Failed);
        ASSERT_TRUE(ending.error.has_value());
        EXPECT_THAT(ending.error->description, Not(HasSubstr("wrong")));
    }
    const auto deliveries = server.deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].login, "owner");
    EXPECT_EQ(deliveries[1].login, "owner");
}

// A server whose refusal repeats the login it was sent: the log and the error keep the reply's status codes only.
TEST_F(MailDeliveryTest, ServerRepeatingTheLoginNeverGetsItIntoTheLog) {
    const std::string password = "wrong horse 9";
    SmtpTestServer server({Mode::EchoAuth, Tls::StartTls, "the right one"});
    useAccount(server, "owner@tavrin.example");
    Settings::shared().set("smtpUser", "owner");
    testsupport::ScopedEnvironment environment("TAVRIN_SMTP_PASSWORD", password.c_str());
    LogCapture log;
    auto composer = reportComposer();
    const Ending ending = sendReport(composer);
    EXPECT_EQ(ending.result, MFMailComposeResult::Failed);
    ASSERT_TRUE(ending.error.has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    EXPECT_THAT(line, HasSubstr("535 5.7.8"));
    for (const std::string& secret :
         {password, std::string("Rejected"), std::string("AUTH"), std::string("AG93bmVy") /* base64 of "\0owner" */}) {
        EXPECT_THAT(line, Not(HasSubstr(secret)));
        EXPECT_THAT(ending.error->description, Not(HasSubstr(secret)));
    }
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

TEST_F(MailDeliveryTest, SendmailRouteHandsTheMessageToTheProgram) {
    // A stand-in that records its arguments and the message, and another that refuses like a real one does.
    const auto record = home.path() / "record";
    const auto program = home.writeProgram("sendmail", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                                           ".args'\ncat > '" + record.string() + ".eml'\n");
    MailTransportSetSendmailProgramForTesting(program);
    ASSERT_TRUE(MailComposition::canSendMail());
    Settings::shared().set("mailFrom", "owner@tavrin.example");

    LogCapture log;
    auto composer = reportComposer();
    const Ending ending = sendReport(composer);
    ASSERT_EQ(ending.result, MFMailComposeResult::Sent) << (ending.error ? ending.error->description : "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Mail sent"});
    EXPECT_EQ(testsupport::readFile(record.string() + ".args"),
              "-i\n--\n" + Settings::shared().text("reportEmail") + "\n");
    const std::string message = testsupport::readFile(record.string() + ".eml");
    EXPECT_EQ(message.find('\r'), std::string::npos) << "a local mail program gets local line ends";
    const auto parsed = parseWithPython(message);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    EXPECT_EQ(parsed["parts"][1]["text"], reportBody);
    EXPECT_EQ(parsed["from"], "owner@tavrin.example");

    const auto refusing = home.writeProgram("refusing", "#!/bin/sh\ncat >/dev/null\necho 'sendmail: cannot connect to "
                                                        "mail.example: Connection refused' >&2\nexit 75\n");
    MailTransportSetSendmailProgramForTesting(refusing);
    log.clear();
    auto second = reportComposer();
    const Ending failed = sendReport(second);
    EXPECT_EQ(failed.result, MFMailComposeResult::Failed);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], StartsWith("Mail sent failure: The mail program "));
    EXPECT_THAT(log.lines()[0], HasSubstr("status 75: sendmail: cannot connect to mail.example: Connection refused"));
}

// The mail program holds its own account: it sees nothing of Tavrin's password or other variables, and no proxy
// setting (whose address may carry a password), but what it needs to find its configuration and its user.
TEST_F(MailDeliveryTest, SendmailProgramGetsACleanEnvironment) {
    const auto record = home.path() / "environment";
    const auto program = home.writeProgram("sendmail", "#!/bin/sh\ncat >/dev/null\nenv > '" + record.string() + "'\n");
    MailTransportSetSendmailProgramForTesting(program);
    Settings::shared().set("mailFrom", "owner@tavrin.example");
    struct Variable {
        const char* name;
        const char* value;
        bool passed;
    } variables[] = {
        {"TAVRIN_SMTP_PASSWORD", "correct horse 7", false},
        {"TAVRIN_DEBUG_TOKEN", "tavrin-own-variable", false},
        {"https_proxy", "http://jane:proxy-secret-1@proxy.example:3128", false},
        {"HTTPS_PROXY", "http://jane:proxy-secret-2@proxy.example:3128", false},
        {"http_proxy", "http://jane:proxy-secret-3@proxy.example:3128", false},
        {"ALL_PROXY", "socks5://jane:proxy-secret-4@proxy.example:1080", false},
        {"no_proxy", "localhost", false},
        {"HOME", home.path().c_str(), true},
        {"XDG_CONFIG_HOME", "/home/jane/.config", true},
        {"LANG", "de_DE.UTF-8", true},
        {"LC_TIME", "en_GB.UTF-8", true},
    };
    testsupport::ScopedEnvironment environment;
    for (const auto& v : variables) environment.set(v.name, v.value);

    auto composer = reportComposer();
    const Ending ending = sendReport(composer);
    ASSERT_EQ(ending.result, MFMailComposeResult::Sent) << (ending.error ? ending.error->description : "");
    const std::string seen = testsupport::readFile(record);
    for (const auto& v : variables) {
        const std::string entry = std::string(v.name) + "=" + v.value + "\n";
        EXPECT_EQ(seen.find(entry) != std::string::npos, v.passed) << v.name << " in\n" << seen;
        if (!v.passed) EXPECT_EQ(seen.find(v.value), std::string::npos) << v.name;
    }
    EXPECT_THAT("\n" + seen, HasSubstr("\nPATH=")) << "the program can still run others";
}

// A program's output reaches the log as its first line only, however the lines end.
TEST_F(MailDeliveryTest, SendmailOutputInTheLogIsOneLine) {
    Settings::shared().set("mailFrom", "owner@tavrin.example");
    struct Case {
        const char* name;
        const char* output; // printf format
    } cases[] = {
        {"line feed", "refused\\nsecond line"},
        {"carriage return", "refused\\rfake: Mail sent"},
        {"both", "refused\\r\\nsecond line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program =
            home.writeProgram(std::string("refusing-") + c.name,
                              std::string("#!/bin/sh\ncat >/dev/null\nprintf '") + c.output + "' >&2\nexit 75\n");
        MailTransportSetSendmailProgramForTesting(program);
        LogCapture log;
        auto composer = reportComposer();
        EXPECT_EQ(sendReport(composer).result, MFMailComposeResult::Failed);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_THAT(log.lines()[0], testing::EndsWith("status 75: refused"));
    }
}

// A program that something still holds open for writing ("Text file busy": being replaced, or its writer's
// descriptor copied into a child another thread forked) is run once that has passed, not reported as a failure.
TEST_F(MailDeliveryTest, SendmailProgramBusyForAMomentIsStillRun) {
    const auto record = home.path() / "record.eml";
    const auto program = home.writeProgram("sendmail", "#!/bin/sh\ncat > '" + record.string() + "'\n");
    MailTransportSetSendmailProgramForTesting(program);
    const int writer = ::open(program.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::thread release([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(writer);
    });
    LogCapture log;
    auto composer = reportComposer();
    const Ending ending = sendReport(composer);
    release.join();
    EXPECT_EQ(ending.result, MFMailComposeResult::Sent) << (ending.error ? ending.error->description : "");
    EXPECT_THAT(testsupport::readFile(record), HasSubstr("Subject: "));
}

TEST_F(MailDeliveryTest, HostileRecipientOrSubjectNeverBecomesAHeader) {
    SmtpTestServer server({Mode::Accept, Tls::Implicit, ""});
    useAccount(server);
    {
        LogCapture log;
        MailComposition composer;
        composer.setToRecipients({"reports@tavrin.example\r\nBcc: someone@elsewhere.example"});
        composer.setSubject("Report");
        composer.setMessageBody_isHTML("<p>x</p>", true);
        const Ending ending = sendReport(composer);
        EXPECT_EQ(ending.result, MFMailComposeResult::Failed);
        EXPECT_THAT(log.lines().at(0), HasSubstr("is not a valid e-mail address"));
        EXPECT_TRUE(server.deliveries().empty());
    }
    const std::string subject = "Bericht für Gerät\r\nBcc: someone@elsewhere.example";
    MailComposition composer;
    composer.setToRecipients({"Quillmere Berichte <reports@tavrin.example>"});
    composer.setSubject(subject);
    composer.setMessageBody_isHTML("<p>x</p>", true);
    ASSERT_EQ(sendReport(composer).result, MFMailComposeResult::Sent);
    const auto deliveries = server.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].recipients, std::vector<std::string>{"reports@tavrin.example"});
    const auto parsed = parseWithPython(deliveries[0].message);
    EXPECT_EQ(parsed["bcc"], false);
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    EXPECT_EQ(parsed["subject"], subject) << "the subject arrives whole, as text";
    EXPECT_EQ(parsed["to"], "Quillmere Berichte <reports@tavrin.example>");
}

TEST_F(MailDeliveryTest, CanSendMailOnlyWithACompleteAccountOrAMailProgram) {
    struct Case {
        const char* name;
        const char* url;
        const char* from;
        bool program;
        bool expected;
    } cases[] = {
        {"nothing configured", "", "", false, false},
        {"implicit TLS account", "smtps://mail.example.org", "me@example.org", false, true},
        {"STARTTLS account", "smtp://mail.example.org:587", "Me <me@example.org>", false, true},
        {"account without sender", "smtps://mail.example.org", "", false, false},
        {"sender that is no address", "smtps://mail.example.org", "me at example", false, false},
        {"not a mail server address", "https://mail.example.org", "me@example.org", false, false},
        {"scheme without host", "smtps://", "me@example.org", false, false},
        {"mail program only", "", "", true, true},
    };
    const auto program = home.writeProgram("sendmail-stand-in", "#!/bin/sh\ncat >/dev/null\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().set("smtpURL", c.url);
        Settings::shared().set("mailFrom", c.from);
        MailTransportSetSendmailProgramForTesting(c.program ? program : home.path() / "absent");
        EXPECT_EQ(MailComposition::canSendMail(), c.expected);
    }
}

TEST_F(MailDeliveryTest, DraftIsSavedAsAnEmlFileAndCancelSendsNothing) {
    SmtpTestServer server({Mode::Accept, Tls::Implicit, ""});
    useAccount(server);
    const auto documents = home.path() / "Documents";
    std::filesystem::create_directories(documents);
    testsupport::ScopedEnvironment folder("XDG_DOCUMENTS_DIR", documents.c_str());

    LogCapture log;
    std::vector<std::filesystem::path> drafts;
    // The usual umask, then none at all: a draft holds the whole report and is its owner's alone either way.
    const mode_t umasks[] = {022, 0};
    const mode_t previousUmask = ::umask(022);
    for (int i = 0; i < 2; ++i) {
        ::umask(umasks[i]);
        auto composer = reportComposer();
        bool done = false;
        composer.saveDraft([&](MFMailComposeResult result, const std::optional<NSError>& error) {
            logMailComposeResult(result, error);
            done = true;
        });
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, kPatience));
        ASSERT_TRUE(composer.savedDraft().has_value());
        drafts.push_back(*composer.savedDraft());
        struct stat info {};
        ASSERT_EQ(::stat(drafts.back().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "umask " << std::oct << umasks[i];
    }
    ::umask(previousUmask);
    auto composer = reportComposer();
    bool done = false;
    composer.cancel([&](MFMailComposeResult result, const std::optional<NSError>& error) {
        logMailComposeResult(result, error);
        done = true;
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, kPatience));

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Mail saved", "Mail saved", "Mail cancelled"}));
    EXPECT_EQ(drafts,
              (std::vector<std::filesystem::path>{documents / "Tavrin Report.eml", documents / "Tavrin Report 2.eml"}));
    const auto parsed = parseWithPython(testsupport::readFile(drafts[0]));
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    EXPECT_EQ(parsed["parts"][1]["text"], withCRLF(reportBody));
    EXPECT_TRUE(server.deliveries().empty()) << "neither saving nor cancelling sends";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents), {}), 2) << "no temporary file is left";
}

} // namespace
