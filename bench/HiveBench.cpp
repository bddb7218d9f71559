// Reading the registry hive.
//
// BM_ParseValues and BM_ParseKeys: decoding and parsing a hive text of 10,000 to 1,000,000
// values in one key, and of as many keys with one value each, as the file store does on a
// read; the time must grow linearly (Google Benchmark fits the complexity).
//
// BM_StartupReads*: the registry calls of the window's start-up (the account key tested,
// then "Common", "Lang" and "Server" read, each opening and closing the key) through
// WinReg, on a 0.95 MB hive that holds 80,000 values in another key. "FreshStore" gives
// every iteration a new store, so its first call reads and parses the file, as a program
// start does; "SameStore" keeps one store, as the running program does.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/FileRegistryStore.h"
#include "platform/HiveEncoding.h"
#include "platform/RegistryHive.h"
#include "platform/WinReg.h"

namespace {

using namespace tarnbeck;

const std::string kAccountKey = "HKEY_CURRENT_USER\\Software\\Kavenda\\Account";

// "name"="x" lines of about 12 bytes each, names numbered.
std::string ValuesText(std::size_t count) {
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n";
    text.reserve(count * 16 + 64);
    char line[48];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "\"%05zu\"=\"x\"\n", i);
        text += line;
    }
    return text;
}

std::string KeysText(std::size_t count) {
    std::string text = "REGEDIT4\n";
    text.reserve(count * 48 + 16);
    char lines[96];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(lines, sizeof lines, "\n[HKEY_CURRENT_USER\\Big\\K%zu]\n\"v\"=\"x\"\n", i);
        text += lines;
    }
    return text;
}

void Parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        reghive::FileEncoding encoding;
        std::string utf8;
        reghive::Hive hive;
        const bool parsed = reghive::DecodeHiveFile(text, encoding, utf8) &&
                            reghive::ParseHive(std::move(utf8), hive);
        if (!parsed) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(hive);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseValues(benchmark::State& state) {
    Parse(state, ValuesText(static_cast<std::size_t>(state.range(0))));
}

void BM_ParseKeys(benchmark::State& state) {
    Parse(state, KeysText(static_cast<std::size_t>(state.range(0))));
}

std::string g_largeHive;

bool StartupReads() {
    bool ok = WinReg::KeyExists(kAccountKey);
    for (const char* name : {"Common", "Lang", "Server"}) {
        ok = !WinReg::GetStringValue(kAccountKey, name).empty() && ok;
    }
    return ok;
}

void BM_StartupReadsFreshStore(benchmark::State& state) {
    for (auto _ : state) {
        WinReg::UseStore(std::make_shared<FileRegistryStore>(g_largeHive));
        if (!StartupReads()) {
            state.SkipWithError("the settings did not read back");
            break;
        }
    }
}

void BM_StartupReadsSameStore(benchmark::State& state) {
    WinReg::UseStore(std::make_shared<FileRegistryStore>(g_largeHive));
    for (auto _ : state) {
        if (!StartupReads()) {
            state.SkipWithError("the settings did not read back");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_ParseValues)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ParseKeys)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_StartupReadsFreshStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupReadsSameStore)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    char folder[] = "/tmp/tarnbeck-hive-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    g_largeHive = std::string(folder) + "/registry.reg";
    {
        std::string text = ValuesText(80'000);
        text +=
            "\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\n\"Common\"=\"/srv/common\"\n"
            "\"Lang\"=\"TH\"\n\"Server\"=\"bench\"\n";
        std::ofstream(g_largeHive, std::ios::binary) << text;
        std::printf("large hive: %zu bytes, 80,000 values in another key\n", text.size());
    }
    // A file changed within the last two seconds is read on every call; start-up meets an
    // older one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_largeHive.c_str());
    std::remove(folder);
    return 0;
}
