// A host name looked up in the background with the C library's own resolver (getaddrinfo, which reads
// nsswitch.conf, /etc/hosts and resolv.conf as every other program does), so that a caller can learn that a name
// has no address before it loads a network library for a connection that cannot happen.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct NameLookupResult {
    std::vector<std::string> addresses; // numeric, IPv4 and IPv6, in the resolver's order, without duplicates
    std::string error;                  // the resolver's reason when there is no address
};

// Starts the lookup and returns at once. The handler runs once, on the lookup's own thread, when the resolver
// answers; a lookup whose resolver never answers never calls it (the caller keeps its own time-out). False, and
// no call, when the lookup cannot be started.
bool lookUpNameInBackground(const std::string& name, std::function<void(NameLookupResult)> handler);

// The text is an IPv4 or IPv6 address rather than a name (nothing to look up).
bool isNumericHost(std::string_view host);

} // namespace host
