// A refresh of the logged-on users list (query, fill of the model, one paint of the view)
// on the real window, against running the same query and stepping its rows with the engine's
// C API in the same process. Prints both times, their ratio and the memory the list holds.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "ACClnt01.h"
#include "AppSettings.h"
#include "BenchDatabase.h"
#include "Database.h"
#include "FileRegistryStore.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "SummaryReporter.h"
#include "UserListModel.h"
#include "WinReg.h"

namespace {

using namespace tarnbeck;

constexpr int ActiveUsers = 100000;
constexpr int InactiveUsers = 10000;

QString g_databasePath;
ACClnt01* g_window = nullptr;

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

void BM_WindowRefresh(benchmark::State& state) {
    PaintCounter counter;
    g_window->LV1->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        g_window->Form_KeyDown(Qt::Key_F5, Qt::NoModifier);  // query and fill
        g_window->LV1->viewport()->repaint();                // one paint of the view
    }
    g_window->LV1->viewport()->removeEventFilter(&counter);
    state.counters["rows"] = g_window->userList()->rowCount();
    state.counters["viewport_paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}

void BM_CApiStepAllRows(benchmark::State& state) {
    sqlite3* db = nullptr;
    const QByteArray file = g_databasePath.toUtf8();
    const QByteArray key = bench::DatabaseKey.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        sqlite3_close(db);
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, bench::UsersQuery, -1, &stmt, nullptr);
        const int name = 2;
        const int logon = 1;
        const int mac = 3;
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, name));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, logon));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, mac));
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
}

// Breakdown of the refresh: the database layer alone (three texts per row), then the fill
// of a model without a view.
void BM_RecordsetTexts(benchmark::State& state) {
    auto database = data::Database::OpenDatabase(g_databasePath, bench::DatabaseConnect);
    const QString sql = QString::fromLatin1(bench::UsersQuery);
    for (auto _ : state) {
        auto rs = database->OpenRecordset(sql);
        const int name = rs->FieldIndex(QStringLiteral("Name"));
        const int logon = rs->FieldIndex(QStringLiteral("Logon"));
        const int mac = rs->FieldIndex(QStringLiteral("Mac"));
        while (!rs->Eof()) {
            benchmark::DoNotOptimize(rs->Text(name));
            benchmark::DoNotOptimize(rs->Text(logon));
            benchmark::DoNotOptimize(rs->Text(mac));
            rs->MoveNext();
        }
    }
}

void BM_ModelFill(benchmark::State& state) {
    auto database = data::Database::OpenDatabase(g_databasePath, bench::DatabaseConnect);
    const QString sql = QString::fromLatin1(bench::UsersQuery);
    data::UserListModel model;
    for (auto _ : state) {
        auto rs = database->OpenRecordset(sql);
        model.Fill(*rs);
    }
}

// Heap the list holds after a fill: measured around a fresh model, with the recordset gone.
struct ListMemory {
    std::size_t heapBytes = 0;
    std::size_t modelBytes = 0;
};

// Bytes allocated with malloc, large blocks (mapped on their own) included.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

ListMemory MeasureListMemory() {
    auto database = data::Database::OpenDatabase(g_databasePath, bench::DatabaseConnect);
    const std::size_t before = HeapInUse();
    auto model = std::make_unique<data::UserListModel>();
    {
        auto rs = database->OpenRecordset(QString::fromLatin1(bench::UsersQuery));
        model->Fill(*rs);
    }
    malloc_trim(0);
    const std::size_t after = HeapInUse();
    return {after > before ? after - before : 0, model->MemoryBytes()};
}

}  // namespace

BENCHMARK(BM_WindowRefresh)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench::MinOf);
BENCHMARK(BM_RecordsetTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ModelFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CApiStepAllRows)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench::MinOf);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir dir;
    const QString common = dir.filePath(QStringLiteral("Common"));
    qputenv("TARNBECK_REGISTRY", dir.filePath(QStringLiteral("registry.reg")).toUtf8());
    WinReg::UseStore(FileRegistryStore::ForEnvironment());
    const std::string key = AccountKey.toStdString();
    WinReg::CreateKey(key);
    WinReg::SetStringValue(key, "Common", common.toStdString());
    WinReg::SetStringValue(key, "Lang", "EN");
    WinReg::SetStringValue(key, "Server", "bench");
    g_databasePath = bench::MakeUsersDatabase(common, ActiveUsers, InactiveUsers);

    QApplication app(argc, argv);
    SetMessageBoxHook([](const MessageRecord& m) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(m.prompt));
    });
    ACClnt01 window;
    window.show();
    QCoreApplication::processEvents();
    window.cmdTab[1]->setFocus();  // the Users page in front, as the operator sees it
    QCoreApplication::processEvents();
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const bench::SummaryReporter::Times refresh = reporter.Millis("BM_WindowRefresh");
    const bench::SummaryReporter::Times baseline = reporter.Millis("BM_CApiStepAllRows");
    const ListMemory memory = MeasureListMemory();
    std::printf("\nrefresh of %d users: %.1f ms (CPU %.1f ms)\n", ActiveUsers, refresh.real,
                refresh.cpu);
    std::printf("query stepped with the C API: %.1f ms (CPU %.1f ms)\n", baseline.real,
                baseline.cpu);
    if (baseline.real > 0.0 && baseline.cpu > 0.0) {
        std::printf("ratio: %.2f wall clock, %.2f CPU (target <= 1.5)\n",
                    refresh.real / baseline.real, refresh.cpu / baseline.cpu);
    }
    std::printf(
        "memory held by the list: %.1f MB on the heap, %.1f MB by its own count "
        "(target < 25 MB)\n",
        static_cast<double>(memory.heapBytes) / 1e6, static_cast<double>(memory.modelBytes) / 1e6);
    benchmark::Shutdown();
    return 0;
}
