#pragma once

#include <QString>
#include <memory>

#include "db/Engine.h"

namespace tarnbeck::db {

// The database server as an engine, for the layer above that must not see libpq: a
// connection by a PostgreSQL connection string (URI or key=value). Throws RuntimeError 14
// when the text is no connection string; the connection itself is made by the first
// statement.
std::shared_ptr<EngineConnection> OpenPgEngine(const QString& connectionString);

}  // namespace tarnbeck::db
