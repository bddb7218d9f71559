#include "db/postgres/PgHostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarnbeck::db {

namespace {

using Clock = std::chrono::steady_clock;

struct AddrInfoFree {
    void operator()(addrinfo* info) const noexcept { ::freeaddrinfo(info); }
};

// libpq's lists ("db1,db2"): split at every comma, as libpq splits them.
std::vector<std::string> ListItems(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string::npos;
         comma = list.find(',', start)) {
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(list.substr(start));
    return items;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        list += (i == 0 ? "" : ",") + items[i];
    }
    return list;
}

// A host that libpq reaches without a lookup: its default, a socket folder (an abstract
// socket's name starts with "@"), or an address written as numbers.
bool NeedsNoLookup(const std::string& host) {
    if (host.empty() || host[0] == '/' || host[0] == '@') {
        return true;
    }
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const bool numeric = ::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0;
    std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    return numeric;
}

// The lookup's result, shared by the thread that looks up and the caller, which may have
// stopped waiting for it.
struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    HostAddresses result;
};

// Starts `resolver` on a thread of its own: a resolver that never answers is left to finish
// (or not) by itself once nobody waits for it any more.
std::shared_ptr<Pending> StartLookUp(const std::string& host, const NameResolver& resolver) {
    auto pending = std::make_shared<Pending>();
    try {
        std::thread([pending, resolver, host] {
            HostAddresses result;
            try {
                result = resolver(host);
            } catch (...) {
                result = HostAddresses{};  // nothing may leave the thread
                result.error = EAI_SYSTEM;
            }
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->result = std::move(result);
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        pending->result.error = EAI_SYSTEM;
        pending->done = true;
    }
    return pending;
}

// Waits for a lookup until `until`; nothing when it has not answered by then.
std::optional<HostAddresses> AwaitLookUp(Pending& pending, std::optional<Clock::time_point> until,
                                         const std::function<void()>& progress) {
    constexpr auto ProgressSlice = std::chrono::milliseconds(100);
    std::unique_lock<std::mutex> lock(pending.mutex);
    for (;;) {
        Clock::time_point slice = Clock::now() + ProgressSlice;
        if (until && *until < slice) {
            slice = *until;
        }
        if (pending.finished.wait_until(lock, slice, [&pending] { return pending.done; })) {
            return pending.result;
        }
        if (until && Clock::now() >= *until) {
            return std::nullopt;
        }
        if (progress) {
            lock.unlock();
            progress();
            lock.lock();
        }
    }
}

// The host list libpq would use when the connection string names none: $PGHOST, unless a
// service (which may name a host of its own) or $PGHOSTADDR is given.
std::string HostList(const PgSettings& settings) {
    std::string hosts = settings.Value("host");
    if (!hosts.empty() || !settings.Value("service").empty()) {
        return hosts;
    }
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    if (!env("PGSERVICE").empty() || !env("PGHOSTADDR").empty()) {
        return {};
    }
    return env("PGHOST");
}

}  // namespace

HostAddresses SystemResolver(const std::string& host) {
    // As libpq asks: any address family, stream sockets.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    HostAddresses result;
    result.error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    const std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    for (const addrinfo* a = found; result.error == 0 && a != nullptr; a = a->ai_next) {
        char number[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, number, sizeof number, nullptr, 0,
                          NI_NUMERICHOST) != 0) {
            continue;
        }
        bool seen = false;
        for (const std::string& address : result.addresses) {
            seen = seen || address == number;
        }
        if (!seen) {
            result.addresses.emplace_back(number);
        }
    }
    if (result.error == 0 && result.addresses.empty()) {
        result.error = EAI_NODATA;
    }
    return result;
}

std::optional<LookupFailure> LookUpHostNames(PgSettings& settings,
                                             std::optional<Clock::time_point> until,
                                             const std::function<void()>& progress,
                                             const NameResolver& resolver) {
    if (!settings.Value("hostaddr").empty()) {
        return std::nullopt;  // the string says where: libpq looks nothing up
    }
    const std::vector<std::string> hosts = ListItems(HostList(settings));
    bool anyName = false;
    for (const std::string& host : hosts) {
        anyName = anyName || !NeedsNoLookup(host);
    }
    if (!anyName) {
        return std::nullopt;
    }
    // A port for each host goes with each of its addresses; a single one serves them all.
    const std::vector<std::string> ports = ListItems(settings.Value("port"));
    const bool portPerHost = ports.size() > 1;
    if (portPerHost && ports.size() != hosts.size()) {
        return std::nullopt;  // libpq refuses the string and says why
    }

    // Every name is looked up at once, so that each has the whole time, however many there
    // are and whichever of them the name servers leave unanswered.
    std::vector<std::shared_ptr<Pending>> lookups(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (!NeedsNoLookup(hosts[i])) {
            lookups[i] = StartLookUp(hosts[i], resolver ? resolver : NameResolver(SystemResolver));
        }
    }
    std::vector<std::string> hostItems;
    std::vector<std::string> addressItems;
    std::vector<std::string> portItems;
    std::optional<LookupFailure> firstFailure;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string& host = hosts[i];
        std::vector<std::string> addresses{""};  // empty: libpq takes the host as it is
        if (lookups[i]) {
            const std::optional<HostAddresses> found = AwaitLookUp(*lookups[i], until, progress);
            if (!found || found->error != 0 || found->addresses.empty()) {
                if (!firstFailure) {
                    firstFailure = found ? LookupFailure{host, found->error, false}
                                         : LookupFailure{host, EAI_AGAIN, true};
                }
                continue;
            }
            addresses = found->addresses;
        }
        for (const std::string& address : addresses) {
            hostItems.push_back(host);
            addressItems.push_back(address);
            if (portPerHost) {
                portItems.push_back(ports[i]);
            }
        }
    }
    if (hostItems.empty()) {
        return firstFailure;
    }
    settings.Set("host", Joined(hostItems));
    settings.Set("hostaddr", Joined(addressItems));
    if (portPerHost) {
        settings.Set("port", Joined(portItems));
    }
    return std::nullopt;
}

}  // namespace tarnbeck::db
