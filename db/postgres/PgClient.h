#pragma once

#include <libpq-fe.h>

#include <memory>

namespace tarnbeck::db {

// Owners of libpq's objects: a result is cleared and a connection finished when its owner
// goes, on every path.
struct PgResultFree {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

struct PgConnFree {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnFree>;

}  // namespace tarnbeck::db
