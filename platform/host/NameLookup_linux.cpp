// Background name lookups: getaddrinfo on a thread of their own, which calls the handler once the resolver has
// answered; nothing here waits. A resolver that never answers keeps its thread blocked to the end of the process.
#include "NameLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace host {
namespace {

std::string numericAddress(const addrinfo& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    if (entry.ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr, text, sizeof text);
    else if (entry.ai_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr, text, sizeof text);
    return text;
}

void lookUp(const std::string& name, const std::function<void(NameLookupResult)>& handler) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &answer);
    NameLookupResult result;
    if (status == 0) {
        for (const addrinfo* entry = answer; entry; entry = entry->ai_next) {
            std::string address = numericAddress(*entry);
            if (!address.empty() &&
                std::find(result.addresses.begin(), result.addresses.end(), address) == result.addresses.end())
                result.addresses.push_back(std::move(address));
        }
        freeaddrinfo(answer);
        if (result.addresses.empty()) result.error = "no address";
    } else {
        result.error = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    }
    handler(std::move(result));
}

} // namespace

bool lookUpNameInBackground(const std::string& name, std::function<void(NameLookupResult)> handler) {
    try {
        std::thread(lookUp, name, std::move(handler)).detach();
        return true;
    } catch (const std::system_error&) {
        return false; // no thread to be had
    }
}

bool isNumericHost(std::string_view host) {
    const std::string text(host);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

} // namespace host
