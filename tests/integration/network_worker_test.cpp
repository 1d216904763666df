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
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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
    for (int i = 0; i < 500 && !NetworkWorker::isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(NetworkWorker::isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // connected, waiting for the TLS greeting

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
    for (int i = 0; i < 500 && !refused; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(refused);
    Settings::shared().set("requestTimeout", 30);
}

} // namespace
