#include "db/postgres/PgCursor.h"

#include <cstdlib>
#include <utility>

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

PgCursor::PgCursor(std::shared_ptr<PgConnection> server, std::string name, PgResult first,
                   unsigned long transaction)
    : server_(std::move(server)),
      name_(std::move(name)),
      transaction_(transaction),
      chunk_(std::move(first)),
      rows_(PQntuples(chunk_.get())),
      more_(rows_ == PgConnection::RowsPerFetch) {}

PgCursor::~PgCursor() {
    Close();
}

void PgCursor::ReadAheadIfMore() noexcept {
    if (more_ && open_ && !aheadSent_) {
        server_->SendFetch(*this);
    }
}

PgResult PgCursor::TakeAhead() {
    aheadSent_ = false;
    if (aheadError_) {
        std::exception_ptr error = std::move(aheadError_);
        aheadError_ = nullptr;
        std::rethrow_exception(error);
    }
    return std::move(ahead_);
}

void PgCursor::End() noexcept {
    if (open_) {
        open_ = false;
        server_->EndCursor(*this);
    }
    more_ = false;
    ahead_.reset();
    aheadError_ = nullptr;
}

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
        next = server_->NextChunk(*this);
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
    if (rows_ == 0) {
        End();
        return false;
    }
    ReadAheadIfMore();
    return true;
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
