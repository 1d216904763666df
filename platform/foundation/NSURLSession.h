// The shared URL-loading service. Transfers run on the network worker (NetworkWorker.h), and completion handlers run on
// the session's own queue, never on the caller's thread, so a caller may wait on a semaphore for the answer.
//
// Only HTTPS is spoken: certificates are always verified (Settings "caFile", when not empty, names the trusted
// certificates instead of the system's), redirects are followed only to HTTPS, a request ends with an error after
// Settings "requestTimeout" seconds (30 by default), and a body larger than maximumBodyBytes is a failure.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "NSError.h"
#include "NSURL.h"

// NSURLError codes that the loader reports.
enum NSURLErrorCode : long {
    NSURLErrorUnknown = -1,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};

struct NSHTTPURLResponse {
    long statusCode = 0;
    std::string URL; // after redirects
};

class NSURLSessionDataTask {
public:
    virtual ~NSURLSessionDataTask() = default;
    // Starts the transfer; a task runs once.
    virtual void resume() = 0;
};

class NSURLSession {
public:
    static constexpr size_t maximumBodyBytes = 8u << 20;

    // On success data and response are set and error is absent (whatever the HTTP status); on failure only error.
    using DataTaskCompletion =
        std::function<void(const std::optional<std::string>& data, const std::optional<NSHTTPURLResponse>& response,
                           const std::optional<NSError>& error)>;

    static NSURLSession& sharedSession();

    // A plain GET.
    std::shared_ptr<NSURLSessionDataTask> dataTaskWithURL(const NSURL& url, DataTaskCompletion completionHandler);

    struct Impl;
    NSURLSession();
    ~NSURLSession();

private:
    std::unique_ptr<Impl> impl_;
};
