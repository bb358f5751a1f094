// What the monitor costs against what it is built from, in the same run:
//  - an uncontended EnterSyncronize + ExitSyncronize, against a bare
//    lock/unlock of a robust recursive pthread mutex (the kind TMutex holds)
//    and of a std::recursive_mutex;
//  - a two-thread ping-pong through Wait / NotifyAll, against the same
//    ping-pong on std::mutex + std::condition_variable;
//  - the same ping-pong through two named conditions (monitor/uCondition.h),
//    each side waiting on its own and notifying the other's with Notify,
//    against two condition variables and notify_one;
//  - an uncontended entry and exit of an object that has conditions, against
//    one that has none (the same code: conditions cost a bracket nothing).
//  - what the history (observe/History.h) costs a transition that blocks:
//    one state written alone, from one thread and from two at once (they
//    share the ring's write index), and a pause's two transitions as a
//    thread makes them (TStateScope: its word and the history, in and out).
//  - what a blocking transition adds to record its place in the code: the
//    thread's record found and one relaxed store (uObservation::At), against
//    the state store every such transition already made (TStateScope).
//  - the same entry and exit while the history records every holder, as it
//    does while the monitors window is shown (THistory::SetDetailed): two
//    slots written per entry and exit, for information.
// Targets: entry/exit, with the history on, within 2x of the bare robust
// mutex (it writes nothing there while the window is closed: holding is
// recorded only where an entry blocked, and the flag is tested); ping-pong within 1.5x of the condition variable. The ratios are printed after the table:
// medians of the repetitions, in processor time for the single-thread pairs
// (steadier on a busy machine) and in wall time for the ping-pongs (whose
// cost is mostly time spent asleep and waking).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/uCondition.h"
#include "monitor/uThreadObj.h"
#include "observe/History.h"
#include "observe/Recording.h"

namespace {

using uThreadObj::TCondition;
using uThreadObj::TSyncObjBase;
using uThreadObj::TSyncScope;

// --- Uncontended entry and exit ---------------------------------------------------

void BM_MonitorEnterExit(benchmark::State& state) {
    TSyncObjBase monitor;
    for (auto _ : state) {
        monitor.EnterSyncronize();
        monitor.ExitSyncronize();
    }
}

// The same on a thread whose calls are recorded, as a run's are: each entry
// and exit also appends to the thread's call log with the monitor's number.
// A run's thread makes a few hundred calls, so the log is a new one every
// thousand pairs (its making and freeing timed too): what is measured is
// recording into a log that lives in the cache, as a run's does.
void BM_MonitorEnterExitRecorded(benchmark::State& state) {
    TSyncObjBase monitor;
    uObservation::TThreadRecord& self = uObservation::CurrentThreadRecord();
    auto calls = std::make_unique<uObservation::TCallLog>();
    self.SetCalls(calls.get(), nullptr);
    int pairs = 0;
    for (auto _ : state) {
        monitor.EnterSyncronize();
        monitor.ExitSyncronize();
        if (++pairs == 1000) [[unlikely]] {
            pairs = 0;
            calls = std::make_unique<uObservation::TCallLog>();
            self.SetCalls(calls.get(), nullptr);
        }
    }
    self.SetCalls(nullptr, nullptr);
}

void BM_MonitorEnterExitDetailed(benchmark::State& state) {
    TSyncObjBase monitor;
    uObservation::THistory::SetDetailed(true);
    for (auto _ : state) {
        monitor.EnterSyncronize();
        monitor.ExitSyncronize();
    }
    uObservation::THistory::SetDetailed(false);
}

// --- Recording a place, per blocking transition ---------------------------------

void BM_RecordPlace(benchmark::State& state) {
    for (auto _ : state) uObservation::At(std::source_location::current());
}

void BM_RecordState(benchmark::State& state) {
    for (auto _ : state) {
        uObservation::TStateScope sleeping(uObservation::TState::Sleeping);
        benchmark::ClobberMemory();
    }
}

void BM_RobustRecursiveMutex(benchmark::State& state) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
}

void BM_StdRecursiveMutex(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

// --- Ping-pong: one round trip per iteration ------------------------------------------
// The benchmark's thread hands the turn to a partner and waits until it comes
// back; the partner waits for its turn and hands it back. Both notify all, as
// the scenarios do.

class TTable : public TSyncObjBase {
public:
    int Turn = 0;       // guarded by the monitor: 1 the partner's turn, 0 ours
    bool Stop = false;  // guarded by the monitor
};

void BM_MonitorPingPong(benchmark::State& state) {
    TTable table;
    std::thread partner([&] {
        TSyncScope scope(table);
        for (;;) {
            while (table.Turn != 1 && !table.Stop) table.Wait();
            if (table.Stop) return;
            table.Turn = 0;
            table.NotifyAll();
        }
    });
    for (auto _ : state) {
        TSyncScope scope(table);
        table.Turn = 1;
        table.NotifyAll();
        while (table.Turn != 0) table.Wait();
    }
    {
        TSyncScope scope(table);
        table.Stop = true;
        table.NotifyAll();
    }
    partner.join();
}

void BM_CondVarPingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0;  // guarded by lock
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return turn == 1 || stop; });
            if (stop) return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        turn = 1;
        changed.notify_all();
        changed.wait(guard, [&] { return turn == 0; });
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
    partner.join();
}

// The same round trip through two conditions: each side waits on its own turn
// and wakes the other's with Notify, as a bounded buffer's producer and
// consumer do.
class TTwoTurns : public TSyncObjBase {
public:
    int Turn = 0;       // guarded by the monitor: 1 the partner's turn, 0 ours
    bool Stop = false;  // guarded by the monitor
    TCondition Ours{*this, u"our turn"};
    TCondition Partners{*this, u"partner's turn"};
};

void BM_ConditionPingPong(benchmark::State& state) {
    TTwoTurns table;
    std::thread partner([&] {
        TSyncScope scope(table);
        for (;;) {
            while (table.Turn != 1 && !table.Stop) table.Partners.Wait();
            if (table.Stop) return;
            table.Turn = 0;
            table.Ours.Notify();
        }
    });
    for (auto _ : state) {
        TSyncScope scope(table);
        table.Turn = 1;
        table.Partners.Notify();
        while (table.Turn != 0) table.Ours.Wait();
    }
    {
        TSyncScope scope(table);
        table.Stop = true;
        table.Partners.Notify();
    }
    partner.join();
}

void BM_TwoCondVarsPingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable ours, partners;
    int turn = 0;  // guarded by lock
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock guard(lock);
        for (;;) {
            partners.wait(guard, [&] { return turn == 1 || stop; });
            if (stop) return;
            turn = 0;
            ours.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        turn = 1;
        partners.notify_one();
        ours.wait(guard, [&] { return turn == 0; });
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    partners.notify_one();
    partner.join();
}

// An uncontended bracket on an object that has two conditions.
void BM_ConditionsEnterExit(benchmark::State& state) {
    TTwoTurns table;
    for (auto _ : state) {
        table.EnterSyncronize();
        table.ExitSyncronize();
    }
}

// --- The history's cost per blocking transition -----------------------------------------

void BM_HistoryState(benchmark::State& state) {
    uObservation::THistory& history = uObservation::THistory::Process();
    const auto thread = static_cast<std::uint32_t>(1000000 + state.thread_index());
    std::uint32_t i = 0;
    for (auto _ : state) history.State(thread, uObservation::TState::Sleeping, ++i);
}

void BM_PauseTransitions(benchmark::State& state) {
    for (auto _ : state) {
        uObservation::TStateScope sleeping(uObservation::TState::Sleeping);
        benchmark::ClobberMemory();
    }
}

constexpr int kRepetitions = 5;

BENCHMARK(BM_RobustRecursiveMutex)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StdRecursiveMutex)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_MonitorEnterExit)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_MonitorEnterExitRecorded)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_MonitorEnterExitDetailed)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_HistoryState)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_HistoryState)->Threads(2)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PauseTransitions)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordState)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordPlace)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_CondVarPingPong)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_MonitorPingPong)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConditionsEnterExit)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TwoCondVarsPingPong)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConditionPingPong)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints the table as usual and keeps each benchmark's median times per iteration.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    struct TTimes {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Medians[run.run_name.function_name + (run.threads > 1 ? "/threads:" + std::to_string(run.threads) : "")] = {
                    run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    std::map<std::string, TTimes> Medians;  // same time unit for all (ns)
};

enum class TClock { Cpu, Wall };

void PrintRatio(const std::map<std::string, TMedianReporter::TTimes>& medians, const char* figure,
                const char* anchor, TClock clock, double target /* 0: none */) {
    const auto f = medians.find(figure);
    const auto a = medians.find(anchor);
    if (f == medians.end() || a == medians.end()) return;
    const double ft = clock == TClock::Cpu ? f->second.cpu : f->second.real;
    const double at = clock == TClock::Cpu ? a->second.cpu : a->second.real;
    if (at <= 0) return;
    const double ratio = ft / at;
    std::printf("%-20s %9.1f ns  vs %-23s %9.1f ns  (%s)  ratio %.2f", figure, ft, anchor, at,
                clock == TClock::Cpu ? "cpu " : "wall", ratio);
    if (target > 0) std::printf("  (target <= %.1f: %s)", target, ratio <= target ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedians:\n");
    PrintRatio(reporter.Medians, "BM_MonitorEnterExit", "BM_RobustRecursiveMutex", TClock::Cpu, 2.0);
    PrintRatio(reporter.Medians, "BM_MonitorEnterExitRecorded", "BM_RobustRecursiveMutex", TClock::Cpu, 2.0);
    PrintRatio(reporter.Medians, "BM_MonitorEnterExit", "BM_StdRecursiveMutex", TClock::Cpu, 0);
    PrintRatio(reporter.Medians, "BM_MonitorEnterExitDetailed", "BM_RobustRecursiveMutex", TClock::Cpu, 0);
    PrintRatio(reporter.Medians, "BM_MonitorPingPong", "BM_CondVarPingPong", TClock::Wall, 1.5);
    PrintRatio(reporter.Medians, "BM_ConditionPingPong", "BM_TwoCondVarsPingPong", TClock::Wall, 1.5);
    PrintRatio(reporter.Medians, "BM_ConditionPingPong", "BM_CondVarPingPong", TClock::Wall, 0);
    PrintRatio(reporter.Medians, "BM_ConditionsEnterExit", "BM_MonitorEnterExit", TClock::Cpu, 1.1);
    for (const char* name : {"BM_HistoryState", "BM_HistoryState/threads:2", "BM_PauseTransitions"})
        if (const auto it = reporter.Medians.find(name); it != reporter.Medians.end())
            std::printf("%-26s %9.1f ns  (cpu per event, or per pause; for information)\n", name, it->second.cpu);
    PrintRatio(reporter.Medians, "BM_RecordPlace", "BM_RecordState", TClock::Cpu, 0);
    benchmark::Shutdown();
    return 0;
}
