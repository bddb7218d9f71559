/*
 * Deleters that give libpq's result and connection objects back to libpq when their owning handles
 * let them go.
 */
#include "db/postgres/PgClient.h"

namespace tarnbeck::db {

void PgResultFree::operator()(PGresult* result) const noexcept {
    PQclear(result);
}

void PgConnFree::operator()(PGconn* conn) const noexcept {
    // Closes the link to the server as well as freeing the object.
    PQfinish(conn);
}

}  // namespace tarnbeck::db
