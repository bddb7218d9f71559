// Start-up to the first painted frame: the real window with a database of 1,000 logged-on
// users, against the minimal Qt program of StartupMinimal.cpp on the same database. Each
// iteration starts a fresh process and waits for its "frame" line.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "BenchDatabase.h"
#include "FileRegistryStore.h"
#include "SummaryReporter.h"
#include "WinReg.h"

// Declared so that posix_spawn passes this process's whole environment to the child, including the
// TARNBECK_REGISTRY value that main or the large-hive benchmark has just set.
extern char** environ;

namespace {

// Filled in by main before any benchmark runs; the spawned programs reach these files only through
// their arguments and the environment.
std::string g_databasePath;
std::string g_smallHive;
std::string g_largeHive;

// Starts a program and gives the seconds until it writes "frame"; negative on failure.
double SecondsToFirstFrame(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child drops the read end so that
    // only the parent holds it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // The clock starts before the spawn, so process creation counts in the measured time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end at once. If it kept that end open, read would never
    // return 0 after a child that exits without printing "frame", and the loop would block.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    // Each pass searches the text gathered so far, because "frame\n" can arrive split across two
    // reads. The loop ends on the marker, or when read returns 0 because the child closed stdout,
    // or -1 on an error.
    while (out.find("frame\n") == std::string::npos &&
           (n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    // The end time is taken before waitpid, so the child's shutdown lies outside the measured
    // span.
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out.find("frame\n") == std::string::npos) {
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

void Run(benchmark::State& state, const std::vector<std::string>& args) {
    // This untimed start's result is ignored, even when it fails.
    SecondsToFirstFrame(args);  // warm the file cache once
    for (auto _ : state) {
        const double seconds = SecondsToFirstFrame(args);
        // A failed start ends this benchmark with an error instead of recording a negative time.
        if (seconds < 0) {
            state.SkipWithError("the program did not paint a frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_RealWindowFirstFrame(benchmark::State& state) {
    // The window gets only its program path; its settings come from the registry file named in the
    // inherited environment.
    Run(state, {STARTUP_WINDOW});
}

// The same start-up with a hive of 0.95 MB that holds 80,000 values in another key.
void BM_RealWindowLargeHiveFirstFrame(benchmark::State& state) {
    // The overwrite flag 1 points only this benchmark's children at the large hive. Afterwards the
    // small hive is restored so that the benchmarks that follow see it again.
    setenv("TARNBECK_REGISTRY", g_largeHive.c_str(), 1);
    Run(state, {STARTUP_WINDOW});
    setenv("TARNBECK_REGISTRY", g_smallHive.c_str(), 1);
}

void BM_MinimalProgramFirstFrame(benchmark::State& state) {
    Run(state, {STARTUP_MINIMAL, g_databasePath});
}

// The small hive with a key of 80,000 values added (about 0.95 MB in all), old enough that
// the store trusts its identity.
void MakeLargeHive() {
    std::ifstream small(g_smallHive, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(small)), std::istreambuf_iterator<char>());
    // Appends a new key in the registry file's text form. For i=42 the buffer holds "00042"="x"
    // plus a newline, which fits well within the 32 bytes.
    text += "\n[HKEY_CURRENT_USER\\Software\\Big]\n";
    char line[32];
    for (int i = 0; i < 80'000; ++i) {
        std::snprintf(line, sizeof line, "\"%05d\"=\"x\"\n", i);
        text += line;
    }
    // The temporary stream writes and closes at the end of this statement, before the wait that
    // follows.
    std::ofstream(g_largeHive, std::ios::binary) << text;
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

}  // namespace

// With UseManualTime the reported time is the spawn-to-frame seconds. Run is entered once per
// repetition, so each benchmark starts 5 warm-up processes plus 50 timed ones, and MinOf adds a
// "min" row across the 5 repetitions.
BENCHMARK(BM_RealWindowFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarnbeck::bench::MinOf);
BENCHMARK(BM_RealWindowLargeHiveFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarnbeck::bench::MinOf);
BENCHMARK(BM_MinimalProgramFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("min", tarnbeck::bench::MinOf);

int main(int argc, char** argv) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string common = root + "/Common";
    // The flag 0 keeps a platform the caller has already chosen; the spawned children inherit
    // whichever value is in effect.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_smallHive = root + "/registry.reg";
    g_largeHive = root + "/large.reg";
    // Set before the store is chosen, and inherited by every child that does not get the large
    // hive.
    setenv("TARNBECK_REGISTRY", g_smallHive.c_str(), 1);
    const std::string key = "HKEY_CURRENT_USER\\Software\\Kavenda\\Account";
    tarnbeck::WinReg::UseStore(tarnbeck::FileRegistryStore::ForEnvironment());
    tarnbeck::WinReg::CreateKey(key);
    tarnbeck::WinReg::SetStringValue(key, "Common", common);
    tarnbeck::WinReg::SetStringValue(key, "Lang", "TH");
    tarnbeck::WinReg::SetStringValue(key, "Server", "bench");
    g_databasePath =
        tarnbeck::bench::MakeUsersDatabase(QString::fromStdString(common), 1000, 200).toStdString();

    // Runs after the small hive holds its account key, because the large hive starts as a copy of
    // that file's text.
    MakeLargeHive();

    benchmark::Initialize(&argc, argv);
    tarnbeck::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double real = reporter.Millis("BM_RealWindowFirstFrame").real;
    const double minimal = reporter.Millis("BM_MinimalProgramFirstFrame").real;
    const double large = reporter.Millis("BM_RealWindowLargeHiveFirstFrame").real;
    std::printf("\nreal window, start-up to first frame: %.1f ms\n", real);
    std::printf("the same with 80,000 values in another key of the hive: %.1f ms (target < 1000)\n",
                large);
    std::printf("minimal Qt program, same database and query: %.1f ms\n", minimal);
    // Skips the ratio when the minimal program's time is zero, so there is no division by zero.
    if (minimal > 0.0) {
        std::printf("ratio: %.2f (target <= 1.25)\n", real / minimal);
    }
    benchmark::Shutdown();
    return 0;
}
