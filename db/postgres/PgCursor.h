#pragma once

#include <QVariant>
#include <exception>
#include <memory>
#include <string>

#include "db/Engine.h"
#include "db/postgres/PgClient.h"

namespace tarnbeck::db {

class PgConnection;

// A value of a result as the recordsets give values: Null, a whole number, a real, bytes
// or text, by the column's type on the server.
QVariant ServerValue(const PGresult* result, int row, int column);

// The rows of one query on the server, read through a server-side cursor one chunk at a
// time (see PgConnection). Reading the current chunk needs no copy: texts are views of
// libpq's own buffer.
class PgCursor final : public RowCursor {
  public:
    PgCursor(std::shared_ptr<PgConnection> server, std::string name, PgResult first,
             unsigned long transaction);
    ~PgCursor() override;
    PgCursor(const PgCursor&) = delete;
    PgCursor& operator=(const PgCursor&) = delete;

    bool Step() override;
    void Close() noexcept override;

    int ColumnCount() const override;
    QString ColumnName(int index) const override;
    bool IsNull(int index) const override;
    bool ReadText(int index, QString& text) const override;
    bool ReadUtf8(int index, QByteArrayView& utf8, QByteArray& scratch) const override;
    QVariant Value(int index) const override;

    // For the connection: the cursor's name and transaction, and the next chunk asked for
    // ahead of time and its arrival (or failure).
    const std::string& name() const noexcept { return name_; }
    unsigned long transaction() const noexcept { return transaction_; }
    void ReadAheadIfMore() noexcept;
    void MarkAheadSent() noexcept { aheadSent_ = true; }
    void KeepAhead(PgResult result) noexcept { ahead_ = std::move(result); }
    void KeepAheadError(std::exception_ptr error) noexcept { aheadError_ = std::move(error); }
    // The chunk that arrived ahead of time (null when none was asked for); rethrows its
    // failure.
    PgResult TakeAhead();

  private:
    void End() noexcept;

    std::shared_ptr<PgConnection> server_;
    std::string name_;
    unsigned long transaction_;
    PgResult chunk_;
    int rows_ = 0;
    int row_ = -1;
    bool more_ = false;  // the chunk was full: more rows may follow
    bool open_ = true;   // the cursor still exists on the server
    bool aheadSent_ = false;
    PgResult ahead_;
    std::exception_ptr aheadError_;
};

}  // namespace tarnbeck::db
