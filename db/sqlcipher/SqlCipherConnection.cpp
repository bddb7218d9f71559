#include "db/sqlcipher/SqlCipherConnection.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

#include "db/sqlcipher/FileFailure.h"
#include "db/sqlcipher/SqlCipherStatement.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

namespace {

QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A query's statement, stepped row by row; it holds the file's read lock only until it
// reaches its end or is closed.
class SqlCipherCursor final : public RowCursor {
  public:
    SqlCipherCursor(std::shared_ptr<SqlCipherHandle> connection, const QString& sql)
        : stmt_(std::move(connection), sql) {}

    bool Step() override {
        // A failed step resets the statement itself, so nothing stays held either way.
        if (stmt_.Step()) {
            return true;
        }
        stmt_.Reset();
        return false;
    }
    void Close() noexcept override { stmt_.Reset(); }

    int ColumnCount() const override { return stmt_.ColumnCount(); }
    QString ColumnName(int index) const override { return stmt_.ColumnName(index); }
    bool IsNull(int index) const override { return stmt_.ColumnIsNull(index); }
    bool ReadText(int index, QString& text) const override {
        return stmt_.ReadColumnText(index, text);
    }
    bool ReadUtf8(int index, QByteArrayView& utf8, QByteArray& scratch) const override {
        return stmt_.ReadColumnUtf8(index, utf8, scratch);
    }
    unsigned ReadUtf8Fields(std::span<const int> indexes, QByteArrayView* texts,
                            QByteArray* scratchByField) const override {
        // Straight to the statement: no virtual call a field.
        return ReadEachUtf8(indexes, texts, scratchByField,
                            [this](int index, QByteArrayView& utf8, QByteArray& scratch) {
                                return stmt_.ReadColumnUtf8(index, utf8, scratch);
                            });
    }
    QVariant Value(int index) const override { return stmt_.ColumnValue(index); }

  private:
    SqlCipherStatement stmt_;
};

}  // namespace

std::shared_ptr<SqlCipherConnection> SqlCipherConnection::Open(const QString& path,
                                                               const QString& password,
                                                               int busyTimeoutMs, bool readOnly) {
    // An empty name or ":memory:" would give the engine a private temporary database
    // instead of the shared file.
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        SqlCipherHandle(nullptr, path).Fail(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
    }
    // A read-only open of a named pipe would wait until some program writes into it (a
    // read-write one does not, and fails at its first read): refused before it is opened.
    if (readOnly && IsPipeOrDevice(path)) {
        SqlCipherHandle(nullptr, path).Fail(SQLITE_IOERR, sqlite3_errstr(SQLITE_IOERR));
    }
    const QByteArray file = path.toUtf8();
    sqlite3* handle = nullptr;
    // Only the window's thread uses a connection, so the engine's own locking is not needed.
    const int rc = sqlite3_open_v2(
        file.constData(), &handle,
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
    // From here the handle belongs to the connection, also when the open failed.
    auto connection = std::make_shared<SqlCipherHandle>(handle, path);
    if (handle == nullptr) {
        throw RuntimeError(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    }
    connection->SetBusyTimeout(busyTimeoutMs);
    if (rc != SQLITE_OK) {
        connection->Fail(rc);
    }
    sqlite3_extended_result_codes(handle, 0);

    if (!password.isNull()) {
        const QByteArray key = password.toUtf8();
        const int keyed = sqlite3_key(handle, key.constData(), static_cast<int>(key.size()));
        if (keyed != SQLITE_OK) {
            connection->Fail(keyed);
        }
    }
    // The key is only checked by the first read: a wrong one fails here with 26.
    SqlCipherStatement probe(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    probe.Step();
    probe.Reset();
    return std::make_shared<SqlCipherConnection>(std::move(connection));
}

SqlCipherConnection::SqlCipherConnection(std::shared_ptr<SqlCipherHandle> connection)
    : connection_(std::move(connection)) {}

std::unique_ptr<RowCursor> SqlCipherConnection::Query(const QString& sql) {
    return std::make_unique<SqlCipherCursor>(connection_, sql);
}

KeyedRow SqlCipherConnection::ReadRow(const QString& table, RowSeek seek, long long key) {
    QString sql = QStringLiteral("SELECT rowid, * FROM ") + QuoteName(table);
    if (seek == RowSeek::After) {
        sql += QStringLiteral(" WHERE rowid > ?1");
    } else if (seek == RowSeek::At) {
        sql += QStringLiteral(" WHERE rowid = ?1");
    }
    sql += QStringLiteral(" ORDER BY rowid LIMIT 1");
    SqlCipherStatement stmt(connection_, sql);
    if (seek != RowSeek::First) {
        stmt.Bind(1, QVariant(static_cast<qlonglong>(key)));
    }
    KeyedRow row;
    row.found = stmt.Step();
    for (int i = 1; i < stmt.ColumnCount(); ++i) {
        row.fields.append(stmt.ColumnName(i));
    }
    if (row.found) {
        row.values.reserve(static_cast<std::size_t>(row.fields.size()));
        for (int i = 1; i < stmt.ColumnCount(); ++i) {
            row.values.push_back(stmt.ColumnValue(i));
        }
        row.key = stmt.ColumnInt64(0);
    }
    // Finish the read at once: a table recordset may be kept for the whole run and must
    // not keep other programs from writing.
    stmt.Reset();
    return row;
}

KeyedRow SqlCipherConnection::UpdateRow(const QString& table, long long key,
                                        const std::vector<FieldChange>& changes) {
    // Refused before the engine could write it.
    CheckWritable();
    QString assignments;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!assignments.isEmpty()) {
            assignments += QStringLiteral(", ");
        }
        assignments +=
            QuoteName(changes[i].first) + QStringLiteral(" = ?") + QString::number(i + 1);
    }
    const QString sql = QStringLiteral("UPDATE ") + QuoteName(table) + QStringLiteral(" SET ") +
                        assignments + QStringLiteral(" WHERE rowid = ?") +
                        QString::number(changes.size() + 1);
    SqlCipherStatement stmt(connection_, sql);
    int position = 1;
    for (const FieldChange& change : changes) {
        stmt.Bind(position++, change.second);
    }
    stmt.Bind(position, QVariant(static_cast<qlonglong>(key)));
    stmt.Step();
    if (connection_->Changes() == 0) {
        return {};
    }
    KeyedRow written;  // the write is done, also when the row cannot be read back
    written.found = true;
    written.key = key;
    try {
        KeyedRow stored = ReadRow(table, RowSeek::At, key);
        return stored.found ? stored : written;
    } catch (const RuntimeError&) {
        return written;
    }
}

void SqlCipherConnection::Execute(const QString& sql) {
    // Each statement of the text in turn.
    QByteArray rest = sql.toUtf8();
    while (!rest.trimmed().isEmpty()) {
        const char* tail = nullptr;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(connection_->handle(), rest.constData(),
                                          static_cast<int>(rest.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            connection_->Fail(rc);
        }
        int stepped = SQLITE_DONE;
        while (stmt != nullptr && (stepped = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        const std::string message = sqlite3_errmsg(connection_->handle());
        sqlite3_finalize(stmt);
        if (stepped != SQLITE_DONE) {
            connection_->Fail(stepped, message);
        }
        rest = rest.mid(tail - rest.constData());
    }
}

void SqlCipherConnection::CheckWritable() {
    // A file removed, or replaced by another program, since it was opened would take the
    // write and lose it with the old file.
    int moved = 0;
    if (sqlite3_file_control(connection_->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) ==
            SQLITE_OK &&
        moved != 0) {
        throw RuntimeError(SQLITE_READONLY, DescribeMovedFile(connection_->path()));
    }
    if (HasNoWriteBits(connection_->path())) {
        connection_->Fail(SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
    }
}

void SqlCipherConnection::SetBusyTimeout(int milliseconds) {
    connection_->SetBusyTimeout(milliseconds);
}

SqlCipherConnection::~SqlCipherConnection() {
    // Statements may keep the engine's connection; the handler goes with this object.
    SetProgressHandler({});
}

void SqlCipherConnection::SetProgressHandler(std::function<void()> handler) {
    constexpr int StepsBetweenCalls = 10000;
    if (!handler) {
        sqlite3_progress_handler(connection_->handle(), 0, nullptr, nullptr);
        progress_.reset();
        return;
    }
    progress_ = std::make_unique<std::function<void()>>(std::move(handler));
    sqlite3_progress_handler(
        connection_->handle(), StepsBetweenCalls,
        [](void* handlerPointer) {
            (*static_cast<std::function<void()>*>(handlerPointer))();
            return 0;  // go on
        },
        progress_.get());
}

}  // namespace tarnbeck::db
