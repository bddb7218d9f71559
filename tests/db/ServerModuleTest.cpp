// The server engine as the window program has it: a module loaded when the settings name a
// server, never before, and a clear failure when it is missing or broken.

#include <signal.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "db/DatabaseErrors.h"
#include "db/Engine.h"
#include "db/ServerEngine.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestDatabase.h"
#include "tests/fixtures/db/TestServer.h"

namespace tarnbeck::db {
namespace {

using testing::ErrorOf;
using testing::TempWorkspace;

const QString RealModule = QStringLiteral(SERVER_MODULE);

// The first column of every row of a query on an engine connection, as text.
QStringList Column(EngineConnection& connection, const QString& sql) {
    QStringList texts;
    const auto cursor = connection.Query(sql);
    while (cursor->Step()) {
        QString text;
        texts << (cursor->ReadText(0, text) ? text : QStringLiteral("<null>"));
    }
    return texts;
}

TEST(ServerModuleTest, TheModuleOpensConnectionsAndItsFailuresReachTheCaller) {
    testing::TestSchema schema;
    schema.addGate(QStringLiteral("/srv/ข้อมูล"));
    const ServerEngineEntry& entry = LoadServerModule(RealModule);
    const auto connection =
        entry.open(schema.connectionString(QStringLiteral("-c statement_timeout=200")));
    EXPECT_EQ(Column(*connection, QStringLiteral("SELECT Path FROM Gate")),
              QStringList{QStringLiteral("/srv/ข้อมูล")});
    // A failure inside the module is the program's runtime error, number and all.
    const RuntimeError e =
        ErrorOf([&] { connection->Query(QStringLiteral("SELECT * FROM Nope")); });
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(QString::fromStdString(e.description()),
              QStringLiteral("no such table: nope, on %1.").arg(schema.location()));
    // So is a change whose outcome is unknown, as the type the window tells apart: a COMMIT
    // that the server's process, stopped, never answers.
    connection->Execute(QStringLiteral("BEGIN"));
    const QByteArray backend =
        schema
            .column(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'")
                        .arg(QString::fromStdString(schema.name())))
            .at(0);
    ASSERT_EQ(::kill(backend.toInt(), SIGSTOP), 0);
    bool unknown = false;
    try {
        connection->Execute(QStringLiteral("COMMIT"));
    } catch (const OutcomeUnknown&) {
        unknown = true;
    } catch (const std::exception&) {
    }
    ::kill(backend.toInt(), SIGCONT);
    EXPECT_TRUE(unknown);
    // Found again among candidates, it is the same module, loaded once.
    EXPECT_EQ(&FindServerModule({QStringLiteral("/nonexistent/server-engine.so"), RealModule}),
              &entry);
}

TEST(ServerModuleTest, AMissingOrBrokenModuleSaysWhichFileAndWhy) {
    TempWorkspace ws;
    const QString text = ws.writeFile(QStringLiteral("text/server-engine.so"), "not a library\n");
    const QString missing = ws.path(QStringLiteral("nowhere/server-engine.so"));
    const QString otherVersion = QStringLiteral(FAKE_MODULE_OTHER_VERSION);
    const QString noEntry = QStringLiteral(FAKE_MODULE_NO_ENTRY);
    const QString cannotUse = QStringLiteral(", so the database server cannot be used.");
    const struct {
        const char* what;
        std::function<void()> load;
        int number;
        QString start;  // of the description
        QString end;
    } cases[] = {
        {"no such file", [&] { LoadServerModule(missing); }, 53,
         QStringLiteral("The database server engine %1 was not found").arg(missing), cannotUse},
        {"none of the places",
         [&] {
             FindServerModule({missing, ws.path(QStringLiteral("b.so"))});
         },
         53,
         QStringLiteral("The database server engine server-engine.so was not found (looked for "
                        "in %1 and %2)")
             .arg(missing, ws.path(QStringLiteral("b.so"))),
         cannotUse},
        {"not a library", [&] { LoadServerModule(text); }, 48,
         QStringLiteral("The database server engine %1 could not be loaded (").arg(text),
         cannotUse},
        {"no entry point", [&] { LoadServerModule(noEntry); }, 48,
         QStringLiteral("The database server engine %1 is not a server engine of this program")
             .arg(noEntry),
         cannotUse},
        {"another version", [&] { LoadServerModule(otherVersion); }, 48,
         QStringLiteral("The database server engine %1 belongs to version 0.9 of the program, "
                        "not to this version %2")
             .arg(otherVersion, QStringLiteral(TARNBECK_VERSION)),
         cannotUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RuntimeError e = ErrorOf(c.load);
        EXPECT_EQ(e.number(), c.number);
        const QString description = QString::fromStdString(e.description());
        EXPECT_TRUE(description.startsWith(c.start)) << e.description();
        EXPECT_TRUE(description.endsWith(c.end)) << e.description();
    }
}

// A program that does not link the engine (as the window program) finds the module beside
// it and loads it, with libpq, only when the settings name a server.
TEST(ServerModuleTest, AProgramLoadsTheModuleOnlyForAServer) {
    TempWorkspace ws;
    testing::TestDatabase file(ws.commonPath());
    file.addGate(QStringLiteral("/on/the/file"));
    testing::TestSchema schema;
    schema.addGate(QStringLiteral("/on/the/server"));
    const struct {
        const char* what;
        QString setting;
        QString output;
    } cases[] = {
        {"the file", QString(),
         QStringLiteral("libpq before: no\npath: /on/the/file\nlibpq after: no\n")},
        {"a server", schema.connectionString(),
         QStringLiteral("libpq before: no\npath: /on/the/server\nlibpq after: yes\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess probe;
        probe.start(QStringLiteral(MODULE_PROBE), {c.setting, ws.commonPath()});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()), c.output);
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    }
}

}  // namespace
}  // namespace tarnbeck::db
