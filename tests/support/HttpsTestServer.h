// A loopback HTTPS server for tests: a throwaway self-signed certificate made at start, one canned response
// served to every request, and a record of the requests seen.
//
//   testsupport::HttpsTestServer server;
//   server.setResponse(HttpsTestServer::Response::withBody(R"({"deviceIdentifier": "x"})"));
//   server.start();
//   Settings::shared().set("updateHost", server.hostAndPort());
//   Settings::shared().set("caFile", server.caFile().string());
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class HttpsTestServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        double delaySeconds = 0;    // pause after reading the request, before the first byte of the answer
        bool neverAnswer = false;   // read the request and keep the connection open without answering
        uint64_t streamedBytes = 0; // when not 0: a body of this many bytes, written in chunks instead of body
        bool declareLength = true;  // send Content-Length (otherwise the body ends when the connection closes)
        std::vector<std::string> headers; // further header lines ("Location: https://...")

        static Response withBody(std::string body, int status = 200) {
            Response r;
            r.body = std::move(body);
            r.status = status;
            return r;
        }
    };

    HttpsTestServer();
    ~HttpsTestServer(); // stops
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
    void start();
    // Closes every connection, also those held open by neverAnswer, and waits for the server's threads.
    void stop();

    uint16_t port() const;
    std::string hostAndPort() const; // "127.0.0.1:<port>", the form of the "updateHost" setting
    // The PEM certificate to trust (Settings "caFile"); valid for 127.0.0.1 and localhost.
    std::filesystem::path caFile() const;
    // Its private key (PEM), for other loopback servers that present the same throwaway certificate.
    std::filesystem::path keyFile() const;

    void setResponse(Response response);
    // The request target of the last request ("/tavrinios/?idstr=..."), nothing before the first request.
    std::optional<std::string> lastRequestPath() const;
    size_t requestCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace testsupport
