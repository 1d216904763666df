// The URL loader on libcurl: one worker thread per transfer, completions on the session's serial queue.
#include "NSURLSession.h"

#include "NSBundle.h"
#include "Settings.h"
#include "TrustedCertificates.h"
#include "dispatch/dispatch.h"

#include <curl/curl.h>

#include <cmath>
#include <csignal>
#include <pthread.h>
#include <mutex>
#include <thread>

struct NSURLSession::Impl {
    dispatch_queue_t delegateQueue = nullptr;
    std::once_flag queueOnce;

    dispatch_queue_t queue() {
        std::call_once(queueOnce, [this] {
            delegateQueue = dispatch_queue_create("NSURLSession delegate queue");
            // Wait until the queue's loop serves blocks, so that every later post from a transfer thread finds it
            // fully set up (and the thread checker sees that order).
            dispatch_sync(delegateQueue, [] {});
        });
        return delegateQueue;
    }
};

namespace {

struct CurlHandle {
    CURL* handle = curl_easy_init();
    ~CurlHandle() {
        if (handle) curl_easy_cleanup(handle);
    }
};

struct Transfer {
    std::string body;
    bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer.body.size() + bytes > NSURLSession::maximumBodyBytes) {
        transfer.tooLarge = true;
        return 0; // ends the transfer at once
    }
    transfer.body.append(data, bytes);
    return bytes;
}

long requestTimeoutMilliseconds() {
    double seconds = Settings::shared().number("requestTimeout", 30);
    if (!std::isfinite(seconds) || seconds <= 0) seconds = 30;
    seconds = std::min(seconds, 86400.0);
    return std::max(1L, static_cast<long>(seconds * 1000));
}

long errorCodeFor(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return NSURLErrorUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED: return NSURLErrorDataLengthExceedsMaximum;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return NSURLErrorSecureConnectionFailed;
    default: return NSURLErrorUnknown;
    }
}

struct Outcome {
    std::optional<std::string> data;
    std::optional<NSHTTPURLResponse> response;
    std::optional<NSError> error;
};

Outcome perform(const std::string& url) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    auto failure = [](long code, std::string description) {
        return Outcome{std::nullopt, std::nullopt, NSError{NSURLErrorDomain, code, std::move(description)}};
    };
    CurlHandle curl;
    if (!curl.handle) return failure(NSURLErrorUnknown, "The URL loader could not start a transfer");

    Transfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    const long timeout = requestTimeoutMilliseconds();
    const std::string caFile = Settings::shared().text("caFile");
    const std::string version =
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
    const std::string userAgent = "Tavrin/" + version;

    CURL* h = curl.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
    // HTTPS only, also after a redirect; certificates and host names are always checked.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string trusted = caFile.empty() ? TrustedCertificatesSystemFile().string() : caFile;
    curl_easy_setopt(h, CURLOPT_CAINFO, trusted.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // A declared length over the limit ends the transfer before the body; an undeclared one is cut while writing.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(NSURLSession::maximumBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return failure(NSURLErrorDataLengthExceedsMaximum, "The response is larger than the limit of " +
                                                               std::to_string(NSURLSession::maximumBodyBytes >> 20) +
                                                               " MiB");
    if (code != CURLE_OK) {
        std::string description = errorText[0] ? errorText : curl_easy_strerror(code);
        while (!description.empty() && (description.back() == '\n' || description.back() == ' '))
            description.pop_back();
        if (caFile.empty() && (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION) &&
            !TrustedCertificatesSystemFilePresent())
            description = kNoTrustedCertificatesMessage;
        return failure(errorCodeFor(code), description);
    }
    NSHTTPURLResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.statusCode);
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    response.URL = effective ? effective : url;
    return Outcome{std::move(transfer.body), std::move(response), std::nullopt};
}

class DataTask : public NSURLSessionDataTask {
public:
    DataTask(std::string url, dispatch_queue_t queue, NSURLSession::DataTaskCompletion completion)
        : url_(std::move(url)), queue_(queue), completion_(std::move(completion)) {}

    void resume() override {
        if (started_.exchange(true)) return;
        std::thread([url = url_, queue = queue_, completion = completion_] {
            // A peer that closes the connection while TLS writes to it raises SIGPIPE on the writing thread;
            // blocked here, the write fails with EPIPE and the transfer ends with an error instead of the process.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            auto outcome = std::make_shared<Outcome>(perform(url));
            dispatch_async(queue, [outcome, completion] {
                if (completion) completion(outcome->data, outcome->response, outcome->error);
            });
        }).detach();
    }

private:
    std::string url_;
    dispatch_queue_t queue_;
    NSURLSession::DataTaskCompletion completion_;
    std::atomic<bool> started_{false};
};

} // namespace

NSURLSession::NSURLSession() : impl_(std::make_unique<Impl>()) {}
NSURLSession::~NSURLSession() = default;

NSURLSession& NSURLSession::sharedSession() {
    static auto* session = new NSURLSession; // lives until the process ends, like its queue
    return *session;
}

std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(const NSURL& url,
                                                                    DataTaskCompletion completionHandler) {
    return std::make_shared<DataTask>(url.absoluteString(), impl_->queue(), std::move(completionHandler));
}
