#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Engine.h"
#include "db/postgres/PgConnect.h"
#include "db/postgres/PgFailure.h"
#include "db/postgres/PgHandles.h"
#include "db/postgres/PgSettings.h"
#include "db/postgres/PgWire.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

class PgCursor;

// A database server as an engine for recordsets, over one libpq connection that is made by
// the first statement and made again by the next one after it broke, so that a server that
// was down or restarted is used again without restarting the program.
//
// A server may be far away, so what costs is round trips, not rows: statements go out in
// libpq's pipeline mode, several at once, and what only closes a piece of work (the commit
// after a read, a cursor's close) is sent without waiting for its answer, which is read
// before the next statement's. The session's settings ride with the first statement after
// connecting. A query costs one round trip whatever its size (see PgCursor), a table row's
// read or update one.
//
// Nothing waits without a limit: a connection attempt gives up after the connection's
// connect_timeout (5 s unless the string, a service file or libpq's environment sets one),
// the lookup of the server's name included.
// The server stops a statement after its statement_timeout, 4 s unless the connection's
// own options set one, and the program stops waiting when no byte of an answer came for
// that long plus a second (5 s in all), so a server that stopped answering gives an error
// instead of a frozen window. A connection that broke or gave no answer is dropped. An
// attempt that failed only after a second or more is given back as it is within the next
// second.
//
// A statement that never reached a live session is sent again once on a new connection; a
// change whose bytes went out and then got no answer is not (it may have been stored), and
// says so.
//
// Long work (the command-line tool's bulk copy) lifts the statement timeout instead
// (AllowLongStatements): the wait is then bounded only by the server's silence, however
// long the work takes while the server goes on taking and sending bytes.
//
// Queries read through server-side cursors inside one transaction, begun by the first and
// committed when the last reaches its end or is closed; like the file's read lock, a write
// made meanwhile commits with it. Cursors opened inside a transaction begun with
// Execute("BEGIN") leave it to its owner. A failed statement rolls the transaction back,
// which ends every cursor in it.
class PgConnection final : public EngineConnection,
                           public std::enable_shared_from_this<PgConnection> {
  public:
    static constexpr int RowsPerFetch = 1024;
    static constexpr int AnswerWaitMs = 5000;
    static constexpr int AnswerGraceMs = 1000;
    static constexpr int DefaultStatementTimeoutMs = AnswerWaitMs - AnswerGraceMs;
    static constexpr int RetryHoldOffMs = 1000;

    // Throws RuntimeError 14 when the text is no connection string; does not connect.
    explicit PgConnection(const QString& connectionString);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    std::unique_ptr<RowCursor> Query(const QString& sql) override;
    KeyedRow ReadRow(const QString& table, RowSeek seek, long long key) override;
    KeyedRow UpdateRow(const QString& table, long long key,
                       const std::vector<FieldChange>& changes) override;
    // Runs SQL text that gives no rows (several statements allowed), for scripts. Once a
    // transaction begun with Execute("BEGIN") is gone (a statement in it failed, or its
    // connection was lost), every statement but ROLLBACK throws why, as the server refuses
    // statements in a failed transaction, instead of running on its own outside it; its
    // COMMIT throws too (nothing of it was stored) and ends the block. A COMMIT that went out
    // and got no answer says that the work may or may not have been stored.
    void Execute(const QString& sql) override;
    // Connects when needed; throws 8 when the server takes no writes (a standby, or
    // default_transaction_read_only), as its session reports it.
    void CheckWritable() override;
    // The server's text cannot hold the NUL character.
    bool StoresTextWhole(const QString& text) const override;
    // The server's lock_timeout for this connection (0: wait up to the statement timeout).
    void SetBusyTimeout(int milliseconds) override;
    // Called about every tenth of a second while the answer is awaited.
    void SetProgressHandler(std::function<void()> handler) override;

    // Asked for a password when the server wants one and none was given; the connection is
    // then tried once more with that password.
    using PasswordPrompt = db::PasswordPrompt;
    void SetPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }

    // Looks the server's host names up (the system's resolver unless set), within the
    // connect timeout.
    void SetNameResolver(NameResolver resolver) { nameResolver_ = std::move(resolver); }

    // Long work: from the next statement on, the server runs statements without a statement
    // timeout, and the connection gives up (9, the connection dropped) only when the server
    // has taken no byte of what is sent and sent none back for `stallMs`. A lock wait still
    // ends after the busy timeout (SetBusyTimeout), with 5.
    void AllowLongStatements(int stallMs);

    // A bulk load: runs `sql`, a COPY ... FROM STDIN, and sends it rows in COPY's text
    // format as `next` gives them: each call appends rows to `chunk` and says whether more
    // follow. The chunks go out as they are made, without waiting for the server between
    // them (a copy costs one round trip whatever its size), and one is held at a time.
    // Gives the number of rows the server stored. A failure throws as Execute's do, the
    // server's refusal with its place in the data ("COPY rpt, line 2"). When `next` throws,
    // the copy is ended as failed, so that the server keeps none of it, and the exception
    // goes on to the caller. Inside a transaction begun with Execute("BEGIN") it is part of
    // it, as Execute's statements are.
    long long CopyIn(const QString& sql, const std::function<bool(QByteArray& chunk)>& next);

    ServerPlace Place() const { return place_; }
    int statementTimeoutMs() const noexcept { return statementTimeoutMs_; }

  private:
    friend class PgCursor;

    // What the result of something sent is for, in the order sent.
    enum class For : unsigned char {
        Caller,   // a statement whose caller waits for its result
        Setup,    // the session's settings
        Rows,     // a fetch of a cursor
        Nothing,  // a statement that only closes a piece of work
        Sync,     // the end of a piece of work
    };
    struct Expected {
        For what;
        unsigned long ticket;
        bool sync = false;           // a Sync, not a statement
        PgCursor* cursor = nullptr;  // whose fetch or declaration; null once it stopped reading
        bool inTransaction = false;  // sent inside a transaction block
        unsigned long transaction = 0;
    };

    // Connecting and the session.
    void EnsureReady();
    void Connect();
    void QueueSetupIfDue();
    void ApplySetup(const PGresult* result);
    bool ReadOnly() const;
    void Abandon() noexcept;
    int AnswerWait() const noexcept;
    // Out of pipeline mode for a statement in the simple protocol (`run`), and back: the
    // transaction's state as the server reports it, and the statement's failure thrown.
    PgResult RunPlain(const std::function<PgResult()>& run);
    void AfterPlain(const PGresult* result, bool wasInTransaction, bool withContext);

    // The pipeline.
    unsigned long Queue(const std::string& sql, const std::vector<PgParam>& params, For what,
                        PgCursor* cursor = nullptr);
    unsigned long QueueSync(For what = For::Sync);
    void Send();
    // Reads results in order up to and including `ticket`'s, handing each to its owner; gives
    // a caller's result.
    PgResult ReceiveThrough(unsigned long ticket);
    // Reads the results that have arrived already, without waiting.
    void ReceiveArrived() noexcept;
    // Reads every result still to come.
    void ReceiveAll();
    void Dispatch(const Expected& expected, PgResult result, PgResult* callerResult);
    void AfterFailure(const Expected& failed);
    [[noreturn]] void Fail(const PGresult* error);
    // The failure a statement's error result means; `withContext` adds where in the
    // statement's work the server found it (a COPY's line).
    RuntimeError FailureOf(const PGresult* error, bool withContext = false) const;

    // Cursors.
    void QueueFetch(PgCursor& cursor);
    void ForgetCursor(PgCursor& cursor) noexcept;
    void EndCursor(PgCursor& cursor) noexcept;

    PgSettings settings_;
    std::function<void()> progress_;
    PasswordPrompt passwordPrompt_;
    NameResolver nameResolver_;
    std::unique_ptr<PgWire> wire_;
    ServerPlace place_;
    int statementTimeoutMs_ = DefaultStatementTimeoutMs;
    int lockTimeoutMs_ = -1;  // not set
    int stallMs_ = 0;         // long work: how long the server may stay silent (0: not long work)
    std::optional<RuntimeError> lastConnectFailure_;
    std::chrono::steady_clock::time_point lastConnectFailureAt_;

    bool setupDue_ = false;                  // the settings go with the next statement
    std::optional<bool> setupSaysReadOnly_;  // the session's own word, once read
    std::deque<Expected> expected_;
    unsigned long tickets_ = 0;
    std::optional<RuntimeError> stretchFailure_;  // the first failure since the last Sync
    unsigned long stretchFailureCursor_ = 0;      // the cursor it was a statement of, if any

    // The transaction: open on the server (as far as what was sent goes), its number (a
    // cursor of an earlier one has ended), whether a cursor began it, its open cursors.
    bool inTransaction_ = false;
    unsigned long transaction_ = 0;
    bool ownsTransaction_ = false;
    int openCursors_ = 0;
    // Why a transaction begun with Execute("BEGIN") ended behind its owner's back, until the
    // owner ends the block (COMMIT or ROLLBACK): every statement but ROLLBACK throws this.
    std::optional<RuntimeError> endedTransaction_;
    void RefuseInEndedTransaction() const;
    // Reads what the owner's transaction still awaits, then refuses when it has ended.
    void SettleOwnersTransaction();
    unsigned long cursorSerial_ = 0;
};

}  // namespace tarnbeck::db
