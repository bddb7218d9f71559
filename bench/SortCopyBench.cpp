// Sorting 100,000 logged-on users by each column and copying all of them, as the operator
// does it: a click on a column's header (then a second click, which reverses) until the
// list has painted the new order; Ctrl+A and Ctrl+C on the focused list until the text is
// on the clipboard. Wall clock and CPU of the window's thread; target under 200 ms each.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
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

constexpr int Users = 100000;

std::unique_ptr<ACClnt01> g_window;

struct Timing {
    double wallMs;
    double cpuMs;
};

template <typename Action>
Timing Measure(Action&& action) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    action();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count(),
            ThreadCpuMs() - cpuStart};
}

void ClickHeaderAndWait(int column) {
    UserListView* list = g_window->LV1;
    QHeaderView* header = list->horizontalHeader();
    const PaintCounter counter(list->viewport());
    ClickHeader(header, column);
    WaitForPaint(list->viewport(), counter, 0);
}

// One repetition: back to log-on order (not timed), then a first click (ascending) and a
// second click (descending) on the column's header.
void BM_SortByHeader(benchmark::State& state, int column) {
    for (auto _ : state) {
        state.PauseTiming();
        g_window->LV1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const Timing first = Measure([column] { ClickHeaderAndWait(column); });
        const Timing second = Measure([column] { ClickHeaderAndWait(column); });
        state.SetIterationTime(first.wallMs / 1e3);
        state.counters["first_click_cpu_ms"] = first.cpuMs;
        state.counters["second_click_ms"] = second.wallMs;
        state.counters["second_click_cpu_ms"] = second.cpuMs;
    }
}

// Ctrl+A, then Ctrl+C until the clipboard holds the table.
void BM_CopyAll(benchmark::State& state) {
    QWindow* window = g_window->windowHandle();
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const Timing selectAll = Measure([window] {
            PressKey(window, Qt::Key_A, Qt::ControlModifier);
            QCoreApplication::processEvents();
        });
        const Timing copy = Measure([window] { PressKey(window, Qt::Key_C, Qt::ControlModifier); });
        state.SetIterationTime(copy.wallMs / 1e3);
        state.counters["copy_cpu_ms"] = copy.cpuMs;
        state.counters["select_all_ms"] = selectAll.wallMs;
        state.counters["lines"] =
            static_cast<double>(QApplication::clipboard()->text().count(u'\n'));
    }
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessChosen();
    QApplication app(argc, argv);
    SetUpLikeTheProgram();
    QTemporaryDir dir;
    MakeBenchSite(dir.path(), {Users, Users / 10, false});
    g_window = OpenUsersPage();

    const std::pair<const char*, int> columns[] = {{"seq", userlist::ColSeq},
                                                   {"name", userlist::ColName},
                                                   {"date", userlist::ColDate},
                                                   {"time", userlist::ColTime},
                                                   {"computer", userlist::ColComputer}};
    for (const auto& [name, column] : columns) {
        benchmark::RegisterBenchmark((std::string("SortByHeader/100k/") + name).c_str(),
                                     BM_SortByHeader, column)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(Repetitions(11))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CopyAll/100k", BM_CopyAll)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(Repetitions(11))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    g_window.reset();
    benchmark::Shutdown();
    return 0;
}
