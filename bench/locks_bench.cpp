// The manager lock on its uncontended path: one enter and one exit of a platform critical
// region, and of the manager's CCritSect over it (outermost and nested), against a
// std::mutex lock and unlock measured in the same run.

#include <benchmark/benchmark.h>

#include <GantryPlatform/Multiprocessing.h>

#include <mutex>

#include "Common/OpenGLHelpers/ResourceManager/CCritSect.h"

namespace {

void BM_Raw_MutexLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_Raw_MutexLockUnlock);

void BM_CriticalRegion_EnterExit(benchmark::State& state) {
    MPCriticalRegionID region = nullptr;
    if (MPCreateCriticalRegion(&region) != noErr) return state.SkipWithError("no region");
    for (auto _ : state) {
        MPEnterCriticalRegion(region, kDurationForever);
        benchmark::ClobberMemory();
        MPExitCriticalRegion(region);
    }
    MPDeleteCriticalRegion(region);
    state.SetLabel("baseline=BM_Raw_MutexLockUnlock");
}
BENCHMARK(BM_CriticalRegion_EnterExit);

void BM_ManagerLock_EnterLeave(benchmark::State& state) {
    CCritSect lock;
    for (auto _ : state) {
        lock.Enter();
        benchmark::ClobberMemory();
        lock.Leave();
    }
    state.SetLabel("baseline=BM_Raw_MutexLockUnlock");
}
BENCHMARK(BM_ManagerLock_EnterLeave);

// An operation called by another under the lock: the nested entry the manager makes most.
void BM_ManagerLock_NestedEnterLeave(benchmark::State& state) {
    CCritSect lock;
    lock.Enter();
    for (auto _ : state) {
        lock.Enter();
        benchmark::ClobberMemory();
        lock.Leave();
    }
    lock.Leave();
    state.SetLabel("baseline=BM_Raw_MutexLockUnlock");
}
BENCHMARK(BM_ManagerLock_NestedEnterLeave);

} // namespace

BENCHMARK_MAIN();
