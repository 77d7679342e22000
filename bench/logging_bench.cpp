// Cost of logging sites. With dynamic logging off a site (a GLLogger scope and one
// message) must cost one test of the switch, so it is measured against an empty loop
// of the same shape in the same run. With logging on: lines per second written to a
// file stream from one and from four threads.
#include "Common/Logging/Logging.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A namespace-scope logger like the library's own, so that a site pays no guard of a
// function-local static.
GlobalLogger g_BenchLogger;

GlobalLogger& BenchLogger() {
    return g_BenchLogger;
}

// Baseline: the loop and the per-iteration memory barrier that the site loop has too,
// so that the switch is read from memory on every pass as in real code.
void BM_EmptyLoop(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        ++value;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_LoggingSiteOff(benchmark::State& state) {
    g_bTurnOnDynamicLog = false;
    int value = 0;
    for (auto _ : state) {
        GLLogger log(&BenchLogger(), "BenchSite");
        LOG_ERROR_MSG(log, "Wrong Buffer target %d", value);
        benchmark::DoNotOptimize(value);
        ++value;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoggingSiteOff);

std::string g_FilePath;
std::unique_ptr<std::ofstream> g_File;

void OpenFileStream(const benchmark::State&) {
    g_FilePath = "/tmp/gantry-logging-bench-" + std::to_string(getpid()) + ".log";
    g_File = std::make_unique<std::ofstream>(g_FilePath, std::ios::trunc);
    BenchLogger().Subscribe(g_File.get(), LOG_INFO);
    g_bTurnOnDynamicLog = true;
}

void CloseFileStream(const benchmark::State&) {
    g_bTurnOnDynamicLog = false;
    BenchLogger().UnSubscribe(g_File.get());
    g_File.reset();
    std::remove(g_FilePath.c_str());
}

void BM_LinesToFile(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        GLLogger log(&BenchLogger(), "BenchSite");
        LOG_ERROR_MSG(log, "Wrong Buffer target %d", value);
        ++value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinesToFile)
    ->Setup(OpenFileStream)
    ->Teardown(CloseFileStream)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
