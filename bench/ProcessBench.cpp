// Whole-process figures, the real program against the same-UI minimal program of
// SameUiProgram.cpp, started in turn (A B A B ...) on the same site:
//  - start-up: CPU of the whole process (user + system) from its start until it has
//    painted its first frame and ended, with 1,000 logged-on users;
//  - start-up with a large hive: the real program to its first frame (wall and CPU) with a
//    0.95 MB registry hive that holds 80,000 values in another key, alternated with the
//    same site's small hive;
//  - memory: the process's peak resident size (VmHWM, what the kernel reports for a child
//    that ended) with 0, 100,000 and 1,000,000 users, each program refreshing twice after
//    its first frame (F5 on the list; the minimal program runs the query again).
// The memory the list adds per row is the two programs' difference at N users, less that
// difference at 0 users, divided by N.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "bench/BenchSite.h"
#include "bench/RunSummary.h"
#include "platform/FileRegistryStore.h"
#include "platform/WinReg.h"

extern char** environ;

namespace {

using namespace tarnbeck::bench;

struct ProcessRun {
    double cpuMs = 0;
    double peakMb = 0;
    double frameMs = 0;
    bool ok = false;
};

// Starts a program, waits for it to end and gives its CPU, its peak resident size and the
// time until it wrote "frame".
ProcessRun Run(std::vector<std::string> args) {
    ProcessRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    bool framed = false;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        if (!framed && out.find("frame\n") != std::string::npos) {
            framed = true;
            run.frameMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
    run.ok = framed && out.find("done\n") != std::string::npos && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
    return run;
}

QTemporaryDir* g_dir = nullptr;
std::map<int, BenchSite> g_sites;

const BenchSite& SiteWith(int users) {
    auto found = g_sites.find(users);
    if (found == g_sites.end()) {
        const QString root = g_dir->filePath(QStringLiteral("site%1").arg(users));
        found = g_sites.emplace(users, MakeBenchSite(root, {users, users / 10, false})).first;
    }
    UseSite(found->second);
    return found->second;
}

std::vector<std::string> RealProgram(int refreshes) {
    return {BENCH_WINDOW, "--refreshes", std::to_string(refreshes)};
}

std::vector<std::string> SameUiProgram(const BenchSite& site, int refreshes) {
    return {BENCH_SAMEUI, site.database.toStdString(), site.common.toStdString(), "--refreshes",
            std::to_string(refreshes)};
}

void BM_StartUp(benchmark::State& state) {
    const BenchSite& site = SiteWith(static_cast<int>(state.range(0)));
    Run(RealProgram(0));  // the file and the programs in the cache
    Run(SameUiProgram(site, 0));
    for (auto _ : state) {
        const ProcessRun real = Run(RealProgram(0));
        const ProcessRun same = Run(SameUiProgram(site, 0));
        if (!real.ok || !same.ok) {
            state.SkipWithError("a program did not paint and end");
            break;
        }
        state.SetIterationTime(real.cpuMs / 1e3);
        state.counters["sameui_cpu_ms"] = same.cpuMs;
        state.counters["ratio"] = real.cpuMs / same.cpuMs;
        state.counters["frame_ms"] = real.frameMs;
        state.counters["sameui_frame_ms"] = same.frameMs;
    }
}

// The site's hive with a key of 80,000 values added (about 0.95 MB in all), old enough that
// the registry store trusts the file's identity and reads it once per process.
QString LargeHiveOf(const BenchSite& site) {
    const QString large = site.root + QStringLiteral("/large.reg");
    if (QFile::exists(large)) {
        return large;
    }
    QFile small(site.registry);
    if (!small.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray text = small.readAll();
    text += "\n[HKEY_CURRENT_USER\\Software\\Big]\n";
    for (int i = 0; i < 80'000; ++i) {
        text += QByteArrayLiteral("\"") + QByteArray::number(i).rightJustified(5, '0') +
                QByteArrayLiteral("\"=\"x\"\n");
    }
    QFile out(large);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        return {};
    }
    out.close();
    QThread::msleep(2100);
    return large;
}

void BM_StartUpLargeHive(benchmark::State& state) {
    const BenchSite& site = SiteWith(static_cast<int>(state.range(0)));
    const QString large = LargeHiveOf(site);
    if (large.isEmpty()) {
        state.SkipWithError("could not write the large hive");
        return;
    }
    const auto withHive = [](const QString& hive) {
        setenv("TARNBECK_REGISTRY", hive.toLocal8Bit().constData(), 1);
        return Run(RealProgram(0));
    };
    withHive(large);  // the file and the program in the cache
    for (auto _ : state) {
        const ProcessRun big = withHive(large);
        const ProcessRun small = withHive(site.registry);
        if (!big.ok || !small.ok) {
            state.SkipWithError("the program did not paint and end");
            break;
        }
        state.SetIterationTime(big.frameMs / 1e3);
        state.counters["cpu_ms"] = big.cpuMs;
        state.counters["small_hive_frame_ms"] = small.frameMs;
        state.counters["small_hive_cpu_ms"] = small.cpuMs;
    }
    UseSite(site);
}

void BM_Memory(benchmark::State& state) {
    const BenchSite& site = SiteWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ProcessRun real = Run(RealProgram(2));
        const ProcessRun same = Run(SameUiProgram(site, 2));
        if (!real.ok || !same.ok) {
            state.SkipWithError("a program did not paint and end");
            break;
        }
        state.SetIterationTime(real.cpuMs / 1e3);
        state.counters["peak_mb"] = real.peakMb;
        state.counters["sameui_peak_mb"] = same.peakMb;
        state.counters["extra_mb"] = real.peakMb - same.peakMb;
    }
}

}  // namespace

int main(int argc, char** argv) {
    tarnbeck::bench::UseOffscreenUnlessChosen();
    QTemporaryDir dir;
    g_dir = &dir;
    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());

    benchmark::RegisterBenchmark("BM_StartUp", BM_StartUp)
        ->Arg(1000)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(Repetitions(15))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StartUpLargeHive", BM_StartUpLargeHive)
        ->Arg(1000)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(Repetitions(15))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Memory", BM_Memory)
        ->Arg(0)
        ->Arg(100000)
        ->Arg(1000000)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(Repetitions(5))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    // The memory the list adds per row, against the row's own text.
    const Spread base = summary.Of("BM_Memory/0", "extra_mb");
    for (const int users : {100000, 1000000}) {
        const Spread extra = summary.Of("BM_Memory/" + std::to_string(users), "extra_mb");
        if (extra.median == 0) {
            continue;
        }
        const double text = TextBytesPerUser(SiteWith(users).database);
        const auto perRow = [&](double mb) { return (mb - base.median) * 1024 * 1024 / users; };
        std::printf(
            "memory the list adds per row at %d users: %.1f bytes [%.1f - %.1f]; "
            "the row's text %.1f bytes, so %.1f beyond it (target <= 64)\n",
            users, perRow(extra.median), perRow(extra.min), perRow(extra.max), text,
            perRow(extra.median) - text);
    }
    benchmark::Shutdown();
    return 0;
}
