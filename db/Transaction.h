#pragma once

namespace tarnbeck::db {

class Database;

// A transaction on a database, for work that must land whole or not at all: begun when the
// object is made, committed by Commit, and rolled back when the object goes without it (a
// failure in between leaves nothing half-written). On the file it takes the file's locks
// as writes need them and keeps them to its end; on a server, recordsets opened meanwhile
// read inside it. One at a time on a database: they do not nest.
//
//     db::Transaction transaction(*database);
//     ... writes ...
//     transaction.Commit();
class Transaction {
  public:
    // Throws the engine's failure when the transaction cannot begin.
    explicit Transaction(Database& database);
    // Rolls back unless committed; never throws (a connection that is gone has rolled
    // back already).
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Makes the work permanent. A failure throws the engine's failure and leaves the
    // transaction to be rolled back.
    void Commit();

  private:
    Database& database_;
    bool committed_ = false;
};

}  // namespace tarnbeck::db
