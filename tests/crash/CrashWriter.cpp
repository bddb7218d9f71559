// A writer for the crash tests: does one kind of write over and over until it is killed.
//   CrashWriter adma FILE     rewrites the admin password file, "alpha" and "bravo" in turn
//   CrashWriter firstrun      removes the hive ($TARNBECK_REGISTRY) and lays the account key
//                             down afresh, again and again
// It prints "ready" once its first write is done, so the test kills it while it writes.

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "app/AccountSettings.h"
#include "password/AdminPasswordFile.h"
#include "password/Codec.h"
#include "platform/FileRegistryStore.h"
#include "platform/WinReg.h"

namespace {

void Ready() {
    std::puts("ready");
    std::fflush(stdout);
}

int RewriteForever(const QString& file) {
    const tarnbeck::Codec codec;
    for (unsigned long round = 0;; ++round) {
        tarnbeck::admin_file::Lines lines = tarnbeck::admin_file::Read(file);
        tarnbeck::admin_file::Rewrite(
            codec, file, lines, round % 2 == 0 ? QStringLiteral("bravo") : QStringLiteral("alpha"));
        if (round == 0) {
            Ready();
        }
    }
}

int LayDownForever() {
    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());
    const QString hive = qEnvironmentVariable("TARNBECK_REGISTRY");
    const tarnbeck::AccountSettings account({QStringLiteral("/opt/tarnbeck"),
                                             QStringLiteral("PC-01"),
                                             QStringLiteral("40000000000000000000")});
    for (unsigned long round = 0;; ++round) {
        QFile::remove(hive);
        account.LayDownWhenMissing();
        if (round == 0) {
            Ready();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "adma") == 0) {
        return RewriteForever(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && std::strcmp(argv[1], "firstrun") == 0) {
        return LayDownForever();
    }
    std::fputs("usage: CrashWriter adma FILE | CrashWriter firstrun\n", stderr);
    return 2;
}
