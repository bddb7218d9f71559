/*
 * Walks a query's rows for the recordsets. Step moves through the chunk in hand and, at its end,
 * takes the next one through NextChunk, which has the connection read results up to the oldest
 * fetch still outstanding. Tickets in fetches_ and arrivals in arrived_ pair up oldest first, so
 * each chunk taken removes one of each. A full chunk widens how many fetches stay in flight, and a
 * short one ends the cursor on the server at once. ServerValue turns one result field into a
 * QVariant by its column's type.
 */
#include "db/postgres/PgCursor.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/postgres/PgConnection.h"

namespace tarnbeck::db {

namespace {

// Type numbers of the server's built-in types.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

}  // namespace

// Whole numbers and Oids are parsed from their text as base-ten 64-bit values, and a boolean is 1
// only when its text begins with 't'. Reals and numerics become doubles, bytea is unescaped into
// bytes, and every other type is UTF-8 text of the field's length.
QVariant ServerValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return {};
    }
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return QVariant(static_cast<qlonglong>(std::strtoll(text, nullptr, 10)));
        case kBool:
            return QVariant(static_cast<qlonglong>(text[0] == 't' ? 1 : 0));
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return QVariant(std::strtod(text, nullptr));
        case kBytea: {
            std::size_t size = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            QByteArray value(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
            PQfreemem(bytes);
            return QVariant(value);
        }
        default:
            return QVariant(QString::fromUtf8(text, length));
    }
}

PgCursor::PgCursor(std::shared_ptr<PgConnection> server, std::string name,
                   unsigned long transaction, unsigned long serial)
    : server_(std::move(server)),
      name_(std::move(name)),
      transaction_(transaction),
      serial_(serial) {}

PgCursor::~PgCursor() {
    Close();
}

void PgCursor::FetchAhead() {
    for (std::size_t i = 0; i < ahead_; ++i) {
        server_->QueueFetch(*this);
    }
    server_->Send();
}

// Waits only when nothing has arrived yet. A failure at the front is thrown but stays queued.
void PgCursor::AwaitFirst() {
    if (arrived_.empty() && !fetches_.empty()) {
        server_->ReceiveThrough(fetches_.front());
    }
    if (!arrived_.empty() && arrived_.front().failure) {
        throw *arrived_.front().failure;
    }
}

PgResult PgCursor::NextChunk() {
    // Without a connection nothing more can be read, so only what has already arrived can be
    // taken.
    if (arrived_.empty() && !fetches_.empty() && server_->wire_) {
        server_->ReceiveThrough(fetches_.front());
    }
    if (arrived_.empty()) {
        if (sendFailure_) {
            throw *sendFailure_;
        }
        throw RuntimeError(dberr::ConnectionFailed,
                           "The read from " + server_->place_.Text() +
                               " was ended by an earlier failure on the same connection.");
    }
    // Each arrival taken pairs with the oldest ticket, so both fronts are popped together.
    Arrival next = std::move(arrived_.front());
    arrived_.pop_front();
    fetches_.pop_front();
    if (next.failure) {
        throw *next.failure;
    }
    return std::move(next.chunk);
}

void PgCursor::AskForMore() noexcept {
    // Once the connection is gone or its transaction has moved on, the cursor no longer exists on
    // the server, so no fetch is asked for.
    if (!server_->wire_ || transaction_ != server_->transaction_) {
        return;
    }
    // A full chunk: the rows go on, so twice as many fetches go ahead as before.
    ahead_ = std::min(MaxFetchesAhead, ahead_ * 2);
    try {
        while (fetches_.size() < ahead_) {
            server_->QueueFetch(*this);
        }
        server_->Send();
    } catch (const RuntimeError& e) {
        // The connection broke: said when the rows already here have been read.
        sendFailure_ = e;
    } catch (...) {
        sendFailure_ = RuntimeError(err::OutOfMemory);
    }
}

// open_ keeps EndCursor to one call per cursor. The queued tickets and arrivals are dropped, so
// any later Step gives false.
void PgCursor::End() noexcept {
    if (open_) {
        open_ = false;
        server_->EndCursor(*this);
    }
    more_ = false;
    fetches_.clear();
    arrived_.clear();
}

// Example with RowsPerFetch 1024: a chunk of 1024 rows sets more_ and doubles ahead_ from 32 to
// 64, the cap. A chunk of 300 ends the cursor while its rows are still read. A chunk of 0 rows,
// which follows an exact multiple of 1024, gives false at once.
bool PgCursor::Step() {
    if (row_ + 1 < rows_) {
        ++row_;
        return true;
    }
    if (!more_ || !open_) {
        End();
        row_ = rows_;
        return false;
    }
    PgResult next;
    try {
        next = NextChunk();
    } catch (...) {
        End();
        row_ = rows_;
        throw;
    }
    // The last chunk's column names stay for callers that ask after the end.
    chunk_ = std::move(next);
    rows_ = PQntuples(chunk_.get());
    row_ = 0;
    more_ = rows_ == PgConnection::RowsPerFetch;
    if (more_) {
        AskForMore();
    } else {
        // The last rows are here: the server can let go now, while they are read.
        End();
    }
    return rows_ > 0;
}

void PgCursor::Close() noexcept {
    End();
    row_ = rows_;
}

int PgCursor::ColumnCount() const {
    return PQnfields(chunk_.get());
}

QString PgCursor::ColumnName(int index) const {
    return QString::fromUtf8(PQfname(chunk_.get(), index));
}

bool PgCursor::IsNull(int index) const {
    return PQgetisnull(chunk_.get(), row_, index) != 0;
}

bool PgCursor::ReadText(int index, QString& text) const {
    if (PQgetisnull(chunk_.get(), row_, index) != 0) {
        return false;
    }
    text = QString::fromUtf8(PQgetvalue(chunk_.get(), row_, index),
                             PQgetlength(chunk_.get(), row_, index));
    return true;
}

bool PgCursor::ReadUtf8(int index, QByteArrayView& utf8, QByteArray&) const {
    // Only an empty value can be Null, so most values need no look at the Null flag.
    const int length = PQgetlength(chunk_.get(), row_, index);
    if (length == 0 && PQgetisnull(chunk_.get(), row_, index) != 0) {
        return false;
    }
    utf8 = QByteArrayView(PQgetvalue(chunk_.get(), row_, index), length);
    return true;
}

QVariant PgCursor::Value(int index) const {
    return ServerValue(chunk_.get(), row_, index);
}

}  // namespace tarnbeck::db
