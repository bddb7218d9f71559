#pragma once

#include <QVariant>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "db/Engine.h"
#include "db/postgres/PgClient.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

class PgConnection;

// A value of a result as the recordsets give values: Null, a whole number, a real, bytes
// or text, by the column's type on the server.
QVariant ServerValue(const PGresult* result, int row, int column);

// The rows of one query on the server, read through a server-side cursor a chunk of
// PgConnection::RowsPerFetch rows at a time. The fetches are asked for ahead, several at
// once and more of them (up to MaxFetchesAhead) each time a chunk comes back full, so that
// the server never waits for the program to ask: a query costs one round trip at any size
// on a far server, while at most the chunk being read and the next one are held here (the
// rest is on its way in the link). Reading the current chunk needs no copy: texts are views
// of libpq's own buffer. Fetches asked for beyond the end come back empty.
class PgCursor final : public RowCursor {
  public:
    static constexpr std::size_t FirstFetchesAhead = 32;
    static constexpr std::size_t MaxFetchesAhead = 64;

    PgCursor(std::shared_ptr<PgConnection> server, std::string name, unsigned long transaction,
             unsigned long serial);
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

    // For the connection: the cursor's name, transaction and number; its fetches as they go
    // out, and their chunks (or failures) as they arrive.
    const std::string& name() const noexcept { return name_; }
    unsigned long transaction() const noexcept { return transaction_; }
    unsigned long serial() const noexcept { return serial_; }
    void SentFetch(unsigned long ticket) { fetches_.push_back(ticket); }
    void KeepChunk(PgResult chunk) { arrived_.push_back({std::move(chunk), std::nullopt}); }
    void KeepFailure(const RuntimeError& failure) { arrived_.push_back({nullptr, failure}); }

    // Asks for the first chunks and sends the query; then waits for the first chunk, and
    // throws the query's failure.
    void FetchAhead();
    void AwaitFirst();

  private:
    struct Arrival {
        PgResult chunk;
        std::optional<RuntimeError> failure;
    };

    PgResult NextChunk();
    void AskForMore() noexcept;
    void End() noexcept;

    std::shared_ptr<PgConnection> server_;
    std::string name_;
    unsigned long transaction_;
    unsigned long serial_;
    PgResult chunk_;
    int rows_ = 0;
    int row_ = -1;
    bool more_ = true;  // the last chunk was full (or none came yet): more rows may follow
    bool open_ = true;  // the cursor still exists on the server
    std::size_t ahead_ = FirstFetchesAhead;
    std::deque<unsigned long> fetches_;        // sent, their chunks not taken yet, oldest first
    std::deque<Arrival> arrived_;              // the oldest of them that have come
    std::optional<RuntimeError> sendFailure_;  // asking for more rows failed
};

}  // namespace tarnbeck::db
