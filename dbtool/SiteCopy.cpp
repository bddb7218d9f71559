#include "dbtool/SiteCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/DatabaseErrors.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgFailure.h"
#include "db/postgres/PgSchema.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::dbtool {

namespace {

using db::PgResult;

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

// The tool's statements on the server: run at once, failures described with the server's
// place. Copies of many rows may take long, so the session has no statement timeout.
class ServerSession {
  public:
    explicit ServerSession(db::PgConnection& server) : server_(server), conn_(server.Ready()) {
        Run("SET statement_timeout = 0");
    }

    PgResult Run(const std::string& sql, ExecStatusType expected = PGRES_COMMAND_OK) {
        PgResult result(PQexec(conn_, sql.c_str()));
        if (PQresultStatus(result.get()) != expected) {
            Fail(result.get());
        }
        return result;
    }

    std::int64_t Count(const std::string& table) {
        const PgResult result = Run("SELECT count(*) FROM " + table, PGRES_TUPLES_OK);
        return std::stoll(PQgetvalue(result.get(), 0, 0));
    }

    // Sends rows of COPY text, then ends the copy.
    void CopyIn(const std::string& sql, const std::function<bool(QByteArray& chunk)>& next) {
        Run(sql, PGRES_COPY_IN);
        QByteArray chunk;
        bool more = true;
        while (more) {
            chunk.clear();
            more = next(chunk);
            if (!chunk.isEmpty() &&
                PQputCopyData(conn_, chunk.constData(), static_cast<int>(chunk.size())) != 1) {
                break;
            }
        }
        PQputCopyEnd(conn_, more ? "the copy was stopped" : nullptr);
        PgResult result(PQgetResult(conn_));
        while (PGresult* extra = PQgetResult(conn_)) {
            PQclear(extra);
        }
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            Fail(result.get());
        }
    }

    [[noreturn]] void Fail(const PGresult* result) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw db::ConnectionLost(server_.Place(), PQerrorMessage(conn_));
        }
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        std::string message = PQresultErrorMessage(result);
        if (const char* context = PQresultErrorField(result, PG_DIAG_CONTEXT)) {
            message = message.substr(0, message.find('\n')) + " (" + context + ")";
        }
        throw db::StatementFailure(server_.Place(), state != nullptr ? state : "", message, 0);
    }

  private:
    db::PgConnection& server_;
    PGconn* conn_;
};

// Rolls back unless committed, so that a failure anywhere leaves the server as it was.
class ServerTransaction {
  public:
    explicit ServerTransaction(ServerSession& session) : session_(session) {
        session_.Run("BEGIN");
    }
    ~ServerTransaction() {
        if (!committed_) {
            try {
                session_.Run("ROLLBACK");
            } catch (...) {
                // A lost connection has rolled back already.
            }
        }
    }
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;

    void Commit() {
        session_.Run("COMMIT");
        committed_ = true;
    }

  private:
    ServerSession& session_;
    bool committed_ = false;
};

// A value in COPY's text form: \N for Null; backslash, tab, newline and carriage return
// escaped.
void AppendCopyValue(QByteArray& line, const db::Recordset& rs, int index) {
    QByteArrayView utf8;
    if (!rs.TextUtf8(index, utf8)) {
        line += "\\N";
        return;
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
}

std::string Lower(const char* name) {
    return QString::fromLatin1(name).toLower().toStdString();
}

std::int64_t FileCount(db::Database& file, const TableSpec& table) {
    auto rs = file.OpenRecordset(QStringLiteral("SELECT count(*) FROM ") +
                                 QString::fromLatin1(table.name));
    return rs->Text(0).toLongLong();
}

}  // namespace

void InitServer(db::PgConnection& server) {
    ServerSession session(server);
    ServerTransaction transaction(session);
    // The site's tables that are there already, in the schema the new ones would go to:
    // said in plain words, rather than as the server's refusal of the first one.
    const PgResult there = session.Run(
        "SELECT count(*), string_agg(initcap(relname), ', ' ORDER BY array_position("
        "ARRAY['gate', 'company', 'rpt'], relname::text)) FROM pg_class WHERE relname IN "
        "('gate', 'company', 'rpt') AND relnamespace = (SELECT oid FROM pg_namespace WHERE "
        "nspname = current_schema())",
        PGRES_TUPLES_OK);
    if (const int count = std::atoi(PQgetvalue(there.get(), 0, 0)); count > 0) {
        throw RuntimeError(db::dberr::StatementFailed,
                           std::string(count == 1 ? "The table " : "The tables ") +
                               PQgetvalue(there.get(), 0, 1) + (count == 1 ? " is" : " are") +
                               " already on " + server.Place().Text() + "; nothing was changed.");
    }
    session.Run(db::PgSchemaSql);
    transaction.Commit();
}

CopyResult CopySite(const QString& path, db::PgConnection& server, bool replace,
                    const CopyProgress& progress) {
    auto file = db::Database::OpenDatabaseReadOnly(path, db::SiteDatabaseConnect);
    // One snapshot of the file for the counts and every row.
    file->Execute(QStringLiteral("BEGIN"));

    CopyResult result;
    for (const TableSpec& table : kTables) {
        result.counts.push_back({QString::fromLatin1(table.name), FileCount(*file, table)});
    }

    ServerSession session(server);
    ServerTransaction transaction(session);
    // Nobody else writes the tables until the copy commits: a second copy started at the
    // same time waits here and then finds the rows, instead of both finding the tables
    // empty and both copying. Readers go on reading.
    session.Run("LOCK TABLE gate, company, rpt IN EXCLUSIVE MODE");
    for (const TableSpec& table : kTables) {
        const std::int64_t rows = session.Count(Lower(table.name));
        if (rows > 0 && !replace) {
            throw RuntimeError(db::dberr::StatementFailed,
                               "The table " + std::string(table.name) + " on " +
                                   server.Place().Text() + " already holds " +
                                   std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                                   "; nothing was copied (--replace empties the tables "
                                   "first).");
        }
    }
    if (replace) {
        session.Run("TRUNCATE gate, company, rpt RESTART IDENTITY");
    }

    for (std::size_t t = 0; t < kTables.size(); ++t) {
        const TableSpec& table = kTables[t];
        const QString name = QString::fromLatin1(table.name);
        const std::int64_t total = result.counts[t].rows;
        auto rs = file->OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(name));
        std::vector<int> columns;
        std::string fieldList;
        for (const char* field : table.fields) {
            columns.push_back(rs->FieldIndex(QString::fromLatin1(field)));
            fieldList += (fieldList.empty() ? "" : ", ") + Lower(field);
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
        session.CopyIn("COPY " + Lower(table.name) + " (" + fieldList + ") FROM STDIN",
                       [&](QByteArray& chunk) {
                           while (!rs->Eof() && chunk.size() < kCopyChunkBytes) {
                               for (std::size_t c = 0; c < columns.size(); ++c) {
                                   if (c > 0) {
                                       chunk += '\t';
                                   }
                                   AppendCopyValue(chunk, *rs, columns[c]);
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
        if (progress && done % kProgressEvery != 0) {
            progress(name, done, total);
        }
        const std::int64_t copied = session.Count(Lower(table.name));
        if (done != total || copied != total) {
            throw RuntimeError(db::dberr::StatementFailed,
                               "The row counts of " + name.toStdString() + " do not agree (file " +
                                   std::to_string(total) + ", read " + std::to_string(done) +
                                   ", server " + std::to_string(copied) + "); nothing was copied.");
        }
    }
    transaction.Commit();
    file->Execute(QStringLiteral("COMMIT"));
    return result;
}

}  // namespace tarnbeck::dbtool
