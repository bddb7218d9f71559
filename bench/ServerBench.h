#pragma once

#include <QString>

namespace tarnbeck::bench {

// The database server the server benchmarks use: the key=value connection string in
// $TARNBECK_BENCH_SERVER (scripts/bench-server.sh starts a throwaway one and sets it).
// Throws std::runtime_error when it is not set.
QString BenchServer();

// Makes `schema` afresh on that server with the site's tables (db/postgres/schema.sql),
// one Gate row, three companies, `active` users with Status 1 and `inactive` with
// Status 0 (the same rows as MakeUsersDatabase), analysed. Gives the connection string
// that points the program at it. Throws std::runtime_error on failure.
QString MakeUsersSchema(const QString& schema, int active, int inactive);

// A registry of the benchmark's own in `folder` ($TARNBECK_REGISTRY), whose account key
// points the program at the database `database` (a connection string), English captions.
void UseBenchRegistry(const QString& folder, const QString& database);

}  // namespace tarnbeck::bench
