// The window on a database server at the far end of a slow link (a delaying proxy on
// 127.0.0.1 between them). What costs there is round trips: F5 costs one whatever the list's
// size, start-up at most seven with the connection, a save one. And what the operator sees
// when the server freezes, dies or fails in the middle of an F5, or the link is reset between
// two: the F5 box, never part of the list as if it were whole, and the next F5 works.

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/ACClnt01.h"
#include "app/AppSettings.h"
#include "app/PictureBox.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgConnection.h"
#include "db/postgres/PgCursor.h"
#include "platform/Messages.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/QStringPrinter.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestServer.h"
#include "tests/fixtures/proxy/DelayProxy.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {
namespace {

using testing::MessageRecorder;
using testing::TempWorkspace;
using testing::TestSchema;
using testing::TestServer;

constexpr int Chunk = db::PgConnection::RowsPerFetch;
const QString kUsers = QStringLiteral("Error messege  [Logon user]");
const QString kComPath = QStringLiteral("Error messege  [COM_PATH]");

class FarServer : public ::testing::Test {
  protected:
    // 10 ms round trip: long enough that what the program sends while the server still has
    // something to answer is told apart from what it sends after.
    static constexpr std::chrono::milliseconds OneWay{5};

    explicit FarServer(const TestServer& server = TestServer::Get())
        : data(server), link(proxy::ServerSocket(server.host, server.port), OneWay) {
        data.addGate(QStringLiteral("/srv/data"));
        data.addCompany(QStringLiteral("01"), QStringLiteral("Northwind"));
    }

    // The account key pointing the program at the schema through the link; `more` is
    // added to the connection string.
    void Register(const QString& serverOptions = {}, const QString& more = {}) {
        const std::string key = AccountKey.toStdString();
        WinReg::CreateKey(key);
        WinReg::SetStringValue(key, "Common", workspace.commonPath().toStdString());
        WinReg::SetStringValue(key, "Lang", "EN");
        WinReg::SetStringValue(
            key, "Database",
            (data.connectionStringVia(link.port(), serverOptions) + QLatin1Char(' ') + more)
                .toStdString());
    }

    void Open(WindowServices services = WindowServices::Default()) {
        window = std::make_unique<ACClnt01>(std::move(services));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Replaces the logged-on users with `count` of them, in log-on order u000001, ...
    void SetUsers(int count) {
        data.exec(QStringLiteral("DELETE FROM Rpt; INSERT INTO Rpt(Status, Logon, Name, Mac) "
                                 "SELECT 1, lpad(i::text, 6, '0'), 'u' || lpad(i::text, 6, '0'), "
                                 "'PC' FROM generate_series(1, %1) i")
                      .arg(count));
    }

    // Round trips of one F5, with everything sent before it answered.
    proxy::RoundTrips PressF5() {
        Settle();
        QTest::keyClick(window->LV1, Qt::Key_F5);
        return link.Take();
    }

    // Lets what was sent without waiting for its answer (the end of the last read) come
    // back.
    void WaitForAnswers() {
        QCoreApplication::processEvents();
        link.WaitUntilAnswered();
    }

    // The same, and forgets the round trips counted so far.
    void Settle() {
        WaitForAnswers();
        link.Take();
    }

    int Rows() const { return window->userList()->rowCount(); }

    std::vector<QString> Prompts(const QString& title) const {
        std::vector<QString> prompts;
        for (const testing::ShownMessage& m : messages.messages()) {
            if (m.title == title) {
                prompts.push_back(m.prompt);
            }
        }
        return prompts;
    }

    // The server process of the program's connection to this schema.
    pid_t ProgramBackend() {
        const std::vector<QByteArray> pids = data.column(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'")
                .arg(QString::fromStdString(data.name())));
        return pids.size() == 1 ? static_cast<pid_t>(pids[0].toInt()) : 0;
    }

    // A server that stops answering: start-up waits for it once, shows the box, and does not
    // try again for the users list (on a new connection, a second wait) when the operator has
    // read it; the list says it could not be read.
    void ExpectOneWaitAtStartUp(const QString& boxEnds) {
        std::vector<QString> prompts;
        const MessageBoxHook recorder = SetMessageBoxHook([&prompts](const MessageRecord& m) {
            prompts.push_back(QString::fromStdString(m.prompt));
            QThread::msleep(1200);  // the operator reads the box
        });
        Open();
        SetMessageBoxHook(recorder);
        ASSERT_EQ(prompts.size(), 1U);
        EXPECT_TRUE(prompts[0].endsWith(boxEnds)) << prompts[0].toStdString();
        EXPECT_EQ(link.Take().connections, 1);
        EXPECT_EQ(window->LV1->Notice(),
                  QString::fromUtf8("อ่านรายชื่อผู้ใช้จากฐานข้อมูลไม่ได้ กด F5 เพื่ออ่านใหม่"));
        link.Thaw();
    }

    TempWorkspace workspace;
    MessageRecorder messages;
    TestSchema data;
    proxy::DelayProxy link;
    std::unique_ptr<ACClnt01> window;
};

TEST_F(FarServer, F5CostsOneRoundTripWhateverTheListsSize) {
    Register();
    Open();
    // Around the fetch boundaries, and more rows than the first fetches sent ahead ask for.
    for (const int users : {0, 1, Chunk, Chunk + 1, 5 * Chunk + 1}) {
        SCOPED_TRACE(users);
        SetUsers(users);
        const proxy::RoundTrips f5 = PressF5();
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(Rows(), users);
        EXPECT_EQ(f5.connections, 0);
        EXPECT_EQ(f5.queries, 1);
    }
}

TEST_F(FarServer, StartUpCostsAtMostSevenRoundTripsWithTheConnection) {
    SetUsers(2 * Chunk + 1);
    Register();
    link.Take();
    Open();
    WaitForAnswers();
    const proxy::RoundTrips startup = link.Take();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/data"));
    EXPECT_EQ(Rows(), 2 * Chunk + 1);
    EXPECT_EQ(startup.connections, 1);
    // The SSL request, the start-up packet and the two steps of the password exchange.
    EXPECT_EQ(startup.connecting, 4);
    // The session's settings with the Gate row, the companies, the users: one each (the
    // users' read may go out before the companies' end is answered, and then costs none).
    EXPECT_LE(startup.queries, 3);
    EXPECT_LE(startup.total(), 7);
}

TEST_F(FarServer, ASaveCostsOneRoundTrip) {
    Register();
    Open();
    Settle();
    window->txtip[0]->setText(QStringLiteral("/srv/new"));
    QTest::mouseClick(window->PicCtrl[1], Qt::LeftButton);
    const proxy::RoundTrips save = link.Take();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/new")}));
    EXPECT_EQ(save.connections, 0);
    EXPECT_EQ(save.queries, 1);
}

// The link is reset between two F5s (a router restarted, a firewall forgot the
// connection): the next F5 finds out before it sends, connects again and shows the list.
TEST_F(FarServer, AResetBetweenTwoF5sCostsANewConnectionAndNoBox) {
    SetUsers(3);
    Register();
    Open();
    link.ResetConnections();
    SetUsers(4);
    const proxy::RoundTrips f5 = PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(f5.connections, 1);
    EXPECT_EQ(f5.connecting, 4);
    EXPECT_EQ(f5.queries, 1);  // the session's settings go with the read
}

// The server stops answering in the middle of an F5's rows: the box within the statement
// timeout and a second, never the rows read so far as if they were the list; once the
// server answers again the next F5 works on a new connection.
TEST_F(FarServer, AServerThatFreezesInTheMiddleOfAnF5GivesTheBoxAndTheNextF5Works) {
    SetUsers(3 * Chunk);
    Register(QStringLiteral("-c statement_timeout=300"));
    Open();
    Settle();
    link.AfterServerMessages('D', Chunk + 100, [this] { link.Freeze(); });
    PressF5();
    EXPECT_EQ(Prompts(kUsers),
              (std::vector<QString>{QStringLiteral("9  The database server 127.0.0.1 (port %1, "
                                                   "database \"%2\") gave no answer within 1.3 "
                                                   "seconds.")
                                        .arg(link.port())
                                        .arg(QString::fromStdString(TestServer::Get().dbname))}));
    messages.clear();
    link.Thaw();
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Rows(), 3 * Chunk);
}

// The promised wait: a server that stops answering keeps F5 waiting 5 seconds, not more.
TEST_F(FarServer, AFrozenServerKeepsF5WaitingTheDocumentedFiveSeconds) {
    SetUsers(3);
    Register();
    Open();
    link.Freeze();
    PressF5();
    ASSERT_EQ(Prompts(kUsers).size(), 1U);
    EXPECT_TRUE(Prompts(kUsers)[0].endsWith(QStringLiteral("gave no answer within 5 seconds.")))
        << Prompts(kUsers)[0].toStdString();
    link.Thaw();
}

// A statement that fails on the second fetch (here a value the server cannot compute in a
// row beyond the first chunk): the box with the server's words.
TEST_F(FarServer, AStatementErrorOnTheSecondFetchGivesTheBox) {
    SetUsers(2 * Chunk);
    Register();
    Open();
    data.exec(
        QStringLiteral(
            "ALTER TABLE Rpt RENAME TO rpt_rows; CREATE VIEW Rpt AS SELECT Status, Logon, CASE "
            "WHEN Logon = '%1' THEN (1 / (Status - 1))::text ELSE Name END AS Name, Mac FROM "
            "rpt_rows")
            .arg(Chunk + 5, 6, 10, QLatin1Char('0')));
    PressF5();
    EXPECT_EQ(
        Prompts(kUsers),
        (std::vector<QString>{
            QStringLiteral("1  division by zero, on %1.").arg(data.locationVia(link.port()))}));
    messages.clear();
    data.exec(QStringLiteral("DROP VIEW Rpt; ALTER TABLE rpt_rows RENAME TO Rpt"));
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Rows(), 2 * Chunk);
    EXPECT_NO_THROW(data.checkNothingHeld());
}

// The server's process dies in the middle of an F5 (its own server, since the others' restart
// with it): the box says the connection was lost, and once the server is back the next F5
// works.
struct OwnServer {
    TempWorkspace folder;
    testing::PrivateServer own{folder.path(QStringLiteral("server"))};
};

class FarOwnServer : protected OwnServer, public FarServer {
  protected:
    FarOwnServer() : FarServer(own.server()) {}
};

TEST_F(FarOwnServer, AServerKilledInTheMiddleOfAnF5GivesTheBoxAndTheNextF5Works) {
    // More users than the F5 asks for before it has taken its first rows.
    const int users = 2 * static_cast<int>(db::PgCursor::FirstFetchesAhead) * Chunk;
    SetUsers(users);
    Register();
    Open();
    Settle();
    const pid_t backend = ProgramBackend();
    ASSERT_GT(backend, 0);
    link.AfterServerMessages('D', 100, [backend] { ::kill(backend, SIGKILL); });
    PressF5();
    const std::vector<QString> boxes = Prompts(kUsers);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(
        boxes[0].startsWith(QStringLiteral("10  The connection to the database server "
                                           "127.0.0.1")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("was lost"))) << boxes[0].toStdString();
    messages.clear();

    // The server restarts after the crash of one of its processes.
    const TestServer& server = own.server();
    const std::string direct = "host=" + server.host + " port=" + server.port +
                               " user=" + server.user + " password=" + server.password +
                               " dbname=" + server.dbname;
    for (int i = 0; i < 300 && PQping(direct.c_str()) != PQPING_OK; ++i) {
        QThread::msleep(100);
    }
    QThread::msleep(1100);  // past the hold-off for a connection attempt that failed
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Rows(), users);
}

TEST_F(FarServer, AServerThatNeverAnswersCostsStartUpOneConnectionWait) {
    Register({}, QStringLiteral("connect_timeout=1"));
    link.Freeze();
    link.Take();
    ExpectOneWaitAtStartUp(QStringLiteral("no answer within 1 second."));
}

// The same when it took the connection and stops answering after the log-on (a frozen host,
// or tables another program holds).
TEST_F(FarServer, AServerThatStopsAnsweringAfterTheLogOnCostsStartUpOneWait) {
    Register();
    link.AfterServerMessages('Z', 1, [this] { link.Freeze(); });
    link.Take();
    // The session's settings go with the first read, so the wait is the program's own.
    ExpectOneWaitAtStartUp(QStringLiteral("no answer within 5 seconds."));
}

}  // namespace
}  // namespace tarnbeck
