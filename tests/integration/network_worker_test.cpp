// The network worker at the end of the process: a transfer still waiting for a silent server does not hold the
// exit up, and nothing starts after the worker has ended.
#include "TestSupport.h"

#include "foundation/NSURL.h"
#include "foundation/NSURLSession.h"
#include "foundation/NetworkWorker.h"
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

// Accepts connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0) {
            socklen_t size = sizeof address;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }
    // True once a client's connection waits in the backlog (the kernel completed it; nobody will answer).
    bool waitForConnection(std::chrono::milliseconds patience) const {
        pollfd pending{fd_, POLLIN, 0};
        return ::poll(&pending, 1, static_cast<int>(patience.count())) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(NetworkWorker, EndsWithinItsWaitWhileATransferHangsAndRefusesLaterTransfers) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    Settings::shared().set("requestTimeout", 20);
    std::atomic<bool> firstEnded{false};
    auto hanging = NSURLSession::sharedSession().dataTaskWithURL(
        *NSURL::URLWithString("https://127.0.0.1:" + std::to_string(server.port()) + "/tavrinios/"),
        [&](const auto&, const auto&, const auto&) { firstEnded = true; });
    hanging->resume();
    ASSERT_TRUE(testsupport::waitUntil([] { return NetworkWorker::isRunning(); }));
    // Connected, and waiting for the TLS greeting that never comes.
    ASSERT_TRUE(server.waitForConnection(std::chrono::seconds(10)));

    const auto started = std::chrono::steady_clock::now();
    NetworkWorker::shutdown();
    const auto took = std::chrono::steady_clock::now() - started;
    // The worker ends at once (a transfer on a socket is removed without waiting); never the request's 20 s.
    EXPECT_LT(took, NetworkWorker::shutdownWait + std::chrono::milliseconds(800));
    EXPECT_FALSE(NetworkWorker::isRunning()) << "joined, not left running";
    EXPECT_FALSE(firstEnded) << "an abandoned transfer reports nothing";

    // Later transfers fail at once instead of waiting for a worker that is gone.
    std::atomic<bool> refused{false};
    auto late = NSURLSession::sharedSession().dataTaskWithURL(
        *NSURL::URLWithString("https://127.0.0.1:" + std::to_string(server.port()) + "/tavrinios/"),
        [&](const auto&, const auto&, const std::optional<NSError>& error) { refused = error.has_value(); });
    late->resume();
    EXPECT_TRUE(testsupport::waitUntil([&] { return refused.load(); }, std::chrono::seconds(5)));
    Settings::shared().set("requestTimeout", 30);
}

} // namespace
