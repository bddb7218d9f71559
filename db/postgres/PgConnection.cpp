#include "db/postgres/PgConnection.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/postgres/PgCursor.h"
#include "db/postgres/PgSql.h"

namespace tarnbeck::db {

namespace {

using Clock = std::chrono::steady_clock;

std::string FirstLine(const char* text) {
    std::string line = text != nullptr ? text : "";
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    return line;
}

}  // namespace

PgConnection::PgConnection(const QString& connectionString)
    : settings_(PgSettings::Parse(connectionString)) {
    place_.host = settings_.Value("host");
    if (place_.host.empty()) {
        place_.host = settings_.Value("hostaddr");
    }
    place_.port = settings_.Value("port");
    place_.database = settings_.Value("dbname");
}

PgConnection::~PgConnection() = default;

int PgConnection::AnswerWaitMs() const noexcept {
    return statementTimeoutMs_ > 0 ? statementTimeoutMs_ + AnswerGraceMs : -1;
}

bool PgConnection::WaitForSocket(bool forWrite, std::optional<Clock::time_point> until) {
    const int socket = PQsocket(conn_.get());
    if (socket < 0) {
        return true;  // nothing to wait for: the next libpq call reports the broken connection
    }
    for (;;) {
        int timeout = -1;
        if (until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        // With a progress handler, wait in slices so that it is called while the server works.
        constexpr int ProgressSliceMs = 100;
        if (progress_ && (timeout < 0 || timeout > ProgressSliceMs)) {
            timeout = ProgressSliceMs;
        }
        pollfd fd{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&fd, 1, timeout);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 && progress_) {
            progress_();
        }
        if (ready < 0 && errno != EINTR) {
            return true;  // let libpq find out what is wrong with the socket
        }
    }
}

void PgConnection::Connect() {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (std::size_t i = 0; i < settings_.keywords.size(); ++i) {
        keywords.push_back(settings_.keywords[i].c_str());
        values.push_back(settings_.values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    PgConn conn(PQconnectStartParams(keywords.data(), values.data(), 0));
    if (!conn) {
        throw RuntimeError(dberr::CantReach,
                           "Out of memory while connecting to " + place_.Text() + ".");
    }
    // The connect timeout as libpq would take it: from the string, a service file or the
    // environment; the program's own when none sets one.
    int timeoutSeconds = DefaultConnectTimeoutSeconds;
    if (PQconninfoOption* used = PQconninfo(conn.get())) {
        for (const PQconninfoOption* option = used; option->keyword != nullptr; ++option) {
            if (std::string(option->keyword) == "connect_timeout" && option->val != nullptr &&
                option->val[0] != '\0') {
                timeoutSeconds = std::atoi(option->val);
            }
        }
        PQconninfoFree(used);
    }
    std::optional<Clock::time_point> until;
    if (timeoutSeconds > 0) {
        until = Clock::now() + std::chrono::seconds(timeoutSeconds);
    }

    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (PQstatus(conn.get()) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
            conn_ = std::move(conn);
            const bool ready = WaitForSocket(state == PGRES_POLLING_WRITING, until);
            conn = std::move(conn_);
            if (!ready) {
                timedOut = true;
                break;
            }
        }
        state = PQconnectPoll(conn.get());
    }

    ServerPlace tried;
    tried.host = PQhost(conn.get()) != nullptr ? PQhost(conn.get()) : "";
    tried.port = PQport(conn.get()) != nullptr ? PQport(conn.get()) : "";
    tried.database = PQdb(conn.get()) != nullptr ? PQdb(conn.get()) : "";
    if (!tried.host.empty() || !tried.port.empty()) {
        place_ = tried;
    }
    if (!timedOut && passwordPrompt_ && PQconnectionNeedsPassword(conn.get()) != 0) {
        const char* user = PQuser(conn.get());
        const std::optional<std::string> password = passwordPrompt_(user != nullptr ? user : "");
        if (password && !password->empty()) {  // a password given: not asked for again
            settings_.Set("password", *password);
            return Connect();
        }
    }
    if (timedOut || state != PGRES_POLLING_OK || PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string message = timedOut ? "timeout expired" : PQerrorMessage(conn.get());
        throw ConnectFailure(place_, message, timeoutSeconds);
    }
    conn_ = std::move(conn);
}

void PgConnection::SetUpSession() {
    // The statement timeout is the program's 5 s unless the connection's own options set
    // one; the last result is the one in force, in milliseconds.
    std::string sql = "SELECT set_config('statement_timeout', '" +
                      std::to_string(DefaultStatementTimeoutMs) +
                      "', false) FROM pg_settings WHERE name = 'statement_timeout' AND source "
                      "<> 'client'; ";
    if (lockTimeoutMs_ >= 0) {
        sql += "SET lock_timeout = " + std::to_string(lockTimeoutMs_) + "; ";
    }
    sql += "SELECT setting FROM pg_settings WHERE name = 'statement_timeout'";
    statementTimeoutMs_ = DefaultStatementTimeoutMs;
    PgResult result = Command(sql, {}, false);
    if (PQntuples(result.get()) == 1) {
        statementTimeoutMs_ = std::atoi(PQgetvalue(result.get(), 0, 0));
    }
}

void PgConnection::Abandon() noexcept {
    conn_.reset();
    ++transaction_;
    openCursors_ = 0;
    ownsTransaction_ = false;
    pending_ = nullptr;
}

void PgConnection::EnsureReady() {
    SettlePending();
    if (conn_) {
        // Reads what the server sent meanwhile: a server that went away is found here.
        PQconsumeInput(conn_.get());
        if (PQstatus(conn_.get()) == CONNECTION_OK) {
            return;
        }
        Abandon();
    }
    const auto holdOff = std::chrono::milliseconds(RetryHoldOffMs);
    if (lastConnectFailure_ && Clock::now() - lastConnectFailureAt_ < holdOff) {
        throw *lastConnectFailure_;
    }
    const Clock::time_point started = Clock::now();
    try {
        Connect();
        lastConnectFailure_.reset();
        SetUpSession();
    } catch (const RuntimeError& e) {
        Abandon();
        // Only an attempt that kept the caller waiting is given back as it is for a while;
        // one that failed at once is simply tried again.
        if (Clock::now() - started >= holdOff) {
            lastConnectFailure_ = e;
            lastConnectFailureAt_ = Clock::now();
        }
        throw;
    }
}

void PgConnection::EndTransactionAfterError() noexcept {
    if (conn_ && PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) {
        try {
            if (PQsendQuery(conn_.get(), "ROLLBACK") == 0) {
                Abandon();
                return;
            }
            ReceiveAll();  // gives up like every other wait
        } catch (...) {
            Abandon();
            return;
        }
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
            Abandon();
            return;
        }
    }
    if (!conn_ || PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) {
        ++transaction_;
        openCursors_ = 0;
        ownsTransaction_ = false;
        pending_ = nullptr;
    }
}

PgResult PgConnection::ReceiveAll() {
    if (!conn_) {
        return nullptr;
    }
    std::optional<Clock::time_point> until;
    const int waitMs = AnswerWaitMs();
    if (waitMs >= 0) {
        until = Clock::now() + std::chrono::milliseconds(waitMs);
    }
    PgResult last;
    PgResult error;
    for (;;) {
        while (PQisBusy(conn_.get()) != 0) {
            if (!WaitForSocket(false, until)) {
                const ServerPlace place = place_;
                Abandon();
                throw NoAnswer(place, waitMs);
            }
            if (PQconsumeInput(conn_.get()) == 0) {
                break;  // the connection broke: the next result says so
            }
        }
        PGresult* result = PQgetResult(conn_.get());
        if (result == nullptr) {
            break;
        }
        if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
            if (!error) {
                error.reset(result);
            } else {
                PQclear(result);
            }
        } else {
            last.reset(result);
        }
    }
    return error ? std::move(error) : std::move(last);
}

void PgConnection::FailWith(PGresult* error) {
    const char* state = PQresultErrorField(error, PG_DIAG_SQLSTATE);
    const std::string sqlState = state != nullptr ? state : "";
    const std::string message = FirstLine(PQresultErrorMessage(error));
    // The server ending the session (shutdown, restart, an administrator) loses the
    // connection as surely as a broken socket does.
    if (PQstatus(conn_.get()) != CONNECTION_OK || sqlState.rfind("57P", 0) == 0 ||
        sqlState.rfind("08", 0) == 0) {
        const ServerPlace place = place_;
        Abandon();
        throw ConnectionLost(place, message);
    }
    EndTransactionAfterError();
    throw StatementFailure(place_, sqlState, message, statementTimeoutMs_);
}

PgResult PgConnection::Command(const std::string& sql, const std::vector<Param>& params,
                               bool retryIfLost) {
    for (int attempt = 0;; ++attempt) {
        EnsureReady();
        int sent = 0;
        if (params.empty()) {
            sent = PQsendQuery(conn_.get(), sql.c_str());
        } else {
            std::vector<const char*> values;
            std::vector<int> lengths;
            std::vector<int> formats;
            for (const Param& param : params) {
                values.push_back(param.bytes ? param.bytes->constData() : nullptr);
                lengths.push_back(param.bytes ? static_cast<int>(param.bytes->size()) : 0);
                formats.push_back(param.binary ? 1 : 0);
            }
            sent = PQsendQueryParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()),
                                     nullptr, values.data(), lengths.data(), formats.data(), 0);
        }
        if (sent == 0) {
            const std::string message = FirstLine(PQerrorMessage(conn_.get()));
            const ServerPlace place = place_;
            Abandon();
            if (retryIfLost && attempt == 0) {
                continue;
            }
            throw ConnectionLost(place, message);
        }
        PgResult result = ReceiveAll();
        if (result && PQresultStatus(result.get()) == PGRES_FATAL_ERROR) {
            if (retryIfLost && attempt == 0 && PQstatus(conn_.get()) != CONNECTION_OK) {
                Abandon();
                continue;
            }
            FailWith(result.get());
        }
        if (!result) {
            const std::string message = FirstLine(PQerrorMessage(conn_.get()));
            const ServerPlace place = place_;
            Abandon();
            throw ConnectionLost(place, message);
        }
        return result;
    }
}

std::unique_ptr<RowCursor> PgConnection::Query(const QString& sql) {
    EnsureReady();
    const bool begins = PQtransactionStatus(conn_.get()) != PQTRANS_INTRANS;
    const std::string name = "tarnbeck_rows_" + std::to_string(++cursorSerial_);
    const std::string text = std::string(begins ? "BEGIN; " : "") + "DECLARE " + name +
                             " NO SCROLL CURSOR FOR " + ServerSqlText(sql) + "; FETCH " +
                             std::to_string(RowsPerFetch) + " FROM " + name;
    if (begins) {
        openCursors_ = 0;
        ownsTransaction_ = false;
    }
    // A new read holds nothing yet, so it may be sent again on a connection made afresh.
    PgResult first = Command(text, {}, begins);
    if (begins) {
        ++transaction_;
        ownsTransaction_ = true;
    }
    ++openCursors_;
    auto cursor =
        std::make_unique<PgCursor>(shared_from_this(), name, std::move(first), transaction_);
    cursor->ReadAheadIfMore();
    return cursor;
}

KeyedRow PgConnection::ReadRow(const QString& table, RowSeek seek, long long key) {
    std::string sql = "SELECT * FROM " + ServerName(table);
    std::vector<Param> params;
    if (seek != RowSeek::First) {
        sql += seek == RowSeek::After ? " WHERE id > $1" : " WHERE id = $1";
        params.push_back({QByteArray::number(key), false});
    }
    sql += " ORDER BY id LIMIT 1";
    // A read outside any transaction may be sent again on a connection made afresh.
    const bool alone =
        openCursors_ == 0 && (!conn_ || PQtransactionStatus(conn_.get()) == PQTRANS_IDLE);
    PgResult result = Command(sql, params, alone);
    KeyedRow row;
    const int columns = PQnfields(result.get());
    for (int i = 0; i < columns; ++i) {
        row.fields.append(QString::fromUtf8(PQfname(result.get(), i)));
    }
    row.found = PQntuples(result.get()) > 0;
    if (row.found) {
        for (int i = 0; i < columns; ++i) {
            row.values.push_back(ServerValue(result.get(), 0, i));
        }
        const int id = PQfnumber(result.get(), "id");
        row.key = std::strtoll(PQgetvalue(result.get(), 0, id), nullptr, 10);
    }
    return row;
}

bool PgConnection::UpdateRow(const QString& table, long long key,
                             const std::vector<FieldChange>& changes) {
    std::string sql = "UPDATE " + ServerName(table) + " SET ";
    std::vector<Param> params;
    for (const FieldChange& change : changes) {
        if (!params.empty()) {
            sql += ", ";
        }
        const QVariant& value = change.second;
        Param param;
        if (!value.isNull()) {
            switch (value.typeId()) {
                case QMetaType::QByteArray:
                    param = {value.toByteArray(), true};
                    break;
                case QMetaType::Bool:
                    param = {QByteArray(value.toBool() ? "1" : "0"), false};
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    param = {QByteArray::number(value.toDouble(), 'g', 17), false};
                    break;
                default:
                    param = {value.toString().toUtf8(), false};
                    break;
            }
        }
        params.push_back(std::move(param));
        sql += QuotedServerName(change.first) + " = $" + std::to_string(params.size());
    }
    params.push_back({QByteArray::number(key), false});
    sql += " WHERE id = $" + std::to_string(params.size());
    PgResult result = Command(sql, params, false);
    return std::atoi(PQcmdTuples(result.get())) > 0;
}

void PgConnection::SetProgressHandler(std::function<void()> handler) {
    progress_ = std::move(handler);
}

void PgConnection::SetBusyTimeout(int milliseconds) {
    lockTimeoutMs_ = milliseconds < 0 ? 0 : milliseconds;
    if (conn_) {
        Command("SET lock_timeout = " + std::to_string(lockTimeoutMs_), {}, false);
    }
}

void PgConnection::Execute(const QString& sql) {
    Command(sql.toStdString(), {}, false);
}

PGconn* PgConnection::Ready() {
    EnsureReady();
    return conn_.get();
}

void PgConnection::SendFetch(PgCursor& cursor) noexcept {
    const std::string sql = "FETCH " + std::to_string(RowsPerFetch) + " FROM " + cursor.name();
    if (!conn_ || PQsendQuery(conn_.get(), sql.c_str()) == 0) {
        // Found out by the next rows' turn, which fetches them afresh.
        return;
    }
    pending_ = &cursor;
    cursor.MarkAheadSent();
}

void PgConnection::SettlePending() noexcept {
    if (pending_ == nullptr) {
        return;
    }
    PgCursor* owner = pending_;
    pending_ = nullptr;
    try {
        PgResult result = ReceiveAll();
        if (!result || PQresultStatus(result.get()) == PGRES_FATAL_ERROR) {
            if (!result) {
                throw ConnectionLost(place_, FirstLine(PQerrorMessage(conn_.get())));
            }
            FailWith(result.get());
        }
        owner->KeepAhead(std::move(result));
    } catch (...) {
        owner->KeepAheadError(std::current_exception());
    }
}

PgResult PgConnection::NextChunk(PgCursor& cursor) {
    if (cursor.transaction() != transaction_ || !conn_) {
        throw RuntimeError(dberr::ConnectionFailed,
                           "The read from " + place_.Text() +
                               " was ended by an earlier failure on the same connection.");
    }
    if (pending_ == &cursor) {
        SettlePending();
    }
    if (PgResult ahead = cursor.TakeAhead()) {
        return ahead;
    }
    const std::string sql = "FETCH " + std::to_string(RowsPerFetch) + " FROM " + cursor.name();
    return Command(sql, {}, false);
}

void PgConnection::EndCursor(PgCursor& cursor) noexcept {
    if (pending_ == &cursor) {
        SettlePending();
    }
    if (cursor.transaction() != transaction_ || !conn_) {
        return;  // its transaction is over already
    }
    try {
        if (openCursors_ <= 1 && ownsTransaction_) {
            Command("COMMIT", {}, false);
            ++transaction_;
            openCursors_ = 0;
            ownsTransaction_ = false;
        } else {
            Command("CLOSE " + cursor.name(), {}, false);
            --openCursors_;
        }
    } catch (...) {
        // The connection was dropped or the transaction rolled back: nothing stays held.
    }
}

}  // namespace tarnbeck::db
