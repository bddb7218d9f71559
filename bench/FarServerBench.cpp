// The program on a database server at the far end of a slow link: F5 over 100,000 and 1,000
// logged-on users, start-up and a Database save, through a delaying proxy on 127.0.0.1 (a
// process of its own) at 0, 4 and 20 ms round trip, each against the bare libpq work of
// the same rows through the same proxy. Wall time (what the operator waits), the round trips
// the proxy counted, and how far the process's peak memory rises. And `tarnbeck-db copy` of
// a site file with those users, as a whole process (its peak memory too), against the bare
// COPY of the same rows; TARNBECK_BENCH_DB_TOOL_BEFORE names another build of the tool (an
// earlier one) to run in turn with it.
//
//   scripts/bench-server.sh build-bench/bench/tarnbeck_bench_far_server
//
// "--once=window RTT N" / "--once=bare RTT N" run one whole process on the schemas a normal
// run made (same server): the window pressing F5 N times over a link of RTT ms, or the same
// window running the bare query N times; it prints the process's peak memory.
//
// Each program figure and its baseline run in turn (random interleaving); the summary gives
// medians with min and max over the repetitions.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ACClnt01.h"
#include "app/AppSettings.h"
#include "app/PictureBox.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchProgram.h"
#include "bench/ProcessMemory.h"
#include "bench/RunSummary.h"
#include "bench/ServerBench.h"
#include "db/postgres/PgClient.h"
#include "db/postgres/PgSql.h"
#include "platform/WinReg.h"
#include "tests/fixtures/proxy/DelayProxy.h"
#include "userlist/UserListModel.h"

namespace {

using namespace tarnbeck;
using Clock = std::chrono::steady_clock;
using bench::PeakRiseKb;
using bench::StatusKb;

const QString UsersQuery =
    QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon");
const int RoundTripsMs[] = {0, 4, 20};

// The server's parts, from the benchmark server's connection string.
struct ServerParts {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::string dbname;
};

ServerParts PartsOf(const QString& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.toUtf8().constData(), &error);
    if (options == nullptr) {
        PQfreemem(error);
        throw std::runtime_error("the benchmark server's connection string cannot be read");
    }
    ServerParts parts;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const std::string value = o->val != nullptr ? o->val : "";
        const std::string key = o->keyword;
        if (key == "host") {
            parts.host = value;
        } else if (key == "port") {
            parts.port = value.empty() ? "5432" : value;
        } else if (key == "user") {
            parts.user = value;
        } else if (key == "password") {
            parts.password = value;
        } else if (key == "dbname") {
            parts.dbname = value;
        }
    }
    PQconninfoFree(options);
    return parts;
}

proxy::ForkedDelayProxy* g_proxy = nullptr;
int g_roundTripMs = 0;
ServerParts g_server;
std::map<std::string, QString> g_schemas;    // "100k", "1k", "copy": their schema's name
std::map<std::string, QString> g_siteFiles;  // "100k", "1k": a site file with those users

// The connection string to a schema through the proxy, as a site would write it (TLS
// preferred, so the SSL request is among the round trips).
QString ThroughProxy(const std::string& size) {
    return QStringLiteral(
               "host=127.0.0.1 port=%1 user=%2 password=%3 dbname=%4 "
               "gssencmode=disable options='-c search_path=%5'")
        .arg(g_proxy->port())
        .arg(QString::fromStdString(g_server.user), QString::fromStdString(g_server.password),
             QString::fromStdString(g_server.dbname), g_schemas.at(size));
}

void UseLink(int roundTripMs) {
    g_roundTripMs = roundTripMs;
    g_proxy->SetDelay(std::chrono::microseconds(roundTripMs * 1000 / 2));
}

// Not timed: lets the answers to what was sent without waiting come back, as they have when
// the operator acts a moment later, so that the next request pays its round trip.
void LetTheLinkSettle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * g_roundTripMs + 5));
}

void PointTheProgramAt(const std::string& size) {
    WinReg::SetStringValue(AccountKey.toStdString(), "Database", ThroughProxy(size).toStdString());
}

// Times each iteration's work itself and counts the proxy's round trips of it.
template <class Work>
void Measure(benchmark::State& state, Work work) {
    std::int64_t roundTrips = 0;
    for (auto _ : state) {
        LetTheLinkSettle();
        g_proxy->Take();
        const Clock::time_point start = Clock::now();
        work(state);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        roundTrips += g_proxy->Take().total();
    }
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(roundTrips), benchmark::Counter::kAvgIterations);
}

// The bare libpq work: a connection of its own through the proxy.
db::PgConn BareConnection(const std::string& size) {
    db::PgConn conn(PQconnectdb(ThroughProxy(size).toUtf8().constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error(PQerrorMessage(conn.get()));
    }
    return conn;
}

// The users query in one PQexec, the three texts of every row read.
int BareUsersQuery(PGconn* conn) {
    static const std::string sql = db::ServerSqlText(UsersQuery);
    db::PgResult result(PQexec(conn, sql.c_str()));
    const int rows = PQntuples(result.get());
    const int name = PQfnumber(result.get(), "name");
    const int logon = PQfnumber(result.get(), "logon");
    const int mac = PQfnumber(result.get(), "mac");
    for (int r = 0; r < rows; ++r) {
        benchmark::DoNotOptimize(PQgetvalue(result.get(), r, name));
        benchmark::DoNotOptimize(PQgetvalue(result.get(), r, logon));
        benchmark::DoNotOptimize(PQgetvalue(result.get(), r, mac));
    }
    return rows;
}

void WindowF5(benchmark::State& state, const std::string& size, int roundTripMs) {
    UseLink(roundTripMs);
    PointTheProgramAt(size);
    auto window = bench::OpenUsersPage();
    Measure(state, [&](benchmark::State&) {
        window->Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
        window->LV1->viewport()->repaint();
    });
    state.counters["rows"] = window->userList()->rowCount();
}

void BareF5(benchmark::State& state, const std::string& size, int roundTripMs) {
    UseLink(roundTripMs);
    db::PgConn conn = BareConnection(size);
    int rows = 0;
    Measure(state, [&](benchmark::State&) { rows = BareUsersQuery(conn.get()); });
    state.counters["rows"] = rows;
}

// Start-up: the window made and shown on the 1,000 users, until it has painted.
void WindowStartup(benchmark::State& state, int roundTripMs) {
    UseLink(roundTripMs);
    PointTheProgramAt("1k");
    Measure(state, [&](benchmark::State&) {
        ACClnt01 window;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.userList()->rowCount());
    });
}

// The bare work of a start-up: connect, then the Gate row, the companies and the users.
void BareStartup(benchmark::State& state, int roundTripMs) {
    UseLink(roundTripMs);
    Measure(state, [&](benchmark::State&) {
        db::PgConn conn = BareConnection("1k");
        db::PgResult gate(PQexec(conn.get(), "SELECT * FROM gate ORDER BY id LIMIT 1"));
        db::PgResult companies(PQexec(conn.get(), "SELECT * FROM company ORDER BY id"));
        benchmark::DoNotOptimize(BareUsersQuery(conn.get()));
    });
}

// A save on the Database page: the click on the save picture until the window has closed
// (the data location written to Gate, the server's name to the registry).
void WindowSave(benchmark::State& state, int roundTripMs) {
    UseLink(roundTripMs);
    PointTheProgramAt("1k");
    int saved = 0;
    std::int64_t roundTrips = 0;
    for (auto _ : state) {
        auto window = std::make_unique<ACClnt01>();
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        window->txtip[0]->setText(QStringLiteral("/srv/kavenda/data-%1").arg(saved++));
        QCoreApplication::processEvents();
        LetTheLinkSettle();
        g_proxy->Take();
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(window->PicCtrl[1], Qt::LeftButton);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        roundTrips += g_proxy->Take().total();
        if (window->isVisible()) {
            state.SkipWithError("the save did not close the window");
        }
    }
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(roundTrips), benchmark::Counter::kAvgIterations);
}

// The bare work of a save: one UPDATE of the Gate row on an open connection.
void BareSave(benchmark::State& state, int roundTripMs) {
    UseLink(roundTripMs);
    db::PgConn conn = BareConnection("1k");
    int saved = 0;
    Measure(state, [&](benchmark::State&) {
        const QByteArray path = QByteArray("/srv/kavenda/bare-") + QByteArray::number(saved++);
        const char* values[] = {path.constData()};
        db::PgResult result(PQexecParams(
            conn.get(), "UPDATE gate SET path = $1 WHERE id = (SELECT min(id) FROM gate)", 1,
            nullptr, values, nullptr, nullptr, 0));
    });
}

// A whole process of the command-line tool, its output thrown away: its wall time, its
// peak resident size and whether it succeeded.
struct ToolRun {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ToolRun run;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) == child) {
            run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            run.peakKb = usage.ru_maxrss;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// `tarnbeck-db copy --replace` of the site file with `size` users, through the link.
void ToolCopy(benchmark::State& state, const std::string& tool, const std::string& size,
              int roundTripMs) {
    UseLink(roundTripMs);
    const std::vector<std::string> args = {"copy", "--replace", g_siteFiles.at(size).toStdString(),
                                           ThroughProxy("copy").toStdString()};
    std::int64_t roundTrips = 0;
    long peakKb = 0;
    for (auto _ : state) {
        LetTheLinkSettle();
        g_proxy->Take();
        const ToolRun run = RunTool(tool, args);
        state.SetIterationTime(run.seconds);
        roundTrips += g_proxy->Take().total();
        peakKb = std::max(peakKb, run.peakKb);
        if (!run.ok) {
            state.SkipWithError("the copy failed");
        }
    }
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(roundTrips), benchmark::Counter::kAvgIterations);
    state.counters["peak_mib"] = static_cast<double>(peakKb) / 1024.0;
}

// The rows of a schema's three tables as COPY text.
struct CopyText {
    QByteArray gate;
    QByteArray company;
    QByteArray rpt;
};

QByteArray CopyOut(PGconn* conn, const std::string& sql) {
    QByteArray text;
    db::PgResult started(PQexec(conn, sql.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        throw std::runtime_error(PQerrorMessage(conn));
    }
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        text.append(line, length);
        PQfreemem(line);
    }
    while (PGresult* rest = PQgetResult(conn)) {
        PQclear(rest);
    }
    return text;
}

CopyText RowsOf(const std::string& size) {
    db::PgConn conn = BareConnection(size);
    return {CopyOut(conn.get(), "COPY gate (path) TO STDOUT"),
            CopyOut(conn.get(), "COPY company (id, name) TO STDOUT"),
            CopyOut(conn.get(), "COPY rpt (status, logon, name, mac) TO STDOUT")};
}

void CopyIn(PGconn* conn, const std::string& sql, const QByteArray& text) {
    db::PgResult started(PQexec(conn, sql.c_str()));
    constexpr qsizetype Piece = 256 * 1024;
    for (qsizetype at = 0; at < text.size(); at += Piece) {
        PQputCopyData(conn, text.constData() + at,
                      static_cast<int>(std::min(Piece, text.size() - at)));
    }
    PQputCopyEnd(conn, nullptr);
    while (PGresult* rest = PQgetResult(conn)) {
        PQclear(rest);
    }
}

// The bare work of a copy: connect, then in one transaction empty the tables and COPY the
// same rows (made ready beforehand, not timed) into them, 256 KB at a time.
void BareCopy(benchmark::State& state, const std::string& size, int roundTripMs) {
    const CopyText rows = RowsOf(size);
    UseLink(roundTripMs);
    Measure(state, [&](benchmark::State&) {
        db::PgConn conn = BareConnection("copy");
        db::PgResult begun(
            PQexec(conn.get(), "BEGIN; TRUNCATE gate, company, rpt RESTART IDENTITY"));
        CopyIn(conn.get(), "COPY gate (path) FROM STDIN", rows.gate);
        CopyIn(conn.get(), "COPY company (id, name) FROM STDIN", rows.company);
        CopyIn(conn.get(), "COPY rpt (status, logon, name, mac) FROM STDIN", rows.rpt);
        db::PgResult committed(PQexec(conn.get(), "COMMIT"));
        if (PQresultStatus(committed.get()) != PGRES_COMMAND_OK) {
            state.SkipWithError("the bare copy failed");
        }
    });
}

// Timed by hand: only the work itself, not what sets it up.
benchmark::internal::Benchmark* Register(const std::string& name,
                                         std::function<void(benchmark::State&)> run) {
    return benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& s) { run(s); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Repetitions(bench::Repetitions(7));
}

// How far the peak rises during one F5 and during one bare query over 100,000 users, in
// this process; the F5s first, so that no bare result freed just before lends them its
// pages.
void PrintMemory() {
    UseLink(0);
    PointTheProgramAt("100k");
    auto window = bench::OpenUsersPage();
    window->Form_KeyDown(Qt::Key_F5, Qt::NoModifier);  // the list takes its room once
    for (const int roundTripMs : {0, 20}) {
        UseLink(roundTripMs);
        const long f5 = PeakRiseKb([&] {
            window->Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
            window->LV1->viewport()->repaint();
        });
        std::printf(
            "peak memory rise during one F5 over 100,000 users at %d ms round trip: %.1f MB "
            "(the list is %.1f MB by its own count)\n",
            roundTripMs, static_cast<double>(f5) / 1024.0,
            static_cast<double>(window->userList()->MemoryBytes()) / 1e6);
    }
    db::PgConn conn = BareConnection("100k");
    const long bare = PeakRiseKb([&] { BareUsersQuery(conn.get()); });
    std::printf("peak memory rise during one bare query of the same rows: %.1f MB\n",
                static_cast<double>(bare) / 1024.0);
}

// A whole process for its peak memory: the window on 100,000 users pressing F5 `times`
// times, or the same window then running the bare query `times` times, over a link of
// `roundTripMs`. The schemas must exist (made by a normal run).
int RunOnce(const std::string& what, int roundTripMs, int times) {
    UseLink(roundTripMs);
    PointTheProgramAt("100k");
    auto window = bench::OpenUsersPage();
    db::PgConn conn = BareConnection("100k");
    for (int i = 0; i < times; ++i) {
        if (what == "bare") {
            BareUsersQuery(conn.get());
        } else {
            window->Form_KeyDown(Qt::Key_F5, Qt::NoModifier);
            window->LV1->viewport()->repaint();
        }
    }
    std::printf("%s x%d at %d ms round trip: %d rows listed, process peak %ld kB\n", what.c_str(),
                times, roundTripMs, window->userList()->rowCount(), StatusKb("VmHWM"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseOffscreenUnlessChosen();
    // "--once=window RTT N" / "--once=bare RTT N": a whole-process run for its peak memory.
    std::string once;
    int onceRoundTripMs = 0;
    int onceTimes = 1;
    if (argc >= 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
        once = argv[1] + 7;
        onceRoundTripMs = argc >= 3 ? std::atoi(argv[2]) : 0;
        onceTimes = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
    }
    std::unique_ptr<proxy::ForkedDelayProxy> link;
    QTemporaryDir dir;
    try {
        const QString server = bench::BenchServer();
        g_server = PartsOf(server);
        // Before anything starts a thread: the proxy is a process of its own.
        link = std::make_unique<proxy::ForkedDelayProxy>(
            proxy::ServerSocket(g_server.host, g_server.port), std::chrono::microseconds(0));
        g_proxy = link.get();
        if (once.empty()) {
            bench::MakeUsersSchema(QStringLiteral("far_100k"), 100000, 10000);
            bench::MakeUsersSchema(QStringLiteral("far_1k"), 1000, 100);
            bench::MakeUsersSchema(QStringLiteral("far_copy"), 0, 0);
            g_siteFiles = {
                {"100k", bench::MakeUsersDatabase(dir.filePath(QStringLiteral("copy_100k")),
                                                  {100000, 10000, false})},
                {"1k", bench::MakeUsersDatabase(dir.filePath(QStringLiteral("copy_1k")),
                                                {1000, 100, false})}};
        }
        g_schemas = {{"100k", QStringLiteral("far_100k")},
                     {"1k", QStringLiteral("far_1k")},
                     {"copy", QStringLiteral("far_copy")}};
        bench::UseBenchRegistry(dir.path(), ThroughProxy("1k"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::string toolBefore =
        qEnvironmentVariable("TARNBECK_BENCH_DB_TOOL_BEFORE").toStdString();
    QApplication app(argc, argv);
    bench::SetUpLikeTheProgram();
    if (!once.empty()) {
        return RunOnce(once, onceRoundTripMs, onceTimes);
    }

    for (const int rtt : RoundTripsMs) {
        const std::string at = "/rtt_ms:" + std::to_string(rtt);
        for (const std::string size : {"100k", "1k"}) {
            Register("F5_" + size + "_window" + at, [size, rtt](benchmark::State& s) {
                WindowF5(s, size, rtt);
            })->MinTime(0.3);
            Register("F5_" + size + "_bare" + at, [size, rtt](benchmark::State& s) {
                BareF5(s, size, rtt);
            })->MinTime(0.3);
        }
        Register("startup_window" + at, [rtt](benchmark::State& s) {
            WindowStartup(s, rtt);
        })->Iterations(8);
        Register("startup_bare" + at, [rtt](benchmark::State& s) {
            BareStartup(s, rtt);
        })->Iterations(8);
        Register("save_window" + at, [rtt](benchmark::State& s) {
            WindowSave(s, rtt);
        })->Iterations(8);
        Register("save_bare" + at, [rtt](benchmark::State& s) { BareSave(s, rtt); })->Iterations(8);
        for (const std::string size : {"100k", "1k"}) {
            Register("copy_" + size + "_tool" + at, [size, rtt](benchmark::State& s) {
                ToolCopy(s, BENCH_DB_TOOL, size, rtt);
            })->Iterations(1);
            Register("copy_" + size + "_bare" + at, [size, rtt](benchmark::State& s) {
                BareCopy(s, size, rtt);
            })->Iterations(1);
            if (!toolBefore.empty()) {
                Register("copy_" + size + "_before" + at, [toolBefore, size,
                                                           rtt](benchmark::State& s) {
                    ToolCopy(s, toolBefore, size, rtt);
                })->Iterations(1);
            }
        }
    }

    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\n%-34s %22s %22s %7s %12s\n", "figure", "program ms", "bare ms", "ratio",
                "round trips");
    for (const int rtt : RoundTripsMs) {
        const std::string at = "/rtt_ms:" + std::to_string(rtt);
        for (const std::string what :
             {"F5_100k", "F5_1k", "startup", "save", "copy_100k", "copy_1k"}) {
            const std::string programName = what + (what.starts_with("copy") ? "_tool" : "_window");
            const bench::Spread program = summary.Of(programName + at, "time_ms");
            const bench::Spread bare = summary.Of(what + "_bare" + at, "time_ms");
            const bench::Spread trips = summary.Of(programName + at, "round_trips");
            const bench::Spread bareTrips = summary.Of(what + "_bare" + at, "round_trips");
            std::printf("%-34s %7.1f [%5.1f-%6.1f] %7.1f [%5.1f-%6.1f] %7.2f %5.0f vs %3.0f\n",
                        (what + " at " + std::to_string(rtt) + " ms").c_str(), program.median,
                        program.min, program.max, bare.median, bare.min, bare.max,
                        bare.median > 0 ? program.median / bare.median : 0.0, trips.median,
                        bareTrips.median);
        }
    }
    // The tool's copies: its peak memory, and the earlier build's figures when it ran.
    for (const int rtt : RoundTripsMs) {
        const std::string at = "/rtt_ms:" + std::to_string(rtt);
        for (const std::string what : {"copy_100k", "copy_1k"}) {
            const bench::Spread peak = summary.Of(what + "_tool" + at, "peak_mib");
            std::printf("%-34s tool peak %.1f MiB [%.1f-%.1f]",
                        (what + " at " + std::to_string(rtt) + " ms").c_str(), peak.median,
                        peak.min, peak.max);
            if (!toolBefore.empty()) {
                const bench::Spread before = summary.Of(what + "_before" + at, "time_ms");
                const bench::Spread beforeTrips = summary.Of(what + "_before" + at, "round_trips");
                const bench::Spread beforePeak = summary.Of(what + "_before" + at, "peak_mib");
                std::printf("; before %.1f ms [%.1f-%.1f], %.0f round trips, peak %.1f MiB",
                            before.median, before.min, before.max, beforeTrips.median,
                            beforePeak.median);
            }
            std::printf("\n");
        }
    }
    PrintMemory();
    benchmark::Shutdown();
    return 0;
}
