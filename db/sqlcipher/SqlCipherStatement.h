#pragma once

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <utility>

namespace tarnbeck::db {

// One open connection to the database file. Shared by the file engine and every statement
// made on it, so that a statement never uses a closed handle; the handle closes with the
// last owner.
class SqlCipherHandle {
  public:
    SqlCipherHandle(sqlite3* handle, QString path) noexcept
        : handle_(handle), path_(std::move(path)) {}
    ~SqlCipherHandle();
    SqlCipherHandle(const SqlCipherHandle&) = delete;
    SqlCipherHandle& operator=(const SqlCipherHandle&) = delete;

    sqlite3* handle() const noexcept { return handle_; }
    const QString& path() const noexcept { return path_; }
    // Rows changed by the last finished INSERT, UPDATE or DELETE.
    int Changes() const noexcept;

    // The lock wait of this connection (milliseconds; 0 fails at once).
    void SetBusyTimeout(int milliseconds) noexcept;
    int busyTimeout() const noexcept { return busyTimeoutMs_; }

    // Throws RuntimeError(result code, the failure in plain words with the file's path),
    // from the engine's message for that code.
    [[noreturn]] void Fail(int resultCode) const;
    [[noreturn]] void Fail(int resultCode, const std::string& engineMessage) const;

  private:
    sqlite3* handle_;
    QString path_;
    int busyTimeoutMs_ = 0;
};

// A prepared statement, finalized when it goes. Errors throw RuntimeError as
// SqlCipherHandle::Fail does.
class SqlCipherStatement {
  public:
    SqlCipherStatement(std::shared_ptr<SqlCipherHandle> connection, const QString& sql);
    ~SqlCipherStatement();
    SqlCipherStatement(const SqlCipherStatement&) = delete;
    SqlCipherStatement& operator=(const SqlCipherStatement&) = delete;

    // Binds by position (1-based): a null QVariant binds Null, whole numbers bind as
    // integers, doubles as reals, byte arrays as blobs, everything else as text.
    void Bind(int index, const QVariant& value);

    // Steps once: true on a row, false when done. (Inline: the users list steps a hundred
    // thousand rows.)
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        return rc == SQLITE_ROW || Finished(rc);
    }
    // Ends the statement's read so that no lock stays held; bindings are kept.
    void Reset() noexcept;

    int ColumnCount() const noexcept;
    QString ColumnName(int index) const;
    bool ColumnIsNull(int index) const noexcept;
    QString ColumnText(int index) const;
    // The column's text in one look at its type; false (and `text` untouched) for Null.
    bool ReadColumnText(int index, QString& text) const;
    // The column's text as UTF-8: a view of the engine's own buffer for text (valid until
    // the statement moves), numbers written into `scratch`. False for Null.
    bool ReadColumnUtf8(int index, QByteArrayView& utf8, QByteArray& scratch) const {
        // One look at the column's value, then its type, text and length straight from it:
        // the column calls would each look the column up again (this runs for every row).
        sqlite3_value* value = sqlite3_column_value(stmt_, index);
        switch (sqlite3_value_type(value)) {
            case SQLITE_NULL:
                return false;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                scratch = ColumnText(index).toUtf8();
                utf8 = scratch;
                return true;
            default: {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
                utf8 = QByteArrayView(bytes, sqlite3_value_bytes(value));
                return true;
            }
        }
    }
    QVariant ColumnValue(int index) const;
    long long ColumnInt64(int index) const noexcept;

  private:
    // A step that gave no row: false when the statement is done, else throws.
    bool Finished(int rc);

    std::shared_ptr<SqlCipherHandle> connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace tarnbeck::db
