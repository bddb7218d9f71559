/*
 * Builds a Database around one shared engine connection and forwards its work to that connection.
 * The four factories differ only in how the connection is made: from a file path with a key taken
 * from the connect string, the same read-only, from a server connection string, or from a
 * connection the caller already holds. OpenRecordset chooses between a table and a query by the
 * shape of the text, and the other methods pass straight through.
 */
#include "db/Database.h"

#include <QStringList>
#include <utility>

#include "db/ServerEngine.h"
#include "db/sqlcipher/SqlCipherConnection.h"

namespace tarnbeck::db {

namespace {

// The pwd part of a connect string such as ";pwd=SECRET" (parts split at ";", names in
// any case). Null when the string has none.
QString PasswordOf(const QString& connect) {
    // Parts are split at every semicolon, so a key cannot contain one; the value is everything
    // after the part's first '=', untrimmed, so ";pwd=a=b" gives "a=b".
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // equals > 0 rules out a part with an empty name, such as "=x".
        if (equals > 0 &&
            part.left(equals).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0) {
            return part.mid(equals + 1);
        }
    }
    return {};
}

// A bare name (letters, digits, underscore, not starting with a digit) names a table.
bool IsTableName(const QString& text) {
    // isLetterOrNumber accepts letters of any script, not only ASCII.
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

Database::Database(std::shared_ptr<EngineConnection> connection)
    : connection_(std::move(connection)) {}

Database::~Database() {
    // Recordsets may keep the connection; the handler goes with this object.
    SetProgressHandler({});
}

std::unique_ptr<Database> Database::OpenDatabase(const QString& path, const QString& connect,
                                                 int busyTimeoutMs) {
    return std::unique_ptr<Database>(
        new Database(SqlCipherConnection::Open(path, PasswordOf(connect), busyTimeoutMs)));
}

std::unique_ptr<Database> Database::OpenDatabaseReadOnly(const QString& path,
                                                         const QString& connect) {
    return std::unique_ptr<Database>(new Database(
        SqlCipherConnection::Open(path, PasswordOf(connect), DefaultBusyTimeoutMs, true)));
}

std::unique_ptr<Database> Database::OpenServer(const QString& connectionString) {
    return std::unique_ptr<Database>(new Database(OpenServerEngine(connectionString)));
}

std::unique_ptr<Database> Database::OverEngine(std::shared_ptr<EngineConnection> connection) {
    return std::unique_ptr<Database>(new Database(std::move(connection)));
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& nameOrSql) {
    // The trimmed text decides the choice and names the table, so " Gate " opens table Gate, but
    // SQL is passed on untrimmed.
    const QString text = nameOrSql.trimmed();
    if (IsTableName(text)) {
        return Recordset::OpenTable(connection_, text);
    }
    return Recordset::OpenQuery(connection_, nameOrSql);
}

void Database::Execute(const QString& sql) {
    connection_->Execute(sql);
}

void Database::CheckWritable() const {
    connection_->CheckWritable();
}

bool Database::StoresTextWhole(const QString& text) const {
    return connection_->StoresTextWhole(text);
}

void Database::SetBusyTimeout(int milliseconds) {
    connection_->SetBusyTimeout(milliseconds);
}

void Database::SetProgressHandler(std::function<void()> handler) {
    connection_->SetProgressHandler(std::move(handler));
}

}  // namespace tarnbeck::db
