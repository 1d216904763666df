// The URL loader on libcurl: transfers run on the network worker, completions on the session's serial queue.
// The host's name is looked up before libcurl is loaded, so that a request that cannot reach its host (no network,
// a name that does not exist) ends without loading libcurl and its TLS libraries; libcurl is then handed the
// addresses found, and does not ask the resolver again.
#include "NSURLSession.h"

#include "NSBundle.h"
#include "NSTimer.h"
#include "NSURL.h"
#include "Settings.h"
#include "NSRunLoop.h"
#include "NSThread.h"
#include "TrustedCertificates.h"

#include "NetworkWorker.h"

#include "host/NameLookup.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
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
    // resolved: "host:port:address,..." entries for the names already looked up; timeout: what is left of the
    // request's time.
    DataTransfer(CurlEasy easy, std::string url, NSRunLoop* queue, NSURLSession::DataTaskCompletion completion,
                 const std::vector<std::string>& resolved, std::chrono::milliseconds timeoutLeft)
        : NetworkTransfer(std::move(easy)), url_(std::move(url)), queue_(queue), completion_(std::move(completion)),
          resolved_(this->easy().library()) {
        const std::string caFile = Settings::shared().text("caFile");
        const std::string version =
            NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
        userAgent_ = "Tavrin/" + version;
        const long timeout = std::max(1L, static_cast<long>(timeoutLeft.count()));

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
        for (const auto& entry : resolved) resolved_.append(entry);
        if (resolved_.get()) h.set(CURLOPT_RESOLVE, resolved_.get());
    }

    void finished(CURLcode code) override {
        auto outcome = std::make_shared<Outcome>(result(code));
        queue_->performBlock([outcome, completion = std::move(completion_)] {
            if (completion) completion(outcome->data, outcome->response, outcome->error);
        });
    }

    // When the transfer cannot even start.
    static void fail(NSRunLoop* queue, NSURLSession::DataTaskCompletion completion, std::string reason,
                     long code = NSURLErrorUnknown) {
        auto outcome = std::make_shared<Outcome>(failure(code, std::move(reason)));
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
    CurlTextList resolved_;
};

// A proxy named in the environment resolves the host itself; libcurl reads these (the plain-HTTP one in lower
// case only).
bool proxyConfigured() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The host to look up before the transfer, when there is one: an HTTPS URL naming its host by a plain ASCII name
// (not an address), and no proxy in between.
struct LookupTarget {
    std::string host;
    int port = 443;
};

std::optional<LookupTarget> lookupTarget(const std::string& text) {
    const auto url = NSURL::URLWithString(text);
    if (!url || url->scheme() != "https" || proxyConfigured()) return std::nullopt;
    LookupTarget target{url->host(), url->port().value_or(443)};
    if (target.host.empty() || host::isNumericHost(target.host)) return std::nullopt;
    for (unsigned char c : target.host)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    return target;
}

class DataTask : public NSURLSessionDataTask {
public:
    DataTask(std::string url, NSRunLoop* queue, NSURLSession::DataTaskCompletion completion)
        : url_(std::move(url)), queue_(queue), completion_(std::move(completion)) {}

    void resume() override {
        if (started_.exchange(true)) return;
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(Settings::shared().requestTimeout());
        const auto target = lookupTarget(url_);
        if (!target) {
            startTransfer(url_, queue_, std::move(completion_), {}, timeout);
            return;
        }
        // Whichever ends first, the lookup or the request's time, settles the task; the other finds it settled.
        struct Pending {
            std::atomic<bool> settled{false};
            std::mutex mutex;
            std::shared_ptr<NSTimer> timer;
            NSURLSession::DataTaskCompletion completion;
            // The lookup settled the task: its time-out will not fire.
            void disarm() {
                std::lock_guard lock(mutex);
                if (timer) timer->invalidate();
                timer.reset();
            }
        };
        auto pending = std::make_shared<Pending>();
        pending->completion = std::move(completion_);
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(pending->mutex);
            pending->timer = NSTimer::scheduledTimerWithTimeInterval(
                static_cast<double>(timeout.count()) / 1000.0, false,
                [weak = std::weak_ptr<Pending>(pending), timeout](NSTimer&) {
                    const auto pending = weak.lock(); // gone once the lookup has answered
                    if (!pending || pending->settled.exchange(true)) return;
                    if (pending->completion)
                        pending->completion(
                            std::nullopt, std::nullopt,
                            NSError{NSURLErrorDomain, NSURLErrorTimedOut,
                                    "Resolving timed out after " + std::to_string(timeout.count()) + " milliseconds"});
                    pending->completion = nullptr;
                },
                *queue_);
        }
        const bool lookingUp =
            host::lookUpNameInBackground(target->host, [pending, target = *target, url = url_, queue = queue_, timeout,
                                                        started](host::NameLookupResult found) {
                if (pending->settled.exchange(true)) return;
                pending->disarm();
                if (found.addresses.empty()) {
                    DataTransfer::fail(queue, std::move(pending->completion), "Could not resolve host: " + target.host,
                                       NSURLErrorCannotFindHost);
                    return;
                }
                std::string entry = target.host + ":" + std::to_string(target.port) + ":";
                for (size_t i = 0; i < found.addresses.size(); ++i) {
                    const auto& address = found.addresses[i];
                    if (i) entry += ',';
                    entry += address.find(':') != std::string::npos ? "[" + address + "]" : address;
                }
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                startTransfer(url, queue, std::move(pending->completion), {entry}, timeout - spent);
            });
        if (!lookingUp && !pending->settled.exchange(true)) {
            pending->disarm();
            startTransfer(url_, queue_, std::move(pending->completion), {}, timeout);
        }
    }

private:
    static void startTransfer(const std::string& url, NSRunLoop* queue, NSURLSession::DataTaskCompletion completion,
                              const std::vector<std::string>& resolved, std::chrono::milliseconds timeout) {
        std::string reason;
        auto easy = CurlEasy::create(&reason);
        if (!easy) {
            DataTransfer::fail(queue, std::move(completion), "The URL loader could not start a transfer: " + reason);
            return;
        }
        auto kept = completion;
        if (auto refused = NetworkWorker::start(
                std::make_unique<DataTransfer>(std::move(*easy), url, queue, std::move(completion), resolved, timeout)))
            DataTransfer::fail(queue, std::move(kept), "The URL loader could not start a transfer: " + *refused);
    }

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
