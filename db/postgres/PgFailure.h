#pragma once

#include <string>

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

// A connection attempt that failed, from libpq's message: refused (or no server at the
// socket), timed out, authentication failed, no such database, unknown host, the server
// starting or stopping, no free connection slot.
RuntimeError ConnectFailure(const ServerPlace& place, const std::string& message,
                            int connectTimeoutSeconds);

// A statement the server refused, from its SQLSTATE and message: no such table or other
// SQL errors, its statement timeout, locked by another program, read-only, no permission,
// the server shutting down.
RuntimeError StatementFailure(const ServerPlace& place, const std::string& sqlState,
                              const std::string& message, int statementTimeoutMs);

// The connection broke during a statement (the server went away).
RuntimeError ConnectionLost(const ServerPlace& place, const std::string& message);

// The server gave no answer at all within the time the program waits for one.
RuntimeError NoAnswer(const ServerPlace& place, int waitedMs);

}  // namespace tarnbeck::db
