// The server engine's entry point, by which the database layer reaches the engine: in the
// engine's module (server-engine.so) that the window program loads, and in every program that
// links the engine in (tarnbeck_db_postgres_entry).

#include "db/ServerEngine.h"
#include "db/postgres/PgEngine.h"

extern "C" __attribute__((visibility("default"))) const tarnbeck::db::ServerEngineEntry*
tarnbeck_server_engine_2() {
    static constexpr tarnbeck::db::ServerEngineEntry entry{TARNBECK_VERSION,
                                                           &tarnbeck::db::OpenPgEngine};
    return &entry;
}
