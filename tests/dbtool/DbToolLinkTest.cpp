// tarnbeck-db and the link to its server, run as a process as an operator runs it: a copy
// costs the same few round trips whatever the tables hold (counted by a delaying proxy
// between the two); a server that stops answering in the middle of the work is given up on
// within the time README and the manual page state, keeping nothing of it; and another
// program that writes the tables holds a copy up for as long as it writes, however long.

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/postgres/PgClient.h"
#include "dbtool/SiteCopy.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/QStringPrinter.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestDatabase.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"

namespace tarnbeck {
namespace {

using testing::TempWorkspace;
using testing::TestDatabase;
using testing::TestSchema;
using testing::TestServer;

// The tool gives up on a server that has taken no byte and sent none for this long, as
// README and the manual page say.
constexpr qint64 SilenceMs = 30'000;
// What a tool process may take beyond that (connecting, the work before the server froze,
// a slow machine) before the test calls it a hang.
constexpr qint64 SlackMs = 15'000;

// 10 ms round trip: what the tool sends while the server still has something to answer is
// told apart from what it sends after.
constexpr std::chrono::milliseconds OneWay{5};

proxy::DelayProxy LinkTo(const TestServer& server) {
    return proxy::DelayProxy(proxy::ServerSocket(server.host, server.port), OneWay);
}

// `rows` rows in each of the site file's tables.
void Fill(TestDatabase& file, int rows) {
    if (rows == 0) {
        return;
    }
    const QString numbers =
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(rows);
    file.exec(
        numbers + QStringLiteral("INSERT INTO Gate(Path) SELECT '/srv/data/' || i FROM n;") +
        numbers + QStringLiteral("INSERT INTO Company SELECT 'C' || i, 'Company ' || i FROM n;") +
        numbers +
        QStringLiteral("INSERT INTO Rpt SELECT 1, 'logon ' || i, 'user ' || i, 'PC' FROM n;"));
}

// A tool process, timed from its start.
class ToolProcess {
  public:
    explicit ToolProcess(const QStringList& args) {
        process_.start(QStringLiteral(TARNBECK_DB_TOOL), args);
        clock_.start();
    }
    ~ToolProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits a moment for it to end; true once it has.
    bool Ended() {
        if (tookMs_ < 0 && process_.waitForFinished(10)) {
            tookMs_ = clock_.elapsed();
        }
        return tookMs_ >= 0;
    }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    qint64 tookMs() const { return tookMs_; }
    int exitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString err() { return QString::fromUtf8(process_.readAllStandardError()); }

  private:
    QProcess process_;
    QElapsedTimer clock_;
    qint64 tookMs_ = -1;
};

class DbToolLink : public ::testing::Test {
  protected:
    TempWorkspace ws;
};

TEST_F(DbToolLink, ACopyCostsTheSameRoundTripsWhateverTheTablesHold) {
    const struct {
        const char* what;
        int rows;
    } cases[] = {
        {"empty", 0},
        {"a row each", 1},
        {"many rows, several chunks of each table", 30000},
    };
    std::vector<std::int64_t> roundTrips;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase file(ws.path(QString::fromLatin1(c.what)));
        Fill(file, c.rows);
        TestSchema target;
        proxy::DelayProxy link = LinkTo(TestServer::Get());

        ToolProcess tool(
            {QStringLiteral("copy"), file.path(), target.connectionStringVia(link.port())});
        QDeadlineTimer guard(60'000);
        while (!tool.Ended() && !guard.hasExpired()) {
        }
        ASSERT_TRUE(tool.Ended()) << "the copy did not finish";
        ASSERT_EQ(tool.exitCode(), 0) << tool.err().toStdString();
        const proxy::RoundTrips counted = link.Take();
        EXPECT_EQ(counted.connections, 1);
        // The session's settings, the transaction and its lock, the look for rows there
        // already, one COPY a table, the count of what was copied, the commit.
        EXPECT_LE(counted.queries, 9);
        roundTrips.push_back(counted.queries);
        EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM Rpt")),
                  std::vector<QByteArray>{QByteArray::number(c.rows)});
    }
    EXPECT_EQ(roundTrips, std::vector<std::int64_t>(std::size(cases), roundTrips.front()));
}

// The tool's session is ended by the server (an administrator, a restart) in the middle of
// a copy: before the first table's rows go, or after the last table's. Nothing of the copy
// stays on the server, the tables empty or holding what they held before, whether or not
// they were to be replaced: no statement of the copy runs on its own on a new connection.
TEST_F(DbToolLink, ACopyWhoseSessionEndsKeepsNothing) {
    const struct {
        const char* what;
        bool replace;
        const char* table;  // the first progress of this table ends the session
        bool atEnd;         // at its last row rather than its first
    } cases[] = {
        {"before the first rows", false, "Gate", false},
        {"before the first rows, replacing", true, "Gate", false},
        {"after the last rows, replacing", true, "Rpt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase file(ws.path(QString::fromLatin1(c.what)));
        Fill(file, 5001);
        TestSchema target;
        target.exec(QStringLiteral("INSERT INTO Gate(Path) VALUES ('/srv/before')"));  // to replace
        const auto endSession = [&target] {
            target.column(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE pid <> pg_backend_pid() AND application_name = "
                                         "'%1'")
                              .arg(QString::fromStdString(target.name())));
            QThread::msleep(200);  // the server's end of the session is over
        };
        const auto server = dbtool::OpenToolServer(target.connectionString());
        const auto copy = [&] {
            dbtool::CopySite(
                file.path(), server, c.replace,
                [&](const QString& table, std::int64_t done, std::int64_t total) {
                    if (table == QString::fromLatin1(c.table) && done == (c.atEnd ? total : 0)) {
                        endSession();
                    }
                });
        };
        if (!c.replace) {
            target.exec(QStringLiteral("DELETE FROM Gate"));  // a copy needs empty tables
        }
        try {
            copy();
            ADD_FAILURE() << "the copy reported success";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 10) << e.description();
        }
        EXPECT_EQ(target.column(QStringLiteral("SELECT Path FROM Gate")),
                  c.replace ? std::vector<QByteArray>{"/srv/before"} : std::vector<QByteArray>{});
        for (const char* table : {"Company", "Rpt"}) {
            EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM %1").arg(table)),
                      std::vector<QByteArray>{"0"})
                << table;
        }
    }
}

// The server process of the tool's connection to a schema while it runs `statement`, or 0.
pid_t ToolBackend(const TestSchema& schema, const QString& statement) {
    const std::vector<QByteArray> pids = schema.column(
        QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1' AND "
                       "state = 'active' AND query LIKE '%2%'")
            .arg(QString::fromStdString(schema.name()), statement));
    return pids.size() == 1 ? static_cast<pid_t>(pids[0].toInt()) : 0;
}

// A server process stopped as a frozen host would be, and let go again (and ended) when the
// object goes, whatever the test found.
class StoppedBackend {
  public:
    StoppedBackend(const TestSchema& schema, pid_t pid) : schema_(schema), pid_(pid) {
        ::kill(pid_, SIGSTOP);
    }
    ~StoppedBackend() {
        ::kill(pid_, SIGCONT);
        schema_.column(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid_));
    }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;

  private:
    const TestSchema& schema_;
    pid_t pid_;
};

// Five tools at once, each with a server of its own to face: three whose server stops
// answering (the link freezes in the middle of init, or of a copy's rows; the server's
// process stops while it takes rows in, so that it takes no more bytes); one whose commit
// gets no answer for longer than the tool waits, and is carried out after it gave up; and
// one held up by another program's open transaction on the tables for longer than the tool
// would wait for a silent server, which it names while it waits.
TEST_F(DbToolLink, AFrozenServerIsGivenUpOnButAWriterIsWaitedFor) {
    const TestServer& server = TestServer::Get();

    TestSchema initTarget(server, false);
    proxy::DelayProxy initLink = LinkTo(server);
    // The second row the server sends is the answer to the look for tables there already
    // (the first is the session's settings); the tables are not made yet.
    initLink.AfterServerMessages('D', 2, [&initLink] { initLink.Freeze(); });

    TestDatabase rows(ws.path(QStringLiteral("rows")));
    Fill(rows, 20000);
    TestSchema copyTarget;
    proxy::DelayProxy copyLink = LinkTo(server);
    // The server asks for the first table's rows; they go, and no answer comes.
    copyLink.AfterServerMessages('G', 1, [&copyLink] { copyLink.Freeze(); });

    TestSchema stopTarget;
    // The server takes the users in slowly, so that they are still going in when its process
    // is stopped.
    stopTarget.exec(QStringLiteral(
        "CREATE FUNCTION slow_row() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_sleep(0.001); RETURN NEW; END $$; "
        "CREATE TRIGGER slow_row BEFORE INSERT ON Rpt FOR EACH ROW EXECUTE FUNCTION slow_row()"));

    TestSchema commitTarget;
    // The commit takes longer than the tool waits for an answer, then stores the rows.
    commitTarget.exec(
        QStringLiteral(
            "CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF current_setting('tarnbeck.slept', true) IS DISTINCT FROM 'yes' THEN "
            "PERFORM set_config('tarnbeck.slept', 'yes', true); PERFORM pg_sleep(%1); END IF; "
            "RETURN NULL; END $$; "
            "CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON Gate DEFERRABLE INITIALLY "
            "DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit()")
            .arg((SilenceMs + 3'000) / 1000));

    TestSchema heldTarget;
    const auto writer = [&heldTarget](const char* sql) {
        db::PgResult result(PQexec(heldTarget.connection(), sql));
        ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK)
            << PQerrorMessage(heldTarget.connection());
    };
    writer("BEGIN; LOCK TABLE gate, company, rpt IN ROW EXCLUSIVE MODE");
    const qint64 heldForMs = SilenceMs + 5'000;

    ToolProcess init({QStringLiteral("init"), initTarget.connectionStringVia(initLink.port())});
    ToolProcess copy(
        {QStringLiteral("copy"), rows.path(), copyTarget.connectionStringVia(copyLink.port())});
    ToolProcess stop({QStringLiteral("copy"), rows.path(), stopTarget.connectionString()});
    ToolProcess held({QStringLiteral("copy"), rows.path(), heldTarget.connectionString()});
    ToolProcess commit({QStringLiteral("copy"), rows.path(), commitTarget.connectionString()});

    std::unique_ptr<StoppedBackend> stopped;
    bool released = false;
    QDeadlineTimer guard(heldForMs + SilenceMs + SlackMs);
    for (;;) {
        const bool ended =
            init.Ended() & copy.Ended() & stop.Ended() & held.Ended() & commit.Ended();
        if (ended || guard.hasExpired()) {
            break;
        }
        if (!stopped && !stop.Ended()) {
            if (const pid_t backend = ToolBackend(stopTarget, QStringLiteral("COPY rpt"))) {
                stopped = std::make_unique<StoppedBackend>(stopTarget, backend);
            }
        }
        if (!released && held.elapsedMs() >= heldForMs) {
            writer("COMMIT");
            released = true;
        }
    }
    if (!released) {
        writer("COMMIT");
    }
    ASSERT_TRUE(stopped) << "the copy's rows were never seen going in";

    struct Frozen {
        const char* what;
        ToolProcess& tool;
    };
    for (const Frozen& f :
         {Frozen{"init, the link froze", init}, Frozen{"copy, the link froze", copy},
          Frozen{"copy, the server's process stopped", stop}}) {
        SCOPED_TRACE(f.what);
        ASSERT_TRUE(f.tool.Ended()) << "still waiting after " << f.tool.elapsedMs() << " ms";
        EXPECT_EQ(f.tool.exitCode(), 1);
        // The last line, after the progress of the rows that went out.
        const QString err = f.tool.err();
        const QString said = err.section(QLatin1Char('\n'), -2);
        EXPECT_TRUE(said.startsWith(QStringLiteral("tarnbeck-db: 9  The database server ")) &&
                    said.endsWith(QStringLiteral(" gave no answer within 30 seconds.\n")))
            << err.toStdString();
        EXPECT_GE(f.tool.tookMs(), SilenceMs);
        EXPECT_LE(f.tool.tookMs(), SilenceMs + SlackMs);
    }
    // One connection each: none was made again only to roll back what the lost one held.
    EXPECT_EQ(initLink.Take().connections, 1);
    EXPECT_EQ(copyLink.Take().connections, 1);
    stopped.reset();
    initLink.Thaw();
    copyLink.Thaw();
    EXPECT_EQ(initTarget.column(QStringLiteral(
                  "SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                  "current_schema()")),
              std::vector<QByteArray>{"0"});
    for (const TestSchema* target : {&copyTarget, &stopTarget}) {
        EXPECT_EQ(target->column(QStringLiteral("SELECT count(*) FROM Gate")),
                  std::vector<QByteArray>{"0"});
    }

    ASSERT_TRUE(commit.Ended()) << "still waiting after " << commit.elapsedMs() << " ms";
    EXPECT_EQ(commit.exitCode(), 1);
    const QString commitSaid = commit.err();
    EXPECT_TRUE(commitSaid.contains(
        QStringLiteral(" gave no answer within 30 seconds after the commit was sent, so the "
                       "transaction's work may or may not have been stored. Run the copy again: "
                       "it refuses when the tables hold rows.\n")))
        << commitSaid.toStdString();
    // And so they were, once the server was done.
    QDeadlineTimer committed(SlackMs);
    while (commitTarget.column(QStringLiteral("SELECT count(*) FROM Rpt")) !=
               std::vector<QByteArray>{"20000"} &&
           !committed.hasExpired()) {
        QThread::msleep(200);
    }
    EXPECT_EQ(commitTarget.column(QStringLiteral("SELECT count(*) FROM Rpt")),
              std::vector<QByteArray>{"20000"});

    ASSERT_TRUE(held.Ended()) << "still waiting after " << held.elapsedMs() << " ms";
    const QString heldSaid = held.err();
    EXPECT_EQ(held.exitCode(), 0) << heldSaid.toStdString();
    EXPECT_TRUE(heldSaid.contains(
        QStringLiteral("tarnbeck-db: waiting for the programs that hold the tables: ")))
        << heldSaid.toStdString();
    EXPECT_TRUE(heldSaid.contains(QStringLiteral(", idle in an open transaction)")))
        << heldSaid.toStdString();
    EXPECT_GE(held.tookMs(), heldForMs);
    EXPECT_EQ(heldTarget.column(QStringLiteral("SELECT count(*) FROM Rpt")),
              std::vector<QByteArray>{"20000"});
}

}  // namespace
}  // namespace tarnbeck
