#pragma once

namespace tarnbeck::data {

// The SQL that creates the site's tables on a database server (data/server-schema.sql).
extern const char* const ServerSchemaSql;

}  // namespace tarnbeck::data
