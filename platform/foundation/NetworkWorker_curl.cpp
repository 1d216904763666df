// The network worker: one thread, one libcurl multi handle, woken by curl_multi_wakeup when a transfer arrives or
// the process ends.
#include "NetworkWorker.h"

#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Worker {
public:
    std::optional<std::string> start(std::unique_ptr<NetworkTransfer> transfer) {
        std::lock_guard lock(mutex_);
        if (stopping_) return std::string("The network worker has ended");
        if (!multi_) {
            curl_ = &transfer->easy().library();
            multi_ = curl_->multi_init();
            if (!multi_) return std::string("libcurl gave no multi handle");
            thread_ = std::thread([this] { run(); });
        }
        pending_.push_back(std::move(transfer));
        curl_->multi_wakeup(multi_);
        return std::nullopt;
    }

    void shutdown() {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        if (!thread_.joinable()) return;
        curl_->multi_wakeup(multi_);
        const bool ended = ended_.wait_for(lock, NetworkWorker::shutdownWait, [this] { return threadEnded_; });
        lock.unlock();
        // A worker still inside libcurl (a name being resolved, a server's reply awaited by a blocking step) is
        // left to the end of the process rather than holding the exit up.
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

    bool isRunning() {
        std::lock_guard lock(mutex_);
        return thread_.joinable() && !threadEnded_;
    }

private:
    void run() {
        // A peer that closes the connection while it is written to raises SIGPIPE on the writing thread; blocked
        // here, the write fails with EPIPE and the transfer ends with an error instead of the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        std::map<CURL*, std::unique_ptr<NetworkTransfer>> active;
        while (true) {
            std::vector<std::unique_ptr<NetworkTransfer>> arrived;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                arrived.swap(pending_);
            }
            for (auto& transfer : arrived) {
                CURL* handle = transfer->easy().handle();
#if LIBCURL_VERSION_NUM >= 0x075700
                // Removing a transfer at exit must not wait for a name being resolved.
                transfer->easy().set(CURLOPT_QUICK_EXIT, 1L);
#endif
                if (curl_->multi_add_handle(multi_, handle) != CURLM_OK) {
                    transfer->finished(CURLE_FAILED_INIT);
                    continue;
                }
                active.emplace(handle, std::move(transfer));
            }
            int running = 0;
            curl_->multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_->multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* handle = message->easy_handle;
                const CURLcode code = message->data.result;
                curl_->multi_remove_handle(multi_, handle);
                auto it = active.find(handle);
                if (it == active.end()) continue;
                auto transfer = std::move(it->second);
                active.erase(it);
                transfer->finished(code);
            }
            curl_->multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (auto& [handle, transfer] : active) curl_->multi_remove_handle(multi_, handle);
        active.clear();
        {
            std::lock_guard lock(mutex_);
            pending_.clear();
        }
        curl_->multi_cleanup(multi_);
        std::lock_guard lock(mutex_);
        multi_ = nullptr;
        threadEnded_ = true;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    const CurlLibrary* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::vector<std::unique_ptr<NetworkTransfer>> pending_;
    bool stopping_ = false;
    bool threadEnded_ = false;
};

Worker& worker() {
    // Never freed: a worker left inside libcurl at exit still finds its state.
    static auto* instance = new Worker;
    static struct JoinAtExit {
        ~JoinAtExit() { instance->shutdown(); }
    } joinAtExit;
    return *instance;
}

} // namespace

std::optional<std::string> NetworkWorker::start(std::unique_ptr<NetworkTransfer> transfer) {
    return worker().start(std::move(transfer));
}

void NetworkWorker::shutdown() { worker().shutdown(); }

bool NetworkWorker::isRunning() { return worker().isRunning(); }
