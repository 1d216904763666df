// The URL loader on libcurl: transfers run on the network worker, completions on the session's serial queue.
#include "NSURLSession.h"

#include "NSBundle.h"
#include "Settings.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "TrustedCertificates.h"

#include "NetworkWorker.h"

#include <atomic>
#include <mutex>

// The delegate queue is a thread with a run loop of its own (foundation's own threads: the session sits below
// dispatch and does not use it).
struct NSURLSession::Impl {
    // Never destroyed: a transfer still running when its session goes posts its completion here.
    NSThread* delegateThread = nullptr;
    std::once_flag queueOnce;

    NSRunLoop* queue() {
        std::call_once(queueOnce, [this] {
            delegateThread = new NSThread([] { NSRunLoop::currentRunLoop().run(); });
            delegateThread->setName("NSURLSession delegate queue");
            delegateThread->start();
            // Wait until the queue's loop serves blocks, so that every later post from a transfer thread finds it
            // fully set up (and the thread checker sees that order).
            delegateThread->runLoop().performBlockAndWait([] {});
        });
        return &delegateThread->runLoop();
    }
};

namespace {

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

Outcome failure(long code, std::string description) {
    return Outcome{std::nullopt, std::nullopt, NSError{NSURLErrorDomain, code, std::move(description)}};
}

// One GET on the network worker; its outcome goes to the session's queue.
class DataTransfer : public NetworkTransfer {
public:
    DataTransfer(CurlEasy easy, std::string url, NSRunLoop* queue, NSURLSession::DataTaskCompletion completion)
        : NetworkTransfer(std::move(easy)), url_(std::move(url)), queue_(queue), completion_(std::move(completion)) {
        const std::string caFile = Settings::shared().text("caFile");
        const std::string version =
            NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
        userAgent_ = "Tavrin/" + version;
        const long timeout = static_cast<long>(Settings::shared().requestTimeout().count());

        CurlEasy& h = this->easy();
        h.set(CURLOPT_URL, url_.c_str());
        h.set(CURLOPT_HTTPGET, 1L);
        h.set(CURLOPT_NOSIGNAL, 1L);
        h.set(CURLOPT_ERRORBUFFER, errorText_);
        h.set(CURLOPT_USERAGENT, userAgent_.c_str());
        // HTTPS only, also after a redirect; certificates and host names are always checked.
        h.set(CURLOPT_PROTOCOLS_STR, "https");
        h.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        h.set(CURLOPT_FOLLOWLOCATION, 1L);
        h.set(CURLOPT_MAXREDIRS, 10L);
        h.set(CURLOPT_SSL_VERIFYPEER, 1L);
        h.set(CURLOPT_SSL_VERIFYHOST, 2L);
        caFile_ = caFile;
        trusted_ = caFile.empty() ? TrustedCertificatesSystemFile().string() : caFile;
        h.set(CURLOPT_CAINFO, trusted_.c_str());
        h.set(CURLOPT_TIMEOUT_MS, timeout);
        h.set(CURLOPT_CONNECTTIMEOUT_MS, timeout);
        // A declared length over the limit ends the transfer before the body; an undeclared one is cut while
        // writing.
        h.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(NSURLSession::maximumBodyBytes));
        h.set(CURLOPT_WRITEFUNCTION, collectBody);
        h.set(CURLOPT_WRITEDATA, this);
    }

    void finished(CURLcode code) override {
        auto outcome = std::make_shared<Outcome>(result(code));
        queue_->performBlock([outcome, completion = std::move(completion_)] {
            if (completion) completion(outcome->data, outcome->response, outcome->error);
        });
    }

    // When the transfer cannot even start.
    static void fail(NSRunLoop* queue, NSURLSession::DataTaskCompletion completion, std::string reason) {
        auto outcome = std::make_shared<Outcome>(failure(NSURLErrorUnknown, std::move(reason)));
        queue->performBlock([outcome, completion = std::move(completion)] {
            if (completion) completion(outcome->data, outcome->response, outcome->error);
        });
    }

private:
    static size_t collectBody(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<DataTransfer*>(user);
        const size_t bytes = size * count;
        if (transfer.body_.size() + bytes > NSURLSession::maximumBodyBytes) {
            transfer.tooLarge_ = true;
            return 0; // ends the transfer at once
        }
        transfer.body_.append(data, bytes);
        return bytes;
    }

    Outcome result(CURLcode code) {
        if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
            return failure(NSURLErrorDataLengthExceedsMaximum,
                           "The response is larger than the limit of " +
                               std::to_string(NSURLSession::maximumBodyBytes >> 20) + " MiB");
        if (code != CURLE_OK && caFile_.empty() &&
            (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION) &&
            !TrustedCertificatesSystemFilePresent())
            return failure(errorCodeFor(code), std::string(kNoTrustedCertificatesMessage));
        if (code != CURLE_OK) return failure(errorCodeFor(code), easy().errorText(code, errorText_));
        NSHTTPURLResponse response;
        easy().info(CURLINFO_RESPONSE_CODE, &response.statusCode);
        char* effective = nullptr;
        easy().info(CURLINFO_EFFECTIVE_URL, &effective);
        response.URL = effective ? effective : url_;
        return Outcome{std::move(body_), std::move(response), std::nullopt};
    }

    std::string url_;
    std::string userAgent_;
    std::string caFile_;
    std::string trusted_;
    NSRunLoop* queue_;
    NSURLSession::DataTaskCompletion completion_;
    std::string body_;
    bool tooLarge_ = false;
    char errorText_[CURL_ERROR_SIZE] = {};
};

class DataTask : public NSURLSessionDataTask {
public:
    DataTask(std::string url, NSRunLoop* queue, NSURLSession::DataTaskCompletion completion)
        : url_(std::move(url)), queue_(queue), completion_(std::move(completion)) {}

    void resume() override {
        if (started_.exchange(true)) return;
        std::string reason;
        auto easy = CurlEasy::create(&reason);
        if (!easy) {
            DataTransfer::fail(queue_, std::move(completion_), "The URL loader could not start a transfer: " + reason);
            return;
        }
        auto completion = completion_;
        if (auto refused = NetworkWorker::start(
                std::make_unique<DataTransfer>(std::move(*easy), url_, queue_, std::move(completion_))))
            DataTransfer::fail(queue_, std::move(completion), "The URL loader could not start a transfer: " + *refused);
    }

private:
    std::string url_;
    NSRunLoop* queue_;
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
