// Transactions on either engine: the work lands whole when committed, not at all when the
// transaction goes without a commit (a failure or an early way out), and nothing stays
// held afterwards.

#include <gtest/gtest.h>

#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "db/Transaction.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/Engines.h"
#include "tests/fixtures/db/TestStore.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;

class TransactionTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    TransactionTest() : store(GetParam().make(ws)) {
        store->addGate(QStringLiteral("/first"));
        store->addGate(QStringLiteral("/second"));
        database = OpenSiteDatabase(store->databaseSetting(), ws.commonPath());
    }

    // Sets the Path of the recordset's row, as the Database page saves it.
    static void SetPath(Recordset& gate, const QString& path) {
        gate.Edit();
        gate.SetField(QStringLiteral("Path"), path);
        gate.Update();
    }

    testing::TempWorkspace ws;
    std::unique_ptr<testing::TestStore> store;
    std::unique_ptr<Database> database;
};

TEST_P(TransactionTest, WorkLandsWholeOrNotAtAll) {
    const struct {
        const char* what;
        // Writes both rows within a transaction and ends it in its own way.
        std::function<void(Recordset& first, Recordset& second)> work;
        std::vector<QVariant> paths;
    } cases[] = {
        {"committed",
         [&](Recordset& first, Recordset& second) {
             Transaction transaction(*database);
             SetPath(first, QStringLiteral("/one"));
             SetPath(second, QStringLiteral("/two"));
             transaction.Commit();
         },
         {QStringLiteral("/one"), QStringLiteral("/two")}},
        {"a failure after the first write",
         [&](Recordset& first, Recordset& second) {
             Transaction transaction(*database);
             SetPath(first, QStringLiteral("/one"));
             second.Edit();
             throw std::runtime_error("the second write was never made");
         },
         {QStringLiteral("/first"), QStringLiteral("/second")}},
        {"the second write is refused (no such field)",
         [&](Recordset& first, Recordset& second) {
             Transaction transaction(*database);
             SetPath(first, QStringLiteral("/one"));
             second.Edit();
             second.SetField(QStringLiteral("Nope"), QStringLiteral("/two"));  // 3265
             transaction.Commit();
         },
         {QStringLiteral("/first"), QStringLiteral("/second")}},
        {"left without a commit",
         [&](Recordset& first, Recordset& second) {
             Transaction transaction(*database);
             SetPath(first, QStringLiteral("/one"));
             SetPath(second, QStringLiteral("/two"));
         },
         {QStringLiteral("/first"), QStringLiteral("/second")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = database->OpenRecordset(QStringLiteral("Gate"));
        auto second = database->OpenRecordset(QStringLiteral("Gate"));
        second->MoveNext();
        try {
            c.work(*first, *second);
        } catch (const std::exception&) {
            // The transaction went with its scope.
        }
        EXPECT_EQ(store->gatePaths(), c.paths);
        EXPECT_NO_THROW(store->checkNothingHeld());
        // Back to the start for the next case, in a transaction of its own.
        Transaction reset(*database);
        SetPath(*first, QStringLiteral("/first"));
        SetPath(*second, QStringLiteral("/second"));
        reset.Commit();
    }
}

// On the server a statement that fails inside a transaction ends it: the server takes
// nothing more of it, so it is rolled back then. A caller that goes on is refused, as the
// server refuses statements in a failed transaction, rather than having its next changes
// stored on their own; one that commits is told that nothing was stored, where the server
// itself would only warn that no transaction is in progress. (The file keeps a transaction
// going past a failed statement, and its commit stores the work made before it, so this
// holds for the server only.)
TEST_P(TransactionTest, ACommitAfterAFailedStatementSaysNothingWasStored) {
    if (GetParam().isFile()) {
        GTEST_SKIP() << "the file's transaction outlives a failed statement";
    }
    auto first = database->OpenRecordset(QStringLiteral("Gate"));
    Transaction transaction(*database);
    SetPath(*first, QStringLiteral("/one"));
    EXPECT_ANY_THROW(database->Execute(QStringLiteral("SELECT * FROM NoSuchTable")));
    const std::string refused = "The transaction was rolled back when a statement in it failed";
    for (const auto& goOn : std::vector<std::function<void()>>{
             [&] { SetPath(*first, QStringLiteral("/three")); },
             [&] { database->Execute(QStringLiteral("UPDATE Gate SET Path = '/four'")); },
             [&] { database->OpenRecordset(QStringLiteral("SELECT Path FROM Gate")); },
         }) {
        EXPECT_TRUE(ErrorOf(goOn).description().starts_with(refused));
    }
    try {
        transaction.Commit();
        ADD_FAILURE() << "the commit reported success";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 1);
        EXPECT_EQ(QString::fromStdString(e.description()),
                  QStringLiteral("The transaction was rolled back when a statement in it "
                                 "failed, so nothing of it was stored, on %1.")
                      .arg(store->location()));
    }
    EXPECT_EQ(store->gatePaths(),
              (std::vector<QVariant>{QStringLiteral("/first"), QStringLiteral("/second")}));
    // Its owner rolls it back, and the next transaction commits as usual.
    Transaction next(*database);
    SetPath(*first, QStringLiteral("/two"));
    next.Commit();
    EXPECT_EQ(store->gatePaths(),
              (std::vector<QVariant>{QStringLiteral("/two"), QStringLiteral("/second")}));
}

// Another program sees none of the work until it is committed, and all of it after.
TEST_P(TransactionTest, OthersSeeTheWorkOnlyOnceCommitted) {
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    {
        Transaction transaction(*database);
        SetPath(*gate, QStringLiteral("/mine"));
        if (!GetParam().isFile()) {  // the file's readers wait for its write lock instead
            EXPECT_EQ(store->gatePaths(),
                      (std::vector<QVariant>{QStringLiteral("/first"), QStringLiteral("/second")}));
        }
        transaction.Commit();
    }
    EXPECT_EQ(store->gatePaths(),
              (std::vector<QVariant>{QStringLiteral("/mine"), QStringLiteral("/second")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionTest, ::testing::ValuesIn(testing::Engines()),
                         testing::EngineName());

}  // namespace
}  // namespace tarnbeck::db
