#include "Database.h"

#include <sqlcipher/sqlite3.h>

#include <QStringList>
#include <utility>

#include "RuntimeError.h"
#include "Statement.h"

namespace tarnbeck::data {

namespace {

// The pwd part of a connect string such as ";pwd=SECRET" (parts split at ";", names in
// any case). Null when the string has none.
QString PasswordOf(const QString& connect) {
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals > 0 &&
            part.left(equals).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0) {
            return part.mid(equals + 1);
        }
    }
    return {};
}

// A bare name (letters, digits, underscore, not starting with a digit) names a table.
bool IsTableName(const QString& text) {
    if (text.isEmpty() || text.front().isDigit()) {
        return false;
    }
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Database::Database(std::shared_ptr<Connection> connection, QString path)
    : connection_(std::move(connection)), path_(std::move(path)) {}

Database::~Database() {
    // Recordsets may keep the connection; the handler goes with this object.
    SetProgressHandler({});
}

std::unique_ptr<Database> Database::OpenDatabase(const QString& path, const QString& connect) {
    // An empty name or ":memory:" would give the engine a private temporary database
    // instead of the shared file.
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        throw RuntimeError(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
    }
    const QByteArray file = path.toUtf8();
    sqlite3* handle = nullptr;
    // Only the window's thread uses a connection, so the engine's own locking is not needed.
    const int rc = sqlite3_open_v2(file.constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // From here the handle belongs to the connection, also when the open failed.
    auto connection = std::make_shared<Connection>(handle);
    if (handle == nullptr) {
        throw RuntimeError(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    }
    if (rc != SQLITE_OK) {
        connection->Fail(rc);
    }
    sqlite3_extended_result_codes(handle, 0);
    sqlite3_busy_timeout(handle, DefaultBusyTimeoutMs);

    const QString password = PasswordOf(connect);
    if (!password.isNull()) {
        const QByteArray key = password.toUtf8();
        const int keyed = sqlite3_key(handle, key.constData(), static_cast<int>(key.size()));
        if (keyed != SQLITE_OK) {
            connection->Fail(keyed);
        }
    }
    // The key is only checked by the first read: a wrong one fails here with 26.
    Statement probe(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    probe.Step();
    probe.Reset();

    return std::unique_ptr<Database>(new Database(std::move(connection), path));
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& nameOrSql) {
    const QString text = nameOrSql.trimmed();
    if (IsTableName(text)) {
        return Recordset::OpenTable(connection_, text);
    }
    return Recordset::OpenQuery(connection_, nameOrSql);
}

void Database::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(connection_->handle(), milliseconds);
}

void Database::SetProgressHandler(std::function<void()> handler) {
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

}  // namespace tarnbeck::data
