/*
 * Builds the keyed users database the benchmarks read, and measures how much text its logged-on
 * users carry. OpenKeyed opens a file with the given flags and applies DatabaseKey before any
 * statement runs, so MakeUsersDatabase and TextBytesPerUser share the key. MakeUsersDatabase
 * removes any earlier file and fills the new one in one transaction whose SQL embeds the counts
 * from UsersData; TextBytesPerUser reopens it read-only.
 */
#include "bench/BenchDatabase.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <string>

namespace tarnbeck::bench {

namespace {

sqlite3* OpenKeyed(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before throwing.
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.toStdString());
    }
    const QByteArray key = DatabaseKey.toUtf8();
    sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    return db;
}

}  // namespace

QString MakeUsersDatabase(const QString& folder, const UsersData& data) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("sQWDK.mdb"));
    // Removing first makes the file new, so the CREATE TABLE statements do not meet tables left
    // from an earlier run.
    QFile::remove(path);
    sqlite3* db = OpenKeyed(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Row numbers i run from 1 to total, and rows above `inactive` get Status 1; for {1000, 100},
    // i runs 1 to 1100, rows 1 to 100 are logged off and 101 to 1100 logged on.
    const std::string total = std::to_string(data.active + data.inactive);
    const std::string inactive = std::to_string(data.inactive);
    // Log-on moments are spread by a multiplicative step so that the query has to sort.
    const std::string sql =
        "BEGIN;"
        "CREATE TABLE Gate(Path TEXT);"
        "CREATE TABLE Company(ID TEXT, Name TEXT);"
        "CREATE TABLE Rpt(Status INTEGER, Logon TEXT, Name TEXT, Mac TEXT);" +
        std::string(data.logonIndex ? "CREATE INDEX RptStatusLogon ON Rpt(Status, Logon);" : "") +
        "INSERT INTO Gate VALUES('/srv/kavenda/data');"
        "INSERT INTO Company VALUES('01','Northwind'),('02','Kasem Trading'),('03','Lanna');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        total +
        ") INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT "
        "CASE WHEN i > " +
        inactive +
        " THEN 1 ELSE 0 END, "
        "printf('2024%02d%02d %02d:%02d:%02d', 1 + (i * 7919) % 12, 1 + (i * 104729) % 28, "
        "(i * 31) % 24, (i * 17) % 60, i % 60), "
        "'user' || i, 'PC-' || printf('%03d', i % 250) FROM n;"
        "COMMIT;";
    char* message = nullptr;
    // The whole script runs in one call; on failure sqlite hands back an error text that must be
    // freed with sqlite3_free.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        sqlite3_close(db);
        throw std::runtime_error("cannot fill the database: " + text);
    }
    sqlite3_close(db);
    return path;
}

double TextBytesPerUser(const QString& path) {
    sqlite3* db = OpenKeyed(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    double bytes = 0;
    // Casting to BLOB makes length count bytes rather than characters; if nothing is read, or no
    // row has Status 1 (avg gives NULL), bytes stays or reads as 0.
    if (sqlite3_prepare_v2(db,
                           "SELECT avg(length(CAST(Name AS BLOB)) + length(CAST(Logon AS BLOB)) + "
                           "length(CAST(Mac AS BLOB))) FROM Rpt WHERE Status = 1",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        bytes = sqlite3_column_double(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes;
}

}  // namespace tarnbeck::bench
