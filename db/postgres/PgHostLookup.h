#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/postgres/PgSettings.h"

namespace tarnbeck::db {

// What a host name's lookup found: its addresses as numbers ("192.0.2.7", "2001:db8::7"), in
// the resolver's order, or getaddrinfo's code for why there are none.
struct HostAddresses {
    std::vector<std::string> addresses;
    int error = 0;
};

// Looks a host name up, blocking for as long as the name servers take; the system's resolver
// by default. Tests give one that never answers or answers what they need.
using NameResolver = std::function<HostAddresses(const std::string& host)>;
HostAddresses SystemResolver(const std::string& host);

// A name whose lookup failed, for the connect failure that says so.
struct LookupFailure {
    std::string host;
    int error = 0;          // getaddrinfo's code
    bool timedOut = false;  // no answer before the connection's deadline
};

// libpq looks host names up itself, blocking, whatever the connection's deadline. This looks
// the settings' host names up first (the resolver on a thread of its own, given up at
// `until`, `progress` called about every tenth of a second meanwhile) and hands libpq the
// addresses as "hostaddr" beside "host", which libpq still uses for TLS and the password
// file; a name with several addresses is listed once per address, so that libpq tries them
// in turn. Socket folders, numeric addresses and settings that give "hostaddr" already are
// left as they are. A name that cannot be looked up, or whose lookup is still going at
// `until`, is left out while another host remains.
std::optional<LookupFailure> LookUpHostNames(
    PgSettings& settings, std::optional<std::chrono::steady_clock::time_point> until,
    const std::function<void()>& progress, const NameResolver& resolver);

}  // namespace tarnbeck::db
