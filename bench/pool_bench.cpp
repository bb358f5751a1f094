// What parked Worker Thread pools cost while they sit idle: processor time per
// 100 ms look at the terminate flag, and resident memory per worker. Anchor:
// the same number of std::threads, each looping on a 100 ms
// std::condition_variable::wait_for, measured in the same run.
//
// Pools never end, so every pool created here stays parked for the rest of
// the run; the figures divide by all workers parked at that moment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Synchronize.h"
#include "scenarios/uWorkerThread.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Sleeps for `seconds` of wall time and returns the process's processor time meanwhile.
double CpuOver(double seconds) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return ProcessCpuSeconds() - before;
}

constexpr double kWindowSeconds = 2.0;
constexpr double kWakeupsPerSecond = 10.0;  // one look every 100 ms

void Report(benchmark::State& state, double cpu, double parked, double residentDelta, double created) {
    state.counters["cpu_us_per_wakeup"] = cpu * 1e6 / (parked * kWakeupsPerSecond * kWindowSeconds);
    state.counters["cpu_ms_per_s"] = cpu * 1e3 / kWindowSeconds;
    state.counters["resident_KiB_per_thread"] = residentDelta / created;
    state.counters["parked"] = parked;
}

std::vector<std::shared_ptr<uWorkerThread::TChannel>>& Pools() {
    static auto* pools = new std::vector<std::shared_ptr<uWorkerThread::TChannel>>;
    return *pools;
}

void BM_ParkedWorkerPools(benchmark::State& state) {
    const auto workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double residentBefore = ResidentKiB();
        const std::size_t first = Pools().size();
        for (int i = 0; i < workers / 5; ++i) Pools().push_back(uWorkerThread::TChannel::Create(5));
        // Parked: every worker of the new pools is registered in its monitor.
        for (std::size_t p = first; p < Pools().size(); ++p)
            while (Pools()[p]->WaitingCount() != 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double residentDelta = ResidentKiB() - residentBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let start-up work die down
        const double cpu = CpuOver(kWindowSeconds);
        Report(state, cpu, static_cast<double>(Pools().size() * 5), residentDelta, workers);
    }
}

void BM_ParkedStdThreads(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable changed;
        bool stop = false;
        std::atomic<int> parked{0};
        const double residentBefore = ResidentKiB();
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                std::unique_lock guard(lock);
                ++parked;
                while (!stop) changed.wait_for(guard, std::chrono::milliseconds(100));
            });
        }
        while (parked != threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double residentDelta = ResidentKiB() - residentBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpu = CpuOver(kWindowSeconds);
        // Our own parked pools from earlier benchmarks still run: take their share out.
        const double ours = static_cast<double>(Pools().size() * 5);
        Report(state, cpu, threads + ours, residentDelta, threads);
        {
            std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (auto& t : pool) t.join();
    }
}

}  // namespace

// Anchors first, while no pool of ours is parked yet.
BENCHMARK(BM_ParkedStdThreads)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParkedWorkerPools)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
