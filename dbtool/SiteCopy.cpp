#include "dbtool/SiteCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <string>

#include "db/Database.h"
#include "db/DatabaseErrors.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "db/Transaction.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgSchema.h"
#include "platform/RuntimeError.h"
#include "platform/Utf8.h"

namespace tarnbeck::dbtool {

namespace {

constexpr std::int64_t kProgressEvery = 5000;
constexpr qsizetype kCopyChunkBytes = 256 * 1024;

// The tables and fields the site's programs use, in the order they are copied.
struct TableSpec {
    const char* name;
    std::vector<const char*> fields;
};
const std::array<TableSpec, 3> kTables = {{
    {"Gate", {"Path"}},
    {"Company", {"ID", "Name"}},
    {"Rpt", {"Status", "Logon", "Name", "Mac"}},
}};

// A value in COPY's text form: \N for Null; backslash, tab, newline and carriage return
// escaped. False, with nothing appended, for text the server can't store: a NUL character
// or bytes that are no UTF-8 (the file keeps both).
bool AppendCopyValue(QByteArray& line, const db::Recordset& rs, int index) {
    QByteArrayView utf8;
    if (!rs.TextUtf8(index, utf8)) {
        line += "\\N";
        return true;
    }
    if (utf8.contains('\0') || !IsValidUtf8(std::string_view(utf8.data(), utf8.size()))) {
        return false;
    }
    for (const char c : utf8) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
        }
    }
    return true;
}

QString Lower(const char* name) {
    return QString::fromLatin1(name).toLower();
}

std::int64_t FileCount(db::Database& file, const TableSpec& table) {
    auto rs = file.OpenRecordset(QStringLiteral("SELECT count(*) FROM ") +
                                 QString::fromLatin1(table.name));
    return rs->Text(0).toLongLong();
}

// The rows of the three tables on the server, in one statement.
std::array<std::int64_t, 3> ServerCounts(db::Database& server) {
    auto rs = server.OpenRecordset(
        QStringLiteral("SELECT (SELECT count(*) FROM gate), (SELECT count(*) FROM company), "
                       "(SELECT count(*) FROM rpt)"));
    std::array<std::int64_t, 3> counts{};
    for (std::size_t t = 0; t < counts.size(); ++t) {
        counts[t] = rs->Text(static_cast<int>(t)).toLongLong();
    }
    rs->Close();
    return counts;
}

// The sessions other than this one that hold a lock on the site's tables, as the operator
// can find them: the program's name, its server process, and whether it sits idle in an
// open transaction (which holds the tables until it ends). Empty when none does now.
std::string TableHolders(db::Database& server) {
    auto rs = server.OpenRecordset(QStringLiteral(
        "SELECT string_agg(DISTINCT format('%s (server process %s%s)', "
        "coalesce(nullif(a.application_name, ''), 'a program'), a.pid, CASE WHEN a.state LIKE "
        "'idle in transaction%' THEN ', idle in an open transaction' ELSE '' END), ', ') "
        "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.granted AND "
        "l.pid <> pg_backend_pid() AND l.relation IN ('gate'::regclass, 'company'::regclass, "
        "'rpt'::regclass)"));
    const std::string holders = rs->IsNull(0) ? std::string() : rs->Text(0).toStdString();
    rs->Close();
    return holders;
}

// Begins the copy's transaction with the tables taken, so that nobody else writes them until
// it commits: a second copy started at the same time waits here and then finds the rows,
// instead of both finding the tables empty and both copying. Readers go on reading, unless
// the tables are to be emptied, which takes them whole. Another program that holds the
// tables holds the copy up for as long as it holds them: the server gives up each wait
// after the busy timeout, shorter than the silence the tool allows, and the next one begins;
// `waiting` is told which programs hold them whenever that changes.
std::unique_ptr<db::Transaction> TakeTables(db::Database& server, bool replace,
                                            const WaitNotice& waiting) {
    const QString lock =
        QStringLiteral("LOCK TABLE gate, company, rpt IN %1 MODE")
            .arg(replace ? QStringLiteral("ACCESS EXCLUSIVE") : QStringLiteral("EXCLUSIVE"));
    std::string told;
    for (;;) {
        auto transaction = std::make_unique<db::Transaction>(server);
        try {
            server.Execute(lock);
            return transaction;
        } catch (const RuntimeError& e) {
            if (e.number() != db::dberr::Locked) {
                throw;
            }
        }
        transaction.reset();
        if (waiting) {
            if (std::string holders = TableHolders(server); holders != told) {
                told = std::move(holders);
                waiting(told);
            }
        }
    }
}

// Commits the work. When the server stopped answering or the connection broke, the engine
// says whether the work was lost or may have been stored all the same (the COMMIT went out);
// `look` adds how to find out.
void CommitOrSayHowToLook(db::Transaction& transaction, const std::string& look) {
    try {
        transaction.Commit();
    } catch (const RuntimeError& e) {
        if (e.number() != db::dberr::TookTooLong && e.number() != db::dberr::ConnectionFailed) {
            throw;
        }
        throw RuntimeError(e.number(), e.description() + " " + look);
    }
}

// The row of a table that holds text the server can't store, as the file names it.
[[noreturn]] void Unstorable(db::Database& file, const QString& table, const QString& field,
                             std::int64_t position) {
    auto rs =
        file.OpenRecordset(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1 OFFSET %2")
                               .arg(table)
                               .arg(position));
    const std::string rowid = rs->Eof() ? "?" : rs->Text(0).toStdString();
    rs->Close();
    throw RuntimeError(db::dberr::StatementFailed,
                       "The field " + field.toStdString() + " of the row with rowid " + rowid +
                           " in " + table.toStdString() +
                           " holds a NUL character or bytes that are not UTF-8, which the "
                           "server can't store; nothing was copied. Correct the row in the "
                           "file, then copy again.");
}

[[noreturn]] void CountsDisagree(const QString& table, std::int64_t file, std::int64_t read,
                                 std::int64_t server) {
    throw RuntimeError(db::dberr::StatementFailed,
                       "The row counts of " + table.toStdString() + " do not agree (file " +
                           std::to_string(file) + ", read " + std::to_string(read) + ", server " +
                           std::to_string(server) + "); nothing was copied.");
}

}  // namespace

std::shared_ptr<db::PgConnection> OpenToolServer(const QString& connectionString) {
    auto server = std::make_shared<db::PgConnection>(connectionString);
    server->AllowLongStatements(ServerSilenceSeconds * 1000);
    server->SetBusyTimeout(LockWaitSeconds * 1000);
    return server;
}

void InitServer(const std::shared_ptr<db::PgConnection>& server) {
    const auto database = db::Database::OverEngine(server);
    db::Transaction transaction(*database);
    // The site's tables that are there already, in the schema the new ones would go to:
    // said in plain words, rather than as the server's refusal of the first one.
    auto there = database->OpenRecordset(QStringLiteral(
        "SELECT count(*), string_agg(initcap(relname), ', ' ORDER BY CASE relname WHEN 'gate' "
        "THEN 1 WHEN 'company' THEN 2 ELSE 3 END) FROM pg_class WHERE relname IN ('gate', "
        "'company', 'rpt') AND relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
        "current_schema())"));
    if (const int count = there->Text(0).toInt(); count > 0) {
        throw RuntimeError(db::dberr::StatementFailed,
                           std::string(count == 1 ? "The table " : "The tables ") +
                               there->Text(1).toStdString() + (count == 1 ? " is" : " are") +
                               " already on " + server->Place().Text() + "; nothing was changed.");
    }
    there->Close();
    database->Execute(QString::fromUtf8(db::PgSchemaSql));
    CommitOrSayHowToLook(transaction, "Run init again: it says so when the tables are there.");
}

CopyResult CopySite(const QString& path, const std::shared_ptr<db::PgConnection>& server,
                    bool replace, const CopyProgress& progress, const WaitNotice& waiting) {
    auto file = db::Database::OpenDatabaseReadOnly(path, db::SiteDatabaseConnect);
    // One snapshot of the file for the counts and every row; only read, so nothing to keep.
    db::Transaction snapshot(*file);

    CopyResult result;
    for (const TableSpec& table : kTables) {
        result.counts.push_back({QString::fromLatin1(table.name), FileCount(*file, table)});
    }

    const auto database = db::Database::OverEngine(server);
    const std::unique_ptr<db::Transaction> transaction = TakeTables(*database, replace, waiting);
    const std::array<std::int64_t, 3> there = ServerCounts(*database);
    for (std::size_t t = 0; t < kTables.size(); ++t) {
        if (there[t] > 0 && !replace) {
            throw RuntimeError(db::dberr::StatementFailed,
                               "The table " + std::string(kTables[t].name) + " on " +
                                   server->Place().Text() + " already holds " +
                                   std::to_string(there[t]) + (there[t] == 1 ? " row" : " rows") +
                                   "; nothing was copied (--replace empties the tables "
                                   "first).");
        }
    }
    if (replace) {
        database->Execute(QStringLiteral("TRUNCATE gate, company, rpt RESTART IDENTITY"));
    }

    for (std::size_t t = 0; t < kTables.size(); ++t) {
        const TableSpec& table = kTables[t];
        const QString name = QString::fromLatin1(table.name);
        const std::int64_t total = result.counts[t].rows;
        auto rs = file->OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(name));
        std::vector<int> columns;
        QStringList fieldNames;
        QString fieldList;
        for (const char* field : table.fields) {
            columns.push_back(rs->FieldIndex(QString::fromLatin1(field)));
            fieldNames << QString::fromLatin1(field);
            fieldList += (fieldList.isEmpty() ? QString() : QStringLiteral(", ")) + Lower(field);
        }
        for (int i = 0; i < rs->FieldCount(); ++i) {
            if (std::find(columns.begin(), columns.end(), i) == columns.end()) {
                result.notCopied << name + QLatin1Char('.') + rs->FieldName(i);
            }
        }

        std::int64_t done = 0;
        if (progress && total >= kProgressEvery) {
            progress(name, 0, total);
        }
        const long long stored = server->CopyIn(
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(Lower(table.name), fieldList),
            [&](QByteArray& chunk) {
                while (!rs->Eof() && chunk.size() < kCopyChunkBytes) {
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        if (c > 0) {
                            chunk += '\t';
                        }
                        if (!AppendCopyValue(chunk, *rs, columns[c])) {
                            Unstorable(*file, name, fieldNames[qsizetype(c)], done);
                        }
                    }
                    chunk += '\n';
                    rs->MoveNext();
                    ++done;
                    if (progress && done % kProgressEvery == 0) {
                        progress(name, done, total);
                    }
                }
                return !rs->Eof();
            });
        if (progress && total >= kProgressEvery && done % kProgressEvery != 0) {
            progress(name, done, total);
        }
        if (done != total || stored != total) {
            CountsDisagree(name, total, done, stored);
        }
    }
    // The tables as they will be committed.
    const std::array<std::int64_t, 3> copied = ServerCounts(*database);
    for (std::size_t t = 0; t < kTables.size(); ++t) {
        if (copied[t] != result.counts[t].rows) {
            CountsDisagree(result.counts[t].table, result.counts[t].rows, result.counts[t].rows,
                           copied[t]);
        }
    }
    CommitOrSayHowToLook(*transaction, "Run the copy again: it refuses when the tables hold rows.");
    return result;
}

}  // namespace tarnbeck::dbtool
