// What a recordset gives on either engine (the encrypted file, a schema on the test server):
// the table-type recordset on the row with the lowest key and its updates, values and their
// texts, queries run as written in byte order, and the errors of misuse. What only one
// engine has is tested beside it (DatabaseTest, postgres/ServerTest).

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/Engines.h"
#include "tests/fixtures/db/TestStore.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;

class RecordsetContract : public ::testing::TestWithParam<testing::Engine> {
  protected:
    RecordsetContract() : store(GetParam().make(ws)) {}

    std::unique_ptr<Database> Open() {
        return OpenSiteDatabase(store->databaseSetting(), ws.commonPath());
    }
    // The name of the key a table-type recordset stands on: the file's rowid, the server's
    // id column.
    QString Key() const {
        return GetParam().isFile() ? QStringLiteral("rowid") : QStringLiteral("id");
    }
    static QString GatePath(const Recordset& rs) {
        return rs.Text(rs.FieldIndex(QStringLiteral("Path")));
    }
    static QStringList Column(Recordset& rs, const char* field) {
        QStringList texts;
        for (; !rs.Eof(); rs.MoveNext()) {
            texts << rs.Text(rs.FieldIndex(QString::fromLatin1(field)));
        }
        return texts;
    }

    testing::TempWorkspace ws;
    std::unique_ptr<testing::TestStore> store;
};

TEST_P(RecordsetContract, TableRecordsetStandsOnTheLowestKeyAndUpdatesOnlyThatRow) {
    // Inserted out of key order: the lowest key is the table's first record.
    store->exec(QStringLiteral("INSERT INTO Gate(%1, Path) VALUES (7, '/seven');"
                               "INSERT INTO Gate(%1, Path) VALUES (3, '/three');"
                               "INSERT INTO Gate(%1, Path) VALUES (5, NULL);")
                    .arg(Key()));
    auto database = Open();
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    const int path = gate->FieldIndex(QStringLiteral("Path"));
    ASSERT_FALSE(gate->Eof());
    EXPECT_EQ(gate->Text(path), QStringLiteral("/three"));

    // Field names in any case; the value is bound, never pasted into SQL.
    const QString hostile = QStringLiteral("C:\\it's \"ours\"; DROP TABLE Gate; -- $1 ?1 ข้อมูล");
    gate->Edit();
    gate->SetField(QStringLiteral("pATH"), hostile);
    gate->Update();
    EXPECT_FALSE(gate->EditInProgress());
    EXPECT_EQ(gate->Text(path), hostile);
    EXPECT_EQ(store->gatePaths(), (std::vector<QVariant>{hostile, QVariant(), "/seven"}));

    // Walking on goes in key order, Null included, and ends after the last row.
    gate->MoveNext();
    EXPECT_TRUE(gate->IsNull(path));
    EXPECT_TRUE(gate->Field(QStringLiteral("Path")).isNull());
    gate->MoveNext();
    EXPECT_EQ(gate->Text(path), QStringLiteral("/seven"));
    if (!GetParam().isFile()) {  // the server's key is a field of the table
        EXPECT_EQ(gate->Field(QStringLiteral("id")), QVariant(qlonglong{7}));
    }
    gate->MoveNext();
    EXPECT_TRUE(gate->Eof());
}

TEST_P(RecordsetContract, UpdateOfADeletedRowWritesNothing) {
    store->addGate(QStringLiteral("/old"));
    store->addGate(QStringLiteral("/second"));
    auto database = Open();
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    store->exec(QStringLiteral("DELETE FROM Gate WHERE Path = '/old'"));

    // Every try fails the same way: the row stays gone and the other row untouched.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        gate->Edit();
        gate->SetField(QStringLiteral("Path"), QStringLiteral("/mine"));
        const RuntimeError e = ErrorOf([&] { gate->Update(); });
        EXPECT_EQ(e.number(), 3167);
        EXPECT_EQ(e.description(), "Record is deleted.");
        EXPECT_FALSE(gate->EditInProgress());
        EXPECT_EQ(store->gatePaths(), (std::vector<QVariant>{QStringLiteral("/second")}));
        // Still standing on what was read, so the caller can show it.
        EXPECT_EQ(GatePath(*gate), QStringLiteral("/old"));
    }
}

TEST_P(RecordsetContract, TypedPathsAreStoredExactly) {
    const QString paths[] = {
        QStringLiteral("C:\\it's \"here\"; DROP TABLE Gate; --"),
        QStringLiteral("'); DELETE FROM Gate WHERE ('1'='1"),
        QStringLiteral("\\\\server\\share\\ข้อมูล บริษัท"),
        QStringLiteral(""),
        QStringLiteral("?1 ?2 :name @x $y %"),
        QString(4000, QLatin1Char('x')),
    };
    store->addGate(QStringLiteral("/old"));
    store->addGate(QStringLiteral("/second"));
    auto database = Open();
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.left(60).toStdString());
        gate->Edit();
        gate->SetField(QStringLiteral("Path"), path);
        gate->Update();
        const auto stored = store->gatePaths();
        ASSERT_EQ(stored.size(), 2U);
        EXPECT_FALSE(stored[0].isNull());
        EXPECT_EQ(stored[0].toString(), path);
        EXPECT_EQ(stored[1].toString(), QStringLiteral("/second"));
        EXPECT_EQ(GatePath(*gate), path);
    }
}

// Queries run as the program writes them (bracketed names too), in byte order as the file
// sorts: digits first, upper case before lower.
TEST_P(RecordsetContract, QueriesRunAsWrittenInByteOrder) {
    for (const char* logon : {"2024030109:00:00", "2024030108:00:00", "b", "B", "a", "_"}) {
        store->addUser(1, QString::fromLatin1(logon), QStringLiteral("u") + logon, "PC");
    }
    store->addUser(0, "0", "off", "PC");
    store->addUser(2, "0", "two", "PC");
    store->addUser(QVariant(), "0", "null", "PC");
    for (const char* id : {"b", "B", "010", "002"}) {
        store->addCompany(QString::fromLatin1(id), QStringLiteral("Co ") + id);
    }
    auto database = Open();
    auto users = database->OpenRecordset(
        QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon"));
    EXPECT_EQ(Column(*users, "Logon"),
              (QStringList{"2024030108:00:00", "2024030109:00:00", "B", "_", "a", "b"}));
    auto companies =
        database->OpenRecordset(QStringLiteral("SELECT * FROM Company ORDER BY Company.ID"));
    EXPECT_EQ(Column(*companies, "ID"), (QStringList{"002", "010", "B", "b"}));
    auto none = database->OpenRecordset(QStringLiteral("SELECT * FROM Rpt WHERE Status = 5"));
    EXPECT_TRUE(none->Eof());
}

TEST_P(RecordsetContract, ValuesComeBackTypedAndTheCopyFreeTextAgreesWithText) {
    store->addUser(1, QStringLiteral("2026121208:15:02"), QStringLiteral("สมชาย"),
                   QStringLiteral(""));
    store->exec(
        QStringLiteral("INSERT INTO Rpt(Status, Logon, Name, Mac) VALUES (NULL, '', 'x', NULL)"));
    store->addGate(QVariant());
    auto database = Open();
    auto rpt = database->OpenRecordset(QStringLiteral("SELECT * FROM Rpt ORDER BY Logon DESC"));
    EXPECT_EQ(rpt->FieldCount(), 4);
    EXPECT_EQ(rpt->Field(QStringLiteral("Status")), QVariant(qlonglong{1}));
    EXPECT_EQ(rpt->Text(rpt->FieldIndex(QStringLiteral("Status"))), QStringLiteral("1"));
    EXPECT_EQ(rpt->Text(rpt->FieldIndex(QStringLiteral("NAME"))), QStringLiteral("สมชาย"));
    EXPECT_FALSE(rpt->IsNull(rpt->FieldIndex(QStringLiteral("Mac"))));  // empty is not Null
    // The copy-free UTF-8 text agrees with Text for every value, and is false for Null.
    for (int row = 0; row < 2; ++row, rpt->MoveNext()) {
        for (int field = 0; field < 4; ++field) {
            QByteArrayView utf8;
            const bool notNull = rpt->TextUtf8(field, utf8);
            EXPECT_EQ(notNull, !rpt->IsNull(field)) << row << "," << field;
            if (notNull) {
                EXPECT_EQ(QString::fromUtf8(utf8), rpt->Text(field)) << row << "," << field;
            } else {
                EXPECT_EQ(ErrorOf([&] { rpt->Text(field); }).number(), 94);
            }
        }
    }
    EXPECT_TRUE(rpt->Eof());
    EXPECT_EQ(ErrorOf([&] { rpt->MoveNext(); }).number(), 3021);
    EXPECT_EQ(ErrorOf([&] { rpt->Edit(); }).number(), 3027);
    // A table-type recordset too.
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    QByteArrayView utf8;
    EXPECT_FALSE(gate->TextUtf8(gate->FieldIndex(QStringLiteral("Path")), utf8));
}

TEST_P(RecordsetContract, FieldAccessErrors) {
    store->addCompany(QStringLiteral("001"), QVariant());
    auto database = Open();
    auto company =
        database->OpenRecordset(QStringLiteral("SELECT * FROM Company ORDER BY Company.ID"));
    const int name = company->FieldIndex(QStringLiteral("NAME"));
    EXPECT_EQ(name, 1);
    EXPECT_EQ(company->Text(company->FieldIndex(QStringLiteral("id"))), QStringLiteral("001"));

    struct Case {
        const char* what;
        std::function<void()> action;
        int number;
        std::string description;
    };
    const Case onRow[] = {
        {"text of Null", [&] { company->Text(name); }, 94, "Invalid use of Null"},
        {"unknown field", [&] { company->FieldIndex(QStringLiteral("Phone")); }, 3265,
         "Item not found in this collection."},
        {"index out of range", [&] { company->IsNull(2); }, 3265,
         "Item not found in this collection."},
        {"negative index", [&] { company->Text(-1); }, 3265, "Item not found in this collection."},
        {"edit of a query", [&] { company->Edit(); }, 3027,
         "Cannot update. Database or object is read-only."},
    };
    for (const Case& c : onRow) {
        SCOPED_TRACE(c.what);
        const RuntimeError e = ErrorOf(c.action);
        EXPECT_EQ(e.number(), c.number);
        EXPECT_EQ(e.description(), c.description);
    }

    company->MoveNext();
    ASSERT_TRUE(company->Eof());
    const std::function<void()> atEnd[] = {
        [&] { company->Text(name); },
        [&] { company->IsNull(0); },
        [&] { company->Field(QStringLiteral("ID")); },
        [&] { company->MoveNext(); },
    };
    for (const auto& action : atEnd) {
        const RuntimeError e = ErrorOf(action);
        EXPECT_EQ(e.number(), 3021);
        EXPECT_EQ(e.description(), "No current record.");
    }
}

TEST_P(RecordsetContract, EditingErrorsOnTableRecordsets) {
    auto database = Open();
    auto empty = database->OpenRecordset(QStringLiteral("Gate"));
    ASSERT_TRUE(empty->Eof());
    EXPECT_EQ(ErrorOf([&] { empty->Edit(); }).number(), 3021);
    EXPECT_EQ(ErrorOf([&] { GatePath(*empty); }).number(), 3021);

    store->addGate(QStringLiteral("/old"));
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    EXPECT_EQ(ErrorOf([&] { gate->Update(); }).number(), 3020);
    EXPECT_EQ(
        ErrorOf([&] { gate->SetField(QStringLiteral("Path"), QStringLiteral("/x")); }).number(),
        3020);
    gate->Edit();
    EXPECT_EQ(
        ErrorOf([&] { gate->SetField(QStringLiteral("Nope"), QStringLiteral("/x")); }).number(),
        3265);
    // Nothing was set: the update writes nothing and ends the edit.
    gate->Update();
    EXPECT_FALSE(gate->EditInProgress());
    EXPECT_EQ(store->gatePaths(), (std::vector<QVariant>{QStringLiteral("/old")}));
}

TEST_P(RecordsetContract, RecordsetsStayUsableAfterTheDatabaseGoes) {
    store->addGate(QStringLiteral("/one"));
    store->addGate(QStringLiteral("/two"));
    store->addCompany(QStringLiteral("001"), QStringLiteral("A"));
    store->addCompany(QStringLiteral("002"), QStringLiteral("B"));
    auto database = Open();
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    auto company = database->OpenRecordset(QStringLiteral("SELECT ID FROM Company ORDER BY ID"));
    database.reset();

    company->MoveNext();
    EXPECT_EQ(company->Text(0), QStringLiteral("002"));
    gate->Edit();
    gate->SetField(QStringLiteral("Path"), QStringLiteral("/changed"));
    gate->Update();
    gate->MoveNext();
    EXPECT_EQ(GatePath(*gate), QStringLiteral("/two"));
    // The read ends (on the server, a write made during a read commits with it).
    company->MoveNext();
    EXPECT_TRUE(company->Eof());
    EXPECT_EQ(store->gatePaths(),
              (std::vector<QVariant>{QStringLiteral("/changed"), QStringLiteral("/two")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordsetContract, ::testing::ValuesIn(testing::Engines()),
                         testing::EngineName());

}  // namespace
}  // namespace tarnbeck::db
