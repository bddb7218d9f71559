#include "db/Transaction.h"

#include <QString>

#include "db/Database.h"

namespace tarnbeck::db {

Transaction::Transaction(Database& database) : database_(database) {
    database_.Execute(QStringLiteral("BEGIN"));
}

Transaction::~Transaction() {
    if (committed_) {
        return;
    }
    try {
        database_.Execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing to undo any more: the engine ended the transaction itself.
    }
}

void Transaction::Commit() {
    database_.Execute(QStringLiteral("COMMIT"));
    committed_ = true;
}

}  // namespace tarnbeck::db
