// tarnbeck-db asking for the password as PostgreSQL's own tools do, run on a real
// pseudo-terminal against the test server's password-protected user: the prompt on the
// terminal, nothing typed shown, the terminal's settings given back (after Ctrl+C too);
// and without a terminal, a clear failure instead of a wait.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestServer.h"

namespace tarnbeck {
namespace {

using testing::TempWorkspace;
using testing::TestSchema;
using testing::TestServer;

// A pseudo-terminal: the test sits at its master side, as a person at a terminal does.
class Terminal {
  public:
    Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            const char* name = ::ptsname(master_);
            name_ = name != nullptr ? name : "";
        }
    }
    ~Terminal() {
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    const QByteArray& name() const { return name_; }

    // What the terminal shows until `text` appears, the program's side closes, or `ms`
    // pass.
    QByteArray ReadUntil(const QByteArray& text, int ms) {
        QDeadlineTimer deadline(ms);
        while (!screen_.contains(text) && !deadline.hasExpired()) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100))) <=
                0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // no program holds the terminal any more
            }
            screen_.append(buffer, n);
        }
        return screen_;
    }

    void Type(const QByteArray& keys) {
        ASSERT_EQ(::write(master_, keys.constData(), static_cast<size_t>(keys.size())),
                  keys.size());
    }

    // Whether the terminal echoes what is typed, as its program has set it now.
    std::optional<bool> Echoes() const {
        const int slave = ::open(name_.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        const bool read = slave >= 0 && ::tcgetattr(slave, &settings) == 0;
        if (slave >= 0) {
            ::close(slave);
        }
        return read ? std::optional<bool>((settings.c_lflag & ECHO) != 0) : std::nullopt;
    }

  private:
    int master_;
    QByteArray name_;
    QByteArray screen_;
};

class PasswordPrompt : public ::testing::Test {
  protected:
    // The test schema's connection string without a password, from a home folder
    // without a password file and an environment without libpq's password variables.
    void Start(QProcess& tool, const Terminal* terminal) {
        const TestServer& server = TestServer::Get();
        const QString url =
            QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 options='-c search_path=%5'")
                .arg(QString::fromStdString(server.host), QString::fromStdString(server.port),
                     QString::fromStdString(server.user), QString::fromStdString(server.dbname),
                     QString::fromStdString(schema.name()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PGPASSWORD", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("HOME"), ws.root());
        tool.setProcessEnvironment(environment);
        // A session of its own, with the terminal as its controlling terminal or with none.
        const QByteArray slave = terminal != nullptr ? terminal->name() : QByteArray();
        tool.setChildProcessModifier([slave] {
            ::setsid();
            if (!slave.isEmpty()) {
                const int fd = ::open(slave.constData(), O_RDWR);
                ::ioctl(fd, TIOCSCTTY, 0);
            }
        });
        tool.start(QStringLiteral(TARNBECK_DB_TOOL), {QStringLiteral("init"), url});
    }

    static bool Finish(QProcess& tool) {
        if (tool.waitForFinished(30'000)) {
            return true;
        }
        tool.kill();
        tool.waitForFinished();
        return false;
    }

    QString Tables() const {
        return QString::fromUtf8(
            schema
                .column(QStringLiteral(
                    "SELECT coalesce(string_agg(table_name, ',' ORDER BY table_name), '') FROM "
                    "information_schema.tables WHERE table_schema = current_schema()"))
                .front());
    }

    TempWorkspace ws;
    TestSchema schema{TestServer::Get(), false};
};

TEST_F(PasswordPrompt, AsksOnTheTerminalWithoutShowingWhatIsTyped) {
    const QByteArray password = QByteArray::fromStdString(TestServer::Get().password);
    const struct {
        const char* what;
        QByteArray typed;
        int exitCode;
        const char* says;  // on the error stream, or on standard output when it worked
        const char* tables;
    } cases[] = {
        {"the password", password + "\n", 0, "Created Gate, Company and Rpt", "company,gate,rpt"},
        {"a wrong one", "Wr0ngPass\n", 1, "authentication failed", ""},
        {"nothing", "\n", 1, "it asks for a password and none was given", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        ASSERT_TRUE(terminal.ok());
        QProcess tool;
        Start(tool, &terminal);

        const QByteArray prompt =
            "Password for user " + QByteArray::fromStdString(TestServer::Get().user) + ": ";
        EXPECT_TRUE(terminal.ReadUntil(prompt, 30'000).endsWith(prompt))
            << terminal.ReadUntil(prompt, 0).toStdString();
        EXPECT_EQ(terminal.Echoes(), false) << "what is typed shows";
        terminal.Type(c.typed);
        ASSERT_TRUE(Finish(tool));
        const QByteArray screen = terminal.ReadUntil("\x04", 500);

        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_EQ(tool.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? out : err).contains(QString::fromUtf8(c.says)))
            << out.toStdString() << err.toStdString();
        const QByteArray typed = c.typed.trimmed();
        if (!typed.isEmpty()) {
            EXPECT_FALSE(screen.contains(typed)) << screen.toStdString();
            EXPECT_FALSE(out.toUtf8().contains(typed) || err.toUtf8().contains(typed));
        }
        EXPECT_EQ(terminal.Echoes(), true) << "the terminal was left without echo";
        EXPECT_EQ(Tables(), QString::fromUtf8(c.tables));
        if (c.exitCode == 0) {
            schema.exec(QStringLiteral("DROP TABLE Gate, Company, Rpt"));
        }
    }
}

// Ctrl+C at the prompt ends the program as usual, and the terminal echoes again.
TEST_F(PasswordPrompt, CtrlCAtThePromptGivesTheTerminalBack) {
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    QProcess tool;
    Start(tool, &terminal);
    ASSERT_TRUE(terminal.ReadUntil("Password for user", 30'000).contains("Password for user"));
    terminal.Type("half\x03");
    ASSERT_TRUE(Finish(tool));
    EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(terminal.Echoes(), true) << "the terminal was left without echo";
    EXPECT_EQ(Tables(), QString());
}

TEST_F(PasswordPrompt, WithoutATerminalItFailsAndSaysSo) {
    QProcess tool;
    Start(tool, nullptr);
    tool.closeWriteChannel();
    ASSERT_TRUE(Finish(tool)) << "the tool waited for a password";
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("23  Cannot connect to"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("there is no terminal to ask for the password on")))
        << err.toStdString();
    EXPECT_EQ(Tables(), QString());
}

}  // namespace
}  // namespace tarnbeck
