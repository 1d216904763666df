// The one thread that moves bytes over the network: it drives a libcurl multi handle for every transfer of the
// process (the URL session's requests, mail), with SIGPIPE blocked on it, so no other thread ever writes to a
// socket. It starts with the first transfer and is joined at exit, waiting at most shutdownWait; a transfer still
// resolving a name then is abandoned (libcurl's threaded resolver cannot be interrupted).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "CurlEasy.h"

// One transfer: the handle with its options set, and what to do when it ends. Owned by the worker from start on.
class NetworkTransfer {
public:
    explicit NetworkTransfer(CurlEasy easy) : easy_(std::move(easy)) {}
    virtual ~NetworkTransfer() = default;
    NetworkTransfer(const NetworkTransfer&) = delete;
    NetworkTransfer& operator=(const NetworkTransfer&) = delete;

    CurlEasy& easy() { return easy_; }
    // On the worker thread, once, when the transfer has ended with code; not called for a transfer abandoned at
    // exit. It must not block: hand the outcome to a queue.
    virtual void finished(CURLcode code) = 0;

private:
    CurlEasy easy_;
};

class NetworkWorker {
public:
    static constexpr std::chrono::milliseconds shutdownWait{200};

    // Hands the transfer to the worker (starting it when it is not running). Nothing on success; the reason when
    // the transfer cannot run (the worker has shut down, or the multi handle could not be made); the transfer's
    // finished() is then never called.
    static std::optional<std::string> start(std::unique_ptr<NetworkTransfer> transfer);

    // Ends the worker: running transfers are abandoned, and the thread is joined when it ends within shutdownWait,
    // else left to end with the process. Runs by itself at exit; later starts fail.
    static void shutdown();

    // Whether the worker thread is running (tests).
    static bool isRunning();
};
