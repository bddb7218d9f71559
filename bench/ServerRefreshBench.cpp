// F5 over 100,000 logged-on users from a database server on this machine: the real window
// (query through the server engine's cursor, fill of the model, one paint of the view)
// against the bare libpq query of the same rows (one PQexec, every row's three texts read).
// The two are run in turn (random interleaving) and their medians compared. Memory: how far
// the process's peak (VmHWM) rises during one refresh and during one bare query.
//
// Whole-process runs for an outside timer: "--once=window N" starts the window on the
// prepared schema and presses F5 N times; "--once=bare N" starts the same window and then
// runs the bare query N times, holding each whole result as a fill from it would.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ACClnt01.h"
#include "app/AppSettings.h"
#include "bench/BenchProgram.h"
#include "bench/ProcessMemory.h"
#include "bench/RunSummary.h"
#include "bench/ServerBench.h"
#include "bench/WindowRefresh.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgSql.h"
#include "platform/Messages.h"
#include "userlist/UserListModel.h"

namespace {

using namespace tarnbeck;
using bench::PeakRiseKb;
using bench::StatusKb;

constexpr int ActiveUsers = 100000;
constexpr int InactiveUsers = 10000;
const QString Schema = QStringLiteral("bench_refresh");
const QString UsersQuery =
    QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon");

QString g_connection;
ACClnt01* g_window = nullptr;

// The bare query: the whole result in one PQexec, every row's three texts read.
struct BareQuery {
    db::PgConn conn{PQconnectdb(g_connection.toUtf8().constData())};
    std::string sql = db::ServerSqlText(UsersQuery);

    long Run(bool keepUntilRead = true) {
        db::PgResult result(PQexec(conn.get(), sql.c_str()));
        const int rows = PQntuples(result.get());
        const int name = PQfnumber(result.get(), "name");
        const int logon = PQfnumber(result.get(), "logon");
        const int mac = PQfnumber(result.get(), "mac");
        long bytes = 0;
        for (int r = 0; r < rows && keepUntilRead; ++r) {
            benchmark::DoNotOptimize(PQgetvalue(result.get(), r, name));
            benchmark::DoNotOptimize(PQgetvalue(result.get(), r, logon));
            benchmark::DoNotOptimize(PQgetvalue(result.get(), r, mac));
            bytes += PQgetlength(result.get(), r, name);
        }
        benchmark::DoNotOptimize(bytes);
        return rows;
    }
};

void BM_ServerWindowRefresh(benchmark::State& state) {
    bench::MeasureWindowRefresh(state, *g_window);
}

void BM_LibpqBareQuery(benchmark::State& state) {
    BareQuery bare;
    long rows = 0;
    for (auto _ : state) {
        rows = bare.Run();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Breakdown: the database layer alone (three texts per row).
void BM_ServerRecordsetTexts(benchmark::State& state) {
    auto database = db::Database::OpenServer(g_connection);
    for (auto _ : state) {
        auto rs = database->OpenRecordset(UsersQuery);
        const int name = rs->FieldIndex(QStringLiteral("Name"));
        const int logon = rs->FieldIndex(QStringLiteral("Logon"));
        const int mac = rs->FieldIndex(QStringLiteral("Mac"));
        QByteArrayView text;
        while (!rs->Eof()) {
            benchmark::DoNotOptimize(rs->TextUtf8(name, text));
            benchmark::DoNotOptimize(rs->TextUtf8(logon, text));
            benchmark::DoNotOptimize(rs->TextUtf8(mac, text));
            rs->MoveNext();
        }
    }
}

// Registered in main: the repetitions may come from the environment.
void Register(const char* name, void (*function)(benchmark::State&), int repetitions) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(bench::Repetitions(repetitions));
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseOffscreenUnlessChosen();
    // "--once=window N" / "--once=bare N": a whole-process run on the prepared schema.
    std::string once;
    int times = 1;
    if (argc >= 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
        once = argv[1] + 7;
        times = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1;
    }
    try {
        g_connection =
            once.empty()
                ? bench::MakeUsersSchema(Schema, ActiveUsers, InactiveUsers)
                : bench::BenchServer() + QStringLiteral(" options='-c search_path=%1'").arg(Schema);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QTemporaryDir dir;
    bench::UseBenchRegistry(dir.path(), g_connection);

    QApplication app(argc, argv);
    SetMessageBoxHook([](const MessageRecord& m) {
        std::fprintf(stderr, "message box: %s\n", m.prompt.c_str());
    });
    ACClnt01 window;
    window.show();
    QCoreApplication::processEvents();
    window.cmdTab[1]->setFocus();  // the Users page in front, as the operator sees it
    QCoreApplication::processEvents();
    g_window = &window;

    if (!once.empty()) {
        BareQuery bare;
        for (int i = 0; i < times; ++i) {
            if (once == "bare") {
                bare.Run();
            } else {
                window.Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
                window.LV1->viewport()->repaint();
            }
        }
        std::printf("%s x%d: %d rows listed, peak %ld kB\n", once.c_str(), times,
                    window.userList()->rowCount(), StatusKb("VmHWM"));
        return 0;
    }

    // The two in turn, whatever the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    Register("BM_ServerWindowRefresh", BM_ServerWindowRefresh, 11);
    Register("BM_LibpqBareQuery", BM_LibpqBareQuery, 11);
    Register("BM_ServerRecordsetTexts", BM_ServerRecordsetTexts, 5);
    benchmark::Initialize(&count, args.data());
    bench::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    const bench::Spread refresh = summary.Of("BM_ServerWindowRefresh", "time_ms");
    const bench::Spread baseline = summary.Of("BM_LibpqBareQuery", "time_ms");
    std::printf("\nF5 over %d users from the server: median %.1f ms (%.1f - %.1f)\n", ActiveUsers,
                refresh.median, refresh.min, refresh.max);
    std::printf("bare libpq query of the same rows: median %.1f ms (%.1f - %.1f)\n",
                baseline.median, baseline.min, baseline.max);
    if (baseline.median > 0.0) {
        std::printf("ratio of the medians: %.2f (target <= 1.3)\n",
                    refresh.median / baseline.median);
    }

    BareQuery bare;
    const long barePeak = PeakRiseKb([&] { bare.Run(); });
    const long refreshPeak = PeakRiseKb([&] {
        window.Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
        window.LV1->viewport()->repaint();
    });
    std::printf(
        "peak memory rise: %.1f MB during one F5 (the list is %.1f MB by its own count), "
        "%.1f MB during one bare query (its whole result)\n",
        static_cast<double>(refreshPeak) / 1024.0,
        static_cast<double>(window.userList()->MemoryBytes()) / 1e6,
        static_cast<double>(barePeak) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
