#include "db/postgres/PgConnection.h"

#include <QRegularExpression>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgConnect.h"
#include "db/postgres/PgCursor.h"
#include "db/postgres/PgSql.h"

namespace tarnbeck::db {

namespace {

using Clock = std::chrono::steady_clock;

// The server ended the session in answer to a statement: neither it nor anything sent
// after it was run.
class SessionEnded : public RuntimeError {
  public:
    explicit SessionEnded(const RuntimeError& lost) : RuntimeError(lost) {}
};

std::string FirstLine(const char* text) {
    std::string line = text != nullptr ? text : "";
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    return line;
}

bool ParameterOn(const char* value) {
    return value != nullptr && std::strcmp(value, "on") == 0;
}

// SQL text that is one statement ending a transaction by committing it, or rolling it back.
bool IsCommit(const QString& sql) {
    static const QRegularExpression commit(
        QStringLiteral("^\\s*(COMMIT|END)(\\s+(WORK|TRANSACTION))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return commit.match(sql).hasMatch();
}

bool IsRollback(const QString& sql) {
    static const QRegularExpression rollback(
        QStringLiteral("^\\s*(ROLLBACK|ABORT)(\\s+(WORK|TRANSACTION))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return rollback.match(sql).hasMatch();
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

int PgConnection::AnswerWait() const noexcept {
    if (stallMs_ > 0) {
        return stallMs_;
    }
    return statementTimeoutMs_ > 0 ? statementTimeoutMs_ + AnswerGraceMs : -1;
}

// Connecting and the session.

void PgConnection::Connect() {
    wire_ = std::make_unique<PgWire>(
        ConnectToServer(settings_, place_, progress_, passwordPrompt_, nameResolver_), place_);
}

void PgConnection::EnsureReady() {
    if (wire_) {
        // Answers to what was sent without waiting, and what the server sent meanwhile: a
        // server that restarted or ended the session is found here, before anything new is
        // sent on the old connection.
        ReceiveArrived();
        if (wire_ && wire_->StillOn()) {
            return;
        }
        Abandon();
    }
    // A transaction begun with Execute("BEGIN") went with the session: what its owner sends
    // next belongs to it, and is not run on a new connection on its own.
    RefuseInEndedTransaction();
    const auto holdOff = std::chrono::milliseconds(RetryHoldOffMs);
    if (lastConnectFailure_ && Clock::now() - lastConnectFailureAt_ < holdOff) {
        throw *lastConnectFailure_;
    }
    const Clock::time_point started = Clock::now();
    try {
        Connect();
        lastConnectFailure_.reset();
        statementTimeoutMs_ = DefaultStatementTimeoutMs;
        setupSaysReadOnly_.reset();
        setupDue_ = true;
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

void PgConnection::QueueSetupIfDue() {
    if (!setupDue_) {
        return;
    }
    setupDue_ = false;
    // The statement timeout is the program's unless the connection's own options set one
    // (long work has none at all); the answer says which is in force (milliseconds), and
    // whether the session takes writes.
    const bool ours = stallMs_ > 0;
    Queue(std::string("SELECT CASE WHEN ") + (ours ? "true" : "source <> 'client'") +
              " THEN set_config('statement_timeout', '" +
              std::to_string(ours ? 0 : DefaultStatementTimeoutMs) +
              "', false) END, setting, current_setting('transaction_read_only') FROM pg_settings "
              "WHERE name = 'statement_timeout'",
          {}, For::Setup);
    if (lockTimeoutMs_ >= 0) {
        Queue("SELECT set_config('lock_timeout', '" + std::to_string(lockTimeoutMs_) + "', false)",
              {}, For::Nothing);
    }
    // Settings made in their own transaction, which nothing that follows can roll back.
    QueueSync();
}

void PgConnection::ApplySetup(const PGresult* result) {
    if (PQntuples(result) != 1) {
        return;
    }
    if (PQgetisnull(result, 0, 0) != 0) {
        statementTimeoutMs_ = std::atoi(PQgetvalue(result, 0, 1));
    } else {
        statementTimeoutMs_ = stallMs_ > 0 ? 0 : DefaultStatementTimeoutMs;
    }
    setupSaysReadOnly_ = std::strcmp(PQgetvalue(result, 0, 2), "on") == 0;
}

bool PgConnection::ReadOnly() const {
    // Servers from version 14 on report both as the session starts and when they change.
    const char* standby = PQparameterStatus(wire_->get(), "in_hot_standby");
    const char* readOnly = PQparameterStatus(wire_->get(), "default_transaction_read_only");
    if (standby != nullptr || readOnly != nullptr) {
        return ParameterOn(standby) || ParameterOn(readOnly);
    }
    return setupSaysReadOnly_.value_or(false);
}

void PgConnection::Abandon() noexcept {
    if (wire_ && inTransaction_ && !ownsTransaction_) {
        endedTransaction_ = TransactionRolledBack(place_, true);
    }
    wire_.reset();
    expected_.clear();
    stretchFailure_.reset();
    setupDue_ = false;
    inTransaction_ = false;
    ownsTransaction_ = false;
    openCursors_ = 0;
    ++transaction_;
}

// The pipeline.

unsigned long PgConnection::Queue(const std::string& sql, const std::vector<PgParam>& params,
                                  For what, PgCursor* cursor) {
    try {
        wire_->Statement(sql, params);
    } catch (...) {
        Abandon();
        throw;
    }
    expected_.push_back({what, ++tickets_, false, cursor, inTransaction_, transaction_});
    return tickets_;
}

unsigned long PgConnection::QueueSync(For what) {
    try {
        wire_->Sync();
    } catch (...) {
        Abandon();
        throw;
    }
    expected_.push_back({what, ++tickets_, true, nullptr, inTransaction_, transaction_});
    return tickets_;
}

void PgConnection::Send() {
    try {
        wire_->Send(AnswerWait(), progress_);
    } catch (...) {
        Abandon();
        throw;
    }
}

PgResult PgConnection::ReceiveThrough(unsigned long ticket) {
    PgResult callerResult;
    try {
        while (wire_ && !expected_.empty() && expected_.front().ticket <= ticket) {
            const Expected expected = expected_.front();
            expected_.pop_front();
            PgResult result = wire_->Next(expected.sync, AnswerWait(), progress_);
            Dispatch(expected, std::move(result),
                     expected.ticket == ticket ? &callerResult : nullptr);
        }
    } catch (...) {
        Abandon();
        throw;
    }
    return callerResult;
}

void PgConnection::ReceiveArrived() noexcept {
    try {
        while (wire_ && !expected_.empty() && wire_->NextHasArrived()) {
            const Expected expected = expected_.front();
            expected_.pop_front();
            PgResult result = wire_->Next(expected.sync, AnswerWait(), progress_);
            Dispatch(expected, std::move(result), nullptr);
        }
    } catch (...) {
        Abandon();  // the next statement goes on a new connection
    }
}

void PgConnection::ReceiveAll() {
    if (!wire_) {
        return;
    }
    if (!wire_->synced()) {
        QueueSync();
    }
    Send();
    if (!expected_.empty()) {
        ReceiveThrough(expected_.back().ticket);
    }
}

void PgConnection::Dispatch(const Expected& expected, PgResult result, PgResult* callerResult) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_FATAL_ERROR) {
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state == nullptr || MeansConnectionLost(state) ||
            PQstatus(wire_->get()) != CONNECTION_OK) {
            const RuntimeError lost =
                ConnectionLost(place_, FirstLine(PQresultErrorMessage(result.get())));
            Abandon();
            throw SessionEnded(lost);
        }
        const RuntimeError failure = FailureOf(result.get());
        if (!stretchFailure_) {
            stretchFailure_ = failure;
            stretchFailureCursor_ = expected.cursor != nullptr ? expected.cursor->serial() : 0;
        }
        AfterFailure(expected);
        if (expected.what == For::Rows && expected.cursor != nullptr) {
            expected.cursor->KeepFailure(failure);
        } else if (callerResult != nullptr) {
            *callerResult = std::move(result);
        }
        return;
    }
    if (status == PGRES_PIPELINE_ABORTED) {
        if (expected.what == For::Rows && expected.cursor != nullptr) {
            expected.cursor->KeepFailure(
                stretchFailure_ && expected.cursor->serial() == stretchFailureCursor_
                    ? *stretchFailure_
                    : RuntimeError(dberr::ConnectionFailed,
                                   "The read from " + place_.Text() +
                                       " was ended by an earlier failure on the same "
                                       "connection."));
        } else if (callerResult != nullptr) {
            *callerResult = std::move(result);
        }
        return;
    }
    if (status == PGRES_PIPELINE_SYNC) {
        stretchFailure_.reset();  // the server runs what comes next again
    }
    switch (expected.what) {
        case For::Setup:
            ApplySetup(result.get());
            break;
        case For::Rows:
            if (expected.cursor != nullptr) {
                expected.cursor->KeepChunk(std::move(result));
            }
            break;
        case For::Caller:
            if (callerResult != nullptr) {
                *callerResult = std::move(result);
            }
            break;
        case For::Nothing:
        case For::Sync:
            break;
    }
}

void PgConnection::AfterFailure(const Expected& failed) {
    // The server skips everything up to the next Sync; a transaction block the statement was
    // in is over and must be rolled back. Sent without waiting for the answers.
    bool syncComing = false;
    for (const Expected& e : expected_) {
        syncComing = syncComing || e.sync;
    }
    if (!syncComing) {
        QueueSync();
    }
    if (failed.inTransaction) {
        Queue("ROLLBACK", {}, For::Nothing);
        QueueSync();
    }
    if (failed.transaction == transaction_) {
        if (failed.inTransaction && !ownsTransaction_) {
            endedTransaction_ = TransactionRolledBack(place_, false);
        }
        inTransaction_ = false;
        ownsTransaction_ = false;
        openCursors_ = 0;
        ++transaction_;
    }
    Send();
}

RuntimeError PgConnection::FailureOf(const PGresult* error, bool withContext) const {
    const char* state = PQresultErrorField(error, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(error, PG_DIAG_MESSAGE_PRIMARY);
    const std::string sqlState = state != nullptr ? state : "";
    std::string message =
        primary != nullptr ? std::string(primary) : FirstLine(PQresultErrorMessage(error));
    const char* context = withContext ? PQresultErrorField(error, PG_DIAG_CONTEXT) : nullptr;
    if (context != nullptr) {
        message += " (" + FirstLine(context) + ")";
    }
    return StatementFailure(place_, sqlState, message, statementTimeoutMs_);
}

void PgConnection::Fail(const PGresult* error) {
    if (PQresultStatus(error) == PGRES_PIPELINE_ABORTED && stretchFailure_) {
        throw *stretchFailure_;
    }
    throw FailureOf(error);
}

// What the engine offers.

void PgConnection::RefuseInEndedTransaction() const {
    if (endedTransaction_) {
        throw *endedTransaction_;
    }
}

void PgConnection::SettleOwnersTransaction() {
    // A failure of what was sent ahead (a cursor's fetch) ends the transaction as it is read:
    // read it before anything new is counted as part of it.
    if (inTransaction_ && !ownsTransaction_) {
        ReceiveAll();
    }
    RefuseInEndedTransaction();
}

std::unique_ptr<RowCursor> PgConnection::Query(const QString& sql) {
    for (int attempt = 0;; ++attempt) {
        EnsureReady();
        SettleOwnersTransaction();
        const bool begins = !inTransaction_;
        try {
            QueueSetupIfDue();
            if (begins) {
                ++transaction_;
                ownsTransaction_ = true;
                openCursors_ = 0;
                Queue("BEGIN", {}, For::Nothing);
                inTransaction_ = true;
            }
            const std::string name = "tarnbeck_rows_" + std::to_string(++cursorSerial_);
            auto cursor =
                std::make_unique<PgCursor>(shared_from_this(), name, transaction_, cursorSerial_);
            Queue("DECLARE " + name + " NO SCROLL CURSOR FOR " + ServerSqlText(sql), {},
                  For::Nothing, cursor.get());
            ++openCursors_;
            cursor->FetchAhead();
            cursor->AwaitFirst();
            return cursor;
        } catch (const RuntimeError& e) {
            // A new read holds nothing yet: when the connection was found lost, the read is
            // sent again once on a new one.
            if (begins && attempt == 0 && !wire_ && e.number() == dberr::ConnectionFailed) {
                continue;
            }
            throw;
        }
    }
}

KeyedRow PgConnection::ReadRow(const QString& table, RowSeek seek, long long key) {
    std::string sql = "SELECT * FROM " + ServerName(table);
    std::vector<PgParam> params;
    if (seek != RowSeek::First) {
        sql += seek == RowSeek::After ? " WHERE id > $1" : " WHERE id = $1";
        params.push_back({QByteArray::number(key), false});
    }
    sql += " ORDER BY id LIMIT 1";
    for (int attempt = 0;; ++attempt) {
        EnsureReady();
        SettleOwnersTransaction();
        const bool alone = !inTransaction_;
        try {
            QueueSetupIfDue();
            const unsigned long ticket = Queue(sql, params, For::Caller);
            if (alone) {
                QueueSync();  // ends the read's own transaction; its answer is not waited for
            }
            Send();
            PgResult result = ReceiveThrough(ticket);
            if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                Fail(result.get());
            }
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
        } catch (const RuntimeError& e) {
            // A read outside any transaction may be sent again on a connection made afresh.
            if (alone && attempt == 0 && !wire_ && e.number() == dberr::ConnectionFailed) {
                continue;
            }
            throw;
        }
    }
}

KeyedRow PgConnection::UpdateRow(const QString& table, long long key,
                                 const std::vector<FieldChange>& changes) {
    std::string sql = "UPDATE " + ServerName(table) + " SET ";
    std::vector<PgParam> params;
    for (const FieldChange& change : changes) {
        if (!params.empty()) {
            sql += ", ";
        }
        const QVariant& value = change.second;
        PgParam param;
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
                    if (!StoresTextWhole(value.toString())) {
                        throw RuntimeError(
                            dberr::StatementFailed,
                            "The text for " + change.first.toStdString() +
                                " holds the NUL character, which the database server cannot "
                                "store, so nothing was written, on " +
                                place_.Text() + ".");
                    }
                    param = {value.toString().toUtf8(), false};
                    break;
            }
        }
        params.push_back(std::move(param));
        sql += QuotedServerName(change.first) + " = $" + std::to_string(params.size());
    }
    params.push_back({QByteArray::number(key), false});
    // The row comes back as stored, so no second read is needed.
    sql += " WHERE id = $" + std::to_string(params.size()) + " RETURNING *";

    for (int attempt = 0;; ++attempt) {
        EnsureReady();
        SettleOwnersTransaction();
        const bool alone = !inTransaction_;
        // Whether the change's bytes may have gone out. libpq may write them from the call
        // that queues the change on (a large change, then the Sync that ends it): from then
        // on the server may have run it, whatever answer is awaited when the connection
        // breaks, and it is never sent again.
        bool handedOver = false;
        bool done = false;
        try {
            QueueSetupIfDue();
            handedOver = true;
            const unsigned long ticket = Queue(sql, params, For::Caller);
            const unsigned long committed = alone ? QueueSync(For::Caller) : 0;
            Send();
            PgResult result = ReceiveThrough(ticket);
            if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                Fail(result.get());
            }
            done = true;
            if (alone) {
                // The change is stored when the Sync that ends its transaction is answered.
                ReceiveThrough(committed);
            }
            KeyedRow row;
            const int columns = PQnfields(result.get());
            for (int i = 0; i < columns; ++i) {
                row.fields.append(QString::fromUtf8(PQfname(result.get(), i)));
            }
            row.found = PQntuples(result.get()) > 0;
            row.key = key;
            if (row.found) {
                for (int i = 0; i < columns; ++i) {
                    row.values.push_back(ServerValue(result.get(), 0, i));
                }
            }
            return row;
        } catch (const SessionEnded& e) {
            // The server ended the session: before the change was run, which then was not
            // stored and is sent once more; or after, before its transaction was confirmed.
            if (alone && done) {
                throw UnknownOutcome(e);
            }
            if (alone && attempt == 0) {
                continue;
            }
            throw RuntimeError(e);
        } catch (const RuntimeError& e) {
            if (wire_ || !alone) {
                throw;  // the server refused the change, or the transaction it was in is over
            }
            if (!handedOver) {
                // None of it left this side: sent once more on a new connection.
                if (attempt == 0) {
                    continue;
                }
                throw;
            }
            // Handed to the link, and then the connection broke or the server stopped
            // answering.
            throw UnknownOutcome(e);
        }
    }
}

void PgConnection::Execute(const QString& sql) {
    const bool commits = IsCommit(sql);
    const bool rollsBack = IsRollback(sql);
    // A COMMIT or ROLLBACK ends the transaction block, whatever becomes of it: its owner has
    // been told, and what it sends next is its own again.
    struct EndsBlock {
        std::optional<RuntimeError>* ended;
        ~EndsBlock() {
            if (ended != nullptr) {
                ended->reset();
            }
        }
    } endsBlock{commits || rollsBack ? &endedTransaction_ : nullptr};
    if (rollsBack) {
        if (wire_) {
            // A session the server ended meanwhile is found before a new one would be made.
            ReceiveArrived();
            if (wire_ && !wire_->StillOn()) {
                Abandon();
            }
        }
        endedTransaction_.reset();
        // A transaction goes with the session it was begun in: once the connection was
        // dropped there is nothing left to roll back, and no connection is made for it.
        if (!wire_) {
            return;
        }
    }
    // The server takes a COMMIT outside a transaction with a warning only: the owner of one
    // that ended behind its back would be told that its work was stored. Its COMMIT ends the
    // transaction block, as the server's own COMMIT of a failed transaction does.
    // Anything else in a transaction that is gone would run on its own, outside it, and be
    // stored whatever became of the rest: refused until the owner ends the block.
    RefuseInEndedTransaction();
    EnsureReady();
    if (commits) {
        // Failures of what was sent ahead end the transaction as they are read.
        QueueSetupIfDue();
        ReceiveAll();
        if (endedTransaction_ && !inTransaction_) {
            throw *endedTransaction_;
        }
    } else if (!rollsBack) {
        SettleOwnersTransaction();
    }
    const bool wasInTransaction = inTransaction_;
    PgResult result;
    try {
        result =
            RunPlain([&] { return wire_->RunScript(sql.toStdString(), AnswerWait(), progress_); });
    } catch (const RuntimeError& e) {
        if (commits && wasInTransaction &&
            (e.number() == dberr::TookTooLong || e.number() == dberr::ConnectionFailed)) {
            // The COMMIT went out and no answer came: the server may have carried it out.
            throw CommitOutcomeUnknown(e);
        }
        throw;
    }
    AfterPlain(result.get(), wasInTransaction, false);
    if (commits && std::strcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0) {
        // The server's word: the transaction had failed, and the COMMIT rolled it back.
        throw TransactionRolledBack(place_, false);
    }
}

long long PgConnection::CopyIn(const QString& sql,
                               const std::function<bool(QByteArray& chunk)>& next) {
    EnsureReady();
    SettleOwnersTransaction();
    const bool wasInTransaction = inTransaction_;
    std::exception_ptr stopped;  // what `next` threw
    PgResult result;
    try {
        result = RunPlain([&] {
            const int wait = AnswerWait();
            PgResult started = wire_->StartCopyIn(sql.toStdString(), wait, progress_);
            if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
                return started;
            }
            QByteArray chunk;
            for (bool more = true; more;) {
                chunk.clear();
                try {
                    more = next(chunk);
                } catch (...) {
                    stopped = std::current_exception();
                    break;
                }
                wire_->PutCopyData(chunk, wait, progress_);
            }
            return wire_->EndCopyIn(stopped ? "the copy was stopped" : nullptr, wait, progress_);
        });
    } catch (...) {
        // Why the copy stopped matters more than how ending it went.
        if (stopped) {
            std::rethrow_exception(stopped);
        }
        throw;
    }
    try {
        AfterPlain(result.get(), wasInTransaction, true);
    } catch (const RuntimeError&) {
        if (!stopped) {
            throw;
        }
    }
    if (stopped) {
        std::rethrow_exception(stopped);
    }
    return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
}

PgResult PgConnection::RunPlain(const std::function<PgResult()>& run) {
    try {
        QueueSetupIfDue();
        ReceiveAll();
        if (!wire_) {
            throw ConnectionLost(place_, "the connection broke");
        }
        wire_->LeavePipeline(false);
        PgResult result = run();
        wire_->EnterPipeline();
        return result;
    } catch (...) {
        Abandon();
        throw;
    }
}

void PgConnection::AfterPlain(const PGresult* result, bool wasInTransaction, bool withContext) {
    const bool wasOwnersTransaction = wasInTransaction && !ownsTransaction_;
    const PGTransactionStatusType state = PQtransactionStatus(wire_->get());
    inTransaction_ = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    if (!inTransaction_ || !wasInTransaction) {
        // A transaction the statement ended, or one it began: its owner's, not a cursor's.
        if (wasInTransaction) {
            ++transaction_;
            openCursors_ = 0;
        }
        ownsTransaction_ = false;
    }
    if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (code == nullptr || MeansConnectionLost(code)) {
            const RuntimeError lost =
                ConnectionLost(place_, FirstLine(PQresultErrorMessage(result)));
            Abandon();
            if (wasOwnersTransaction) {
                endedTransaction_ = TransactionRolledBack(place_, true);
            }
            throw lost;
        }
        const RuntimeError failure = FailureOf(result, withContext);
        if (state == PQTRANS_INERROR) {
            Expected failed{For::Nothing, 0, false, nullptr, true, transaction_};
            AfterFailure(failed);
        }
        throw failure;
    }
}

void PgConnection::CheckWritable() {
    EnsureReady();
    const bool reported =
        PQparameterStatus(wire_->get(), "in_hot_standby") != nullptr ||
        PQparameterStatus(wire_->get(), "default_transaction_read_only") != nullptr;
    if (!reported && !setupSaysReadOnly_) {
        // An older server says it only in the session's settings: read them now.
        QueueSetupIfDue();
        ReceiveAll();
        EnsureReady();
    }
    if (ReadOnly()) {
        throw StatementFailure(place_, "25006", "", statementTimeoutMs_);
    }
}

bool PgConnection::StoresTextWhole(const QString& text) const {
    return !text.contains(QChar(u'\0'));
}

void PgConnection::SetProgressHandler(std::function<void()> handler) {
    progress_ = std::move(handler);
}

void PgConnection::SetBusyTimeout(int milliseconds) {
    lockTimeoutMs_ = milliseconds < 0 ? 0 : milliseconds;
    if (wire_) {
        setupDue_ = true;  // goes with the next statement
    }
}

void PgConnection::AllowLongStatements(int stallMs) {
    stallMs_ = stallMs;
    if (wire_) {
        setupDue_ = true;  // goes with the next statement
    }
}

// Cursors.

void PgConnection::QueueFetch(PgCursor& cursor) {
    cursor.SentFetch(Queue("FETCH " + std::to_string(RowsPerFetch) + " FROM " + cursor.name(), {},
                           For::Rows, &cursor));
}

void PgConnection::ForgetCursor(PgCursor& cursor) noexcept {
    for (Expected& e : expected_) {
        if (e.cursor == &cursor) {
            e.cursor = nullptr;  // its answers are read and dropped
        }
    }
}

void PgConnection::EndCursor(PgCursor& cursor) noexcept {
    ForgetCursor(cursor);
    if (cursor.transaction() != transaction_ || !wire_) {
        return;  // its transaction is over already
    }
    try {
        if (openCursors_ <= 1 && ownsTransaction_) {
            Queue("COMMIT", {}, For::Nothing);
            QueueSync();
            inTransaction_ = false;
            ownsTransaction_ = false;
            openCursors_ = 0;
            ++transaction_;
        } else {
            Queue("CLOSE " + cursor.name(), {}, For::Nothing);
            --openCursors_;
        }
        Send();  // not waited for: read before the next statement's answer
    } catch (...) {
        // The connection was dropped: nothing stays held.
    }
}

}  // namespace tarnbeck::db
