// A trace saved and opened again, with real runs: a Guarded Suspension run
// and a Worker Thread run (pauses shortened) are saved as the window saves
// them, read back equal to what was saved, added as ended runs with their
// threads' counts, titled apart from the runs made here (their number here
// and their file), and a loaded run replayed gives the original's lines in
// the same order and names the loaded run by the number its title shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "observe/History.h"
#include "observe/Registry.h"
#include "observe/Snapshot.h"
#include "platform/Strings.h"
#include "present/Trace.h"
#include "present/TraceLoad.h"
#include "experiments/Replay.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"

namespace {

using Platform::String;
using RavelinTest::ServeUntil;
using RavelinTest::TLogRecorder;
using uObservation::TRunView;
using uObservation::TState;
using uTraceRuns::TSavedRun;

using trace_open = RavelinTest::TThreadTest;

constexpr std::size_t kGuardedLines = 20;
constexpr std::size_t kWorkerLines = 2 * uWorkerThread::kClients * uWorkerThread::kRequestsPerClient;

TRunView RunView(std::int32_t number) {
    for (const TRunView& run : uObservation::Snapshot().Runs)
        if (run.Number == number) return run;
    ADD_FAILURE() << "no run " << number;
    return {};
}

std::int32_t NewestRun() { return uObservation::Snapshot().Runs.back().Number; }

// Its clients done and its workers waiting on an empty channel, or all ended.
bool WorkerRunOver(std::int32_t number) {
    const TRunView run = RunView(number);
    if (run.Ended) return true;
    for (const auto& thread : run.Threads)
        if (thread.State != TState::Waiting && thread.State != TState::Ended) return false;
    return run.Object.Requests.empty();
}

// The lines a run of `kind` logs from now on, served until it is over.
std::vector<String> LinesOf(TLogRecorder& log, const std::function<void()>& start, std::size_t lines, bool worker) {
    const std::size_t from = log.Count();
    start();
    const std::int32_t run = NewestRun();
    EXPECT_TRUE(ServeUntil([&] {
        return log.Count() >= from + lines && (worker ? WorkerRunOver(run) : RunView(run).Ended);
    }));
    return {log.Lines().begin() + static_cast<std::ptrdiff_t>(from), log.Lines().end()};
}

const TSavedRun* Titled(const std::vector<TSavedRun>& runs, const String& title) {
    const auto it = std::find_if(runs.begin(), runs.end(), [&](const TSavedRun& run) { return run.Title == title; });
    return it == runs.end() ? nullptr : &*it;
}

TEST_F(trace_open, ASavedTraceComesBackAndItsRunsReplayLineForLine) {
    TLogRecorder log;
    const std::vector<String> guarded = LinesOf(log, [] {
        std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
        uGuardedSuspension::Start(queue);
    }, kGuardedLines, false);
    const std::int32_t guardedRun = NewestRun();
    const std::vector<String> worker = LinesOf(log, [] {
        std::shared_ptr<uWorkerThread::TChannel> channel;
        uWorkerThread::Start(channel);
    }, kWorkerLines, true);
    const std::int32_t workerRun = NewestRun();
    ASSERT_EQ(guarded.size(), kGuardedLines);
    ASSERT_EQ(worker.size(), kWorkerLines);

    // Saved as Ctrl+S saves, then opened from the file.
    const std::vector<TSavedRun> saved = uTraceRuns::RunsOf(uObservation::TRegistry::Process());
    const uObservation::THistory& history = uObservation::THistory::Process();
    const std::string path = "/tmp/ravelin-trace-open-test-" + std::to_string(getpid()) + ".json";
    uTrace::SaveTrace(path, uTrace::TraceJson(history.Read(), history.Names(), saved));
    std::vector<TSavedRun> loaded;
    const std::string problem = uTraceLoad::Load(path, loaded);
    std::remove(path.c_str());
    ASSERT_EQ(problem, "");
    // Each run's origin says where it was read from; all else is as saved.
    std::vector<TSavedRun> read = loaded;
    for (TSavedRun& run : read) {
        EXPECT_EQ(run.Origin.LoadedFrom, path);
        run.Origin.LoadedFrom.clear();
    }
    ASSERT_EQ(read, saved);
    const TRunView guardedView = RunView(guardedRun), workerView = RunView(workerRun);
    const TSavedRun* savedWorker = Titled(loaded, workerView.Title);
    ASSERT_NE(savedWorker, nullptr);
    ASSERT_NE(Titled(loaded, guardedView.Title), nullptr);

    // Added, they show as ended runs, each thread with its count, titled by
    // their number here and their file: never as a run made here.
    const std::vector<std::int32_t> numbers = uTraceRuns::AddLoaded(uObservation::TRegistry::Process(), loaded);
    ASSERT_EQ(numbers.size(), loaded.size());
    const String file = Platform::FromUtf8(path.substr(path.rfind('/') + 1));
    std::int32_t loadedGuarded = 0, loadedWorker = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const TRunView view = RunView(numbers[i]);
        EXPECT_TRUE(view.Ended);
        EXPECT_EQ(view.Title, loaded[i].Origin.Pattern + u" " + Platform::IntToStr(numbers[i]) + u" (from " + file + u")");
        if (loaded[i].Title == guardedView.Title) loadedGuarded = numbers[i];
        if (loaded[i].Title == workerView.Title) loadedWorker = numbers[i];
    }
    const TRunView shown = RunView(loadedWorker);
    ASSERT_EQ(shown.Threads.size(), workerView.Threads.size());
    for (std::size_t t = 0; t < shown.Threads.size(); ++t) {
        EXPECT_EQ(shown.Threads[t].Name, workerView.Threads[t].Name);
        EXPECT_EQ(shown.Threads[t].State, TState::Ended);
        EXPECT_EQ(shown.Threads[t].CountKind, workerView.Threads[t].CountKind);
        EXPECT_EQ(shown.Threads[t].Count, workerView.Threads[t].Count);
    }

    // A loaded run replays as its original ran: the same lines, in order.
    for (const auto& [number, lines, isWorker] : {std::tuple{loadedGuarded, guarded, false}, std::tuple{loadedWorker, worker, true}}) {
        std::string why;
        const std::vector<String> again = LinesOf(log, [&, number = number] {
            ASSERT_NE(uReplay::Replay(number, {}, why).Run, 0) << why;
        }, lines.size(), isWorker);
        EXPECT_EQ(again, lines) << "replay of run " << number;
        const String replayTitle = RunView(NewestRun()).Title;
        const String named = u" (replay of " + Platform::IntToStr(number) + u")";
        EXPECT_TRUE(replayTitle.ends_with(named)) << Platform::ToUtf8(replayTitle);
    }
}

}  // namespace
