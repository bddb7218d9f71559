#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnbeck::db {
class PgConnection;
}

namespace tarnbeck::dbtool {

// Moving a site's data from its encrypted file to a database server.

// How long the tool lets the server stay silent: a copy may run for long, so its statements
// have no statement timeout, but a server that has taken no byte and sent none for this long
// (a frozen host, a stopped server, a link that went dead) is given up on, and nothing of
// the work is kept. A wait for another program's lock is made of shorter waits, each of
// which the server answers, so that it lasts as long as the other program writes.
inline constexpr int ServerSilenceSeconds = 30;
inline constexpr int LockWaitSeconds = 10;

// The server of a connection string, as the tool works on it (see above); the connection
// is made by the first statement.
std::shared_ptr<db::PgConnection> OpenToolServer(const QString& connectionString);

// Creates the site's tables on the server (db/postgres/schema.sql) in one transaction;
// nothing is created when any part fails. When any of the tables is there already, it
// says which, in plain words, and changes nothing. A commit that got no answer says that
// the tables may or may not have been created. Throws RuntimeError.
void InitServer(const std::shared_ptr<db::PgConnection>& server);

struct TableCount {
    QString table;
    std::int64_t rows = 0;
};

struct CopyResult {
    std::vector<TableCount> counts;  // Gate, Company, Rpt
    QStringList notCopied;           // fields of the file the server's tables do not have
};

// Rows of a table copied so far, of how many.
using CopyProgress =
    std::function<void(const QString& table, std::int64_t done, std::int64_t total)>;

// The copy waits for other programs that hold the tables: which ones, as the server names
// them ("psql (server process 4242, idle in an open transaction)"), or empty when it could
// not tell.
using WaitNotice = std::function<void(const std::string& holders)>;

// Copies Gate, Company and Rpt from the file to the server's tables in one transaction:
// Gate in rowid order, so its first row stays the first (lowest id). Tables that already
// hold rows are refused unless `replace`, which empties them first. The row counts on the
// server are checked against the file's before the transaction commits; on any failure
// nothing on the server changes. Other writers of the tables (a second copy among them)
// wait until the copy ends; so do readers when `replace` empties the tables. Programs that
// hold the tables are waited for as long as they hold them, and named to `waiting`. Text
// the server can't store (a NUL, bytes that are no UTF-8) is refused before the commit,
// naming its row. A commit that got no answer says that the rows may or may not have been
// stored, rather than that nothing was. The file is
// opened read-only and read in one snapshot, so it is never written. The rows go out in
// large chunks without waiting for the server between them, so that a copy costs the same
// few round trips whatever the tables hold. Throws RuntimeError.
CopyResult CopySite(const QString& file, const std::shared_ptr<db::PgConnection>& server,
                    bool replace, const CopyProgress& progress, const WaitNotice& waiting = {});

}  // namespace tarnbeck::dbtool
