// A loopback SMTP server for tests: tests/support/smtp_test_server.py run with Debian's python3 and aiosmtpd,
// started by the test and stopped when the object goes. Accepted messages land in a folder of their own.
//
//   testsupport::SmtpTestServer server({.tls = SmtpTestServer::Tls::Implicit});
//   Settings::shared().set("smtpURL", server.url());
//   Settings::shared().set("caFile", server.caFile().string());
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class SmtpTestServer {
public:
    // SilentAfterData: no answer to the final "."; EchoAuth: a refused login's reply repeats it.
    enum class Mode { Accept, Refuse, Silent, SilentAfterData, EchoAuth };
    enum class Tls { None, Implicit, StartTls };
    struct Options {
        Mode mode = Mode::Accept;
        Tls tls = Tls::Implicit;
        std::string password; // when set, AUTH with this password is required
    };
    struct Delivery {
        std::string message; // as received, with CRLF line ends
        std::string mailFrom;
        std::vector<std::string> recipients;
        std::string login;
    };

    // Throws std::runtime_error when the server does not come up.
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // "smtps://127.0.0.1:<port>" for implicit TLS, else "smtp://127.0.0.1:<port>".
    std::string url() const;
    std::filesystem::path caFile() const;
    // Messages accepted so far, in order.
    std::vector<Delivery> deliveries() const;

    static std::filesystem::path python(); // /usr/bin/python3, the interpreter that has aiosmtpd

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace testsupport
