// Flood: N Worker Thread runs started at once (N clicks on "WorkerThread" in
// one go) at their real pace, the product's own pauses unshortened, in the
// shown window on Qt's offscreen platform. 500 runs are 60,000 lines in about
// ten seconds, from 1,500 client threads and 2,500 workers. Figures, for
// N = 100 and 500:
//  (a) the time from the first click until the last line of the N runs is in
//      the memo, against one run alone in the same process (the median of
//      kAloneRuns runs, one after another, before the flood). Target at
//      N = 500: at most 1.2x;
//  (b) the worst lateness of a 10 ms timer on the main thread while the
//      flood's lines arrive (from the last click on), the time by which one of
//      its intervals overran 10 ms. Target: at most 50 ms. Beside it, the
//      same during the lone runs, when the main thread has next to nothing
//      to do: what the machine's other load and the scheduler cost alone;
//  (c) the main thread's busy share: its processor time over the wall time of
//      the flood, clicks included.
// Every sender waits until its line is in, so a main thread that falls behind
// slows every run down, and (a) shows it. For information, the same flood
// with a log sink that only counts the lines: the delivery path without the
// memo, so the runs' own pace. Even there (a) is above 1: N runs at once last
// as long as the slowest of them, and the slowest of 500 random runs takes
// longer than a typical one.
//
// Pools never end, so each flood leaves its workers parked for good (2,500 at
// N = 500), waking every 100 ms; they would load whatever is measured after
// them. So every repetition runs in a fresh child process of this program
// (`--flood-child RUNS MEMO`), which prints its figures on one line; the
// benchmarks here start the children and report what they print.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/Application.h"
#include "app/mainwindow/ufrmRavelin.h"
#include "bench/BenchReport.h"
#include "threads/uThreadBase.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using ufrmRavelin::frmRavelin;

constexpr int kAloneRuns = 3;
constexpr int kLinesPerRun = 120;  // 3 clients x 20 requests, each a request line and an execution line
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr int kChildLimitMs = 600000;  // only turns a lost line into a failed child
constexpr char kChildFlag[] = "--flood-child";

// --- The child: one case, measured in its own process ------------------------------------

double MainThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts the lines delivered to the window's sink (and appends them to the
// memo unless told not to); ends the loop of Until() at the awaited line.
class TLineCounter {
public:
    explicit TLineCounter(bool memo) {
        uThreadBase::SetLogSink([this, memo](const Platform::String& line) {
            if (memo) frmRavelin->LogLine(line);
            if (++FDelivered == FTarget) {
                FLastLineAt = Clock::now();
                if (FLoop) FLoop->quit();
            }
        });
    }

    // Runs `start`, then the event loop until `lines` more have been
    // delivered; returns the wall time from `start` to the last of them.
    template <class Start>
    Clock::duration Until(std::size_t lines, Start start) {
        FTarget = FDelivered + lines;
        QEventLoop loop;
        FLoop = &loop;
        const Clock::time_point begin = Clock::now();
        start();
        if (FDelivered < FTarget) loop.exec();
        FLoop = nullptr;
        return FLastLineAt - begin;
    }

private:
    std::size_t FDelivered = 0;
    std::size_t FTarget = 0;
    Clock::time_point FLastLineAt;
    QEventLoop* FLoop = nullptr;
};

[[noreturn]] void ChildMain(int argc, char** argv, int runs, bool memo) {
    RavelinApp::TApplication application(argc, argv);
    frmRavelin = new ufrmRavelin::TfrmRavelin;
    frmRavelin->show();
    QCoreApplication::processEvents();
    QTimer::singleShot(kChildLimitMs, [] {
        std::fprintf(stderr, "flood child: lines still missing after %d ms\n", kChildLimitMs);
        std::_Exit(2);
    });
    TLineCounter counter(memo);
    const auto click = [] { frmRavelin->btnWorkerThread->click(); };

    // A 10 ms timer on the main thread; each tick records by how much its
    // interval overran. It also runs during the lone runs, whose worst
    // lateness is what the machine alone costs (other processes, the
    // scheduler), for comparison.
    double worstLate = 0;
    Clock::time_point lastTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTick);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        worstLate = std::max(worstLate, Seconds(now - lastTick - kTick));
        lastTick = now;
    });
    const auto startTicking = [&] {
        worstLate = 0;
        lastTick = Clock::now();
        tick.start();
    };

    std::vector<double> alone;
    startTicking();
    for (int i = 0; i < kAloneRuns; ++i) alone.push_back(Seconds(counter.Until(kLinesPerRun, click)));
    tick.stop();
    std::sort(alone.begin(), alone.end());
    const double worstLateAlone = worstLate;

    // During the flood the timer runs from the last click on: the clicks
    // themselves hold the loop for as long as it takes to start 8 x N threads.
    const double cpuBefore = MainThreadCpuSeconds();
    const Clock::time_point wallBefore = Clock::now();
    const double flood = Seconds(counter.Until(static_cast<std::size_t>(runs) * kLinesPerRun, [&] {
        for (int i = 0; i < runs; ++i) click();
        startTicking();
    }));
    tick.stop();
    const double busy = (MainThreadCpuSeconds() - cpuBefore) / Seconds(Clock::now() - wallBefore);

    std::printf("%.6f %.6f %.6f %.6f %.6f\n", alone[alone.size() / 2], flood, worstLate, busy, worstLateAlone);
    std::fflush(nullptr);
    std::_Exit(0);
}

// --- The parent: benchmarks that run the children ----------------------------------------

struct TChildFigures {
    double Alone = 0, Flood = 0, WorstLate = 0, Busy = 0, WorstLateAlone = 0;
};

// Runs this program as a child for one case; false when it failed.
bool RunChild(int runs, bool memo, TChildFigures& out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::string runsArg = std::to_string(runs), memoArg = memo ? "1" : "0";
    std::string self = "bench_flood", flag = kChildFlag;
    char* args[] = {self.data(), flag.data(), runsArg.data(), memoArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR) break;
        }
    }
    close(pipeFds[0]);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf", &out.Alone, &out.Flood, &out.WorstLate, &out.Busy,
                       &out.WorstLateAlone) == 5;
}

void BM_Flood(benchmark::State& state) {
    const auto runs = static_cast<int>(state.range(0));
    const bool memo = state.range(1) != 0;
    TChildFigures f;
    for (auto _ : state) {
        if (!RunChild(runs, memo, f)) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(f.Flood);
    }
    state.counters["alone_ms"] = f.Alone * 1e3;
    state.counters["ratio"] = f.Flood / f.Alone;
    state.counters["late_ms"] = f.WorstLate * 1e3;
    state.counters["late_alone_ms"] = f.WorstLateAlone * 1e3;
    state.counters["busy_pct"] = f.Busy * 100;
}

constexpr int kRepetitions = 3;

BENCHMARK(BM_Flood)->ArgNames({"runs", "memo"})->Args({100, 1})->Args({500, 1})->Args({500, 0})->Iterations(1)
    ->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond)->DisplayAggregatesOnly(true);

void PrintRatios(const RavelinBench::TMedianReporter& reporter) {
    std::printf("\nMedians of %d children (wall time; ratio: the median of each child's flood over its lone run):\n",
                kRepetitions);
    for (const char* runs : {"100", "500"}) {
        for (const char* memo : {"1", "0"}) {
            const auto* m = reporter.Find(std::string("BM_Flood/runs:") + runs + "/memo:" + memo);
            if (!m) continue;
            const bool shown = *memo == '1';
            const std::string figure = std::string(shown ? "flood of " : "counted only, ") + runs + " runs, last line";
            const double flood = m->RealNs / 1e6, alone = m->Counters.at("alone_ms"), ratio = m->Counters.at("ratio");
            if (shown && std::string(runs) == "500")
                RavelinBench::PrintRatio(figure.c_str(), flood, "one run alone", alone, "ms", ratio, "<= 1.20",
                                         ratio <= 1.2);
            else
                std::printf("%-34s %12.2f %-9s vs %-34s %12.2f %-9s ratio %6.2f  (for information)\n", figure.c_str(),
                            flood, "ms", "one run alone", alone, "ms", ratio);
            const double late = m->Counters.at("late_ms"), lateAlone = m->Counters.at("late_alone_ms");
            std::printf("%-34s %12.2f %-9s vs %-34s %12.2f %-9s target <= 50 ms: %s%s\n",
                        (std::string("  worst lateness of a ") + std::to_string(kTick.count()) + " ms timer").c_str(),
                        late, "ms", "the same during the lone runs", lateAlone, "ms", late <= 50 ? "met" : "NOT MET",
                        shown ? "" : " (for information)");
            std::printf("%-34s %12.1f %%\n", "  main thread busy", m->Counters.at("busy_pct"));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) ChildMain(argc, argv, std::atoi(argv[2]), argv[3][0] == '1');
    RavelinBench::RunAndExit(argc, argv, &PrintRatios);
}
