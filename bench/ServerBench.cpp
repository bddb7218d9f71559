/*
 * Prepares a benchmark's surroundings on a database server. BenchServer reads the server's
 * connection string from the environment, and MakeUsersSchema rebuilds one schema on that server
 * and fills it with users. UseBenchRegistry writes a file-backed registry whose account key names
 * a database. A caller passes the string that MakeUsersSchema returns to UseBenchRegistry before
 * the window starts, so the program reads that schema's rows.
 */
#include "bench/ServerBench.h"

#include <QByteArray>
#include <stdexcept>
#include <string>

#include "app/AppSettings.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgSchema.h"
#include "platform/FileRegistryStore.h"
#include "platform/WinReg.h"

namespace tarnbeck::bench {

QString BenchServer() {
    // qgetenv gives an empty array both when the variable is unset and when it is set to nothing,
    // and either case throws.
    const QByteArray server = qgetenv("TARNBECK_BENCH_SERVER");
    if (server.isEmpty()) {
        throw std::runtime_error(
            "TARNBECK_BENCH_SERVER is not set: run this through scripts/bench-server.sh, which "
            "starts a throwaway server");
    }
    return QString::fromUtf8(server);
}

QString MakeUsersSchema(const QString& schema, int active, int inactive) {
    const QString server = BenchServer();
    db::PgConn conn(PQconnectdb(server.toUtf8().constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn.get()));
    }
    const std::string name = schema.toStdString();
    // Dropping with CASCADE and then creating gives an empty schema on every run, and search_path
    // makes the schema's tables land in it. Row i gets Status 1 while i <= active, so
    // active=100000 and inactive=10000 give 110000 rows. Row i=1 logs on at 20241210 07:17:01 as
    // user1 on PC-001.
    const std::string sql =
        "SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + name + " CASCADE; " +
        "CREATE SCHEMA " + name + "; SET search_path = " + name + "; " + db::PgSchemaSql +
        "; INSERT INTO Gate(Path) VALUES ('/srv/kavenda/data');"
        "INSERT INTO Company VALUES ('01', 'Northwind'), ('02', 'Kasem Trading'), ('03', "
        "'Lanna');"
        // Log-on moments spread by a multiplicative step, as in the file benchmark.
        "INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT CASE WHEN i <= " +
        std::to_string(active) +
        " THEN 1 ELSE 0 END, "
        "format('2024%s%s %s:%s:%s', lpad((1 + (i * 7919) % 12)::text, 2, '0'), "
        "lpad((1 + (i * 104729) % 28)::text, 2, '0'), lpad(((i * 31) % 24)::text, 2, '0'), "
        "lpad(((i * 17) % 60)::text, 2, '0'), lpad((i % 60)::text, 2, '0')), "
        "'user' || i, 'PC-' || lpad((i % 250)::text, 3, '0') FROM generate_series(1::bigint, " +
        std::to_string(active + inactive) + ") i; ANALYZE;";
    // PQexec runs the statements in order and reports only the last one's outcome, which is
    // ANALYZE and hence COMMAND_OK. It stops at the first failing statement and reports that error
    // instead.
    db::PgResult result(PQexec(conn.get(), sql.c_str()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw std::runtime_error(std::string("cannot fill the schema: ") +
                                 PQerrorMessage(conn.get()));
    }
    // The options part makes each of the program's sessions start with the schema on its search
    // path.
    return server + QStringLiteral(" options='-c search_path=%1'").arg(schema);
}

void UseBenchRegistry(const QString& folder, const QString& database) {
    // The registry file's path is put into the environment before
    // FileRegistryStore::ForEnvironment is called, and the key and its values are then written
    // into that store.
    qputenv("TARNBECK_REGISTRY", (folder + QStringLiteral("/registry.reg")).toUtf8());
    WinReg::UseStore(FileRegistryStore::ForEnvironment());
    const std::string key = AccountKey.toStdString();
    WinReg::CreateKey(key);
    WinReg::SetStringValue(key, "Common", (folder + QStringLiteral("/Common")).toStdString());
    WinReg::SetStringValue(key, "Lang", "EN");
    WinReg::SetStringValue(key, "Server", "bench");
    WinReg::SetStringValue(key, "Database", database.toStdString());
}

}  // namespace tarnbeck::bench
