// The server engine's long work, as the command-line tool uses it: bulk copies that the
// server stores whole or not at all, statements that outlast the statement timeout while a
// server that falls silent is still given up on, and a transaction whose connection was
// lost, which is over without another connection.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/Transaction.h"
#include "db/postgres/PgConnection.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/QStringPrinter.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;
using testing::TestSchema;
using testing::TestServer;

const QString CopyUsers = QStringLiteral("COPY rpt (status, name) FROM STDIN");

// Chunks of COPY text, one a call: "1\tuser N\n" lines, `perChunk` of them.
std::function<bool(QByteArray&)> Users(int chunks, int perChunk) {
    return [chunks, perChunk](QByteArray& chunk) mutable {
        for (int i = 0; i < perChunk; ++i) {
            chunk += "1\tuser " + QByteArray::number(i) + '\n';
        }
        return --chunks > 0;
    };
}

proxy::DelayProxy Link() {
    const TestServer& server = TestServer::Get();
    return proxy::DelayProxy(proxy::ServerSocket(server.host, server.port),
                             std::chrono::microseconds(0));
}

TEST(LongWorkTest, ACopyIsStoredWholeOrNotAtAll) {
    TestSchema schema;
    const auto server = std::make_shared<PgConnection>(schema.connectionString());
    const struct {
        const char* what;
        QString sql;
        std::function<bool(QByteArray&)> next;
        long long stored;     // -1: fails
        const char* failure;  // its text, in part
    } cases[] = {
        {"rows in several chunks", CopyUsers, Users(3, 5000), 15000, nullptr},
        {"no rows", CopyUsers, [](QByteArray&) { return false; }, 0, nullptr},
        {"the rows' source fails half-way", CopyUsers,
         [calls = 0](QByteArray& chunk) mutable {
             if (++calls == 2) {
                 throw std::runtime_error("the file could not be read");
             }
             chunk += "1\tfirst\n";
             return true;
         },
         -1, "the file could not be read"},
        {"a value the field cannot hold", CopyUsers,
         [](QByteArray& chunk) {
             chunk += "1\tfine\nnot a number\tbad\n";
             return false;
         },
         -1, "(COPY rpt, line 2, column status: \"not a number\")"},
        {"no such table", QStringLiteral("COPY nope FROM STDIN"), Users(1, 1), -1,
         "no such table: nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        schema.exec(QStringLiteral("DELETE FROM Rpt"));
        if (c.stored >= 0) {
            EXPECT_EQ(server->CopyIn(c.sql, c.next), c.stored);
        } else {
            try {
                server->CopyIn(c.sql, c.next);
                ADD_FAILURE() << "the copy did not fail";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(schema.column(QStringLiteral("SELECT count(*) FROM Rpt")),
                  std::vector<QByteArray>{QByteArray::number(std::max(c.stored, 0LL))});
        // The connection is still in step for what comes next.
        EXPECT_EQ(server->Query(QStringLiteral("SELECT 1"))->Step(), true);
    }
}

// Inside a transaction the copy is part of it: rolled back with it, and with a failure after
// it.
TEST(LongWorkTest, ACopyInsideATransactionGoesWithIt) {
    TestSchema schema;
    const auto server = std::make_shared<PgConnection>(schema.connectionString());
    const auto database = Database::OverEngine(server);
    {
        Transaction transaction(*database);
        EXPECT_EQ(server->CopyIn(CopyUsers, Users(2, 10)), 20);
    }
    EXPECT_EQ(schema.column(QStringLiteral("SELECT count(*) FROM Rpt")),
              std::vector<QByteArray>{"0"});
    {
        Transaction transaction(*database);
        server->CopyIn(CopyUsers, Users(1, 10));
        EXPECT_EQ(ErrorOf([&] {
                      server->CopyIn(QStringLiteral("COPY nope FROM STDIN"), Users(1, 1));
                  }).number(),
                  1);
    }
    EXPECT_EQ(schema.column(QStringLiteral("SELECT count(*) FROM Rpt")),
              std::vector<QByteArray>{"0"});
}

// Long work runs past the statement timeout, even one the connection string sets, yet a
// server that sends nothing and takes nothing for the allowed silence is given up on: while a
// statement runs, and while a copy's rows go out and their answer is awaited.
TEST(LongWorkTest, LongWorkOutlastsTheStatementTimeoutButNotASilentServer) {
    TestSchema schema;
    proxy::DelayProxy link = Link();
    const auto server = std::make_shared<PgConnection>(
        schema.connectionStringVia(link.port(), QStringLiteral("-c statement_timeout=200")));
    EXPECT_EQ(ErrorOf([&] { server->Execute(QStringLiteral("SELECT pg_sleep(0.4)")); }).number(),
              9);
    server->AllowLongStatements(1500);
    server->Execute(QStringLiteral("SELECT pg_sleep(0.4)"));

    const std::string silent = " gave no answer within 1.5 seconds.";
    const struct {
        const char* what;
        std::function<void()> freeze;  // arranges the freeze before the work
        std::function<void()> work;
    } cases[] = {
        {"a statement", [&] { link.Freeze(); },
         [&] { server->Execute(QStringLiteral("SELECT 1")); }},
        {"a copy whose rows went out",
         [&] { link.AfterServerMessages('G', 1, [&] { link.Freeze(); }); },
         [&] { server->CopyIn(CopyUsers, Users(4, 2000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.freeze();
        QElapsedTimer timer;
        timer.start();
        const RuntimeError e = ErrorOf(c.work);
        EXPECT_EQ(e.number(), 9);
        EXPECT_TRUE(e.description().ends_with(silent)) << e.description();
        EXPECT_GE(timer.elapsed(), 1500);
        EXPECT_LT(timer.elapsed(), 5000);
        link.Thaw();
        server->Execute(QStringLiteral("SELECT 1"));  // on a new connection
    }
}

// The connection of a transaction was dropped (the server stopped answering): the
// transaction went with its session, so what its owner sends next is refused instead of
// being stored on its own on a new connection, rolling it back makes no new connection,
// which would wait for a server that may not answer, and committing it says that nothing
// was stored instead of committing nothing on a new one.
TEST(LongWorkTest, ATransactionWhoseConnectionWasLostEndsWithoutANewOne) {
    TestSchema schema;
    proxy::DelayProxy link = Link();
    const auto database = Database::OpenServer(
        schema.connectionStringVia(link.port(), QStringLiteral("-c statement_timeout=200")));
    QElapsedTimer timer;
    {
        Transaction transaction(*database);
        database->Execute(QStringLiteral("INSERT INTO Gate(Path) VALUES ('/srv/mine')"));
        link.Freeze();
        EXPECT_EQ(ErrorOf([&] { database->Execute(QStringLiteral("SELECT 1")); }).number(), 9);
        timer.start();
        // Work that goes on is refused, not stored on its own on a new connection.
        EXPECT_EQ(ErrorOf([&] {
                      database->Execute(QStringLiteral("INSERT INTO Gate(Path) VALUES ('/after')"));
                  }).number(),
                  10);
        const RuntimeError commit = ErrorOf([&] { transaction.Commit(); });
        EXPECT_EQ(commit.number(), 10);
        EXPECT_EQ(QString::fromStdString(commit.description()),
                  QStringLiteral("The transaction was rolled back when the connection to %1 "
                                 "was lost, so nothing of it was stored.")
                      .arg(schema.locationVia(link.port())));
    }
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(link.Take().connections, 1);
    link.Thaw();
    EXPECT_EQ(schema.gatePaths(), std::vector<QVariant>{});
}

// A cursor's fetch sent ahead fails inside the owner's transaction (a division by zero at
// row 1,500), and the owner goes on: what it writes next is refused, not run on its own and
// stored while the COMMIT says that nothing was.
TEST(LongWorkTest, AFailureSentAheadEndsTheTransactionBeforeTheNextWrite) {
    TestSchema schema;
    schema.addGate(QStringLiteral("/srv/before"));
    const long long id = schema.column(QStringLiteral("SELECT id FROM Gate")).at(0).toLongLong();
    const struct {
        const char* what;
        std::function<void(PgConnection&)> write;
    } cases[] = {
        {"a statement",
         [](PgConnection& server) {
             server.Execute(QStringLiteral("UPDATE Gate SET Path = '/srv/alone'"));
         }},
        {"a changed row",
         [id](PgConnection& server) {
             server.UpdateRow(QStringLiteral("Gate"), id,
                              {{QStringLiteral("Path"), QVariant(QStringLiteral("/srv/alone"))}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto server = std::make_shared<PgConnection>(schema.connectionString());
        server->Execute(QStringLiteral("BEGIN"));
        auto rows =
            server->Query(QStringLiteral("SELECT 1 / (x - 1500) FROM generate_series(1, 50000) x"));
        QThread::msleep(300);  // the fetches' failure has come back
        EXPECT_EQ(ErrorOf([&] { c.write(*server); }).number(), 1);
        EXPECT_EQ(ErrorOf([&] { server->Execute(QStringLiteral("COMMIT")); }).number(), 1);
        rows.reset();
        EXPECT_EQ(schema.gatePaths(), std::vector<QVariant>{QStringLiteral("/srv/before")});
        // The block is over: the next statement runs.
        server->Execute(QStringLiteral("SELECT 1"));
    }
}

// A COMMIT or ROLLBACK ends the block whatever becomes of it, even when it gets no answer
// itself: the statements after it are the owner's own again, not refused as part of a
// transaction that is gone.
TEST(LongWorkTest, AnEndOfTheBlockThatGotNoAnswerStillEndsIt) {
    for (const char* end : {"ROLLBACK", "COMMIT"}) {
        SCOPED_TRACE(end);
        TestSchema schema;
        proxy::DelayProxy link = Link();
        const auto server = std::make_shared<PgConnection>(
            schema.connectionStringVia(link.port(), QStringLiteral("-c statement_timeout=200")));
        server->Execute(QStringLiteral("BEGIN"));
        server->Execute(QStringLiteral("INSERT INTO Gate(Path) VALUES ('/srv/mine')"));
        link.Freeze();
        EXPECT_EQ(ErrorOf([&] { server->Execute(QString::fromLatin1(end)); }).number(), 9);
        link.Thaw();
        server->Execute(QStringLiteral("SELECT 1"));  // on a new connection
        EXPECT_TRUE(server->Query(QStringLiteral("SELECT 1"))->Step());
    }
}

// A copy whose rows' source fails says why, even when ending the copy then fails too (the
// server stopped answering meanwhile).
TEST(LongWorkTest, ACopyStoppedByItsSourceSaysWhyWhateverFollows) {
    TestSchema schema;
    proxy::DelayProxy link = Link();
    const auto server = std::make_shared<PgConnection>(schema.connectionStringVia(link.port()));
    server->AllowLongStatements(500);
    int calls = 0;
    const auto next = [&](QByteArray& chunk) {
        if (++calls == 2) {
            link.Freeze();
            throw std::runtime_error("the file could not be read");
        }
        chunk += "1\tuser\n";
        return true;
    };
    try {
        server->CopyIn(CopyUsers, next);
        ADD_FAILURE() << "the copy did not fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "the file could not be read");
    }
    link.Thaw();
}

}  // namespace
}  // namespace tarnbeck::db
