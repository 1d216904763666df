// Background name lookups on getaddrinfo_a with a thread notification: the C library runs the lookup on a helper
// thread of its own and calls back on another; nothing here waits.
#include "NameLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace host {
namespace {

// Everything the C library reads while the lookup runs; freed by the notification.
struct Lookup {
    std::string name;
    addrinfo hints{};
    gaicb request{};
    gaicb* list[1] = {&request};
    sigevent notification{};
    std::function<void(NameLookupResult)> handler;
};

// The lookups still running. A resolver that never answers keeps its lookup to the end of the process; listed
// here, it stays reachable rather than lost.
std::mutex& runningMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<Lookup*>& running() {
    static auto* lookups = new std::set<Lookup*>;
    return *lookups;
}

std::string numericAddress(const addrinfo& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    if (entry.ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr, text, sizeof text);
    else if (entry.ai_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr, text, sizeof text);
    return text;
}

void lookupAnswered(sigval value) {
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(value.sival_ptr));
    {
        std::lock_guard lock(runningMutex());
        running().erase(lookup.get());
    }
    NameLookupResult result;
    const int status = gai_error(&lookup->request);
    if (status == 0) {
        for (const addrinfo* entry = lookup->request.ar_result; entry; entry = entry->ai_next) {
            std::string address = numericAddress(*entry);
            if (!address.empty() &&
                std::find(result.addresses.begin(), result.addresses.end(), address) == result.addresses.end())
                result.addresses.push_back(std::move(address));
        }
        freeaddrinfo(lookup->request.ar_result);
        if (result.addresses.empty()) result.error = "no address";
    } else {
        result.error = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    }
    lookup->handler(std::move(result));
}

} // namespace

bool lookUpNameInBackground(const std::string& name, std::function<void(NameLookupResult)> handler) {
    auto lookup = std::make_unique<Lookup>();
    lookup->name = name;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    lookup->handler = std::move(handler);
    lookup->notification.sigev_notify = SIGEV_THREAD;
    lookup->notification.sigev_notify_function = lookupAnswered;
    lookup->notification.sigev_value.sival_ptr = lookup.get();
    std::lock_guard lock(runningMutex());
    if (getaddrinfo_a(GAI_NOWAIT, lookup->list, 1, &lookup->notification) != 0) return false;
    running().insert(lookup.release()); // the notification frees it
    return true;
}

bool isNumericHost(std::string_view host) {
    const std::string text(host);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace host
