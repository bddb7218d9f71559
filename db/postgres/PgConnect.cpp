#include "db/postgres/PgConnect.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseErrors.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgWait.h"

namespace tarnbeck::db {

namespace {

using Clock = std::chrono::steady_clock;

// The connect timeout the attempt uses, as libpq resolved it.
int ConnectTimeoutSeconds(PGconn* conn) {
    int seconds = DefaultConnectTimeoutSeconds;
    if (PQconninfoOption* used = PQconninfo(conn)) {
        for (const PQconninfoOption* option = used; option->keyword != nullptr; ++option) {
            if (std::string(option->keyword) == "connect_timeout" && option->val != nullptr &&
                option->val[0] != '\0') {
                seconds = std::atoi(option->val);
            }
        }
        PQconninfoFree(used);
    }
    return seconds;
}

// The connect timeout before libpq is asked: the string's, or the environment's.
int ConnectTimeoutSeconds(const PgSettings& settings) {
    std::string value = settings.Value("connect_timeout");
    if (value.empty()) {
        const char* env = std::getenv("PGCONNECT_TIMEOUT");
        value = env != nullptr ? env : "";
    }
    return value.empty() ? DefaultConnectTimeoutSeconds : std::atoi(value.c_str());
}

std::optional<Clock::time_point> Deadline(Clock::time_point started, int timeoutSeconds) {
    if (timeoutSeconds <= 0) {
        return std::nullopt;
    }
    return started + std::chrono::seconds(timeoutSeconds);
}

std::string TextOr(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

PgConn ConnectToServer(PgSettings& settings, ServerPlace& place,
                       const std::function<void()>& progress, const PasswordPrompt& prompt,
                       const NameResolver& resolver) {
    const Clock::time_point started = Clock::now();
    // libpq would look the names up inside its first call, blocking without a limit.
    PgSettings resolved = settings;
    const int lookupTimeoutSeconds = ConnectTimeoutSeconds(settings);
    if (const std::optional<LookupFailure> failure = LookUpHostNames(
            resolved, Deadline(started, lookupTimeoutSeconds), progress, resolver)) {
        ConnectAttempt attempt;
        attempt.timedOut = failure->timedOut;
        attempt.lookupHost = failure->host;
        attempt.lookupError = failure->error;
        throw ConnectFailure(place, attempt, lookupTimeoutSeconds);
    }

    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (std::size_t i = 0; i < resolved.keywords.size(); ++i) {
        keywords.push_back(resolved.keywords[i].c_str());
        values.push_back(resolved.values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    PgConn conn(PQconnectStartParams(keywords.data(), values.data(), 0));
    if (!conn) {
        throw RuntimeError(dberr::CantReach,
                           "Out of memory while connecting to " + place.Text() + ".");
    }
    // The server's refusal then carries its SQLSTATE in the message, the one part of it
    // that does not change with the language.
    PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    // One deadline for the lookup and the connection (a service file may set another),
    // unless the lookup took all of it on a name it then left out for the hosts that remain:
    // they get their own time to connect, as libpq gives each host.
    Clock::time_point connectFrom = started;
    if (const std::optional<Clock::time_point> lookupUntil =
            Deadline(started, lookupTimeoutSeconds);
        lookupUntil && Clock::now() >= *lookupUntil) {
        connectFrom = Clock::now();
    }
    const int timeoutSeconds = ConnectTimeoutSeconds(conn.get());
    const std::optional<Clock::time_point> until = Deadline(connectFrom, timeoutSeconds);

    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (PQstatus(conn.get()) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
            if (!WaitForSocket(PQsocket(conn.get()), state == PGRES_POLLING_WRITING, until,
                               progress)) {
                timedOut = true;
                break;
            }
        }
        state = PQconnectPoll(conn.get());
    }

    ServerPlace tried;
    tried.host = TextOr(PQhost(conn.get()));
    tried.port = TextOr(PQport(conn.get()));
    tried.database = TextOr(PQdb(conn.get()));
    if (!tried.host.empty() || !tried.port.empty()) {
        place = tried;
    }
    const bool failed =
        timedOut || state != PGRES_POLLING_OK || PQstatus(conn.get()) != CONNECTION_OK;
    if (failed && !timedOut && prompt && PQconnectionNeedsPassword(conn.get()) != 0) {
        const std::optional<std::string> password = prompt(TextOr(PQuser(conn.get())));
        if (password && !password->empty()) {  // a password given: not asked for again
            settings.Set("password", *password);
            return ConnectToServer(settings, place, progress, {}, resolver);
        }
    }
    if (failed) {
        ConnectAttempt attempt;
        attempt.timedOut = timedOut;
        attempt.libpqMessage = TextOr(PQerrorMessage(conn.get()));
        ServerErrorIn(attempt.libpqMessage, attempt.sqlState, attempt.serverMessage);
        attempt.needsPassword = PQconnectionNeedsPassword(conn.get()) != 0;
        attempt.usedPassword = PQconnectionUsedPassword(conn.get()) != 0;
        attempt.user = TextOr(PQuser(conn.get()));
        throw ConnectFailure(place, attempt, timeoutSeconds);
    }
    PQsetErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
    return conn;
}

}  // namespace tarnbeck::db
