#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "db/Recordset.h"

namespace tarnbeck::db {

class EngineConnection;

// The site's shared database: the encrypted file opened with its key, or a database server
// named by a connection string. Both give the same recordsets, so callers need not know
// which one they use. Every failure throws RuntimeError with a number and a description in
// plain words that names the file by its full path or the server by its host (never a
// password). The numbers follow the file engine's result codes for both: 1 a statement
// failed (e.g. no such table), 5 locked by another program, 8 read-only, 9 a statement took
// too long, 10 the connection or the disk failed, 14 the file or server could not be
// reached, 23 the server refused the user name or password, 26 not a database of this
// program or a wrong file key; and, for a server, 53 or 48 when the server engine's module
// is missing or cannot be loaded (DatabaseErrors.h names them).
//
// Lifetime: the engine connection is shared by the database object and the recordsets made
// from it, so a recordset stays usable (and safe) even when it outlives its database; the
// connection closes when the last of them goes.
class Database {
  public:
    // How long a statement waits for a lock held by another program before it fails with
    // 5 (locked by another program).
    static constexpr int DefaultBusyTimeoutMs = 5000;

    // Opens an existing file read-write and shared, never creating it. `connect` is a
    // connect string such as ";pwd=SECRET": the pwd part (any case) is the key; without
    // one the file is opened unkeyed. A probe query runs at once, so a wrong key or a file
    // that is no database fails here. Keeps the default rollback journal.
    static std::unique_ptr<Database> OpenDatabase(const QString& path, const QString& connect,
                                                  int busyTimeoutMs = DefaultBusyTimeoutMs);
    // The same, read-only: nothing is ever written to the file (for copying it elsewhere).
    // A named pipe or a device in its place is refused at once (10), never waited on.
    static std::unique_ptr<Database> OpenDatabaseReadOnly(const QString& path,
                                                          const QString& connect);

    // A database server by a PostgreSQL connection string (URI "postgresql://..." or
    // "key=value" pairs, as libpq takes them, with its password and service files). Only
    // the string is checked here (14 when it is no connection string); the connection is
    // made by the first statement and made again by the next one after it was lost, so a
    // server that was down or restarted is used again without reopening. The server engine
    // is loaded here on first use when the program does not link it (see ServerEngine.h).
    static std::unique_ptr<Database> OpenServer(const QString& connectionString);

    // The database of an engine connection that the caller made itself and keeps using
    // beside it, for a program that links an engine in and needs more of it than this class
    // gives (the command-line tool's bulk copy).
    static std::unique_ptr<Database> OverEngine(std::shared_ptr<EngineConnection> connection);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A bare table name ("Gate") gives a table-type recordset on the row with the lowest
    // key (the file's rowid, the server's id), updatable with Edit/SetField/Update. Any
    // other text is SQL, run as it stands (the server takes the file engine's bracketed
    // names too), giving a forward-only read recordset on its first row. SQL texts are the
    // program's own; values typed by the operator go through Recordset::SetField, which
    // binds them.
    std::unique_ptr<Recordset> OpenRecordset(const QString& nameOrSql);

    // Runs SQL text that gives no rows, as it stands: the program's own statements only
    // (a transaction around several reads, a schema).
    void Execute(const QString& sql);

    // Throws 8 (read-only) when the database is known to refuse writes: a file without any
    // write bit, which this program treats as read-only for everyone, root included.
    void CheckWritable() const;

    // False when the database cannot store this text exactly as it is: the server's text
    // cannot hold the NUL character (the file stores it whole).
    bool StoresTextWhole(const QString& text) const;

    // Changes the lock wait of this connection (milliseconds; 0 fails at once).
    void SetBusyTimeout(int milliseconds);

    // Calls `handler` now and then while a statement of this connection runs or waits for
    // the server's answer, so that long work can show that it is working; an empty handler
    // stops the calls. The handler must not throw.
    void SetProgressHandler(std::function<void()> handler);

  private:
    explicit Database(std::shared_ptr<EngineConnection> connection);

    std::shared_ptr<EngineConnection> connection_;
};

}  // namespace tarnbeck::db
