// Load and fault storms: many overlapping runs (watched all along by a
// thread that takes snapshots for the live view), terminate storms on a plain
// monitor, and threads that die holding one. Each case asserts only what must
// hold however the threads interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "monitor/uThreadObj.h"
#include "observe/History.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "platform/Event.h"
#include "platform/Random.h"
#include "platform/Thread.h"
#include "scenarios/uGuardedSuspension.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "present/Words.h"

namespace {

using Platform::String;
using Platform::TThread;
using Platform::TWaitResult;
using uThreadObj::EInterrupt;
using uThreadObj::TSyncObjBase;
using uThreadObj::TSyncScope;

constexpr auto kLimit = std::chrono::seconds(100);

// Storms run long under the sanitizers: the watchdog gives them more time
// than any wait inside them, and less than the runner's limit.
class ShortPauses : public RavelinTest::TThreadTest {
protected:
    ShortPauses() : TThreadTest(std::chrono::seconds(110)) {}
};

// Positions of each distinct line, in arrival order.
std::map<String, std::vector<std::size_t>> Positions(const std::vector<String>& lines) {
    std::map<String, std::vector<std::size_t>> at;
    for (std::size_t i = 0; i < lines.size(); ++i) at[lines[i]].push_back(i);
    return at;
}

// With `runs` identical runs, line `later` must follow line `earlier` in every
// run. Runs can't be told apart in the log, but if each run's `later` comes
// after its `earlier`, then the i-th `later` overall comes after the i-th
// `earlier` overall, for every i.
void ExpectAfterInEveryRun(const std::map<String, std::vector<std::size_t>>& at, const String& earlier,
                           const String& later, std::size_t runs) {
    const auto& first = at.at(earlier);
    const auto& second = at.at(later);
    ASSERT_EQ(first.size(), runs) << Platform::ToUtf8(earlier);
    ASSERT_EQ(second.size(), runs) << Platform::ToUtf8(later);
    for (std::size_t i = 0; i < runs; ++i)
        EXPECT_LT(first[i], second[i]) << Platform::ToUtf8(earlier) << " / " << Platform::ToUtf8(later);
}

String Num(int k) { return Platform::IntToStr(k); }

// Takes snapshots one after another on its own thread for as long as it
// lives (reading the history along too), and checks each for torn state: in every run, a monitor's holder is
// neither waiting nor entering, nobody is listed twice, each thread's state
// agrees with its monitor's lists, a ring holds at most five requests, a
// queue's requests are its client's in order, and no count goes back.
class TSnapshotWatcher {
public:
    TSnapshotWatcher() : FThread([this] { Watch(); }) {}
    ~TSnapshotWatcher() { Stop(); }

    // Stops watching; returns the first fault seen, or "".
    std::string Stop() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        return FFault;
    }
    int Snapshots() const { return FSnapshots; }

private:
    // Reads the history along as the timeline does, from where it stopped:
    // every event new, each thread's states in time order.
    void Watch() {
        std::uint64_t next = uObservation::THistory::Process().Written();
        std::map<std::uint32_t, std::int64_t> lastState;
        while (!FStop && FFault.empty()) {
            Check(uObservation::Snapshot());
            ++FSnapshots;
            const uObservation::THistoryReading reading = uObservation::THistory::Process().Read(next);
            for (const auto& e : reading.Events) {
                if (e.Index < next) FFault = "the history gave an event twice";
                if (e.Kind != uObservation::THistoryEvent::TKind::State) continue;
                auto [last, fresh] = lastState.emplace(e.Thread, e.TimeNs);
                if (!fresh && e.TimeNs < last->second) FFault = "a thread's states went back in time";
                last->second = e.TimeNs;
            }
            next = reading.Next;
        }
    }

    void Fail(const uObservation::TRunView& run, const std::string& what) {
        if (FFault.empty()) FFault = Platform::ToUtf8(run.Title) + ": " + what;
    }

    void Check(const uObservation::TSnapshot& snapshot) {
        using uObservation::TState;
        for (const auto& run : snapshot.Runs) {
            auto& last = FCounts[run.Number];
            if (run.Ended) {
                FEnded.insert(run.Number);
            } else if (FEnded.count(run.Number) != 0) {
                Fail(run, "unfolded after folding");
            }
            for (std::size_t t = 0; t < run.Threads.size(); ++t) {
                if (last.size() <= t) last.resize(t + 1, 0);
                if (run.Threads[t].Count < last[t]) Fail(run, "a count went back");
                last[t] = run.Threads[t].Count;
            }
            if (run.Ended || !run.HasObject) continue;
            const auto& object = run.Object;
            const auto count = [](const std::vector<String>& names, const String& name) {
                return std::count(names.begin(), names.end(), name);
            };
            if (!object.Holder.empty()) {
                if (count(object.Waiting, object.Holder) != 0) Fail(run, "the holder is waiting");
                if (count(object.Entering, object.Holder) != 0) Fail(run, "the holder is entering");
                if (object.Depth != 1) Fail(run, "held at depth " + std::to_string(object.Depth));
            }
            for (const String& name : object.Waiting) {
                if (count(object.Waiting, name) != 1) Fail(run, "listed twice");
                if (count(object.Entering, name) != 0) Fail(run, "waiting and entering");
            }
            for (const auto& thread : run.Threads) {
                const bool holds = thread.Name == object.Holder;
                const bool listed = count(object.Waiting, thread.Name) != 0;
                const bool entering = count(object.Entering, thread.Name) != 0;
                if ((thread.State == TState::Holding) != holds || (thread.State == TState::Waiting) != listed ||
                    (thread.State == TState::Entering) != entering)
                    Fail(run, Platform::ToUtf8(thread.Name) + " shown " + Platform::ToUtf8(uWords::StateWord(thread.State)) +
                                  " against its monitor");
            }
            if (object.Kind == u"channel") {
                if (object.Requests.size() > 5) Fail(run, "more than five in the ring");
            } else {
                for (std::size_t i = 1; i < object.Requests.size(); ++i)
                    if (object.Requests[i - 1] >= object.Requests[i]) Fail(run, "queue out of order");
            }
        }
    }

    std::atomic<bool> FStop{false};
    std::string FFault;  // written by the watching thread, read after it is joined
    int FSnapshots = 0;  // likewise
    std::map<std::int32_t, std::vector<std::int32_t>> FCounts;
    std::set<std::int32_t> FEnded;
    std::thread FThread;  // last: starts once the fields above exist
};

TEST_F(ShortPauses, FiftyRunsOfEachPatternTogetherLoseReorderAndDuplicateNothing) {
    constexpr std::size_t kRuns = 50;
    constexpr int kRounds = 2;
    const String clients[] = {u"A", u"\tB", u"\t\tC"};

    for (int round = 0; round < kRounds; ++round) {
        RavelinTest::TLogRecorder log;
        TSnapshotWatcher watcher;
        std::vector<std::shared_ptr<uGuardedSuspension::TRequestQueue>> queues(kRuns);
        std::vector<std::shared_ptr<uWorkerThread::TChannel>> channels(kRuns);
        for (std::size_t r = 0; r < kRuns; ++r) {
            uGuardedSuspension::Start(queues[r]);
            uWorkerThread::Start(channels[r]);
        }

        const std::size_t expected = kRuns * (20 + 120);
        std::int32_t fullest = 0;
        ASSERT_TRUE(RavelinTest::ServeUntil(
            [&] {
                for (auto& channel : channels) fullest = std::max(fullest, channel->Count());
                return log.Count() >= expected;
            },
            kLimit))
            << "only " << log.Count() << " of " << expected << " lines arrived";
        EXPECT_LE(fullest, uWorkerThread::TChannel::kCapacity);

        // Nothing more comes: every line arrived exactly once.
        EXPECT_EQ(log.Count(), expected);
        const auto at = Positions(log.Lines());
        std::size_t distinct = 0;
        for (int k = 0; k < 10; ++k) {
            const String request = u"A requests [ Request No." + Num(k) + u" ]";
            const String handling = u"\t\t\t\tB handles [ Request No." + Num(k) + u" ]";
            ExpectAfterInEveryRun(at, request, handling, kRuns);
            if (k > 0) {
                ExpectAfterInEveryRun(at, u"A requests [ Request No." + Num(k - 1) + u" ]", request, kRuns);
                ExpectAfterInEveryRun(at, u"\t\t\t\tB handles [ Request No." + Num(k - 1) + u" ]", handling, kRuns);
            }
            distinct += 2;
        }
        for (const String& client : clients) {
            for (int k = 0; k < 20; ++k) {
                const String request = u" requests [" + client + u" No." + Num(k) + u" ]";
                ASSERT_EQ(at.count(request), 1u);
                EXPECT_EQ(at.at(request).size(), kRuns);
                if (k > 0) ExpectAfterInEveryRun(at, u" requests [" + client + u" No." + Num(k - 1) + u" ]", request, kRuns);
                ++distinct;
                // The executions of this request, by whichever workers, each after a request line.
                std::vector<std::size_t> executions;
                for (int w = 0; w < 5; ++w) {
                    const String line = u"\t\t\t\t\tWorker-" + Num(w) + u" executes [" + client + u" No." + Num(k) + u" ]";
                    if (auto it = at.find(line); it != at.end()) {
                        executions.insert(executions.end(), it->second.begin(), it->second.end());
                        ++distinct;
                    }
                }
                std::sort(executions.begin(), executions.end());
                ASSERT_EQ(executions.size(), kRuns);
                for (std::size_t i = 0; i < kRuns; ++i) EXPECT_LT(at.at(request)[i], executions[i]);
            }
        }
        EXPECT_EQ(distinct, at.size()) << "a line of an unexpected form arrived";

        // The pairs end and let go of their queues; each queue's waiting list is empty.
        ASSERT_TRUE(RavelinTest::ServeUntil(
            [&] {
                for (auto& queue : queues)
                    if (queue.use_count() != 1) return false;
                return true;
            },
            kLimit));
        for (auto& queue : queues) EXPECT_EQ(queue->WaitingCount(), 0u);
        // Every channel ends empty, its five workers parked in its monitor.
        ASSERT_TRUE(RavelinTest::ServeUntil(
            [&] {
                for (auto& channel : channels)
                    if (channel->WaitingCount() != 5 || channel->Count() != 0) return false;
                return true;
            },
            kLimit));
        const std::string fault = watcher.Stop();
        EXPECT_EQ(fault, "");
        EXPECT_GT(watcher.Snapshots(), 0);
    }
}

// A waiter on a plain monitor: enters at `depth`, waits for a ticket, takes it.
struct TTicketMonitor : TSyncObjBase {
    int tickets = 0;  // guarded by the monitor
};

class TTicketWaiter : public TThread {
public:
    enum class TOutcome { Running, TookTicket, Interrupted, WrongDepth, OtherError };
    std::atomic<TOutcome> Outcome{TOutcome::Running};

protected:
    TTicketWaiter(TTicketMonitor& monitor, int depth, Platform::TSimpleEvent& parked, std::atomic<int>& parkedCount,
                  int total)
        : FMonitor(monitor), FDepth(depth), FParked(parked), FParkedCount(parkedCount), FTotal(total) {}

    void Execute() override {
        try {
            TSyncScope outer(FMonitor);
            std::unique_ptr<TSyncScope> inner;
            if (FDepth == 2) inner = std::make_unique<TSyncScope>(FMonitor);
            if (++FParkedCount == FTotal) FParked.SetEvent();
            try {
                while (FMonitor.tickets == 0) FMonitor.Wait();
                --FMonitor.tickets;
                Outcome = TOutcome::TookTicket;
            } catch (const EInterrupt&) {
                // Held again at the depth it had before Wait, so the brackets unwind as usual.
                Outcome = uThreadObj::LockCount() == FDepth ? TOutcome::Interrupted : TOutcome::WrongDepth;
            }
        } catch (...) {
            Outcome = TOutcome::OtherError;
        }
    }

private:
    TTicketMonitor& FMonitor;
    const int FDepth;
    Platform::TSimpleEvent& FParked;
    std::atomic<int>& FParkedCount;
    const int FTotal;
};

TEST_F(ShortPauses, TerminateStormWakesEveryOtherWaiterAndInterruptedOnesKeepTheirDepth) {
    struct Row {
        int waiters, terminated;
    };
    for (const Row row : {Row{8, 3}, Row{16, 8}, Row{12, 11}}) {
        SCOPED_TRACE(testing::Message() << row.waiters << " waiters, " << row.terminated << " terminated");
        TTicketMonitor monitor;
        Platform::TSimpleEvent parked;
        std::atomic<int> parkedCount{0};
        std::vector<TTicketWaiter*> threads;
        for (int i = 0; i < row.waiters; ++i)
            threads.push_back(TThread::Create<TTicketWaiter>(monitor, 1 + i % 2, parked, parkedCount, row.waiters));
        ASSERT_EQ(parked.WaitFor(30000), TWaitResult::wrSignaled);
        // All have registered once they are all listed (each registers before releasing).
        ASSERT_TRUE(RavelinTest::Eventually(
            [&] { return monitor.WaitingCount() == static_cast<std::size_t>(row.waiters); }));

        // Terminate k while n-k single notifications go out from another thread.
        std::thread notifier([&] {
            for (int i = 0; i < row.waiters - row.terminated; ++i) {
                TSyncScope bracket(monitor);
                ++monitor.tickets;
                monitor.Notify();
            }
        });
        for (int i = 0; i < row.terminated; ++i) threads[static_cast<std::size_t>(i * row.waiters / row.terminated)]->Terminate();
        notifier.join();

        // A terminated waiter may have taken a ticket before it looked at its
        // flag; top up for each such one so the others can still be served.
        for (auto* t : threads) {
            if (!t->Terminated()) continue;
            ASSERT_TRUE(t->WaitFor(30000));
            if (t->Outcome == TTicketWaiter::TOutcome::TookTicket) {
                TSyncScope bracket(monitor);
                ++monitor.tickets;
                monitor.Notify();
            }
        }
        for (auto* t : threads) {
            ASSERT_TRUE(t->WaitFor(30000)) << "a waiter was never woken";
            const auto outcome = t->Outcome.load();
            if (t->Terminated())
                EXPECT_TRUE(outcome == TTicketWaiter::TOutcome::Interrupted ||
                            outcome == TTicketWaiter::TOutcome::TookTicket);
            else
                EXPECT_EQ(outcome, TTicketWaiter::TOutcome::TookTicket);
        }
        EXPECT_EQ(monitor.WaitingCount(), 0u);
        EXPECT_EQ(monitor.tickets, 0);
        for (auto* t : threads) delete t;
    }
}

TEST_F(ShortPauses, ThreadsDyingInsideAMonitorAtRandomDepthsNeverHangLaterEntries) {
    TSyncObjBase monitor;
    constexpr int kDying = 12;
    constexpr int kWorkers = 3;
    constexpr int kEntriesPerWorker = 300;
    std::atomic<int> abandonedReports{0};
    std::atomic<int> unexpected{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kEntriesPerWorker; ++i) {
                try {
                    TSyncScope bracket(monitor);
                } catch (const uThreadObj::EWaitFor& e) {
                    if (e.Message() == u"2") ++abandonedReports;
                    else ++unexpected;
                } catch (...) {
                    ++unexpected;
                }
            }
        });
    }
    for (int d = 0; d < kDying; ++d) {
        // Enters 1 to 3 times and ends without exiting.
        std::thread([&, depth = 1 + Platform::Random(3)] {
            try {
                for (int i = 0; i < depth; ++i) monitor.EnterSyncronize();
            } catch (const uThreadObj::EWaitFor&) {
                ++abandonedReports;  // it met an earlier abandonment itself
            }
        }).join();
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_GE(abandonedReports, 1);
    // The monitor is free and usable afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TSyncScope bracket(monitor);
            EXPECT_EQ(uThreadObj::LockCount(), 1);
            break;
        } catch (const uThreadObj::EWaitFor& e) {
            EXPECT_EQ(e.Message(), u"2");
        }
    }
    EXPECT_EQ(uThreadObj::LockCount(), 0);
}

}  // namespace
