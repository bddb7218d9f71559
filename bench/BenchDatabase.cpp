#include "BenchDatabase.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <string>

namespace tarnbeck::bench {

QString MakeUsersDatabase(const QString& folder, int active, int inactive) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("sQWDK.mdb"));
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + file.toStdString());
    }
    const QByteArray key = DatabaseKey.toUtf8();
    sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    // Log-on moments are spread by a multiplicative step so that the query has to sort.
    const std::string sql =
        "BEGIN;"
        "CREATE TABLE Gate(Path TEXT);"
        "CREATE TABLE Company(ID TEXT, Name TEXT);"
        "CREATE TABLE Rpt(Status INTEGER, Logon TEXT, Name TEXT, Mac TEXT);"
        "INSERT INTO Gate VALUES('/srv/kavenda/data');"
        "INSERT INTO Company VALUES('01','Northwind'),('02','Kasem Trading'),('03','Lanna');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(active + inactive) +
        ") INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT "
        "CASE WHEN i <= " +
        std::to_string(active) +
        " THEN 1 ELSE 0 END, "
        "printf('2024%02d%02d %02d:%02d:%02d', 1 + (i * 7919) % 12, 1 + (i * 104729) % 28, "
        "(i * 31) % 24, (i * 17) % 60, i % 60), "
        "'user' || i, 'PC-' || printf('%03d', i % 250) FROM n;"
        "COMMIT;";
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown error";
        sqlite3_free(message);
        sqlite3_close(db);
        throw std::runtime_error("cannot fill the database: " + text);
    }
    sqlite3_close(db);
    return path;
}

}  // namespace tarnbeck::bench
