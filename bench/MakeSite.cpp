// Makes a benchmark site in a folder, for measuring the programs from outside (for instance
// with /usr/bin/time -v): tarnbeck_bench_site FOLDER ACTIVE_USERS [LOGGED_OFF_USERS]
// Prints the environment line the real program needs and the same-UI program's arguments.

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchSite.h"
#include "platform/FileRegistryStore.h"
#include "platform/WinReg.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: tarnbeck_bench_site FOLDER ACTIVE_USERS [LOGGED_OFF_USERS]\n", stderr);
        return 2;
    }
    const int active = std::atoi(argv[2]);
    const int inactive = argc > 3 ? std::atoi(argv[3]) : active / 10;
    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());
    const tarnbeck::bench::BenchSite site = tarnbeck::bench::MakeBenchSite(
        QDir(QString::fromLocal8Bit(argv[1])).absolutePath(), {active, inactive, false});
    std::printf("TARNBECK_REGISTRY=%s\n", qPrintable(site.registry));
    std::printf("same-UI arguments: %s %s\n", qPrintable(site.database), qPrintable(site.common));
    return 0;
}
