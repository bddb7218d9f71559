#pragma once

#include <memory>

// libpq's connection and result as the engine's headers name them, and their owners, without
// libpq's own header: only the engine's sources include that (PgClient.h), so that a program
// using the engine's classes (the command-line tool) builds without libpq. The names are
// libpq's own typedefs, repeated.
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace tarnbeck::db {

// Owners of libpq's objects: a result is cleared and a connection finished when its owner
// goes, on every path.
struct PgResultFree {
    void operator()(PGresult* result) const noexcept;
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

struct PgConnFree {
    void operator()(PGconn* conn) const noexcept;
};
using PgConn = std::unique_ptr<PGconn, PgConnFree>;

}  // namespace tarnbeck::db
