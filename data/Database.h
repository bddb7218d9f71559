#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "Recordset.h"

namespace tarnbeck::data {

class Connection;

// The shared database file, opened with its key. Every failure throws
// RuntimeError(engine result code, engine message), e.g. 14 "unable to open database file",
// 26 "file is encrypted or is not a database", 1 "no such table: Gate".
//
// Lifetime: the engine connection is shared by the database object and the recordsets made
// from it, so a recordset stays usable (and safe) even when it outlives its database; the
// connection closes when the last of them goes.
class Database {
  public:
    // How long a statement waits for a lock held by another program before it fails with
    // 5 "database is locked".
    static constexpr int DefaultBusyTimeoutMs = 5000;

    // Opens an existing file read-write and shared, never creating it. `connect` is a
    // connect string such as ";pwd=SECRET": the pwd part (any case) is the key; without
    // one the file is opened unkeyed. A probe query runs at once, so a wrong key or a file
    // that is no database fails here. Keeps the default rollback journal.
    static std::unique_ptr<Database> OpenDatabase(const QString& path, const QString& connect);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A bare table name ("Gate") gives a table-type recordset on the row with the lowest
    // rowid, updatable with Edit/SetField/Update. Any other text is SQL, run as it stands,
    // giving a forward-only read recordset on its first row. SQL texts are the program's
    // own; values typed by the operator go through Recordset::SetField, which binds them.
    std::unique_ptr<Recordset> OpenRecordset(const QString& nameOrSql);

    // Changes the lock wait of this connection (milliseconds; 0 fails at once).
    void SetBusyTimeout(int milliseconds);

    // Calls `handler` now and then while a statement of this connection runs (about every
    // ten thousand engine steps), so that a long query can keep the window responsive to
    // the operator's eye; an empty handler stops the calls. The handler must not throw.
    void SetProgressHandler(std::function<void()> handler);

    QString path() const { return path_; }

  private:
    Database(std::shared_ptr<Connection> connection, QString path);

    std::shared_ptr<Connection> connection_;
    QString path_;
    std::unique_ptr<std::function<void()>> progress_;
};

}  // namespace tarnbeck::data
