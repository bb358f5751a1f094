// Experiments: how fast a search for a failing schedule runs, and how soon it
// finds one.
//
//  - Schedules per second: a Worker Thread experiment of 3 clients x 3
//    requests, 5 workers, ring 5, as designed (so no schedule ends early),
//    searched quietly one thread at a time, pauses zero. Each call a schedule
//    makes is chosen and is at least one thread-to-thread hand-over (the gate
//    lets the chosen thread go on a futex word of its own and waits for it to
//    settle), so the figure is a schedule's time against (its calls x one
//    hand-over), the hand-over measured in the same run as half of a futex
//    ping-pong between two threads. Target: at most 2x. A schedule also makes
//    and ends its eight threads, which the anchor does not count.
//  - The time to find the stall of Notify in place of NotifyAll (ring 1,
//    workers 2, clients 1, requests 3): the median, least and most over 20
//    seeds, printed after the table.
//  - For the breakdown: eight threads made, started and ended (what each
//    schedule pays beside its calls).
//  - That a long search leaves nothing behind: the registry's runs and
//    records, and the process's resident memory, before and after 10,000
//    schedules, printed after the table.
//  - The complete search (experiments/Prove.h), printed last: the time to
//    prove the 3 x 3, 5 workers, ring 5 experiment as designed (target: at
//    most 5 minutes on 2 cores) and with Notify in place of NotifyAll; its
//    states and runs a second against the random search's schedules a second
//    on the same experiment in the same run (the cost of reading, hashing
//    and cutting short; target: at least 0.5x); and for each broken variant
//    at 1 client x 3 requests, 2 workers, ring 1, the shortest failure's
//    steps against the random search's first failure's, unshrunk.
//
// The searches run on this thread, with no wake hook and no log sink: a
// search's runs are quiet and need no main thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "experiments/Prove.h"
#include "experiments/Search.h"
#include "bench/FutexHandOver.h"
#include "observe/Registry.h"
#include "platform/Futex.h"
#include "platform/Thread.h"

namespace {

using namespace uExperiments;

const TConfig kDesigned{TPattern::WorkerThread, TVariant::AsDesigned, 3, 3, 5, 5, 0, 0};
const TConfig kNotifyOne{TPattern::WorkerThread, TVariant::NotifyOne, 1, 3, 2, 1, 0, 0};

constexpr std::int32_t kSchedulesPerIteration = 50;
std::uint64_t gSeed = 1;

void BM_QuietSchedule(benchmark::State& state) {
    std::int64_t calls = 0, schedules = 0;
    for (auto _ : state) {
        const TSearchResult result = Search({kDesigned, gSeed++, kSchedulesPerIteration, u""});
        if (result.Found) {
            state.SkipWithError(result.Fault.Line.c_str());
            return;
        }
        calls += result.Calls;
        schedules += result.Tried;
    }
    // Per schedule: the time (set below), and its calls.
    state.SetItemsProcessed(schedules);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(schedules));
}

using RavelinBench::BM_FutexHandOverPair;

// What a schedule pays beside its calls: its eight threads made, started and
// ended (each frees itself on its own thread, as a run's do).
std::atomic<std::uint32_t> gEnded{0};

class TEmptyThread : public Platform::TThread {
protected:
    TEmptyThread() { SetFreeOnTerminate(true); }
    ~TEmptyThread() override {
        gEnded.fetch_add(1, std::memory_order_acq_rel);
        Platform::Futex::WakeAll(gEnded);
    }
    void Execute() override {}
};

void BM_EightThreadsMadeAndEnded(benchmark::State& state) {
    for (auto _ : state) {
        const std::uint32_t from = gEnded.load(std::memory_order_acquire);
        for (int i = 0; i < 8; ++i) Platform::TThread::Create<TEmptyThread>();
        for (std::uint32_t now = gEnded.load(std::memory_order_acquire); now - from < 8;
             now = gEnded.load(std::memory_order_acquire))
            Platform::Futex::Wait(gEnded, now);
    }
}

// Keeps each benchmark's median real time per iteration, ns, and its counters.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Medians[run.run_name.function_name] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [name, counter] : run.counters) Counters[run.run_name.function_name + "/" + name] = counter.value;
            }
    }
    std::map<std::string, double> Medians;
    std::map<std::string, double> Counters;
};

constexpr int kRepetitions = 5;
BENCHMARK(BM_FutexHandOverPair)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_EightThreadsMadeAndEnded)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_QuietSchedule)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void TimeToFindTheStall() {
    std::vector<double> ms;
    std::vector<std::int32_t> tried;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const auto start = std::chrono::steady_clock::now();
        const TSearchResult result = Search({kNotifyOne, seed, 10000, u"", 0});
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        tried.push_back(result.Found && result.Fault.Kind == TFaultKind::Stalled ? result.Tried : -1);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[9] + sorted[10]) / 2;
    std::printf("\nTime to find the Notify-one stall (ring 1, workers 2, clients 1, requests 3), 20 seeds: "
                "median %.2f ms, least %.2f ms, most %.2f ms\n  schedules tried per seed:",
                median, sorted.front(), sorted.back());
    for (std::int32_t t : tried) std::printf(" %d", t);
    std::printf("%s\n", std::find(tried.begin(), tried.end(), -1) != tried.end() ? "  (-1: NOT FOUND)" : "");
}

void TenThousandSchedules() {
    const auto before = uObservation::TRegistry::Process().Counts();
    const long rssBefore = ResidentKiB();
    const TSearchResult result = Search({kDesigned, 99, 10000, u""});
    const auto after = uObservation::TRegistry::Process().Counts();
    const long rssAfter = ResidentKiB();
    std::printf("10,000 schedules of the 3 x 3, 5 workers, ring 5 experiment: %d tried in %.1f s (%.0f a second, "
                "%.1f calls each)\n  registry before: %zu runs, %zu quiet, %zu records; after: %zu runs, %zu quiet, "
                "%zu records; resident %ld KiB before, %ld KiB after\n",
                result.Tried, result.Seconds, result.Tried / result.Seconds,
                static_cast<double>(result.Calls) / result.Tried, before.Runs, before.QuietRuns, before.Records,
                after.Runs, after.QuietRuns, after.Records, rssBefore, rssAfter);
}

void CompleteSearch() {
    const TSearchResult random = Search({kDesigned, 7, 2000, u"", 0});
    const double randomRate = random.Tried / random.Seconds;
    std::printf("\nThe complete search of the 3 x 3, 5 workers, ring 5 experiment:\n"
                "  the random search on it: %d schedules in %.1f s, %.0f a second\n",
                random.Tried, random.Seconds, randomRate);
    for (const TVariant variant : {TVariant::AsDesigned, TVariant::NotifyOne}) {
        TConfig config = kDesigned;
        config.Variant = variant;
        const TProof proof = Prove({config, 0, 0, u""});
        const double runRate = proof.Runs / proof.Seconds;
        std::printf("  %s: %s\n    %.0f states a second, %.0f runs a second (%.2fx the random search's; target >= 0.5: %s); "
                    "%.1f s (target for as designed <= 300 s: %s)\n",
                    std::string(NameOf(variant)).c_str(), ProofWords(proof).c_str(), proof.States / proof.Seconds, runRate,
                    runRate / randomRate, runRate / randomRate >= 0.5 ? "met" : "MISSED", proof.Seconds,
                    proof.Seconds <= 300 ? "met" : "MISSED");
    }
    std::printf("\nThe shortest failure against the random search's first (seed 1, unshrunk), 1 x 3, 2 workers, ring 1:\n");
    for (const TVariant variant : {TVariant::NotifyOne, TVariant::IfNotWhile, TVariant::NoNotifyAfterTake}) {
        TConfig config = kNotifyOne;
        config.Variant = variant;
        const TProof proof = Prove({config, 0, 0, u""});
        const TSearchResult first = Search({config, 1, 10000, u"", 0});
        std::printf("  %-22s shortest %d steps, %d preemptions (%lld runs); the random search's first: %s%d steps\n",
                    std::string(NameOf(variant)).c_str(), proof.Steps, proof.Preemptions, static_cast<long long>(proof.Runs),
                    first.Found ? "" : "none found, ", first.Found ? static_cast<int>(first.Choices.size()) : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto pair = reporter.Medians.find("BM_FutexHandOverPair");
    const auto quiet = reporter.Medians.find("BM_QuietSchedule");
    const auto calls = reporter.Counters.find("BM_QuietSchedule/calls");
    if (pair != reporter.Medians.end() && quiet != reporter.Medians.end() && calls != reporter.Counters.end()) {
        const double handOverNs = pair->second / 2;
        const double scheduleNs = quiet->second / kSchedulesPerIteration;
        const double budgetNs = calls->second * handOverNs;
        const double ratio = scheduleNs / budgetNs;
        std::printf("\nA quiet schedule of %.1f calls: %.1f us (%.0f schedules a second); one hand-over %.2f us; "
                    "calls x hand-over %.1f us; ratio %.2f (target <= 2.0: %s)\n",
                    calls->second, scheduleNs / 1e3, 1e9 / scheduleNs, handOverNs / 1e3, budgetNs / 1e3, ratio,
                    ratio <= 2.0 ? "met" : "MISSED");
        if (const auto threads = reporter.Medians.find("BM_EightThreadsMadeAndEnded"); threads != reporter.Medians.end())
            std::printf("  of which its eight threads made and ended: %.1f us; the rest, beyond calls x hand-over: %.1f us\n",
                        threads->second / 1e3, (scheduleNs - budgetNs - threads->second) / 1e3);
    }
    if (benchmark::GetBenchmarkFilter().empty() || benchmark::GetBenchmarkFilter() == "all") {
        TimeToFindTheStall();
        TenThousandSchedules();
        CompleteSearch();
    } else if (benchmark::GetBenchmarkFilter() == "CompleteSearch") {
        CompleteSearch();  // alone: --benchmark_filter=CompleteSearch
    }
    benchmark::Shutdown();
    return 0;
}
