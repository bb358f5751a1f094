// The Worker Thread run: request and execution lines byte for byte, the ring's
// bound and order, clients held back by a full ring, execution only on a
// logging thread, and a worker asked to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "monitor/uThreadObj.h"
#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"
#include "platform/Thread.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"

namespace {

using Platform::String;
using Platform::TSimpleEvent;
using Platform::TThread;
using RavelinTest::ServeLines;
using RavelinTest::ServeUntil;
using RavelinTest::TEndWatched;
using RavelinTest::TLogRecorder;
using uWorkerThread::TChannel;
using uWorkerThread::TRequest;

constexpr int kClients = 3;
constexpr int kRequestsPerClient = 20;
constexpr int kWorkers = 5;
const String kClientNames[kClients] = {u"A", u"\tB", u"\t\tC"};

using worker_thread = RavelinTest::TThreadTest;

String Num(int k) { return Platform::IntToStr(k); }

String RequestLine(int client, int k) { return u" requests [" + kClientNames[client] + u" No." + Num(k) + u" ]"; }

String ExecutionLine(int worker, int client, int k) {
    return u"\t\t\t\t\tWorker-" + Num(worker) + u" executes [" + kClientNames[client] + u" No." + Num(k) + u" ]";
}

std::shared_ptr<TSimpleEvent> NewEvent() { return std::make_shared<TSimpleEvent>(); }

TEST_F(worker_thread, ARunLogsSixtyRequestLinesAndSixtyExecutionLines) {
    TLogRecorder log;
    std::shared_ptr<TChannel> field;
    uWorkerThread::Start(field);
    ASSERT_NE(field, nullptr);

    // The clients end and let go of the channel; its five workers keep it and
    // park in it once the last request has been executed.
    ASSERT_TRUE(ServeUntil([&] {
        return field.use_count() == 1 + kWorkers && field->WaitingCount() == kWorkers && field->Count() == 0;
    })) << log.Count() << " lines so far";

    struct Origin {
        bool execution;
        int client, k;
    };
    std::map<String, Origin> origin;
    for (int c = 0; c < kClients; ++c)
        for (int k = 0; k < kRequestsPerClient; ++k) {
            origin[RequestLine(c, k)] = {false, c, k};
            for (int w = 0; w < kWorkers; ++w) origin[ExecutionLine(w, c, k)] = {true, c, k};
        }
    // For each client and number: where its request line and its execution line arrived.
    std::vector<std::vector<std::vector<std::size_t>>> requestAt(kClients, std::vector<std::vector<std::size_t>>(kRequestsPerClient));
    auto executionAt = requestAt;
    std::vector<int> nextRequest(kClients, 0);
    for (std::size_t i = 0; i < log.Count(); ++i) {
        const String& line = log.Lines()[i];
        auto it = origin.find(line);
        ASSERT_NE(it, origin.end()) << "a line of another form: " << Platform::ToUtf8(line);
        const Origin& o = it->second;
        if (o.execution) {
            executionAt[o.client][o.k].push_back(i);
        } else {
            requestAt[o.client][o.k].push_back(i);
            EXPECT_EQ(o.k, nextRequest[o.client]) << Platform::ToUtf8(line);  // No.0 to No.19 in order
            nextRequest[o.client] = o.k + 1;
        }
    }
    for (int c = 0; c < kClients; ++c)
        for (int k = 0; k < kRequestsPerClient; ++k) {
            SCOPED_TRACE(Platform::ToUtf8(RequestLine(c, k)));
            ASSERT_EQ(requestAt[c][k].size(), 1u);
            ASSERT_EQ(executionAt[c][k].size(), 1u) << "executed other than once";
            EXPECT_LT(requestAt[c][k][0], executionAt[c][k][0]);
        }
    EXPECT_EQ(log.Count(), 2u * kClients * kRequestsPerClient);
}

TEST_F(worker_thread, ClientsWaitWhileTheRingIsFullAndEachClientsRequestsLeaveInOrder) {
    TLogRecorder log;
    // No workers: the test takes the requests itself.
    auto channel = TChannel::Create(0);
    std::vector<std::shared_ptr<TSimpleEvent>> ended;
    for (const String& name : kClientNames) {
        ended.push_back(NewEvent());
        TThread::Create<TEndWatched<uWorkerThread::TClientThread>>(ended.back(), name, channel);
    }

    // Quiet: every client that has not ended waits in the channel's monitor.
    // Nothing moves then until the test takes a request.
    const auto quiet = [&] {
        const std::size_t waiting = channel->WaitingCount();
        return waiting == static_cast<std::size_t>(std::count_if(ended.begin(), ended.end(), [](auto& e) { return !e->IsSet(); }));
    };

    // First the ring fills up and all three wait, each having logged the
    // request it cannot put: 5 + 3 lines.
    ASSERT_TRUE(ServeUntil(quiet));
    EXPECT_EQ(channel->WaitingCount(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(channel->Count(), TChannel::kCapacity);
    EXPECT_EQ(log.Count(), static_cast<std::size_t>(TChannel::kCapacity + kClients));

    // Each take wakes every waiting client, and exactly one of them may put:
    // once quiet again, a client still waits only if the ring is full, and the
    // ring never holds more than five.
    std::vector<int> next(kClients, 0);
    for (int n = 0; n < kClients * kRequestsPerClient; ++n) {
        ASSERT_TRUE(ServeUntil(quiet)) << n << " taken";
        const std::int32_t held = channel->Count();
        if (channel->WaitingCount() > 0) {
            ASSERT_EQ(held, TChannel::kCapacity) << n << " taken";
        } else {
            ASSERT_TRUE(held > 0 && held <= TChannel::kCapacity) << held << " held, " << n << " taken";
        }
        // Only this thread takes, and the ring is not empty: this does not wait.
        const std::unique_ptr<TRequest> request = channel->takeRequest();
        const auto client = std::find(std::begin(kClientNames), std::end(kClientNames), request->Name()) - std::begin(kClientNames);
        ASSERT_LT(client, kClients) << Platform::ToUtf8(request->asString());
        EXPECT_EQ(request->asString(), u"[" + kClientNames[client] + u" No." + Num(next[client]) + u" ]");
        ++next[client];
    }
    EXPECT_EQ(next, std::vector<int>(kClients, kRequestsPerClient));

    ASSERT_TRUE(ServeUntil([&] {
        return channel.use_count() == 1 && std::all_of(ended.begin(), ended.end(), [](auto& e) { return e->IsSet(); });
    }));
    EXPECT_EQ(channel->Count(), 0);
    EXPECT_EQ(log.Count(), static_cast<std::size_t>(kClients * kRequestsPerClient));
}

TEST_F(worker_thread, TheRingGivesRequestsBackInTheOrderTheyEnteredAcrossClientsAndWrapAround) {
    // On the test thread alone, checked against a plain queue: puts only when
    // there is room and takes only when there is something, so nothing waits.
    auto channel = TChannel::Create(0);
    std::deque<String> model;
    std::mt19937 random(20240611);
    std::vector<int> numbers(kClients, 0);
    int timesFull = 0;
    for (int step = 0; step < 400; ++step) {
        const bool put = model.empty() || (model.size() < TChannel::kCapacity && random() % 2 == 0);
        if (put) {
            const auto client = static_cast<int>(random() % kClients);
            auto request = std::make_unique<TRequest>(kClientNames[client], numbers[client]++);
            model.push_back(request->asString());
            channel->putRequest(std::move(request));
            if (model.size() == TChannel::kCapacity) ++timesFull;
        } else {
            const std::unique_ptr<TRequest> request = channel->takeRequest();
            ASSERT_EQ(request->asString(), model.front()) << "step " << step;
            model.pop_front();
        }
        ASSERT_EQ(channel->Count(), static_cast<std::int32_t>(model.size())) << "step " << step;
    }
    EXPECT_GT(timesFull, 0) << "the script never filled the ring";
}

enum class TOutcome { Returned, InvalidCast, Other };

TOutcome ExecuteHere(const TRequest& request) {
    try {
        request.Execute();
        return TOutcome::Returned;
    } catch (const Platform::EInvalidCast&) {
        return TOutcome::InvalidCast;
    } catch (...) {
        return TOutcome::Other;
    }
}

// A thread of the platform's class that is not a logging thread.
class TPlainThread : public TThread {
protected:
    TPlainThread(const TRequest& request, std::atomic<TOutcome>& outcome) : FRequest(request), FOutcome(outcome) {}
    void Execute() override { FOutcome = ExecuteHere(FRequest); }

private:
    const TRequest& FRequest;
    std::atomic<TOutcome>& FOutcome;
};

// A logging thread that is not a worker: executing is fine there.
class TProbeThread : public uThreadBase::TThreadBase {
protected:
    TProbeThread(const TRequest& request, std::atomic<TOutcome>& outcome)
        : TThreadBase(u"Probe"), FRequest(request), FOutcome(outcome) {}
    void Execute() override { FOutcome = ExecuteHere(FRequest); }

private:
    const TRequest& FRequest;
    std::atomic<TOutcome>& FOutcome;
};

TEST_F(worker_thread, ExecutingARequestNeedsALoggingThread) {
    TLogRecorder log;
    const auto request = std::make_shared<const TRequest>(u"\t\tC", 7);
    struct Row {
        const char* where;
        std::function<TOutcome()> run;  // executes `request` there and waits for it
        TOutcome expected;
    };
    const Row rows[] = {
        {"main thread", [&] { return ExecuteHere(*request); }, TOutcome::InvalidCast},
        {"std::thread",
         [&] {
             // Shared with the thread, which is left behind if it hangs.
             struct TShared {
                 std::atomic<TOutcome> outcome{TOutcome::Other};
                 TSimpleEvent done;
             };
             auto shared = std::make_shared<TShared>();
             std::thread foreign([shared, request] {
                 shared->outcome = ExecuteHere(*request);
                 shared->done.SetEvent();
             });
             const bool finished = ServeUntil([&] { return shared->done.IsSet(); });
             EXPECT_TRUE(finished);
             if (finished)
                 foreign.join();
             else
                 foreign.detach();
             return shared->outcome.load();
         },
         TOutcome::InvalidCast},
        {"platform thread",
         [&] {
             std::atomic<TOutcome> outcome{TOutcome::Other};
             std::unique_ptr<TPlainThread> thread(TThread::Create<TPlainThread>(*request, outcome));
             EXPECT_TRUE(ServeUntil([&] { return thread->WaitFor(0); }));
             return outcome.load();
         },
         TOutcome::InvalidCast},
        {"logging thread",
         [&] {
             std::atomic<TOutcome> outcome{TOutcome::Other};
             auto ended = NewEvent();
             TThread::Create<TEndWatched<TProbeThread>>(ended, *request, outcome);
             EXPECT_TRUE(ServeUntil([&] { return ended->IsSet(); }));
             return outcome.load();
         },
         TOutcome::Returned},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(row.run(), row.expected);
    }
    // Only the logging thread logged, with its own name.
    EXPECT_EQ(log.Lines(), std::vector<String>{u"\t\t\t\t\tProbe executes [\t\tC No.7 ]"});
}

// A request that counts its own destruction.
class TCountedRequest : public TRequest {
public:
    TCountedRequest(String strName, std::int32_t iNumber, std::atomic<int>& freed)
        : TRequest(std::move(strName), iNumber), FFreed(freed) {}
    ~TCountedRequest() override { FFreed.fetch_add(1); }

private:
    std::atomic<int>& FFreed;
};

TEST_F(worker_thread, AWorkerAskedToStopAroundATakeExecutesNothingMore) {
    TLogRecorder log;
    auto channel = TChannel::Create(0);
    auto ended = NewEvent();
    std::atomic<int> freed{0};
    auto* worker = TThread::Create<TEndWatched<uWorkerThread::TWorkerThread>>(ended, u"W", channel);
    ASSERT_TRUE(ServeUntil([&] { return channel->WaitingCount() == 1; }));
    {
        // Holding the monitor keeps the worker from leaving Wait: woken by the
        // put, it blocks taking the monitor back, so it is still there when
        // it is asked to terminate.
        uThreadObj::TSyncScope bracket(*channel);
        channel->putRequest(std::make_unique<TCountedRequest>(u"A", 0, freed));
        // Widens the window in which the woken worker gets past its last look
        // at the flag inside Wait and so takes the request before it looks
        // again. If it loses that race it leaves Wait by EInterrupt instead,
        // without taking: as valid, and checked below too.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        worker->Terminate();
    }
    ASSERT_TRUE(ServeUntil([&] { return ended->IsSet() && channel.use_count() == 1; }));
    EXPECT_EQ(log.Count(), 0u) << "a terminated worker executed a request";
    const std::int32_t left = channel->Count();
    if (left == 0) {
        EXPECT_EQ(freed.load(), 1) << "the dropped request was not freed";
    } else {
        EXPECT_EQ(left, 1);
        EXPECT_EQ(freed.load(), 0);
        std::printf("[ note ] the worker left Wait by EInterrupt before taking\n");
    }
    channel.reset();
    EXPECT_EQ(freed.load(), 1);
}

}  // namespace
