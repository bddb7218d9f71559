/*
 * Wraps the engine's connection and prepared statements so that every engine failure becomes a
 * RuntimeError worded by DescribeFileFailure with the file's path. SqlCipherHandle owns the raw
 * connection and remembers the busy timeout so that a lock failure can report the wait spent. Each
 * SqlCipherStatement prepares its text in the constructor and keeps a shared owner of the handle,
 * so the connection outlives its statements. Stepping goes through Finished, which resets the
 * statement before throwing. Column readers map the engine's storage types onto Qt types.
 */
#include "db/sqlcipher/SqlCipherStatement.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

#include "db/sqlcipher/FileFailure.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

SqlCipherHandle::~SqlCipherHandle() {
    // close_v2 never fails for a busy handle: it finishes once the last statement goes,
    // and every statement holds this connection anyway.
    sqlite3_close_v2(handle_);
}

int SqlCipherHandle::Changes() const noexcept {
    // Counts only the last finished write, so UpdateRow can read zero right after its step as "no
    // row with that rowid".
    return sqlite3_changes(handle_);
}

void SqlCipherHandle::SetBusyTimeout(int milliseconds) noexcept {
    busyTimeoutMs_ = milliseconds;
    // Kept as well as given to the engine, because Fail passes it on to name the wait in a
    // "locked" message.
    sqlite3_busy_timeout(handle_, milliseconds);
}

void SqlCipherHandle::Fail(int resultCode) const {
    // Without a connection there is no per-connection message, so the code's generic text is used.
    const char* message = handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(resultCode);
    Fail(resultCode, message != nullptr ? message : "");
}

void SqlCipherHandle::Fail(int resultCode, const std::string& engineMessage) const {
    // Extended codes are cut to their primary code: SQLITE_IOERR_READ (266) becomes 266 & 0xff =
    // 10, SQLITE_IOERR, which is the code DescribeFileFailure tells apart and the number the
    // RuntimeError carries.
    const int code = resultCode & 0xff;
    throw RuntimeError(code, DescribeFileFailure(code, engineMessage, path_, busyTimeoutMs_));
}

SqlCipherStatement::SqlCipherStatement(std::shared_ptr<SqlCipherHandle> connection,
                                       const QString& sql)
    : connection_(std::move(connection)) {
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection_->handle(), utf8.constData(),
                                      static_cast<int>(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        // Cleared so the member never points at a finalized statement.
        stmt_ = nullptr;
        connection_->Fail(rc);
    }
    if (stmt_ == nullptr) {
        // Only blanks or a comment: nothing to run.
        throw RuntimeError(err::InvalidArgument);
    }
}

SqlCipherStatement::~SqlCipherStatement() {
    sqlite3_finalize(stmt_);
}

void SqlCipherStatement::Bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
            // A Bool binds as the integer 0 or 1.
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(stmt_, index, bytes.constData(),
                                       static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, index, utf8.constData(),
                                       static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) {
        connection_->Fail(rc);
    }
}

// Any code other than a row or done throws, for example SQLITE_BUSY once the busy timeout has
// passed, so callers of Step only ever see true or false.
bool SqlCipherStatement::Finished(int rc) {
    if (rc == SQLITE_DONE) {
        return false;
    }
    // With prepare_v2 the step's own code is the precise one; the message is the
    // connection's. Reset so that a failed statement holds no lock.
    const std::string message = sqlite3_errmsg(connection_->handle());
    sqlite3_reset(stmt_);
    connection_->Fail(rc, message);
}

void SqlCipherStatement::Reset() noexcept {
    sqlite3_reset(stmt_);
}

int SqlCipherStatement::ColumnCount() const noexcept {
    return sqlite3_column_count(stmt_);
}

QString SqlCipherStatement::ColumnName(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? QString::fromUtf8(name) : QString();
}

bool SqlCipherStatement::ColumnIsNull(int index) const noexcept {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

QString SqlCipherStatement::ColumnText(int index) const {
    QString text;
    ReadColumnText(index, text);
    return text;
}

bool SqlCipherStatement::ReadColumnText(int index, QString& text) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_NULL:
            return false;
        case SQLITE_INTEGER:
            text = QString::number(sqlite3_column_int64(stmt_, index));
            return true;
        case SQLITE_FLOAT:
            // Fifteen significant digits: 0.1 reads back as "0.1", not as the longer binary
            // expansion.
            text = QString::number(sqlite3_column_double(stmt_, index), 'g', 15);
            return true;
        default: {
            // Text and blob values both come out here; the byte count is taken after the text
            // call, so it measures the text form.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            text = QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, index));
            return true;
        }
    }
}

QVariant SqlCipherStatement::ColumnValue(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, index));
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return QVariant(QByteArray(bytes, sqlite3_column_bytes(stmt_, index)));
        }
        // Only SQLITE_TEXT reaches this branch; blobs were handled above.
        default:
            return QVariant(ColumnText(index));
    }
}

long long SqlCipherStatement::ColumnInt64(int index) const noexcept {
    // A Null column reads as 0.
    return sqlite3_column_int64(stmt_, index);
}

}  // namespace tarnbeck::db
