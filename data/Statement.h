#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnbeck::data {

// One open engine connection. Shared by the database object and every recordset made from
// it, so that a recordset never uses a closed handle; the handle closes with the last owner.
class Connection {
  public:
    explicit Connection(sqlite3* handle) noexcept : handle_(handle) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const noexcept { return handle_; }
    // Rows changed by the last finished INSERT, UPDATE or DELETE.
    int Changes() const noexcept;

    // Throws RuntimeError(result code, the connection's last message).
    [[noreturn]] void Fail(int resultCode) const;

  private:
    sqlite3* handle_;
};

// A prepared statement, finalized when it goes. Errors throw RuntimeError with the engine's
// result code and message.
class Statement {
  public:
    Statement(std::shared_ptr<Connection> connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by position (1-based): a null QVariant binds Null, whole numbers bind as
    // integers, doubles as reals, byte arrays as blobs, everything else as text.
    void Bind(int index, const QVariant& value);

    // Steps once: true on a row, false when done.
    bool Step();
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
    bool ReadColumnUtf8(int index, QByteArrayView& utf8, QByteArray& scratch) const;
    QVariant ColumnValue(int index) const;
    long long ColumnInt64(int index) const noexcept;

  private:
    std::shared_ptr<Connection> connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace tarnbeck::data
