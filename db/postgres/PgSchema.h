#pragma once

namespace tarnbeck::db {

// The SQL that creates the site's tables on a database server (db/postgres/schema.sql).
extern const char* const PgSchemaSql;

}  // namespace tarnbeck::db
