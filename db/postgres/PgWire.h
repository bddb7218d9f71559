#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/postgres/PgFailure.h"
#include "db/postgres/PgHandles.h"

namespace tarnbeck::db {

// A parameter of a statement: null, or bytes sent as text (false) or binary (true).
struct PgParam {
    std::optional<QByteArray> bytes;
    bool binary = false;
};

// One connection to the server used in libpq's pipeline mode: statements are queued and
// sent together without waiting for each other's answers, and their results are read back
// in the order they were sent. Nothing waits without a limit: the socket is non-blocking,
// and every wait gives up after a time with no byte from the server (NoAnswer); a connection
// that broke throws ConnectionLost. Either way the wire is of no further use.
class PgWire {
  public:
    // Takes a connection just made.
    PgWire(PgConn conn, const ServerPlace& place);
    PgWire(const PgWire&) = delete;
    PgWire& operator=(const PgWire&) = delete;

    PGconn* get() const noexcept { return conn_.get(); }
    const ServerPlace& place() const noexcept { return place_; }

    // Reads, without waiting, what the server sent while nothing was asked of it: false when
    // the session is over (the server restarted, an administrator ended it, the link broke).
    bool StillOn();

    // Queue a statement (one, extended protocol) or a Sync; nothing is sent yet.
    void Statement(const std::string& sql, const std::vector<PgParam>& params = {});
    void Sync();
    // Sends what is queued; when the last thing queued is not a Sync, asks the server to
    // send its answers at once all the same. Waits for the socket at most `waitMs` (negative:
    // no limit) while the server takes no byte.
    void Send(int waitMs, const std::function<void()>& progress);
    // True when the last thing queued was a Sync: the server is not in the middle of a piece
    // of work.
    bool synced() const noexcept { return lastQueuedSync_; }

    // The result of the next thing sent: a statement's (PGRES_PIPELINE_ABORTED when a
    // statement before it failed since the last Sync), or a Sync's (PGRES_PIPELINE_SYNC).
    // Waits while the server sends, giving up after `waitMs` without a byte.
    PgResult Next(bool sync, int waitMs, const std::function<void()>& progress);
    // True when the next result has arrived already (reading what the socket holds).
    bool NextHasArrived();

    // Plain libpq use (scripts, bulk copies): leaves pipeline mode, every result having been
    // read, and comes back to it. `blocking` for callers that use libpq's waiting calls.
    void LeavePipeline(bool blocking);
    void EnterPipeline();
    // A script of several statements in the simple protocol, out of pipeline mode: its last
    // result, or its first error.
    PgResult RunScript(const std::string& sql, int waitMs, const std::function<void()>& progress);

    // A bulk load, out of pipeline mode: StartCopyIn runs a COPY ... FROM STDIN and gives its
    // result (PGRES_COPY_IN, or its failure, which ends it); PutCopyData sends bytes of COPY
    // data, waiting only while the server takes none (at most `waitMs` without a byte taken);
    // EndCopyIn ends the data, as complete or, with `failure`, as failed (the server then
    // keeps none of it), and gives the statement's result ("COPY n", or its first error).
    PgResult StartCopyIn(const std::string& sql, int waitMs, const std::function<void()>& progress);
    void PutCopyData(const QByteArray& data, int waitMs, const std::function<void()>& progress);
    PgResult EndCopyIn(const char* failure, int waitMs, const std::function<void()>& progress);

  private:
    [[noreturn]] void Lost();
    // Sends what libpq holds, waiting while the server takes no byte (at most `waitMs`
    // without one).
    void Flush(int waitMs, const std::function<void()>& progress);
    void WaitToRead(int waitMs, const std::function<void()>& progress);
    // Reads the results of what was sent in the simple protocol to their end: the first
    // error, or else the last result.
    PgResult ReadToEnd(int waitMs, const std::function<void()>& progress);
    static void OnNotice(void* self, const PGresult* notice);

    PgConn conn_;
    ServerPlace place_;
    bool lastQueuedSync_ = true;
    bool sessionEnded_ = false;  // the server said so while the connection was idle
};

}  // namespace tarnbeck::db
