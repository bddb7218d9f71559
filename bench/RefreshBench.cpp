// F5 on the users list through the real key path (a key press delivered to the window, its
// key preview, the query, the fill and the list's repaint) against the bare query: the same
// SQL prepared and stepped with the engine's C API on an open connection of the same
// process, reading the three texts of every row. Each is measured as CPU time of the
// window's thread, and they alternate, one pair per repetition.
//
// Each timed run follows an untimed run of its own kind: the engine frees its sorted rows
// (about 96 MB at a million rows) when a query ends, and the allocator tidies them up on
// the next larger allocation, whoever makes it. Run straight after the other kind, each
// would pay for the other's memory; this way each pays for its own, as it would alone.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/ACClnt01.h"
#include "bench/BenchProgram.h"
#include "bench/BenchSite.h"
#include "bench/KeyPath.h"
#include "bench/RunSummary.h"
#include "userlist/UserListModel.h"

namespace {

using namespace tarnbeck;
using namespace tarnbeck::bench;

struct DataSet {
    const char* name;
    UsersData data;
};

const DataSet DataSets[] = {
    {"10k", {10000, 1000, false}},
    {"100k", {100000, 10000, false}},
    {"1M", {1000000, 100000, false}},
    // A long history: a million records, of which 500 are logged on; without and with the
    // index on Rpt(Status, Logon).
    {"history", {500, 999500, false}},
    {"history_indexed", {500, 999500, true}},
};

struct Sort {
    const char* name;
    int column;
};

const Sort Sorts[] = {
    {"logon_order", -1}, {"by_name", userlist::ColName}, {"by_time", userlist::ColTime}};

QTemporaryDir* g_dir = nullptr;

// The site and window of one data set, kept while its benchmarks run.
struct OpenSet {
    int index = -1;
    BenchSite site;
    std::unique_ptr<ACClnt01> window;
    sqlite3* bare = nullptr;

    void Close() {
        window.reset();
        sqlite3_close(bare);
        bare = nullptr;
        if (!site.root.isEmpty()) {
            QDir(site.root).removeRecursively();
        }
        index = -1;
    }
} g_open;

void Open(int index) {
    if (g_open.index == index) {
        return;
    }
    g_open.Close();
    const DataSet& set = DataSets[index];
    g_open.site = MakeBenchSite(g_dir->filePath(QString::fromLatin1(set.name)), set.data);
    g_open.window = OpenUsersPage();

    const QByteArray file = g_open.site.database.toUtf8();
    const QByteArray key = DatabaseKey.toUtf8();
    // Opened as the program opens its own connection (one thread, no engine mutexes).
    sqlite3_open_v2(file.constData(), &g_open.bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_key(g_open.bare, key.constData(), static_cast<int>(key.size()));
    sqlite3_exec(g_open.bare, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    g_open.index = index;
}

// The bare query: CPU milliseconds to prepare, step every row reading its three texts, and
// finalize.
double BareQueryMs(sqlite3* db, long& rows) {
    const double start = ThreadCpuMs();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, UsersQuery, -1, &stmt, nullptr);
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 3));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return ThreadCpuMs() - start;
}

// F5 pressed on the focused list, until the list has painted its new rows.
double F5Ms(double& wallMs) {
    UserListView* list = g_open.window->LV1;
    const PaintCounter counter(list->viewport());
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ThreadCpuMs();
    PressKey(g_open.window->windowHandle(), Qt::Key_F5);
    WaitForPaint(list->viewport(), counter, 0);
    const double cpu = ThreadCpuMs() - start;
    wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                 .count();
    return cpu;
}

// The operator's choice of order: a click on the column's header, or back to log-on order.
void ChooseSort(int column) {
    QHeaderView* header = g_open.window->LV1->horizontalHeader();
    if (column < 0) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
    } else if (header->sortIndicatorSection() != column) {
        ClickHeader(header, column);
    }
    QCoreApplication::processEvents();
}

void BM_F5(benchmark::State& state, int set, int sortColumn) {
    Open(set);
    ChooseSort(sortColumn);
    double wall = 0;
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        F5Ms(wall);
        state.ResumeTiming();
        const double f5 = F5Ms(wall);
        state.PauseTiming();
        BareQueryMs(g_open.bare, rows);
        state.ResumeTiming();
        const double bare = BareQueryMs(g_open.bare, rows);
        state.SetIterationTime(f5 / 1e3);
        state.counters["bare_ms"] = bare;
        state.counters["ratio"] = f5 / bare;
        state.counters["f5_wall_ms"] = wall;
    }
    state.counters["rows"] = static_cast<double>(g_open.window->userList()->rowCount());
    if (g_open.window->userList()->rowCount() != rows) {
        state.SkipWithError("the list does not hold every row of the query");
    }
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessChosen();
    QApplication app(argc, argv);
    SetUpLikeTheProgram();
    QTemporaryDir dir;
    g_dir = &dir;

    const int repetitions = Repetitions(11);
    for (int i = 0; i < static_cast<int>(std::size(DataSets)); ++i) {
        for (const Sort& sort : Sorts) {
            const std::string name = std::string("F5/") + DataSets[i].name + "/" + sort.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_F5, i, sort.column)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    g_open.Close();
    benchmark::Shutdown();
    return 0;
}
