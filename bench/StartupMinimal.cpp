// The least a Qt program does for the same first frame: opens the same database with its
// key, runs the users query stepping every row, and shows a window of the same size.
// Usage: tarnbeck_startup_minimal DATABASE_FILE

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "FirstFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 2) {
        std::fputs("usage: tarnbeck_startup_minimal DATABASE_FILE\n", stderr);
        return 2;
    }

    sqlite3* db = nullptr;
    int rows = 0;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_key(db, "qhtwKLD", 7) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                rows += sqlite3_column_text(stmt, 2) != nullptr ? 1 : 0;
            }
        }
        sqlite3_finalize(stmt);
    }
    if (rows == 0) {
        std::fputs("no users read\n", stderr);
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kavenda Utility"));
    window.setFixedSize(439, 256);
    tarnbeck::bench::FirstFrameReporter reporter;
    window.installEventFilter(&reporter);
    window.show();
    const int result = app.exec();
    sqlite3_close(db);
    return result;
}
