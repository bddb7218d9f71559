#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Engine.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgFailure.h"
#include "db/postgres/PgSettings.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

class PgCursor;

// A database server as an engine for recordsets, over one libpq connection that is made by
// the first statement and made again by the next one after it broke, so that a server that
// was down or restarted is used again without restarting the program.
//
// Nothing waits without a limit: a connection attempt gives up after the connection's
// connect_timeout (5 s unless the string, a service file or libpq's environment sets
// one); every statement after the server's statement_timeout, which the connection sets to
// 5 s unless its own options set one; and the program waits for any answer at most that
// long plus two seconds, so a server that stopped answering altogether gives an error
// instead of a frozen window. A connection that broke or gave no answer is dropped. An
// attempt that failed only after a second or more is given back as it is within the next
// second, so that start-up does not wait twice for a server that does not answer.
//
// Queries read through a server-side cursor, RowsPerFetch rows at a time; the next rows
// are asked for as soon as the current ones arrive, so the server works while the caller
// reads, and at most two chunks are held. Cursors live in one transaction, begun by the
// first and committed when the last reaches its end or is closed; like the file's read
// lock, a write made meanwhile commits with it. Cursors opened inside a transaction begun
// with Execute("BEGIN") leave it to its owner. A failed statement rolls the transaction
// back, which ends every cursor in it.
class PgConnection final : public EngineConnection,
                           public std::enable_shared_from_this<PgConnection> {
  public:
    static constexpr int RowsPerFetch = 1000;
    static constexpr int DefaultConnectTimeoutSeconds = 5;
    static constexpr int DefaultStatementTimeoutMs = 5000;
    static constexpr int AnswerGraceMs = 2000;
    static constexpr int RetryHoldOffMs = 1000;

    // Throws RuntimeError 14 when the text is no connection string; does not connect.
    explicit PgConnection(const QString& connectionString);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    std::unique_ptr<RowCursor> Query(const QString& sql) override;
    KeyedRow ReadRow(const QString& table, RowSeek seek, long long key) override;
    bool UpdateRow(const QString& table, long long key,
                   const std::vector<FieldChange>& changes) override;
    // The server's lock_timeout for this connection (0: wait up to the statement timeout).
    void SetBusyTimeout(int milliseconds) override;
    // Called about every tenth of a second while the answer is awaited.
    void SetProgressHandler(std::function<void()> handler) override;

    // Asked for a password when the server wants one and none was given (by the string,
    // the password file or libpq's environment): gets the user name, gives the password,
    // or nothing to give up. The connection is then tried once more with that password.
    using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user)>;
    void SetPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    // Runs SQL text that gives no rows (several statements allowed), for scripts.
    void Execute(const QString& sql) override;
    // The connection made and idle, for work of its own with libpq (bulk copies); the
    // caller leaves it idle again.
    PGconn* Ready();
    ServerPlace Place() const { return place_; }
    int statementTimeoutMs() const noexcept { return statementTimeoutMs_; }

  private:
    friend class PgCursor;

    // A parameter: null, or bytes sent as text (false) or binary (true).
    struct Param {
        std::optional<QByteArray> bytes;
        bool binary = false;
    };

    void EnsureReady();
    void Connect();
    void SetUpSession();
    void Abandon() noexcept;
    void EndTransactionAfterError() noexcept;
    bool WaitForSocket(bool forWrite, std::optional<std::chrono::steady_clock::time_point> until);
    int AnswerWaitMs() const noexcept;

    // Sends one command and gives its last result; throws the described failure. With
    // `retryIfLost`, a connection found broken is made again and the command sent once more.
    PgResult Command(const std::string& sql, const std::vector<Param>& params, bool retryIfLost);
    // Waits for every result of the command in flight: the last one, or the first error.
    PgResult ReceiveAll();
    [[noreturn]] void FailWith(PGresult* error);

    // Cursors.
    void SendFetch(PgCursor& cursor) noexcept;
    PgResult NextChunk(PgCursor& cursor);
    void SettlePending() noexcept;
    void EndCursor(PgCursor& cursor) noexcept;

    PgSettings settings_;
    std::function<void()> progress_;
    PasswordPrompt passwordPrompt_;
    PgConn conn_;
    ServerPlace place_;
    int statementTimeoutMs_ = DefaultStatementTimeoutMs;
    int lockTimeoutMs_ = -1;  // not set
    std::optional<RuntimeError> lastConnectFailure_;
    std::chrono::steady_clock::time_point lastConnectFailureAt_;

    // The current cursor transaction: its number (a cursor of an earlier one has ended),
    // its open cursors, and the cursor whose next rows are on the way.
    unsigned long transaction_ = 0;
    int openCursors_ = 0;
    bool ownsTransaction_ = false;  // begun by a cursor, not by Execute("BEGIN")
    unsigned long cursorSerial_ = 0;
    PgCursor* pending_ = nullptr;
};

}  // namespace tarnbeck::db
