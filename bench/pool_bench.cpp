// What parked threads cost, and how soon a terminated one notices.
//
//  - Parked Worker Thread pools at 100, 1,000 and 5,000 workers: wake-ups and
//    processor time per parked worker per second while nothing happens, and
//    resident memory per worker. Anchor: as many std::threads parked in an
//    untimed std::condition_variable::wait, measured in the same run (the
//    floor: no wake-up at all). Targets: <= 0.01 wake-ups per worker per
//    second, processor time within 1.1x of the anchor's, and no more than 50
//    wake-ups per second in all with 5,000 workers parked.
//  - Terminate -> EInterrupt: from the call to Terminate until the thread has
//    caught EInterrupt, for a thread parked in Wait and one blocked entering a
//    held monitor; median and worst of many rounds, against the 100 ms that a
//    thread looking at its flag every 100 ms could take, and against a
//    std::condition_variable's notify -> wake in the same run.
//
// Pools never end, so every pool created here stays parked for the rest of
// the run; the pool figures divide by all workers parked at that moment (the
// 1,000-worker figure has 1,100 parked, the 5,000-worker one 6,100). Wake-ups
// are the kernel's count of voluntary context switches of the whole process
// (a thread woken blocks again: one switch), less the measuring thread's own;
// processor time is the scheduler's own account of each other thread
// (/proc/self/task/*/schedstat), exact to the nanosecond for a thread that
// sleeps, where the process clock less the thread clock is noisy by tens of
// microseconds.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/uThreadObj.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "scenarios/uWorkerThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time (ns) each thread of the process but `except` has had so far.
std::map<pid_t, long long> RunTimes(pid_t except) {
    std::map<pid_t, long long> times;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return times;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const auto tid = static_cast<pid_t>(std::stol(entry->d_name));
        if (tid == except) continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
        long long ns = 0;
        if (stat >> ns) times[tid] = ns;
    }
    closedir(dir);
    return times;
}

long Switches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

constexpr double kWindowSeconds = 2.0;

// What every thread but the calling one did over the window: the calling
// thread only sleeps through it.
struct TQuiet {
    double cpuSeconds = 0;
    long wakeups = 0;
};

TQuiet OthersOver(double seconds) {
    const pid_t self = gettid();
    const auto cpu0 = RunTimes(self);
    const long switches0 = Switches(RUSAGE_SELF) - Switches(RUSAGE_THREAD);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long switches1 = Switches(RUSAGE_SELF) - Switches(RUSAGE_THREAD);
    const auto cpu1 = RunTimes(self);
    long long ns = 0;
    for (const auto& [tid, after] : cpu1)
        if (const auto before = cpu0.find(tid); before != cpu0.end()) ns += after - before->second;
    return {static_cast<double>(ns) * 1e-9, switches1 - switches0};
}

void Report(benchmark::State& state, const TQuiet& quiet, double parked, double residentDelta, double created) {
    state.counters["parked"] = parked;
    state.counters["wakeups_per_s"] = static_cast<double>(quiet.wakeups) / kWindowSeconds;
    state.counters["wakeups_per_worker_s"] = static_cast<double>(quiet.wakeups) / (parked * kWindowSeconds);
    state.counters["cpu_ns_per_worker_s"] = quiet.cpuSeconds * 1e9 / (parked * kWindowSeconds);
    state.counters["resident_KiB_per_thread"] = residentDelta / created;
}

// Let start-up work (the threads' first steps, page faults) die down.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

std::vector<std::shared_ptr<uWorkerThread::TChannel>>& Pools() {
    static auto* pools = new std::vector<std::shared_ptr<uWorkerThread::TChannel>>;
    return *pools;
}

void BM_ParkedStdThreads(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable changed;
        bool stop = false;  // guarded by lock
        std::atomic<int> parked{0};
        const double residentBefore = ResidentKiB();
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                std::unique_lock guard(lock);
                ++parked;
                while (!stop) changed.wait(guard);
            });
        }
        while (parked != threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double residentDelta = ResidentKiB() - residentBefore;
        Settle();
        const TQuiet quiet = OthersOver(kWindowSeconds);
        // Our pools from earlier benchmarks, if any, are parked too.
        Report(state, quiet, static_cast<double>(threads) + static_cast<double>(Pools().size() * 5), residentDelta,
               threads);
        {
            std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (auto& t : pool) t.join();
    }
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
        Settle();
        const TQuiet quiet = OthersOver(kWindowSeconds);
        Report(state, quiet, static_cast<double>(Pools().size() * 5), residentDelta, workers);
    }
}

// --- Terminate -> EInterrupt ------------------------------------------------------

constexpr int kRounds = 200;

// Runs `body` on a creator-owned TThread.
class TBodyThread : public Platform::TThread {
protected:
    explicit TBodyThread(std::function<void()> body) : FBody(std::move(body)) {}
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};

// How long it blocks before it is woken: long enough to be asleep.
void LetItFallAsleep() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

void ReportLatencies(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["worst_us"] = micros.back();
    state.counters["rounds"] = static_cast<double>(micros.size());
}

enum TBlockedIn { kInWait = 0, kEntering = 1 };

void BM_TerminateToInterrupt(benchmark::State& state) {
    const bool entering = state.range(0) == kEntering;
    for (auto _ : state) {
        std::vector<double> micros;
        uThreadObj::TSyncObjBase monitor;
        for (int round = 0; round < kRounds; ++round) {
            Platform::TSimpleEvent ready;
            std::atomic<Clock::time_point::rep> caught{0};
            if (entering) monitor.EnterSyncronize();  // held: the entrant blocks
            auto* thread = Platform::TThread::Create<TBodyThread>([&] {
                try {
                    uThreadObj::TSyncScope scope(monitor);
                    ready.SetEvent();
                    for (;;) monitor.Wait();
                } catch (const uThreadObj::EInterrupt&) {
                    caught = Clock::now().time_since_epoch().count();
                }
            });
            if (entering) {
                LetItFallAsleep();
            } else {
                ready.WaitFor(Platform::INFINITE);
                { uThreadObj::TSyncScope listed(monitor); }  // its Wait has let go: it is listed
                LetItFallAsleep();
            }
            const auto start = Clock::now();
            thread->Terminate();
            thread->WaitFor(Platform::INFINITE);
            if (entering) monitor.ExitSyncronize();
            delete thread;
            micros.push_back(std::chrono::duration<double, std::micro>(
                                 Clock::time_point(Clock::duration(caught.load())) - start)
                                 .count());
        }
        ReportLatencies(state, micros);
    }
}

// The anchor: a std::thread woken from an untimed condition_variable::wait.
void BM_NotifyToWake(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> micros;
        for (int round = 0; round < kRounds; ++round) {
            std::mutex lock;
            std::condition_variable changed;
            bool go = false, waiting = false;  // guarded by lock
            Clock::time_point woke;
            std::thread waiter([&] {
                std::unique_lock guard(lock);
                waiting = true;
                changed.notify_all();
                changed.wait(guard, [&] { return go; });
                woke = Clock::now();
            });
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return waiting; });
            }
            LetItFallAsleep();
            const auto start = Clock::now();
            {
                std::lock_guard guard(lock);
                go = true;
            }
            changed.notify_all();
            waiter.join();
            micros.push_back(std::chrono::duration<double, std::micro>(woke - start).count());
        }
        ReportLatencies(state, micros);
    }
}

// Keeps every run's counters under its name ("BM_ParkedWorkerPools/5000").
class TCounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            for (const auto& [name, counter] : run.counters) Counters[key][name] = counter.value;
        }
    }
    double Get(const std::string& key, const std::string& counter) const {
        const auto run = Counters.find(key);
        if (run == Counters.end()) return -1;
        const auto value = run->second.find(counter);
        return value == run->second.end() ? -1 : value->second;
    }
    std::map<std::string, std::map<std::string, double>> Counters;
};

void PrintFigure(const std::string& figure, double value, const std::string& anchor, double anchorValue,
                 const char* unit, const std::string& target, bool met) {
    std::printf("%-48s %10.4f %-6s vs %-34s %10.4f %-6s  %s%s\n", figure.c_str(), value, unit, anchor.c_str(),
                anchorValue, unit, target.c_str(), target.empty() ? "" : (met ? ": met" : ": NOT MET"));
}

void PrintSummary(const TCounterReporter& r) {
    std::printf("\nFigures (ours vs anchor):\n");
    for (const char* n : {"100", "1000", "5000"}) {
        const std::string pool = std::string("BM_ParkedWorkerPools/") + n;
        const std::string anchor = std::string("BM_ParkedStdThreads/") + n;
        if (r.Get(pool, "parked") < 0 || r.Get(anchor, "parked") < 0) continue;
        const double wake = r.Get(pool, "wakeups_per_worker_s");
        PrintFigure(std::string("wake-ups per parked worker per s, ") + n, wake, "parked std::threads",
                    r.Get(anchor, "wakeups_per_worker_s"), "", "target <= 0.01", wake <= 0.01);
        const double cpu = r.Get(pool, "cpu_ns_per_worker_s");
        const double anchorCpu = r.Get(anchor, "cpu_ns_per_worker_s");
        PrintFigure(std::string("processor time per parked worker per s, ") + n, cpu, "parked std::threads",
                    anchorCpu, "ns", "target <= 1.1x", cpu <= 1.1 * anchorCpu);
    }
    if (r.Get("BM_ParkedWorkerPools/5000", "parked") > 0) {
        const double all = r.Get("BM_ParkedWorkerPools/5000", "wakeups_per_s");
        PrintFigure("wake-ups per s in all, " + std::to_string(static_cast<int>(
                                                    r.Get("BM_ParkedWorkerPools/5000", "parked"))) +
                        " workers parked",
                    all, "parked std::threads", r.Get("BM_ParkedStdThreads/5000", "wakeups_per_s"), "",
                    "target <= 50", all <= 50);
    }
    const double wakeMedian = r.Get("BM_NotifyToWake", "median_us");
    for (const auto& [arg, where] : {std::pair{"0", "in Wait"}, std::pair{"1", "entering a held monitor"}}) {
        const std::string key = std::string("BM_TerminateToInterrupt/") + arg;
        if (r.Get(key, "median_us") < 0) continue;
        PrintFigure(std::string("Terminate -> EInterrupt ") + where + ", median", r.Get(key, "median_us"),
                    "condition variable notify -> wake", wakeMedian, "us", "", true);
        PrintFigure(std::string("Terminate -> EInterrupt ") + where + ", worst", r.Get(key, "worst_us"),
                    "a look every 100 ms: at worst", 100000.0, "us", "target < 100 ms",
                    r.Get(key, "worst_us") < 100000.0);
    }
}

}  // namespace

// Anchors first, while no pool of ours is parked yet; the latencies last,
// with every pool parked meanwhile.
BENCHMARK(BM_ParkedStdThreads)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParkedWorkerPools)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NotifyToWake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerminateToInterrupt)->Arg(kInWait)->Arg(kEntering)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parked pools are neither joined nor outlived by static destructors: the
// process ends with std::_Exit.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TCounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
}
