#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarnbeck::db {
class PgConnection;
}

namespace tarnbeck::dbtool {

// Moving a site's data from its encrypted file to a database server.

// Creates the site's tables on the server (db/postgres/schema.sql) in one transaction;
// nothing is created when any part fails. When any of the tables is there already, it
// says which, in plain words, and changes nothing. Throws RuntimeError.
void InitServer(db::PgConnection& server);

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

// Copies Gate, Company and Rpt from the file to the server's tables in one transaction:
// Gate in rowid order, so its first row stays the first (lowest id). Tables that already
// hold rows are refused unless `replace`, which empties them first. The row counts on the
// server are checked against the file's before the transaction commits; on any failure
// nothing on the server changes. Other writers of the tables (a second copy among them)
// wait until the copy ends. The file is opened read-only and read in one snapshot,
// so it is never written. Throws RuntimeError.
CopyResult CopySite(const QString& file, db::PgConnection& server, bool replace,
                    const CopyProgress& progress);

}  // namespace tarnbeck::dbtool
