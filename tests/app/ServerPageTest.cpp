// The window on a database server that fails: down at start-up, gone between two F5s and
// back, a wrong password, a database that does not exist, a statement that runs into its
// timeout. Each gives the box it would give for the file, with the cause in plain words and
// the server's place, never its password; the next F5 after the trouble works again.

#include <gtest/gtest.h>

#include <signal.h>

#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "platform/MessageBox.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/QStringPrinter.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestServer.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {
namespace {

using testing::MessageRecorder;
using testing::TempWorkspace;
using testing::TestSchema;
using testing::TestServer;

const std::string kKey = AccountKey.toStdString();
const QString kComPath = QStringLiteral("Error messege  [COM_PATH]");
const QString kUsers = QStringLiteral("Error messege  [Logon user]");

class ServerPage : public ::testing::Test {
  protected:
    void Register(const QString& database) {
        WinReg::CreateKey(kKey);
        WinReg::SetStringValue(kKey, "Common", workspace.commonPath().toStdString());
        WinReg::SetStringValue(kKey, "Lang", "EN");
        WinReg::SetStringValue(kKey, "Database", database.toStdString());
    }

    void Open() {
        window = std::make_unique<ACClnt01>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void PressF5() { QTest::keyClick(window->LV1, Qt::Key_F5); }

    // Types a data location and a server name and clicks the save picture.
    void Save(const QString& path, const QString& server = QStringLiteral("SRV-NEW")) {
        window->txtip[0]->setText(path);
        window->txtip[1]->setText(server);
        QTest::mouseClick(window->PicCtrl[1], Qt::LeftButton);
    }

    // The server process of the program's connection to a schema.
    static pid_t ProgramBackend(TestSchema& data) {
        const std::vector<QByteArray> pids = data.column(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'")
                .arg(QString::fromStdString(data.name())));
        return pids.size() == 1 ? static_cast<pid_t>(pids[0].toInt()) : 0;
    }

    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (int r = 0; r < window->userList()->rowCount(); ++r) {
            names.push_back(window->userList()->Text(r, userlist::ColName));
        }
        return names;
    }

    // Exactly one box, with that title and prompt, and no password in it.
    void ExpectOneBox(const QString& title, const QString& prompt, const std::string& password) {
        ASSERT_EQ(messages.messages().size(), 1U);
        EXPECT_EQ(messages.messages()[0].title, title);
        EXPECT_EQ(messages.messages()[0].prompt, prompt);
        EXPECT_EQ(messages.messages()[0].style, MsgExclamation);
        EXPECT_FALSE(messages.messages()[0].prompt.contains(QString::fromStdString(password)));
        messages.clear();
    }

    std::string Hive() const {
        return workspace.readFile(QStringLiteral("registry.reg")).toStdString();
    }

    TempWorkspace workspace;
    MessageRecorder messages;
    std::unique_ptr<ACClnt01> window;
};

TEST_F(ServerPage, DownAtStartUpThenBackThenGoneBetweenTwoF5sAndBackAgain) {
    testing::PrivateServer own(workspace.path(QStringLiteral("server")));
    TestSchema data(own.server());
    data.addGate(QStringLiteral("/srv/data"));
    data.addUser(1, "2024030108:00:00", "A", "PC-1");
    Register(data.connectionString());
    const std::string password = own.server().password;
    const QString refused = QStringLiteral(
                                "14  Cannot connect to %1: the connection was refused (is the "
                                "server running?).")
                                .arg(data.location());

    own.Stop();
    Open();
    ExpectOneBox(kComPath, refused, password);  // start-up's users list stays silent
    EXPECT_TRUE(Names().empty());

    own.Start();
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Names(), (std::vector<QString>{"A"}));

    own.Stop();
    PressF5();
    ExpectOneBox(kUsers, refused, password);
    EXPECT_EQ(Names(), (std::vector<QString>{"A"}));  // what was listed stays

    own.Start();
    data.addUser(1, "2024030109:00:00", "B", "PC-2");
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Names(), (std::vector<QString>{"A", "B"}));
}

TEST_F(ServerPage, AWrongPasswordOrAMissingDatabaseIsSaidInPlainWords) {
    TestSchema data;
    data.addGate(QStringLiteral("/srv/data"));
    const TestServer& server = TestServer::Get();
    const QString wrongPassword = QStringLiteral("not-the-s3cret");
    const struct {
        const char* what;
        QString setting;
        QString prompt;
    } cases[] = {
        {"wrong password",
         QString(data.connectionString())
             .replace(QString::fromStdString("password=" + server.password),
                      QStringLiteral("password=") + wrongPassword),
         QStringLiteral("23  Cannot connect to %1: authentication failed for user \"%2\" (wrong "
                        "user name or password).")
             .arg(data.location(), QString::fromStdString(server.user))},
        {"missing database",
         QString(data.connectionString())
             .replace(QStringLiteral("dbname=tarnbeck"), QStringLiteral("dbname=nope")),
         QStringLiteral("14  Cannot connect to %1: it has no database \"nope\".")
             .arg(QString(data.location())
                      .replace(QStringLiteral("\"tarnbeck\""), QStringLiteral("\"nope\"")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Register(c.setting);
        messages.clear();
        Open();
        ExpectOneBox(kComPath, c.prompt, server.password);
        EXPECT_FALSE(messages.messages().size() > 0 &&
                     messages.messages()[0].prompt.contains(wrongPassword));
        EXPECT_EQ(window->txtip[0]->text(), QString());

        PressF5();  // not "object not set": the cause, again
        ExpectOneBox(kUsers, c.prompt, server.password);
    }
}

TEST_F(ServerPage, AStatementTimeoutOnF5ShowsABoxAndTheNextF5Works) {
    TestSchema data;
    data.addGate(QStringLiteral("/srv/data"));
    data.addUser(1, "2024030108:00:00", "A", "PC-1");
    Register(data.connectionString(QStringLiteral("-c statement_timeout=300")));
    Open();
    ASSERT_TRUE(messages.messages().empty());
    data.addUser(1, "2024030109:00:00", "B", "PC-2");

    // Another program holds the users table.
    data.exec(QStringLiteral("BEGIN; LOCK TABLE Rpt IN ACCESS EXCLUSIVE MODE"));
    PressF5();
    ExpectOneBox(kUsers,
                 QStringLiteral("9  %1 did not finish within 0.3 seconds (statement timeout).")
                     .arg(data.location().replace(0, 1, QStringLiteral("T"))),
                 TestServer::Get().password);
    EXPECT_EQ(Names(), (std::vector<QString>{"A"}));

    data.exec(QStringLiteral("COMMIT"));
    PressF5();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Names(), (std::vector<QString>{"A", "B"}));
}

// A password with an unescaped "@" in a URI: libpq would take its tail for the server's
// name, which every box about the server names. No piece of it shows, at start-up or on F5.
TEST_F(ServerPage, APasswordWithAnUnescapedAtShowsInNoBox) {
    const TestServer& server = TestServer::Get();
    Register(QStringLiteral("postgresql://%1:Qx7@Zk9@db1.invalid/%2?connect_timeout=1")
                 .arg(QString::fromStdString(server.user), QString::fromStdString(server.dbname)));
    Open();
    ASSERT_EQ(messages.messages().size(), 1U);
    EXPECT_EQ(messages.messages()[0].title, kComPath);
    EXPECT_TRUE(messages.messages()[0].prompt.startsWith(QStringLiteral("14  ")) &&
                messages.messages()[0].prompt.contains(QStringLiteral("%40")))
        << messages.messages()[0].prompt.toStdString();
    PressF5();
    for (const auto& box : messages.messages()) {
        EXPECT_FALSE(box.prompt.contains(QStringLiteral("Qx7")) ||
                     box.prompt.contains(QStringLiteral("Zk9")))
            << box.prompt.toStdString();
    }
}

// The server dropped the window's connection while the operator was typing: a restart, or
// an administrator ending the session. The save finds out before it sends anything, connects
// again and goes through (the first save used to fail with "connection ... was lost" and
// store nothing).
TEST_F(ServerPage, TheFirstSaveAfterTheServerDroppedTheConnectionGoesThrough) {
    testing::PrivateServer own(workspace.path(QStringLiteral("server")));
    const struct {
        const char* what;
        std::function<void(TestSchema&)> drop;
    } cases[] = {
        {"server restarted",
         [&own](TestSchema&) {
             own.Stop();
             own.Start();
         }},
        {"session ended by an administrator",
         [](TestSchema& data) {
             data.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE application_name = '%1'")
                           .arg(QString::fromStdString(data.name())));
             for (int i = 0; i < 500 && ProgramBackend(data) != 0; ++i) {
                 QThread::msleep(10);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSchema data(own.server());
        data.addGate(QStringLiteral("/srv/data"));
        Register(data.connectionString());
        Open();
        ASSERT_TRUE(messages.messages().empty());

        c.drop(data);
        Save(QStringLiteral("/srv/mine"));
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
        EXPECT_EQ(WinReg::GetStringValue(kKey, "Server"), "SRV-NEW");
        messages.clear();
    }
}

// A server that takes no writes (a standby, or default_transaction_read_only) refuses the
// save before the registry changes, as a read-only file does; its session said so when it
// started, so no round trip is spent on asking.
TEST_F(ServerPage, AReadOnlyServerRefusesTheSaveBeforeTheRegistryChanges) {
    TestSchema data;
    data.addGate(QStringLiteral("/srv/data"));
    Register(data.connectionString(QStringLiteral("-c default_transaction_read_only=on")));
    Open();
    ASSERT_TRUE(messages.messages().empty());
    const std::string hive = Hive();

    Save(QStringLiteral("/srv/mine"));
    ExpectOneBox(kComPath,
                 QStringLiteral("8  The database is read-only, so nothing was written to it, on "
                                "%1.")
                     .arg(data.location()),
                 TestServer::Get().password);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Hive(), hive);
    EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/data")}));
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/data"));
}

// The server froze with the change sent (here its process is stopped): the box says that the
// change may or may not have been stored and how to look. It was, once the server went on;
// the next save assumes neither and goes through on a new connection.
TEST_F(ServerPage, ASaveThatGotNoAnswerSaysItMayOrMayNotHaveBeenStored) {
    TestSchema data;
    data.addGate(QStringLiteral("/srv/data"));
    Register(data.connectionString(QStringLiteral("-c statement_timeout=300")));
    Open();
    ASSERT_TRUE(messages.messages().empty());
    const pid_t backend = ProgramBackend(data);
    ASSERT_GT(backend, 0);

    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    Save(QStringLiteral("/srv/mine"));
    ::kill(backend, SIGCONT);
    ExpectOneBox(kComPath,
                 QStringLiteral("9  %1 gave no answer within 1.3 seconds after the change was "
                                "sent, so it may or may not have been stored. Start the program "
                                "again to see what the database holds. The server's name was "
                                "saved.")
                     .arg(data.location().replace(0, 1, QStringLiteral("T"))),
                 TestServer::Get().password);
    EXPECT_TRUE(window->isVisible());

    for (int i = 0; i < 500 && data.gatePaths() != std::vector<QVariant>{"/srv/mine"}; ++i) {
        QThread::msleep(10);
    }
    EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
    EXPECT_NE(Hive().find("\"Server\"=\"SRV-NEW\""), std::string::npos) << Hive();

    Save(QStringLiteral("/srv/again"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/again")}));
}

}  // namespace
}  // namespace tarnbeck
