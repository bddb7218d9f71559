// A program that, like the window program, does not link the server engine: it opens the
// database that a "Database" value names as the window does at start-up, reads the data
// location, and says whether libpq was loaded before and after. Built beside the window
// program, where the engine's module is.
//   tarnbeck_module_probe DATABASE_VALUE COMMON_FOLDER

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <exception>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "platform/RuntimeError.h"

namespace {

const char* LibpqLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return "unknown";
    }
    return maps.readAll().contains("/libpq.so") ? "yes" : "no";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnbeck_module_probe DATABASE_VALUE COMMON_FOLDER\n");
        return 2;
    }
    std::printf("libpq before: %s\n", LibpqLoaded());
    try {
        auto database =
            tarnbeck::db::OpenSiteDatabase(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]));
        auto gate = database->OpenRecordset(QStringLiteral("Gate"));
        std::printf("path: %s\n", qPrintable(gate->Text(gate->FieldIndex(QStringLiteral("Path")))));
    } catch (const tarnbeck::RuntimeError& e) {
        std::printf("error: %s\n", e.prompt().c_str());
    } catch (const std::exception& e) {
        std::printf("other failure: %s\n", e.what());
    }
    std::printf("libpq after: %s\n", LibpqLoaded());
    return 0;
}
