#pragma once

#include <string>

#include "db/DatabaseErrors.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

// Where a database server is, for messages: never the connection string, so never its
// password.
struct ServerPlace {
    std::string host;  // a host name or address, or a socket folder (starting with "/" or "@")
    std::string port;
    std::string database;

    // "the database server db1 (port 5432, database "site")", or for a socket "the
    // database server on this computer (socket folder /run/postgresql, port 5432, ...)".
    std::string Text() const;
};

// The failures of a database server, numbered like the file's (see Database) and told in
// plain words with the server's place.

// What is known of a connection attempt that failed, in forms that do not change with the
// language of libpq's messages: its own time limit ran out, the SQLSTATE the server refused
// it with, whether the server asked for a password that was not there, and libpq's text,
// in which a socket's error is found by the system's own words for it.
struct ConnectAttempt {
    bool timedOut = false;
    std::string sqlState;       // the server's, when it refused the connection
    std::string serverMessage;  // the server's words for it (in the server's language)
    bool needsPassword = false;
    bool usedPassword = false;
    std::string user;
    std::string libpqMessage;
    // A host name that could not be looked up (libpq was then not asked): getaddrinfo's code
    // for why, or `timedOut` when no answer came in time.
    std::string lookupHost;
    int lookupError = 0;
};

// The SQLSTATE and the server's words of the last server error in a libpq message written
// with the verbose error verbosity ("FATAL:  28P01: password authentication failed ...").
// Both empty when the message holds none.
void ServerErrorIn(const std::string& verboseMessage, std::string& sqlState,
                   std::string& serverMessage);

// A connection attempt that failed: a host name not known or not looked up in time, refused
// (or no server at the socket), timed out, authentication failed, no such user or database, unknown
// host, the server starting or stopping, no free connection slot.
RuntimeError ConnectFailure(const ServerPlace& place, const ConnectAttempt& attempt,
                            int connectTimeoutSeconds);

// True for the SQLSTATE classes that mean the session is over: the connection broke (08) or
// the server ended it (57P: an administrator, a shutdown or restart, a crash).
bool MeansConnectionLost(const std::string& sqlState);

// A statement the server refused, from its SQLSTATE and message: no such table or other
// SQL errors, its statement timeout, locked by another program, read-only, no permission,
// the server shutting down.
RuntimeError StatementFailure(const ServerPlace& place, const std::string& sqlState,
                              const std::string& message, int statementTimeoutMs);

// The connection broke during a statement (the server went away).
RuntimeError ConnectionLost(const ServerPlace& place, const std::string& message);

// The server gave no answer at all within the time the program waits for one.
RuntimeError NoAnswer(const ServerPlace& place, int waitedMs);

// A COMMIT of a transaction that is gone: a statement in it failed (the transaction was
// rolled back then), or its connection was lost (`connectionLost`). Nothing of it was stored.
RuntimeError TransactionRolledBack(const ServerPlace& place, bool connectionLost);

// A COMMIT was sent and then the connection broke or the server stopped answering (`cause`):
// the transaction's work may or may not have been stored.
OutcomeUnknown CommitOutcomeUnknown(const RuntimeError& cause);

// A change was sent and then the connection broke or the server stopped answering (`cause`,
// one of the two above), so it may or may not have been stored: says so, and how to look.
OutcomeUnknown UnknownOutcome(const RuntimeError& cause);

}  // namespace tarnbeck::db
