/*
 * Makes a PgConnection for the string, which connects only at its first statement.
 */
#include "db/postgres/PgEngine.h"

#include "db/postgres/PgConnection.h"

namespace tarnbeck::db {

std::shared_ptr<EngineConnection> OpenPgEngine(const QString& connectionString) {
    return std::make_shared<PgConnection>(connectionString);
}

}  // namespace tarnbeck::db
