// tarnbeck-db, run as a process as an operator runs it, against schemas on the test server:
// init makes the tables once; copy moves every row exactly, in one transaction, refusing
// tables that hold rows unless asked, with progress for long copies, never touching the
// file and never showing the password.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <ostream>
#include <utility>
#include <vector>

#include "db/postgres/PgClient.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/QStringPrinter.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestDatabase.h"
#include "tests/fixtures/db/TestServer.h"

namespace tarnbeck {
namespace {

using testing::TempWorkspace;
using testing::TestDatabase;
using testing::TestSchema;
using testing::TestServer;

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun Tool(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(TARNBECK_DB_TOOL), args);
    ToolRun run;
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tarnbeck-db did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The file's bytes and its modification time, to tell that it was left alone.
struct FileState {
    QByteArray bytes;
    long long modified = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {file.readAll(),
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

std::vector<QByteArray> Strings(std::initializer_list<const char*> texts) {
    std::vector<QByteArray> values;
    for (const char* text : texts) {
        values.push_back(text == nullptr ? QByteArray() : QByteArray(text));
    }
    return values;
}

class DbTool : public ::testing::Test {
  protected:
    // Output that must never show the server's password.
    static void ExpectNoPassword(const ToolRun& run) {
        const QString password = QString::fromStdString(TestServer::Get().password);
        EXPECT_FALSE(run.out.contains(password)) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(password)) << run.err.toStdString();
    }

    TempWorkspace ws;
};

TEST_F(DbTool, InitMakesTheTablesOnceInOneTransaction) {
    TestSchema empty(TestServer::Get(), false);
    const ToolRun first = Tool({QStringLiteral("init"), empty.connectionString()});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("password=***"))) << first.out.toStdString();
    ExpectNoPassword(first);
    EXPECT_EQ(empty.column(QStringLiteral(
                  "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM "
                  "information_schema.tables WHERE table_schema = current_schema()")),
              Strings({"company,gate,rpt"}));

    // Again, or with part of the tables there: says which are there, changes nothing.
    empty.addGate(QStringLiteral("/srv/kept"));
    const QString place = empty.location();
    const ToolRun again = Tool({QStringLiteral("init"), empty.connectionString()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, QStringLiteral("tarnbeck-db: 1  The tables Gate, Company, Rpt are "
                                        "already on %1; nothing was changed.\n")
                             .arg(place));
    EXPECT_EQ(empty.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/kept")}));

    empty.exec(QStringLiteral("DROP TABLE Company; DROP TABLE Rpt"));
    const ToolRun part = Tool({QStringLiteral("init"), empty.connectionString()});
    EXPECT_EQ(part.exitCode, 1);
    EXPECT_EQ(part.err, QStringLiteral("tarnbeck-db: 1  The table Gate is already on %1; nothing "
                                       "was changed.\n")
                            .arg(place));
    EXPECT_EQ(empty.column(QStringLiteral(
                  "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM "
                  "information_schema.tables WHERE table_schema = current_schema()")),
              Strings({"gate"}));
}

// As command-line tools have it: help and version on standard output with success, a wrong
// command line on the error stream with the usage and status 2.
TEST_F(DbTool, HelpVersionAndWrongCommandLines) {
    const struct {
        QStringList args;
        int exitCode;
        const char* out;  // start of standard output; nullptr: none
        const char* err;  // start of the error stream; nullptr: none
    } cases[] = {
        {{"--help"}, 0, "usage: tarnbeck-db init URL\n", nullptr},
        {{"-h"}, 0, "usage: tarnbeck-db init URL\n", nullptr},
        {{"copy", "--help"}, 0, "usage: tarnbeck-db init URL\n", nullptr},
        {{"--version"}, 0, "tarnbeck-db (Tarnbeck) " TARNBECK_VERSION "\n", nullptr},
        {{}, 2, nullptr, "tarnbeck-db: no command given\nusage: tarnbeck-db init URL\n"},
        {{"drop", "x"}, 2, nullptr, "tarnbeck-db: unknown command \"drop\"\nusage:"},
        {{"copy", "only-one"}, 2, nullptr, "tarnbeck-db: copy takes a FILE and a URL\nusage:"},
        {{"init", "a", "b"}, 2, nullptr, "tarnbeck-db: init takes one URL\nusage:"},
        {{"init", "--replace", "x"}, 2, nullptr, "tarnbeck-db: --replace belongs to copy\n"},
        {{"copy", "--force", "f", "u"}, 2, nullptr, "tarnbeck-db: unknown option \"--force\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const auto& [stream, start] : {std::pair{run.out, c.out}, std::pair{run.err, c.err}}) {
            if (start == nullptr) {
                EXPECT_EQ(stream, QString());
            } else {
                EXPECT_TRUE(stream.startsWith(QString::fromUtf8(start))) << stream.toStdString();
            }
        }
    }
}

// The manual page names what --help names, and the version the tool gives.
TEST_F(DbTool, TheManualPageMatchesTheTool) {
    QFile page(QStringLiteral(TARNBECK_DB_MANUAL));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual =
        QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString help = Tool({QStringLiteral("--help")}).out;
    QRegularExpression word(QStringLiteral("(--[a-z]+|\\b(init|copy)\\b)"));
    for (auto match = word.globalMatch(help); match.hasNext();) {
        const QString name = match.next().captured(1);
        EXPECT_TRUE(manual.contains(name)) << name.toStdString() << " is not in the manual page";
    }
    EXPECT_TRUE(manual.contains(QStringLiteral("\"Tarnbeck " TARNBECK_VERSION "\"")))
        << "the manual page names another version";
}

TEST_F(DbTool, CopyMovesEveryRowExactlyAndLeavesTheFileAlone) {
    TestDatabase file(ws.commonPath());
    // Gate in rowid order, not in the order the rows were written; a field the server's
    // table does not have.
    file.exec(
        QStringLiteral("ALTER TABLE Gate ADD COLUMN Note TEXT;"
                       "INSERT INTO Gate(rowid, Path, Note) VALUES (7, '/srv/second', 'n');"
                       "INSERT INTO Gate(rowid, Path, Note) VALUES (3, '/srv/first', 'n');"));
    file.addCompany(QStringLiteral("002"), QVariant());
    file.addCompany(QStringLiteral("001"), QStringLiteral("บริษัท สยาม จำกัด"));
    file.addCompany(QStringLiteral("003"), QString());
    const QString awkward =
        QStringLiteral("tab\there, new\nline, cr\r, back\\slash, 'q' \"d\"; --");
    file.addUser(1, QStringLiteral("2026121208:00:00"), awkward, QStringLiteral("PC\\N"));
    file.addUser(0, QStringLiteral("2026121207:00:00"), QStringLiteral("สมชาย"), QVariant());
    file.addUser(QVariant(), QVariant(), QStringLiteral("\\N"), QString());
    const FileState before = StateOf(file.path());
    TestSchema target;

    const ToolRun run = Tool({QStringLiteral("copy"), file.path(), target.connectionString()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectNoPassword(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Gate 2, Company 3, Rpt 3 rows")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Gate.Note"))) << run.out.toStdString();
    EXPECT_EQ(StateOf(file.path()), before);

    EXPECT_EQ(target.column(QStringLiteral("SELECT id || ':' || Path FROM Gate ORDER BY id")),
              Strings({"1:/srv/first", "2:/srv/second"}));
    EXPECT_EQ(target.column(QStringLiteral("SELECT Name FROM Company ORDER BY ID")),
              Strings({"บริษัท สยาม จำกัด", nullptr, ""}));
    EXPECT_EQ(target.column(QStringLiteral("SELECT Name FROM Rpt ORDER BY Logon NULLS LAST")),
              (std::vector<QByteArray>{QByteArray("สมชาย"), awkward.toUtf8(), "\\N"}));
    EXPECT_EQ(target.column(QStringLiteral(
                  "SELECT coalesce(Status::text, 'null') || '|' || coalesce(Mac, 'null') FROM "
                  "Rpt ORDER BY Logon NULLS LAST")),
              Strings({"0|null", "1|PC\\N", "null|"}));

    // Once there, the data is not added again unless asked; when asked, it is replaced.
    const ToolRun twice = Tool({QStringLiteral("copy"), file.path(), target.connectionString()});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("already holds 2 rows; nothing was copied")))
        << twice.err.toStdString();
    const ToolRun replaced = Tool({QStringLiteral("copy"), QStringLiteral("--replace"), file.path(),
                                   target.connectionString()});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(target.column(QStringLiteral("SELECT id || ':' || Path FROM Gate ORDER BY id")),
              Strings({"1:/srv/first", "2:/srv/second"}));
    EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM Rpt")), Strings({"3"}));
    EXPECT_EQ(StateOf(file.path()), before);
}

// One bad value anywhere and the server keeps nothing of the copy, not even the tables
// copied before it.
// A row the server refuses leaves its tables as they were, and the message says which row:
// the server's own refusal with its place in the data, or, for text the server can't store
// at all (a NUL, bytes that are no UTF-8: the file keeps both), the row's rowid and field,
// found before the commit.
TEST_F(DbTool, ACopyThatFailsLeavesTheServerAsItWas) {
    const struct {
        const char* what;
        const char* badRow;  // a second user, after one that is fine
        std::vector<QString> said;
    } cases[] = {
        {"a status that is no number",
         "'one', '2026121209:00:00', 'bad', 'PC'",
         {QStringLiteral("invalid input syntax for type integer"),
          QStringLiteral("COPY rpt, line 2")}},
        {"a NUL in a name",
         "1, '2026121209:00:00', 'bad' || char(0) || 'tail', 'PC'",
         {QStringLiteral("1  The field Name of the row with rowid 2 in Rpt holds a NUL character "
                         "or bytes that are not UTF-8, which the server can't store; nothing "
                         "was copied.")}},
        {"bytes that are no UTF-8",
         "1, '2026121209:00:00', 'ok', CAST(x'ff50' AS TEXT)",
         {QStringLiteral("The field Mac of the row with rowid 2 in Rpt holds")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase file(ws.path(QString::fromLatin1(c.what)));
        file.addGate(QStringLiteral("/srv/data"));
        file.addCompany(QStringLiteral("001"), QStringLiteral("A"));
        file.addUser(1, QStringLiteral("2026121208:00:00"), QStringLiteral("ok"),
                     QStringLiteral("PC"));
        file.exec(QStringLiteral("INSERT INTO Rpt VALUES (%1)").arg(QString::fromLatin1(c.badRow)));
        TestSchema target;

        const ToolRun run = Tool({QStringLiteral("copy"), file.path(), target.connectionString()});
        EXPECT_EQ(run.exitCode, 1);
        for (const QString& said : c.said) {
            EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
        }
        ExpectNoPassword(run);
        for (const char* table : {"Gate", "Company", "Rpt"}) {
            EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM %1").arg(table)),
                      Strings({"0"}))
                << table;
        }
    }
}

// Two copies started at once into the same empty tables: one copies, the other finds the
// rows and refuses, whatever the order in which their statements meet on the server. Both
// are held up by another program's lock until each has passed its check for rows, then let
// go together.
TEST_F(DbTool, TwoCopiesAtOnceNeverCopyTwice) {
    TestDatabase file(ws.commonPath());
    file.addGate(QStringLiteral("/srv/data"));
    file.addCompany(QStringLiteral("001"), QStringLiteral("A"));
    file.addUser(1, QStringLiteral("2026121208:00:00"), QStringLiteral("ok"), QStringLiteral("PC"));
    TestSchema target;
    db::PgConn other(PQconnectdb(target.connectionString().toUtf8().constData()));
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK) << PQerrorMessage(other.get());
    db::PgResult locked(PQexec(other.get(), "BEGIN; LOCK TABLE gate, company, rpt IN SHARE MODE"));
    ASSERT_EQ(PQresultStatus(locked.get()), PGRES_COMMAND_OK) << PQerrorMessage(other.get());

    std::array<QProcess, 2> copies;
    for (QProcess& copy : copies) {
        copy.start(QStringLiteral(TARNBECK_DB_TOOL),
                   {QStringLiteral("copy"), file.path(), target.connectionString()});
    }
    const QString waiting =
        QStringLiteral(
            "SELECT count(*) FROM pg_stat_activity WHERE application_name = '%1' AND "
            "wait_event_type = 'Lock'")
            .arg(QString::fromStdString(target.name()));
    QDeadlineTimer deadline(30'000);
    while (target.column(waiting) != Strings({"2"}) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    ASSERT_EQ(target.column(waiting), Strings({"2"}));
    db::PgResult released(PQexec(other.get(), "COMMIT"));

    std::vector<int> exitCodes;
    QString errors;
    for (QProcess& copy : copies) {
        ASSERT_TRUE(copy.waitForFinished(60'000));
        exitCodes.push_back(copy.exitCode());
        errors += QString::fromUtf8(copy.readAllStandardError());
    }
    std::sort(exitCodes.begin(), exitCodes.end());
    EXPECT_EQ(exitCodes, (std::vector<int>{0, 1})) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("already holds 1 row; nothing was copied")))
        << errors.toStdString();
    for (const char* table : {"Gate", "Company", "Rpt"}) {
        EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM %1").arg(table)),
                  Strings({"1"}))
            << table;
    }
}

TEST_F(DbTool, ALongCopyShowsItsProgress) {
    TestDatabase file(ws.commonPath());
    file.addGate(QStringLiteral("/srv/data"));
    file.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
        "INSERT INTO Rpt SELECT 1, printf('%08d', i), 'user' || i, 'PC' FROM n"));
    TestSchema target;

    const ToolRun run = Tool({QStringLiteral("copy"), file.path(), target.connectionString()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* line : {"Rpt: 5000 of 12000 rows (41%)", "Rpt: 10000 of 12000 rows (83%)",
                             "Rpt: 12000 of 12000 rows (100%)"}) {
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(line))) << line;
    }
    // Short tables go by without progress.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Gate:"))) << run.err.toStdString();
    EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM Rpt")), Strings({"12000"}));
}

// The test server's schema as a URI, with `userPart` before the "@" and the query's
// parameters after `query`.
QString ServerUri(const TestSchema& schema, const QString& userPart, const QString& query) {
    const TestServer& server = TestServer::Get();
    // Built piece by piece: the escapes ("%20", "%3D") would read as arg() markers.
    return QStringLiteral("postgresql://") + userPart + QLatin1Char('@') +
           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(server.host))) +
           QLatin1Char(':') + QString::fromStdString(server.port) + QLatin1Char('/') +
           QString::fromStdString(server.dbname) + QStringLiteral("?options=-c%20search_path%3D") +
           QString::fromStdString(schema.name()) + query;
}

// A password written so that a plain look at the string misses it (a key with %XX escapes)
// is masked; one whose unescaped "@" would make libpq take its tail for the server's name
// is refused before anything is shown or tried.
TEST_F(DbTool, NoPasswordShowsHoweverItIsWritten) {
    const TestServer& server = TestServer::Get();
    const QString password = QString::fromStdString(server.password);
    const QString user = QString::fromStdString(server.user);
    TestSchema escapedKey(server, false);
    const ToolRun init =
        Tool({QStringLiteral("init"),
              ServerUri(escapedKey, user, QStringLiteral("&%70assword=") + password)});
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(QStringLiteral("%70assword=***"))) << init.out.toStdString();
    ExpectNoPassword(init);

    TestSchema target(server, false);
    const ToolRun misread =
        Tool({QStringLiteral("init"), ServerUri(target, user + QStringLiteral(":Qx7@Zk9"), {})});
    EXPECT_EQ(misread.exitCode, 1);
    EXPECT_TRUE(misread.err.contains(QStringLiteral("14  ")) &&
                misread.err.contains(QStringLiteral("%40")))
        << misread.err.toStdString();
    for (const char* piece : {"Qx7", "Zk9"}) {
        EXPECT_FALSE((misread.out + misread.err).contains(QString::fromLatin1(piece)))
            << (misread.out + misread.err).toStdString();
    }
}

// Only a plain file can be the site's database. A named pipe would hold the read-only open
// until some program writes into it; the copy refuses it, any device and a folder at once,
// in the words the window uses. Should the copy wait on the pipe, the pipe is released after
// five seconds so that the test fails instead of hanging.
TEST_F(DbTool, CopyRefusesAnythingButAPlainFileAtOnce) {
    TestSchema target;
    const QString pipe = ws.path(QStringLiteral("pipe.mdb"));
    testing::MakePipe(pipe);
    const QString pipeLink = ws.path(QStringLiteral("link-to-pipe.mdb"));
    ASSERT_TRUE(QFile::link(pipe, pipeLink));
    const QString deviceLink = ws.path(QStringLiteral("link-to-device.mdb"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), deviceLink));
    const QString folder = ws.path(QStringLiteral("folder.mdb"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QString noPlainFile = QStringLiteral(
        "10  %1 is not a plain file but a pipe or a device, so it can't be the database file.");
    const struct {
        QString file;
        QString said;
    } cases[] = {
        {pipe, noPlainFile.arg(pipe)},
        {pipeLink, noPlainFile.arg(pipeLink)},
        {deviceLink, noPlainFile.arg(deviceLink)},
        {folder, QStringLiteral("%1 is a folder, not a database file.").arg(folder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        testing::PipeRelease release(pipe);
        const ToolRun run = Tool({QStringLiteral("copy"), c.file, target.connectionString()});
        EXPECT_FALSE(release.released()) << "the copy waited on the pipe";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
    }
    EXPECT_EQ(target.column(QStringLiteral("SELECT count(*) FROM Gate")), Strings({"0"}));
}

TEST_F(DbTool, WrongUseAndWrongPasswordsSayWhat) {
    EXPECT_EQ(Tool({}).exitCode, 2);
    EXPECT_EQ(Tool({QStringLiteral("copy"), QStringLiteral("only-one")}).exitCode, 2);
    EXPECT_EQ(Tool({QStringLiteral("drop"), QStringLiteral("x")}).exitCode, 2);

    TestSchema target;
    const TestServer& server = TestServer::Get();
    const QString wrong = QString(target.connectionString())
                              .replace(QString::fromStdString("password=" + server.password),
                                       QStringLiteral("password=Wr0ngPass"));
    const ToolRun run = Tool({QStringLiteral("init"), wrong});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("23  Cannot connect to"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("authentication failed")));
    EXPECT_FALSE((run.out + run.err).contains(QStringLiteral("Wr0ngPass")));

    TestDatabase file(ws.commonPath(), QStringLiteral("another key"));
    const ToolRun foreign = Tool({QStringLiteral("copy"), file.path(), target.connectionString()});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(
        foreign.err.contains(QStringLiteral("26  The file %1 is not a database").arg(file.path())))
        << foreign.err.toStdString();
}

}  // namespace
}  // namespace tarnbeck
