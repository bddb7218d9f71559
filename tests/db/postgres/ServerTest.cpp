// The server engine: connection strings and their masking, the program's SQL on the server,
// failures in plain words, and recordsets against the test server (the ctest fixture
// TestServer) where the server differs from the file: reads in chunks and snapshots,
// timeouts, credentials, a server that breaks the connection or stops answering. What
// recordsets give on either engine is tests/db/RecordsetContractTest.cpp.

#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgFailure.h"
#include "db/postgres/PgSettings.h"
#include "db/postgres/PgSql.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/ForeignLocale.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;
using testing::TestSchema;
using testing::TestServer;

TEST(ServerSettingsTest, PasswordsAreMaskedAndNothingElseChanges) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"postgresql://site:s3cret@db1.site.local:5432/kavenda?sslmode=require",
         "postgresql://site:***@db1.site.local:5432/kavenda?sslmode=require"},
        {"postgres://site@db1/kavenda?password=s3cret&connect_timeout=3",
         "postgres://site@db1/kavenda?password=***&connect_timeout=3"},
        {"postgresql://site:a%40b@db1/k?sslpassword=x&password=y",
         "postgresql://site:***@db1/k?sslpassword=***&password=***"},
        {"postgresql://db1/kavenda", "postgresql://db1/kavenda"},
        {"postgresql://site:pw@/kavenda?host=/run/postgresql",
         "postgresql://site:***@/kavenda?host=/run/postgresql"},
        {"host=db1 password=s3cret dbname=kavenda", "host=db1 password=*** dbname=kavenda"},
        {"host=db1 password = 's3 cr\\'et' user=site", "host=db1 password = *** user=site"},
        {"password=a\\ b host=db1", "password=*** host=db1"},
        {"service=site", "service=site"},
        {"host=db1  sslpassword='x y'  sslmode=verify-full",
         "host=db1  sslpassword=***  sslmode=verify-full"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPassword(QString::fromUtf8(c.text)).toStdString(), c.masked) << c.text;
    }
}

TEST(ServerSettingsTest, ABrokenStringIsRefusedWithoutRepeatingIt) {
    for (const char* text :
         {"host=db1 password s3cret", "postgresql://site:s3cret@db1/k?x=%zz", "password='s3cret"}) {
        SCOPED_TRACE(text);
        const RuntimeError e = ErrorOf([&] { PgSettings::Parse(QString::fromUtf8(text)); });
        EXPECT_EQ(e.number(), 14);
        EXPECT_EQ(e.description().find("s3cret"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("not a PostgreSQL connection string"), std::string::npos);
    }
    // An unknown option's name is worth repeating: it is usually a typing error.
    EXPECT_NE(ErrorOf([] { PgSettings::Parse(QStringLiteral("hots=db1")); })
                  .description()
                  .find("invalid connection option \"hots\""),
              std::string::npos);
}

TEST(ServerSettingsTest, TheProgramAlwaysReadsUtf8AndNamesItself) {
    const PgSettings settings =
        PgSettings::Parse(QStringLiteral("host=db1 client_encoding=LATIN1"));
    EXPECT_EQ(settings.Value("host"), "db1");
    EXPECT_EQ(settings.Value("client_encoding"), "UTF8");
    EXPECT_EQ(settings.Value("fallback_application_name"), "tarnbeck");
}

TEST(ServerSqlTest, BracketedNamesBecomePlainAndQuotedTextStays) {
    const struct {
        const char* sql;
        const char* server;
    } cases[] = {
        {"SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon",
         "SELECT * FROM Rpt WHERE Rpt.Status=1 ORDER BY Rpt.Logon"},
        {"SELECT [User Name] FROM [Rpt]", "SELECT \"User Name\" FROM Rpt"},
        {"SELECT '[Rpt]' AS x, \"[y]\" FROM t;  ", "SELECT '[Rpt]' AS x, \"[y]\" FROM t"},
        {"SELECT 'it''s [a]' FROM t", "SELECT 'it''s [a]' FROM t"},
        {"SELECT [a\"b] FROM t", "SELECT \"a\"\"b\" FROM t"},
        {"SELECT a[1 FROM t", "SELECT a[1 FROM t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerSqlText(QString::fromUtf8(c.sql)), c.server) << c.sql;
    }
}

// Connection failures are told apart by what does not change with the language: the
// server's SQLSTATE, whether it asked for a missing password, the attempt's own time limit,
// and the system's words for a socket's error in the locale libpq wrote its message in.
TEST(ServerFailureTest, ConnectFailuresSayTheCauseAndTheHostNeverThePassword) {
    const ServerPlace tcp{"db1.site.local", "5432", "kavenda"};
    const ServerPlace socket{"/run/postgresql", "5432", "kavenda"};
    const std::string cannot =
        "Cannot connect to the database server db1.site.local (port 5432, database "
        "\"kavenda\"): ";
    const auto libpq = [](const std::string& words) {
        ConnectAttempt a;
        a.libpqMessage = "Verbindung zum Server fehlgeschlagen: " + words + "\n";
        return a;
    };
    const auto server = [](const char* state, const char* words) {
        ConnectAttempt a;
        a.sqlState = state;
        a.serverMessage = words;
        a.user = "site";
        a.usedPassword = true;
        return a;
    };
    ConnectAttempt timedOut;
    timedOut.timedOut = true;
    ConnectAttempt noPassword;
    noPassword.needsPassword = true;
    noPassword.libpqMessage = "fe_sendauth: no password supplied";
    const struct {
        const char* what;
        const ServerPlace* place;
        ConnectAttempt attempt;
        int number;
        std::string description;
    } cases[] = {
        {"refused", &tcp, libpq(std::strerror(ECONNREFUSED)), 14,
         cannot + "the connection was refused (is the server running?)."},
        {"no socket", &socket, libpq(std::strerror(ENOENT)), 14,
         "Cannot connect to the database server on this computer (socket folder "
         "/run/postgresql, port 5432, database \"kavenda\"): the connection was refused (is "
         "the server running?)."},
        {"timed out", &tcp, timedOut, 14, cannot + "no answer within 5 seconds."},
        {"wrong password", &tcp, server("28P01", "Passwort-Authentifizierung fehlgeschlagen"), 23,
         cannot + "authentication failed for user \"site\" (wrong user name or password)."},
        {"no such user", &tcp, server("28000", "role \"site\" does not exist"), 23,
         cannot + "it does not let \"site\" in (role \"site\" does not exist)."},
        {"no password given", &tcp, noPassword, 23,
         cannot + "it asks for a password and none was given (in the connection string or the "
                  "password file)."},
        {"no such database", &tcp, server("3D000", "Datenbank »kavenda« existiert nicht"), 14,
         cannot + "it has no database \"kavenda\"."},
        {"unknown host", &tcp, libpq(::gai_strerror(EAI_NONAME)), 14,
         cannot + "the host name is not known."},
        {"starting up", &tcp, server("57P03", "das Datenbanksystem startet"), 14,
         cannot + "it is starting up or shutting down."},
        {"no slot", &tcp, server("53300", "sorry, too many clients already"), 14,
         cannot + "it has no free connection slot (sorry, too many clients already)."},
        {"anything else", &tcp, libpq("definition of service \"site\" not found"), 14,
         cannot + "Verbindung zum Server fehlgeschlagen: definition of service \"site\" not "
                  "found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RuntimeError e = ConnectFailure(*c.place, c.attempt, 5);
        EXPECT_EQ(e.number(), c.number);
        EXPECT_EQ(e.description(), c.description);
    }
}

TEST(ServerFailureTest, TheServersErrorIsFoundInLibpqsVerboseMessage) {
    const struct {
        const char* message;
        const char* state;
        const char* words;
    } cases[] = {
        {"Verbindung zum Server auf Socket »/tmp/s/.s.PGSQL.5432« fehlgeschlagen: FATAL:  28P01: "
         "password authentication failed for user \"site\"\nORT:  auth_failed, auth.c:334\n",
         "28P01", "password authentication failed for user \"site\""},
        {"connection to server at \"db1\" (10.0.0.5), port 5432 failed: FATAL:  3D000: database "
         "\"x\" does not exist\n",
         "3D000", "database \"x\" does not exist"},
        // Two hosts tried: the last one's refusal counts.
        {"a failed: FATAL:  53300: too many\nb failed: FATAL:  57P03: starting\n", "57P03",
         "starting"},
        {"connection to server at \"db1\", port 5432 failed: Connection refused\n", "", ""},
        {"FATAL:  28P0", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string state = "stale";
        std::string words = "stale";
        ServerErrorIn(c.message, state, words);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(words, c.words);
    }
}

TEST(ServerFailureTest, StatementFailuresAreNumberedLikeTheFilesOwn) {
    const ServerPlace place{"db1", "5432", "kavenda"};
    const std::string on = ", on the database server db1 (port 5432, database \"kavenda\").";
    const struct {
        const char* state;
        const char* message;
        int number;
        std::string description;
    } cases[] = {
        {"42P01", "ERROR:  relation \"rpt\" does not exist\nLINE 1: ...", 1,
         "no such table: rpt" + on},
        {"42703", "ERROR:  column \"mac\" does not exist", 1, "column \"mac\" does not exist" + on},
        {"57014", "ERROR:  canceling statement due to statement timeout", 9,
         "The database server db1 (port 5432, database \"kavenda\") did not finish within 0.3 "
         "seconds (statement timeout)."},
        {"55P03", "ERROR:  canceling statement due to lock timeout", 5,
         "The data is locked by another program (canceling statement due to lock timeout)" + on},
        {"25006", "ERROR:  cannot execute UPDATE in a read-only transaction", 8,
         "The database is read-only, so nothing was written to it" + on},
        {"42501", "ERROR:  permission denied for table gate", 23,
         "No permission: permission denied for table gate" + on},
        {"57P01", "FATAL:  terminating connection due to administrator command", 10,
         "The connection to the database server db1 (port 5432, database \"kavenda\") was lost "
         "(terminating connection due to administrator command)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const RuntimeError e = StatementFailure(place, c.state, c.message, 300);
        EXPECT_EQ(e.number(), c.number);
        EXPECT_EQ(e.description(), c.description);
    }
}

// Recordsets on the test server.
class ServerTest : public ::testing::Test {
  protected:
    std::unique_ptr<Database> Open(const QString& moreOptions = {}) {
        return Database::OpenServer(schema.connectionString(moreOptions));
    }
    static QStringList Column(Recordset& rs, const char* field) {
        QStringList texts;
        for (; !rs.Eof(); rs.MoveNext()) {
            texts << rs.Text(rs.FieldIndex(QString::fromLatin1(field)));
        }
        return texts;
    }
    // The server's processes of the program's connections to this test's schema.
    std::vector<QByteArray> ProgramSessions(const char* what = "state") {
        return schema.column(QStringLiteral("SELECT %1 FROM pg_stat_activity WHERE "
                                            "application_name = '%2' ORDER BY pid")
                                 .arg(QLatin1String(what), QString::fromStdString(schema.name())));
    }

    TestSchema schema;
};

// Rows come a chunk at a time; whatever the count, every row comes once and in order, and
// two reads at once, one stopped half-way, leave nothing held.
TEST_F(ServerTest, ReadsAcrossChunksAndReleaseEverything) {
    const int rows = 2 * PgConnection::RowsPerFetch + 1;
    schema.exec(QStringLiteral("INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT 1, "
                               "lpad(i::text, 6, '0'), 'u' || i, 'PC' FROM "
                               "generate_series(1, %1) i")
                    .arg(rows));
    auto database = Open();
    for (const int limit :
         {0, 1, PgConnection::RowsPerFetch, PgConnection::RowsPerFetch + 1, rows}) {
        SCOPED_TRACE(limit);
        auto rs = database->OpenRecordset(
            QStringLiteral("SELECT Logon FROM Rpt ORDER BY Logon LIMIT %1").arg(limit));
        int seen = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            ++seen;
            ASSERT_EQ(rs->Text(0), QStringLiteral("%1").arg(seen, 6, 10, QLatin1Char('0')));
        }
        EXPECT_EQ(seen, limit);
        EXPECT_NO_THROW(schema.checkNothingHeld());
    }

    auto all = database->OpenRecordset(QStringLiteral("SELECT Name FROM Rpt ORDER BY Logon"));
    auto few = database->OpenRecordset(QStringLiteral("SELECT Name FROM Rpt ORDER BY Logon DESC"));
    for (int i = 0; i < PgConnection::RowsPerFetch + 10; ++i) {
        all->MoveNext();
        few->MoveNext();
    }
    EXPECT_EQ(all->Text(0), QStringLiteral("u%1").arg(PgConnection::RowsPerFetch + 11));
    EXPECT_EQ(few->Text(0), QStringLiteral("u%1").arg(rows - PgConnection::RowsPerFetch - 10));
    EXPECT_ANY_THROW(schema.checkNothingHeld());  // a read in progress holds its tables
    few->Close();
    EXPECT_ANY_THROW(schema.checkNothingHeld());
    int rest = 0;
    for (; !all->Eof(); all->MoveNext()) {
        ++rest;
    }
    EXPECT_EQ(rest, rows - PgConnection::RowsPerFetch - 10);
    EXPECT_NO_THROW(schema.checkNothingHeld());
    EXPECT_EQ(ProgramSessions(), (std::vector<QByteArray>{"idle"}));
}

// A read sees the table as it was when it began, however long it takes.
TEST_F(ServerTest, AReadIsOneSnapshot) {
    schema.exec(
        QStringLiteral("INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT 1, "
                       "lpad(i::text, 6, '0'), 'u' || i, 'PC' FROM "
                       "generate_series(1, 3000) i"));
    auto database = Open();
    auto rs = database->OpenRecordset(
        QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon"));
    schema.exec(
        QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Logon > '002000';"
                       "INSERT INTO Rpt VALUES (1, '000000', 'new', 'PC')"));
    int rows = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        ++rows;
    }
    EXPECT_EQ(rows, 3000);
}

TEST_F(ServerTest, StatementFailuresSayTheCauseAndWhere) {
    const QString where = schema.location();
    auto database = Open();
    schema.exec(QStringLiteral("DROP TABLE Company"));
    const RuntimeError table = ErrorOf([&] {
        database->OpenRecordset(QStringLiteral("SELECT * FROM Company ORDER BY Company.ID"));
    });
    EXPECT_EQ(table.number(), 1);
    EXPECT_EQ(QString::fromStdString(table.description()),
              QStringLiteral("no such table: company, on %1.").arg(where));
    // The connection is still good after a failed statement.
    EXPECT_TRUE(database->OpenRecordset(QStringLiteral("Gate"))->Eof());
}

TEST_F(ServerTest, TimeoutsEndStatementsThatWaitForOtherPrograms) {
    schema.addGate(QStringLiteral("/srv/data"));
    schema.addUser(1, "2024", "A", "PC");
    auto database = Open(QStringLiteral("-c statement_timeout=300"));
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    // Another program holds the users table and the Gate row.
    schema.exec(
        QStringLiteral("BEGIN; LOCK TABLE Rpt IN ACCESS EXCLUSIVE MODE;"
                       "SELECT * FROM Gate FOR UPDATE"));
    QElapsedTimer timer;
    timer.start();
    const RuntimeError query = ErrorOf([&] {
        database->OpenRecordset(
            QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon"));
    });
    EXPECT_EQ(query.number(), 9);
    EXPECT_EQ(QString::fromStdString(query.description()),
              QStringLiteral("%1 did not finish within 0.3 seconds (statement timeout).")
                  .arg(schema.location().replace(0, 1, QStringLiteral("T"))));
    EXPECT_LT(timer.elapsed(), 3000);

    database->SetBusyTimeout(100);
    gate->Edit();
    gate->SetField(QStringLiteral("Path"), QStringLiteral("/srv/mine"));
    const RuntimeError update = ErrorOf([&] { gate->Update(); });
    EXPECT_EQ(update.number(), 5);
    EXPECT_TRUE(gate->EditInProgress());
    schema.exec(QStringLiteral("COMMIT"));

    gate->Update();  // the same edit, once the other program let go
    EXPECT_EQ(schema.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
}

// While the server works on a statement, the progress handler is called now and then (so the
// window can show its busy cursor), and no more once it is taken away.
TEST_F(ServerTest, ProgressIsReportedWhileTheServerWorks) {
    auto database = Open();
    int calls = 0;
    database->SetProgressHandler([&calls] { ++calls; });
    database->OpenRecordset(QStringLiteral("SELECT pg_sleep(0.35)"));
    EXPECT_GE(calls, 2);

    database->SetProgressHandler({});
    const int before = calls;
    database->OpenRecordset(QStringLiteral("SELECT pg_sleep(0.25)"));
    EXPECT_EQ(calls, before);
}

// The credentials come the way every client of the server takes them: a service file names
// the server, the password file holds the password; the connection string has neither.
TEST_F(ServerTest, ServiceAndPasswordFilesWork) {
    schema.addGate(QStringLiteral("/srv/data"));
    const TestServer& server = TestServer::Get();
    testing::TempWorkspace ws;
    const QString services = ws.writeFile(
        QStringLiteral("pg_service.conf"),
        QByteArray::fromStdString("[site]\nhost=" + server.host + "\nport=" + server.port +
                                  "\ndbname=" + server.dbname + "\nuser=" + server.user + "\n"));
    const QString passwords = ws.writeFile(
        QStringLiteral("pgpass"),
        QByteArray::fromStdString("*:*:*:" + server.user + ":" + server.password + "\n"));
    QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGSERVICEFILE", services.toUtf8());
    qputenv("PGPASSFILE", passwords.toUtf8());

    auto database = Database::OpenServer(QStringLiteral("service=site options='-c search_path=%1'")
                                             .arg(QString::fromStdString(schema.name())));
    auto gate = database->OpenRecordset(QStringLiteral("Gate"));
    EXPECT_EQ(gate->Text(gate->FieldIndex(QStringLiteral("Path"))), QStringLiteral("/srv/data"));
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGPASSFILE");
}

// A server that went away (its process for this connection ended, as on a restart) is used
// again by the next statement, without opening anything again.
TEST_F(ServerTest, TheNextStatementAfterALostConnectionWorks) {
    schema.addUser(1, "2024", "A", "PC");
    auto database = Open();
    const QString users = QStringLiteral("SELECT * FROM Rpt");
    EXPECT_FALSE(database->OpenRecordset(users)->Eof());
    const auto kill = [this] {
        schema.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                   "application_name = '%1'")
                        .arg(QString::fromStdString(schema.name())));
        for (int i = 0; i < 500 && !ProgramSessions().empty(); ++i) {
            ::usleep(10'000);
        }
    };

    kill();
    EXPECT_FALSE(database->OpenRecordset(users)->Eof());

    // Lost in the middle of a read: that read fails and says so; the next one works. More
    // rows than the read asks for before its first rows are taken.
    const int more = 10 * PgConnection::RowsPerFetch;
    schema.exec(QStringLiteral("INSERT INTO Rpt(Status, Logon, Name, Mac) SELECT 1, i::text, "
                               "'u' || i, 'PC' FROM generate_series(1, %1) i")
                    .arg(more));
    auto reading = database->OpenRecordset(users);
    kill();
    const RuntimeError lost = ErrorOf([&] {
        while (!reading->Eof()) {
            reading->MoveNext();
        }
    });
    EXPECT_EQ(lost.number(), 10);
    EXPECT_NE(lost.description().find("was lost"), std::string::npos) << lost.description();
    EXPECT_TRUE(reading->Eof());
    int rows = 0;
    for (auto again = database->OpenRecordset(users); !again->Eof(); again->MoveNext()) {
        ++rows;
    }
    EXPECT_EQ(rows, more + 1);
}

// A server that stops answering in the middle of the work (a frozen host; the link holds
// every byte) gives an error within its statement timeout and a second, instead of a frozen
// window; the connection is dropped, and the next statement works once the server is back.
TEST_F(ServerTest, AServerThatStopsAnsweringGivesAnErrorInsteadOfAHang) {
    const TestServer& server = TestServer::Get();
    proxy::DelayProxy link(proxy::ServerSocket(server.host, server.port),
                           std::chrono::microseconds(0));
    auto database = Database::OpenServer(
        schema.connectionStringVia(link.port(), QStringLiteral("-c statement_timeout=300")));
    EXPECT_TRUE(database->OpenRecordset(QStringLiteral("Gate"))->Eof());

    link.Freeze();
    const RuntimeError e = ErrorOf([&] { database->OpenRecordset(QStringLiteral("Gate")); });
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.description(), "The database server 127.0.0.1 (port " +
                                   std::to_string(link.port()) + ", database \"" + server.dbname +
                                   "\") gave no answer within 1.3 seconds.");
    link.Thaw();
    EXPECT_TRUE(database->OpenRecordset(QStringLiteral("Gate"))->Eof());
    EXPECT_EQ(link.Take().connections, 2);
}

// A change whose bytes went out while the answer to an earlier request was still awaited
// (here the end of a read, sent without waiting) may have been run by the server when the
// link breaks: it is not sent again on a new connection, and the failure says that it may or
// may not have been stored, also when no new connection could be made.
TEST_F(ServerTest, AChangeThatWentOutIsNeverSentAgain) {
    schema.addGate(QStringLiteral("/srv/data"));
    const TestServer& server = TestServer::Get();
    proxy::DelayProxy link(proxy::ServerSocket(server.host, server.port),
                           std::chrono::microseconds(0));
    const auto connection = std::make_shared<PgConnection>(
        schema.connectionStringVia(link.port(), QStringLiteral("-c statement_timeout=300")) +
        QStringLiteral(" connect_timeout=2"));
    const long long key = connection->ReadRow(QStringLiteral("Gate"), RowSeek::First, 0).key;

    // The next read's row comes; the answer that ends its transaction is held.
    link.AfterServerMessages('C', 1, [&link] { link.Freeze(); });
    ASSERT_TRUE(connection->ReadRow(QStringLiteral("Gate"), RowSeek::At, key).found);
    std::thread breaker([&link] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        link.ResetConnections();
    });
    const RuntimeError e = ErrorOf([&] {
        connection->UpdateRow(QStringLiteral("Gate"), key,
                              {{QStringLiteral("Path"), QStringLiteral("/srv/mine")}});
    });
    breaker.join();
    EXPECT_EQ(e.number(), 10);
    EXPECT_TRUE(e.description().ends_with(
        " after the change was sent, so it may or may not have been stored. Start the program "
        "again to see what the database holds."))
        << e.description();
    EXPECT_EQ(link.Take().connections, 1);  // no second connection, no second sending
    link.Thaw();
}

// Connection failures against the test server, each case in one table, as the box says them
// in the program's language and in another (see below).
void ExpectConnectFailuresSayTheCause(const TestSchema& schema) {
    testing::TempWorkspace ws;
    const QString where = schema.location();
    const TestServer& server = TestServer::Get();
    const QString withoutPassword =
        QString(schema.connectionString())
            .replace(QString::fromStdString("password=" + server.password), QString());
    const struct {
        const char* what;
        QString setting;
        int number;
        QString description;
    } cases[] = {
        {"wrong password",
         QString(schema.connectionString())
             .replace(QString::fromStdString("password=" + server.password),
                      QStringLiteral("password=wrong")),
         23,
         QStringLiteral("Cannot connect to %1: authentication failed for user \"%2\" (wrong user "
                        "name or password).")
             .arg(where, QString::fromStdString(server.user))},
        {"no password given", withoutPassword, 23,
         QStringLiteral("Cannot connect to %1: it asks for a password and none was given (in the "
                        "connection string or the password file).")
             .arg(where)},
        {"missing database",
         QString(schema.connectionString())
             .replace(QStringLiteral("dbname=tarnbeck"), QStringLiteral("dbname=nope")),
         14,
         QStringLiteral("Cannot connect to %1: it has no database \"nope\".")
             .arg(QString(where).replace(QStringLiteral("\"tarnbeck\""),
                                         QStringLiteral("\"nope\"")))},
        {"no server there", QStringLiteral("host=/nonexistent port=5 dbname=x connect_timeout=2"),
         14,
         QStringLiteral("Cannot connect to the database server on this computer (socket folder "
                        "/nonexistent, port 5, database \"x\"): the connection was refused (is "
                        "the server running?).")},
        {"nothing listening", QStringLiteral("host=127.0.0.1 port=1 dbname=x connect_timeout=2"),
         14,
         QStringLiteral("Cannot connect to the database server 127.0.0.1 (port 1, database \"x\"): "
                        "the connection was refused (is the server running?).")},
    };
    qputenv("PGPASSFILE", ws.path(QStringLiteral("no-pgpass")).toUtf8());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = Database::OpenServer(c.setting);
        const RuntimeError e = ErrorOf([&] { other->OpenRecordset(QStringLiteral("Gate")); });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_EQ(QString::fromStdString(e.description()), c.description);
        EXPECT_EQ(e.description().find(server.password), std::string::npos);
    }
    qunsetenv("PGPASSFILE");
}

TEST_F(ServerTest, ConnectFailuresSayTheCause) {
    ExpectConnectFailuresSayTheCause(schema);
}

// libpq writes its messages in the user's language when its translation is installed, and
// so does the system for a socket's errors; the boxes still name the cause.
TEST_F(ServerTest, ConnectFailuresAreToldApartInAnotherLanguage) {
    testing::TempWorkspace ws;
    const testing::ForeignLocale german(ws.path(QStringLiteral("locale")));
    if (!german.available()) {
        GTEST_SKIP() << german.why();
    }
    ExpectConnectFailuresSayTheCause(schema);
}

}  // namespace
}  // namespace tarnbeck::db
