// The online update of the device record: the request with its deadline, the answer applied on the waiting thread
// (or, after the deadline, handed to the window), and the last valid answer kept in the user's cache folder for the
// launches that find the network slow or absent.
#include "deviceBase.h"
#include "DeviceRecords.h"

#include "dispatch/dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSData.h"
#include "foundation/NSDataWriting.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/NSURLSession.h"
#include "foundation/Settings.h"
#include "host/DebugLog.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using devicerecords::findOwnRecord;
using devicerecords::recordsOf;

namespace {

// Failures that say the network is slow or absent, rather than that the server answered badly: the cached answer
// may serve then.
bool networkUnreachable(const NSError& error) {
    return error.code == NSURLErrorCannotFindHost || error.code == NSURLErrorCannotConnectToHost ||
           error.code == NSURLErrorTimedOut || error.code == NSURLErrorNetworkConnectionLost;
}

std::string secondsText(std::chrono::milliseconds duration) {
    return NSString::stringWithFormat("%.1f", static_cast<double>(duration.count()) / 1000.0);
}

} // namespace

// What the update request hands to the launch that waits for it, and to the window after the deadline. The
// completion never touches the probe object itself, which may be gone by the time a late answer arrives.
struct deviceBase::UpdateExchange {
    std::mutex mutex;
    std::condition_variable ended;
    bool answered = false;  // the request has ended, one way or another
    bool abandoned = false; // the launch stopped waiting
    bool unreachable = false;
    std::optional<nlohmann::json> document;     // a parsed answer
    std::function<void(nlohmann::json)> late;   // runs on the main thread
    std::optional<nlohmann::json> lateDocument; // arrived after the deadline, before a handler was set
};

std::filesystem::path deviceBase::answerCacheFile(const std::string& identifier) {
    const auto folder = Settings::userCacheDirectory();
    if (folder.empty()) return {};
    return folder / ("device-" + toMD5(identifier) + ".json");
}

std::optional<nlohmann::json> deviceBase::readCachedRecord(const std::string& identifier) {
    const auto file = answerCacheFile(identifier);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    // The same limit, parser and filter as an answer from the network.
    const auto content = NSData::dataWithContentsOfFile(file, NSURLSession::maximumBodyBytes);
    if (!content) return std::nullopt;
    auto json = NSJSONSerialization::JSONObjectWithData(*content, NSJSONReadingNone, nullptr, recordsOf({identifier}));
    if (!json) return std::nullopt;
    // Only the record of this very device: a cache written for another identifier is no record here.
    const nlohmann::json* record = findOwnRecord(*json, identifier);
    if (!record) {
        debugLog([&] {
            return "device record: the cached answer " + file.string() + " holds no record of \"" + identifier + "\"";
        });
        return std::nullopt;
    }
    return *record;
}

bool deviceBase::applyCachedRecord() {
    const std::string identifier = deviceIdentifier();
    auto record = readCachedRecord(identifier);
    if (!record) return false;
    populateDeviceStringWithJSON_forDeviceIdentifier(*record, identifier);
    recordSource_ = "cached";
    return true;
}

void deviceBase::setLateRecordHandler(std::function<void()> handler) {
    if (!exchange_) return;
    auto apply = [this, handler = std::move(handler)](nlohmann::json document) {
        populateDeviceStringWithJSON_forDeviceIdentifier(document, deviceIdentifier());
        completeWithMachineFacts();
        recordSource_ = "answer";
        NSLog("Device record: the update answer arrived after the launch and now serves");
        if (handler) handler();
    };
    std::optional<nlohmann::json> waiting;
    {
        std::lock_guard lock(exchange_->mutex);
        exchange_->late = apply;
        waiting = std::move(exchange_->lateDocument);
        exchange_->lateDocument.reset();
    }
    if (waiting) apply(std::move(*waiting));
}

void deviceBase::requestUpdate(std::chrono::milliseconds deadline) {
    const auto bundleVersion = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");
    const std::string digest = toMD5(deviceIdentifier());
    const auto buildNumber = getOSBuildNumber();
    // The host is a setting and may carry a port ("127.0.0.1:8443"); it is not part of the format.
    const std::string host = Settings::shared().text("updateHost", "update.tavrin.example");
    const std::string request = "https://" + host + "/tavrinios/" +
                                NSString::stringWithFormat("?idstr=%@&b=%@&k=%@", digest, bundleVersion, buildNumber);
    const auto encoded =
        stringByAddingPercentEncodingWithAllowedCharacters(request, NSCharacterSet::URLFragmentAllowedCharacterSet());
    const auto url = encoded ? NSURL::URLWithString(*encoded) : std::nullopt;
    if (!url) {
        NSLog("Error: %@", "The update address is not a valid URL: " + request);
        return;
    }

    auto exchange = std::make_shared<UpdateExchange>();
    exchange_ = exchange;
    const std::string identifier = deviceIdentifier();
    auto task = NSURLSession::sharedSession().dataTaskWithURL(
        *url, [exchange, identifier, keep = recordsOf({identifier})](const std::optional<std::string>& data,
                                                                     const std::optional<NSHTTPURLResponse>& response,
                                                                     const std::optional<NSError>& error) {
            std::optional<nlohmann::json> document;
            bool unreachable = false;
            try {
                if (error) {
                    NSLog("Error: %@", error->localizedDescription());
                    unreachable = networkUnreachable(*error);
                } else if (const long status = response ? response->statusCode : 0; status < 200 || status > 299) {
                    // Only a successful answer is a record: an error page is not, even when it happens to be JSON.
                    NSLog("Error: %@", "The update server answered with HTTP status " + std::to_string(status));
                } else {
                    NSError parseError;
                    document = NSJSONSerialization::JSONObjectWithData(data.value_or(""), NSJSONReadingNone,
                                                                       &parseError, keep);
                    if (!document) NSLog("JSON Parsing Error: %@", parseError.localizedDescription());
                }
                // A valid answer is kept for the launches that find the network slow or absent: the record alone,
                // written whole or not at all.
                if (const nlohmann::json* record = document ? findOwnRecord(*document, identifier) : nullptr) {
                    if (const auto file = answerCacheFile(identifier); !file.empty()) {
                        std::error_code ec;
                        std::filesystem::create_directories(file.parent_path(), ec);
                        NSDataWriteToFileAtomically(file, record->dump(), NSDataWritingOptions{.permissions = 0600});
                    }
                }
            } catch (const std::exception& e) {
                // Out of memory while reading the answer: launch goes on with what it has.
                NSLog("Error: %@", e.what());
                document.reset();
            }
            std::unique_lock lock(exchange->mutex);
            if (!exchange->abandoned) {
                exchange->answered = true;
                exchange->unreachable = unreachable;
                exchange->document = std::move(document);
                exchange->ended.notify_all();
                return;
            }
            // After the deadline: the window takes the record in place when it has asked for it.
            if (!document) return;
            if (auto late = exchange->late) {
                lock.unlock();
                dispatch_async(dispatch_get_main_queue(),
                               [late, document = std::move(*document)]() mutable { late(std::move(document)); });
            } else {
                exchange->lateDocument = std::move(document);
            }
        });
    task->resume();

    std::optional<nlohmann::json> document;
    bool answered = false;
    bool unreachable = false;
    {
        std::unique_lock lock(exchange->mutex);
        answered = exchange->ended.wait_for(lock, deadline, [&] { return exchange->answered; });
        if (!answered) exchange->abandoned = true;
        unreachable = exchange->unreachable;
        document = std::move(exchange->document);
    }
    if (document) {
        try {
            populateDeviceStringWithJSON_forDeviceIdentifier(*document, identifier);
            recordSource_ = "answer";
        } catch (const std::exception& e) {
            // Out of memory while applying the answer: the values applied so far stay, launch goes on.
            NSLog("Error: %@", e.what());
        }
        return;
    }
    if (answered && !unreachable) return; // the server answered badly: said so above; the bundled record serves
    const bool cached = applyCachedRecord();
    if (answered) {
        if (cached) NSLog("Device record: the update server cannot be reached; the cached answer serves");
        return;
    }
    NSLog("Device record: no answer within %@ s; the %@ serves", secondsText(deadline),
          std::string(cached ? "cached answer" : "bundled record"));
}
