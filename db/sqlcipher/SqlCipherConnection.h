#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "db/Engine.h"

namespace tarnbeck::db {

class SqlCipherHandle;

// The encrypted database file as an engine for recordsets.
class SqlCipherConnection final : public EngineConnection {
  public:
    // Opens an existing file read-write and shared, never creating it, keyed with
    // `password` when it is not null, and runs a probe query at once, so that a wrong key
    // or a file that is no database fails here. Keeps the default rollback journal.
    static std::shared_ptr<SqlCipherConnection> Open(const QString& path, const QString& password,
                                                     int busyTimeoutMs, bool readOnly = false);

    explicit SqlCipherConnection(std::shared_ptr<SqlCipherHandle> connection);
    ~SqlCipherConnection() override;
    SqlCipherConnection(const SqlCipherConnection&) = delete;
    SqlCipherConnection& operator=(const SqlCipherConnection&) = delete;

    std::unique_ptr<RowCursor> Query(const QString& sql) override;
    KeyedRow ReadRow(const QString& table, RowSeek seek, long long key) override;
    KeyedRow UpdateRow(const QString& table, long long key,
                       const std::vector<FieldChange>& changes) override;
    // A file without any write bit is read-only for everyone, root included, as the
    // password file is.
    void CheckWritable() override;
    void Execute(const QString& sql) override;
    void SetBusyTimeout(int milliseconds) override;
    // Called about every ten thousand engine steps.
    void SetProgressHandler(std::function<void()> handler) override;

  private:
    std::shared_ptr<SqlCipherHandle> connection_;
    std::unique_ptr<std::function<void()>> progress_;
};

}  // namespace tarnbeck::db
