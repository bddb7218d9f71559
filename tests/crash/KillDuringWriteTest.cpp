// Kills a writer (kill -9) at random moments while it rewrites the admin password file or
// lays the account key down, hundreds of times, and checks what a kill may leave behind: the
// old file or the new one, never a torn one; no key or the whole key; at most one temporary
// file, which the next write removes.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <set>
#include <string>

#include "app/AccountSettings.h"
#include "password/AdminPasswordFile.h"
#include "password/Codec.h"
#include "platform/WinReg.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

using testing::FilesIn;

// Starts the writer, lets it run for a random moment after its first write and kills it.
void RunAndKill(const QStringList& arguments, QRandomGenerator& random) {
    QProcess writer;
    writer.start(QStringLiteral(CRASH_WRITER), arguments);
    ASSERT_TRUE(writer.waitForStarted(10000));
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << "the writer never got going";
    QThread::usleep(random.bounded(3000));
    writer.kill();  // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(writer.waitForFinished(10000));
}

QByteArray AdminFile(const std::string& password) {
    const Codec codec;
    const std::string key = "5820364917";
    return QByteArray::fromStdString(key + "\r\n" + codec.Encode(password, key) + "\r\n") +
           "1\r\n2\r\n3\r\n4\r\n5\r\n" + QByteArray::fromStdString(codec.Encode("EOF", key)) +
           "\r\n";
}

TEST(KillDuringWriteTest, AnAdminPasswordRewriteLeavesTheOldOrTheNewFileAndOneTemporaryAtMost) {
    testing::TempWorkspace ws;
    const QString file = ws.writeFile(QStringLiteral("Common/Adma.dat"), AdminFile("alpha"));
    testing::SetMode(file, 0640);
    const std::set<QByteArray> whole{AdminFile("alpha"), AdminFile("bravo")};
    QRandomGenerator random(20261212);
    for (int kill = 0; kill < 300; ++kill) {
        RunAndKill({QStringLiteral("adma"), file}, random);
        const QByteArray bytes = ws.readFile(QStringLiteral("Common/Adma.dat"));
        ASSERT_EQ(whole.count(bytes), 1u) << "torn file after kill " << kill;
        const QStringList files = FilesIn(ws.commonPath());
        ASSERT_TRUE(files == QStringList{QStringLiteral("Adma.dat")} ||
                    files ==
                        (QStringList{QStringLiteral("Adma.dat"), QStringLiteral("Adma.dat.tmp")}))
            << files.join(u' ').toStdString() << " after kill " << kill;
        if (files.size() == 2) {
            const mode_t leftover = testing::ModeOf(ws.path(QStringLiteral("Common/Adma.dat.tmp")));
            EXPECT_EQ(leftover & ~mode_t{0640}, 0u)
                << "a leftover must be no more readable than the file: " << std::oct << leftover;
        }
    }
    // The next rewrite takes the leftover over.
    const Codec codec;
    admin_file::Lines lines = admin_file::Read(file);
    admin_file::Rewrite(codec, file, lines, QStringLiteral("charlie"));
    EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("Adma.dat")});
}

TEST(KillDuringWriteTest, AnInterruptedFirstRunLeavesNoKeyOrTheWholeKey) {
    testing::TempWorkspace ws;  // points TARNBECK_REGISTRY at its own hive
    const std::string key = AccountKey.toStdString();
    const char* names[] = {"Default", "Company", "Application", "Backup",
                           "Down",    "Lang",    "Server",      "Common"};
    QRandomGenerator random(1212);
    int whole = 0;
    for (int kill = 0; kill < 200; ++kill) {
        RunAndKill({QStringLiteral("firstrun")}, random);
        if (!WinReg::KeyExists(key)) {
            continue;
        }
        ++whole;
        for (const char* name : names) {
            WinReg::GetStringValue(key, name);
            ASSERT_EQ(WinReg::LastRegistryResult(), 0) << name << " missing after kill " << kill;
        }
        const QStringList files = FilesIn(ws.root());
        ASSERT_LE(files.size(), 4) << files.join(u' ').toStdString();  // hive, .lock, .tmp, Common?
    }
    EXPECT_GT(whole, 0) << "no kill came after a whole write: the test saw nothing";
}

}  // namespace
}  // namespace tarnbeck
