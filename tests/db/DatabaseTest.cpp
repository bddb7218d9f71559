#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/Database.h"
#include "db/Recordset.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestDatabase.h"
#include "tests/fixtures/db/Unprivileged.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;
using testing::TempWorkspace;
using testing::TestDatabase;

class DatabaseTest : public ::testing::Test {
  protected:
    std::unique_ptr<Database> Open() {
        return Database::OpenDatabase(db.path(), TestDatabase::Connect);
    }
    QString GatePath(const std::unique_ptr<Recordset>& rs) {
        return rs->Text(rs->FieldIndex(QStringLiteral("Path")));
    }

    TempWorkspace ws;
    TestDatabase db{ws.commonPath()};
};

// Every failure of the file says which file, by its full path, and why in plain words; the
// number is the engine's.
TEST(DatabaseFileTest, FailuresNameTheFileAndTheCause) {
    const QByteArray jetHeader =
        QByteArray("\x00\x01\x00\x00", 4) + "Standard Jet DB" + QByteArray(2000, '\0');
    const QByteArray aceHeader =
        QByteArray("\x00\x01\x00\x00", 4) + "Standard ACE DB" + QByteArray(2000, '\0');
    const auto open = [](const QString& path) {
        Database::OpenDatabase(path, TestDatabase::Connect, 100);
    };
    struct Case {
        const char* what;
        // Lays out the workspace and gives the path to open.
        std::function<QString(const TempWorkspace&)> makeFile;
        // What is done with the path; opening it unless given.
        std::function<void(const QString& path)> action;
        int number;
        QString description;  // %1 is the full path
    };
    const Case cases[] = {
        {"missing file",
         [](const TempWorkspace& ws) {
             QDir().mkpath(ws.commonPath());
             return ws.path(QStringLiteral("Common/sQWDK.mdb"));
         },
         open, 14, QStringLiteral("The database file %1 was not found.")},
        {"missing folder",
         [](const TempWorkspace& ws) { return ws.path(QStringLiteral("nowhere/sQWDK.mdb")); }, open,
         14, QStringLiteral("The database file %1 was not found: the folder %2 does not exist.")},
        {"empty path", [](const TempWorkspace&) { return QString(); }, open, 14,
         QStringLiteral("No database file was named.")},
        {"a folder of that name",
         [](const TempWorkspace& ws) {
             QDir().mkpath(ws.path(QStringLiteral("Common/sQWDK.mdb")));
             return ws.path(QStringLiteral("Common/sQWDK.mdb"));
         },
         open, 14, QStringLiteral("%1 is a folder, not a database file.")},
        {"no permission",
         [](const TempWorkspace& ws) {
             const QString path = TestDatabase(ws.commonPath()).path();
             QFile::setPermissions(ws.root(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther);
             QFile::setPermissions(ws.commonPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ExeOther);
             QFile::setPermissions(path, {});
             return path;
         },
         [](const QString& path) {
             testing::Unprivileged nobody;
             Database::OpenDatabase(path, TestDatabase::Connect);
         },
         14, QStringLiteral("No permission to open the database file %1.")},
        {"wrong key",
         [](const TempWorkspace& ws) {
             return TestDatabase(ws.commonPath(), QStringLiteral("another")).path();
         },
         open, 26,
         QStringLiteral("The file %1 is not a database of this program, or its password is "
                        "wrong.")},
        {"no key given",
         [](const TempWorkspace& ws) { return TestDatabase(ws.commonPath()).path(); },
         [](const QString& path) { Database::OpenDatabase(path, QString()); }, 26,
         QStringLiteral("The file %1 is not a database of this program, or its password is "
                        "wrong.")},
        {"not a database",
         [](const TempWorkspace& ws) {
             return ws.writeFile(QStringLiteral("Common/sQWDK.mdb"),
                                 QByteArray("plain text, no database here\r\n").repeated(200));
         },
         open, 26,
         QStringLiteral("The file %1 is not a database of this program, or its password is "
                        "wrong.")},
        {"Jet file of the old system",
         [&jetHeader](const TempWorkspace& ws) {
             return ws.writeFile(QStringLiteral("Common/sQWDK.mdb"), jetHeader);
         },
         open, 26,
         QStringLiteral("The file %1 is an Access (Jet) database of the old Windows system, "
                        "which this program cannot open.")},
        {"ACE file of the old system",
         [&aceHeader](const TempWorkspace& ws) {
             return ws.writeFile(QStringLiteral("Common/sQWDK.mdb"), aceHeader);
         },
         open, 26,
         QStringLiteral("The file %1 is an Access (Jet) database of the old Windows system, "
                        "which this program cannot open.")},
        {"locked by another program",
         [](const TempWorkspace& ws) { return TestDatabase(ws.commonPath()).path(); },
         [](const QString& path) {
             TestDatabase other = TestDatabase::Reopen(path);
             other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
             Database::OpenDatabase(path, TestDatabase::Connect, 100);
         },
         5,
         QStringLiteral("The database file %1 is locked by another program; gave up after "
                        "waiting 0.1 seconds.")},
        {"read-only",
         [](const TempWorkspace& ws) {
             TestDatabase db(ws.commonPath());
             db.addGate(QStringLiteral("/srv/data"));
             QFile::setPermissions(db.path(),
                                   QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return db.path();
         },
         [](const QString& path) {
             auto gate = Database::OpenDatabase(path, TestDatabase::Connect)
                             ->OpenRecordset(QStringLiteral("Gate"));
             gate->Edit();
             gate->SetField(QStringLiteral("Path"), QStringLiteral("/srv/mine"));
             gate->Update();
         },
         8, QStringLiteral("The database file %1 is read-only, so nothing was written to it.")},
        {"no such table",
         [](const TempWorkspace& ws) {
             TestDatabase db(ws.commonPath());
             db.exec(QStringLiteral("DROP TABLE Gate"));
             return db.path();
         },
         [](const QString& path) {
             Database::OpenDatabase(path, TestDatabase::Connect)
                 ->OpenRecordset(QStringLiteral("Gate"));
         },
         1, QStringLiteral("no such table: Gate, in the database file %1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        const QString path = c.makeFile(ws);
        const QByteArray before = QFile::exists(path) ? ws.readFile(path) : QByteArray();
        const RuntimeError e = ErrorOf([&] { c.action(path); });
        EXPECT_EQ(e.number(), c.number);
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        const QString expected =
            c.description.contains(QLatin1String("%2"))   ? c.description.arg(path, folder)
            : c.description.contains(QLatin1String("%1")) ? c.description.arg(path)
                                                          : c.description;
        EXPECT_EQ(QString::fromStdString(e.description()), expected);
        // A failure never changes the file.
        if (!before.isEmpty()) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            EXPECT_EQ(ws.readFile(path), before);
        }
    }
}

TEST(DatabaseOpenTest, NeverCreatesTheFile) {
    TempWorkspace ws;
    const QString path = ws.path(QStringLiteral("Common/sQWDK.mdb"));
    EXPECT_EQ(ErrorOf([&] { Database::OpenDatabase(path, TestDatabase::Connect); }).number(), 14);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DatabaseOpenTest, ReadsThePasswordFromAnyFormOfConnectString) {
    TempWorkspace ws;
    TestDatabase db(ws.commonPath());
    db.addGate(QStringLiteral("/srv/data"));
    for (const char* connect :
         {";pwd=qhtwKLD", ";PWD=qhtwKLD", "MS Access;pwd=qhtwKLD;", "pwd=qhtwKLD"}) {
        SCOPED_TRACE(connect);
        auto database = Database::OpenDatabase(db.path(), QString::fromLatin1(connect));
        auto gate = database->OpenRecordset(QStringLiteral("Gate"));
        EXPECT_EQ(gate->Text(0), QStringLiteral("/srv/data"));
    }
}

TEST_F(DatabaseTest, MissingTablesFailWithTheEngineMessageAndTheFile) {
    db.exec(QStringLiteral("DROP TABLE Gate; DROP TABLE Company"));
    auto database = Open();
    const RuntimeError table = ErrorOf([&] { database->OpenRecordset(QStringLiteral("Gate")); });
    EXPECT_EQ(table.number(), 1);
    EXPECT_EQ(table.description(),
              "no such table: Gate, in the database file " + db.path().toStdString());
    const RuntimeError query = ErrorOf([&] {
        database->OpenRecordset(QStringLiteral("SELECT * FROM Company ORDER BY Company.ID"));
    });
    EXPECT_EQ(query.number(), 1);
    EXPECT_EQ(query.description(),
              "no such table: Company, in the database file " + db.path().toStdString());
}

// A file whose columns do not force a type keeps values as they were stored: a fraction in
// the INTEGER column, a number in a TEXT column stored as text, numbers where texts are
// expected. Each comes back as its decimal text, as UTF-8 too.
TEST_F(DatabaseTest, ValuesComeBackAsTheFileStoresThem) {
    db.exec(QStringLiteral(
        "INSERT INTO Rpt(Status, Logon, Name, Mac) VALUES (2.5, 20261212, 'x', 'y')"));
    db.exec(QStringLiteral("INSERT INTO Rpt(Status, Logon, Name, Mac) VALUES (NULL, 1, 2, 3)"));
    auto database = Open();
    auto rpt = database->OpenRecordset(QStringLiteral("SELECT * FROM Rpt ORDER BY rowid"));
    EXPECT_EQ(rpt->Text(0), QStringLiteral("2.5"));
    // Logon is a TEXT column: the number was stored as text.
    EXPECT_EQ(rpt->Field(QStringLiteral("Logon")), QVariant(QStringLiteral("20261212")));
    auto utf8Of = [](const db::Recordset& rs, int index) {
        QByteArrayView view;
        return rs.TextUtf8(index, view) ? QString::fromUtf8(view) : QStringLiteral("<null>");
    };
    for (int row = 0; row < 2; ++row, rpt->MoveNext()) {
        for (int field = 0; field < 4; ++field) {
            if (!rpt->IsNull(field)) {
                EXPECT_EQ(utf8Of(*rpt, field), rpt->Text(field)) << row << "," << field;
            }
        }
    }
    rpt = database->OpenRecordset(QStringLiteral("SELECT * FROM Rpt WHERE Status IS NULL"));
    EXPECT_EQ(utf8Of(*rpt, 0), QStringLiteral("<null>"));
    EXPECT_EQ(utf8Of(*rpt, 2), QStringLiteral("2"));
}

// Texts of several fields of a row read as UTF-8 stay valid together, numbers included:
// each field has its own buffer for the text of a number.
TEST_F(DatabaseTest, Utf8TextsOfSeveralFieldsStayValidTogether) {
    db.exec(QStringLiteral("CREATE TABLE Loose(a, b, c)"));
    db.exec(QStringLiteral("INSERT INTO Loose VALUES (12345678901234, 'text', 2.5)"));
    auto database = Open();
    for (const char* source : {"SELECT * FROM Loose", "Loose"}) {  // a query, a table
        SCOPED_TRACE(source);
        auto rs = database->OpenRecordset(QString::fromLatin1(source));
        std::array<QByteArrayView, 3> views;
        for (int field = 0; field < 3; ++field) {
            ASSERT_TRUE(rs->TextUtf8(field, views[static_cast<std::size_t>(field)]));
        }
        EXPECT_EQ(views[0], "12345678901234");
        EXPECT_EQ(views[1], "text");
        EXPECT_EQ(views[2], "2.5");
    }
}

// Reading several fields at once gives what reading them one by one gives, Null as a
// missing bit, in the order asked, on queries and tables; bad indexes fail as one by one.
TEST_F(DatabaseTest, SeveralTextsAtOnceAgreeWithOneByOne) {
    db.exec(QStringLiteral("CREATE TABLE Loose(a, b, c, d)"));
    db.exec(QStringLiteral("INSERT INTO Loose VALUES (12345678901234, 'ไทย', NULL, 2.5)"));
    auto database = Open();
    for (const char* source : {"SELECT * FROM Loose", "Loose"}) {
        SCOPED_TRACE(source);
        auto rs = database->OpenRecordset(QString::fromLatin1(source));
        const int fields[] = {3, 2, 1, 0};
        std::array<QByteArrayView, 4> views;
        EXPECT_EQ(rs->TextsUtf8(fields, views.data()), 0b1101U);
        EXPECT_EQ(views[0], "2.5");
        EXPECT_EQ(views[2], QByteArrayView("ไทย"));
        EXPECT_EQ(views[3], "12345678901234");
        const int outside[] = {0, 4};
        EXPECT_EQ(ErrorOf([&] { rs->TextsUtf8(outside, views.data()); }).number(), 3265);
        rs->MoveNext();
        EXPECT_EQ(ErrorOf([&] { rs->TextsUtf8(fields, views.data()); }).number(), 3021);
    }
}

// The save writes Path into the row with the rowid it read and leaves every other field as
// the engine holds it, whatever another program did meanwhile.
TEST_F(DatabaseTest, UpdateWritesOnlyTheEditedFieldOfTheRowWithItsRowid) {
    struct Case {
        const char* what;
        QString before;     // the file as the recordset finds it
        QString meanwhile;  // run by "another program" after the recordset read its row
        std::vector<QVariant> paths;
        std::vector<QByteArray> notes;  // typeof(Note) ":" the bytes of Note, in rowid order
    };
    const Case cases[] = {
        {"row changed meanwhile",
         QString(),
         QStringLiteral("UPDATE Gate SET Path = '/theirs', Note = 'theirs' WHERE rowid = 1"),
         {QStringLiteral("/mine"), QStringLiteral("/second")},
         {"text:theirs", "text:two"}},
        // Bytes in another code page, as other programs of the site may store them.
        {"another field not UTF-8",
         QStringLiteral("UPDATE Gate SET Note = CAST(X'41FF42' AS TEXT) WHERE rowid = 1"),
         QString(),
         {QStringLiteral("/mine"), QStringLiteral("/second")},
         {QByteArray("text:A\xFF"
                     "B"),
          "text:two"}},
        // The engine gives a deleted row's rowid to the next new row: the save lands there.
        {"row deleted and replaced",
         QString(),
         QStringLiteral("DELETE FROM Gate; INSERT INTO Gate(Path, Note) VALUES ('/new', 'new')"),
         {QStringLiteral("/mine")},
         {"text:new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace own;
        TestDatabase file(own.commonPath());
        file.exec(QStringLiteral(
            "ALTER TABLE Gate ADD COLUMN Note TEXT;"
            "INSERT INTO Gate(Path, Note) VALUES ('/old', 'one'), ('/second', 'two')"));
        if (!c.before.isEmpty()) {
            file.exec(c.before);
        }
        auto database = Database::OpenDatabase(file.path(), TestDatabase::Connect);
        auto gate = database->OpenRecordset(QStringLiteral("Gate"));
        if (!c.meanwhile.isEmpty()) {
            file.exec(c.meanwhile);
        }

        gate->Edit();
        gate->SetField(QStringLiteral("Path"), QStringLiteral("/mine"));
        gate->Update();
        EXPECT_FALSE(gate->EditInProgress());
        EXPECT_EQ(file.gatePaths(), c.paths);
        EXPECT_EQ(file.column(QStringLiteral(
                      "SELECT typeof(Note) || ':' || Note FROM Gate ORDER BY rowid")),
                  c.notes);
        EXPECT_EQ(GatePath(gate), QStringLiteral("/mine"));
    }
}

TEST_F(DatabaseTest, UpdateWhileAnotherProgramWritesFailsAndCanBeRetried) {
    db.addGate(QStringLiteral("/old"));
    auto database = Open();
    database->SetBusyTimeout(50);
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    db.lockForWriting();
    gate->Edit();
    gate->SetField(QStringLiteral("Path"), QStringLiteral("/new"));
    const RuntimeError e = ErrorOf([&] { gate->Update(); });
    EXPECT_EQ(e.number(), 5);
    EXPECT_EQ(e.description(), "The database file " + db.path().toStdString() +
                                   " is locked by another program; gave up after waiting 0.05 "
                                   "seconds.");
    EXPECT_TRUE(gate->EditInProgress());
    EXPECT_EQ(GatePath(gate), QStringLiteral("/old"));
    db.unlock();

    gate->Update();
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/new")}));
}

TEST_F(DatabaseTest, OpenRecordsetsLeaveTheFileWritableForOthers) {
    db.addGate(QStringLiteral("/old"));
    db.addCompany(QStringLiteral("001"), QStringLiteral("A"));
    auto database = Open();
    // Kept as the window keeps them: the table recordset on its row, the query at its end.
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    auto company = database->OpenRecordset(QStringLiteral("SELECT * FROM Company"));
    company->MoveNext();
    ASSERT_TRUE(company->Eof());
    // A query left on a row, as a fill that failed half-way leaves it, holds the read lock
    // until it is closed. The fixture's connection has no busy wait, so a held lock fails
    // its writes at once.
    auto stopped = database->OpenRecordset(QStringLiteral("SELECT * FROM Gate"));
    ASSERT_FALSE(stopped->Eof());
    EXPECT_THROW(db.addGate(QStringLiteral("/refused")), std::runtime_error);
    stopped->Close();
    EXPECT_TRUE(stopped->Eof());
    EXPECT_EQ(ErrorOf([&] { stopped->MoveNext(); }).number(), 3021);
    stopped->Close();

    db.addGate(QStringLiteral("/written by another program"));
    db.exec(QStringLiteral("UPDATE Gate SET Path = '/changed' WHERE Path = '/old'"));
    EXPECT_EQ(GatePath(gate), QStringLiteral("/old"));  // a copy of the row as it was read
    EXPECT_EQ(db.gatePaths(),
              (std::vector<QVariant>{QStringLiteral("/changed"),
                                     QStringLiteral("/written by another program")}));
}

}  // namespace
}  // namespace tarnbeck::db
