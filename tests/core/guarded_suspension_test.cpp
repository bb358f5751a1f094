// The Guarded Suspension run: client and server lines byte for byte, pairs
// that overlap without touching each other's requests, a server that waits on
// an empty queue, and who frees the requests.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "monitor/uThreadObj.h"
#include "platform/Event.h"
#include "platform/Strings.h"
#include "platform/Thread.h"
#include "scenarios/uGuardedSuspension.h"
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
using uGuardedSuspension::TClientThread;
using uGuardedSuspension::TRequest;
using uGuardedSuspension::TRequestQueue;
using uGuardedSuspension::TServerThread;

constexpr int kRequests = 10;

using guarded_suspension = RavelinTest::TThreadTest;

String Num(int k) { return Platform::IntToStr(k); }

// Checks the lines of one pair within `lines`: exactly the client's ten
// request lines and the server's ten handling lines, each in order, the
// request of No.k before its handling. Returns how many lines are the pair's.
std::size_t ExpectPairRun(const std::vector<String>& lines, const String& client, const String& server) {
    const String requestPrefix = client + u" requests ";
    const String handlingPrefix = u"\t\t\t\t" + server + u" handles ";
    std::vector<String> requests, handlings;
    std::vector<std::size_t> requestAt, handlingAt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(requestPrefix)) {
            requests.push_back(lines[i]);
            requestAt.push_back(i);
        } else if (lines[i].starts_with(handlingPrefix)) {
            handlings.push_back(lines[i]);
            handlingAt.push_back(i);
        }
    }
    std::vector<String> expectedRequests, expectedHandlings;
    for (int k = 0; k < kRequests; ++k) {
        expectedRequests.push_back(client + u" requests [ Request No." + Num(k) + u" ]");
        expectedHandlings.push_back(u"\t\t\t\t" + server + u" handles [ Request No." + Num(k) + u" ]");
    }
    EXPECT_EQ(requests, expectedRequests);
    EXPECT_EQ(handlings, expectedHandlings);
    if (requestAt.size() == handlingAt.size()) {
        for (std::size_t k = 0; k < requestAt.size(); ++k)
            EXPECT_LT(requestAt[k], handlingAt[k]) << "handled before requested: No." << k;
    }
    return requests.size() + handlings.size();
}

TEST_F(guarded_suspension, ARunLogsExactlyItsTwentyLines) {
    TLogRecorder log;
    std::shared_ptr<TRequestQueue> field;
    uGuardedSuspension::Start(field);
    ASSERT_NE(field, nullptr);

    // Both threads end and let go of the queue; the log is complete then.
    ASSERT_TRUE(ServeUntil([&] { return field.use_count() == 1; })) << log.Count() << " lines so far";
    EXPECT_EQ(ExpectPairRun(log.Lines(), u"A", u"B"), log.Count()) << "a line of another form arrived";
    EXPECT_EQ(log.Count(), 2u * kRequests);
    EXPECT_EQ(field->WaitingCount(), 0u);
}

TEST_F(guarded_suspension, OverlappingRunsEachHandleTheirOwnClientsRequests) {
    TLogRecorder log;
    // Two runs as the window starts them, and between them a pair on a queue
    // of its own whose threads carry other names, so the log tells it apart.
    std::shared_ptr<TRequestQueue> field;
    uGuardedSuspension::Start(field);
    const std::shared_ptr<TRequestQueue> first = field;
    auto other = std::make_shared<TRequestQueue>();
    auto clientEnded = std::make_shared<TSimpleEvent>();
    auto serverEnded = std::make_shared<TSimpleEvent>();
    TThread::Create<TEndWatched<TClientThread>>(clientEnded, other, u"A2");
    TThread::Create<TEndWatched<TServerThread>>(serverEnded, other, u"B2");

    // Start again: the field moves on to a new queue; the running pair keeps its own.
    uGuardedSuspension::Start(field);
    ASSERT_NE(field, first);

    ASSERT_TRUE(ServeUntil([&] { return first.use_count() == 1 && field.use_count() == 1 && other.use_count() == 1; }))
        << log.Count() << " lines so far";
    EXPECT_TRUE(clientEnded->IsSet() && serverEnded->IsSet());
    EXPECT_EQ(ExpectPairRun(log.Lines(), u"A2", u"B2"), 2u * kRequests);
    // The two "A"/"B" runs can't be told apart in the log. Each line must come
    // twice, and every prefix of the log must be a merge of two runs that each
    // keep their order: never more No.k than No.k-1 so far, and never more
    // handlings of No.k than requests of it.
    std::vector<int> requested(kRequests, 0), handled(kRequests, 0);
    std::size_t abLines = 0;
    for (const String& line : log.Lines()) {
        for (int k = 0; k < kRequests; ++k) {
            if (line == u"A requests [ Request No." + Num(k) + u" ]") {
                ++abLines;
                ++requested[k];
                if (k > 0) {
                    EXPECT_LE(requested[k], requested[k - 1]) << "No." << k << " requested before No." << k - 1;
                }
            } else if (line == u"\t\t\t\tB handles [ Request No." + Num(k) + u" ]") {
                ++abLines;
                ++handled[k];
                EXPECT_LE(handled[k], requested[k]) << "No." << k << " handled before requested";
                if (k > 0) {
                    EXPECT_LE(handled[k], handled[k - 1]) << "No." << k << " handled before No." << k - 1;
                }
            }
        }
    }
    EXPECT_EQ(requested, std::vector<int>(kRequests, 2));
    EXPECT_EQ(handled, std::vector<int>(kRequests, 2));
    EXPECT_EQ(log.Count(), 6u * kRequests);
    EXPECT_EQ(abLines + 2u * kRequests, log.Count()) << "a line of another form arrived";
}

// A request that counts its own destruction.
class TCountedRequest : public TRequest {
public:
    TCountedRequest(String strName, std::atomic<int>& freed) : TRequest(std::move(strName)), FFreed(freed) {}
    ~TCountedRequest() override { FFreed.fetch_add(1); }

private:
    std::atomic<int>& FFreed;
};

TEST_F(guarded_suspension, AServerOnAnEmptyQueueWaitsThroughStrayWakeUpsAndHandlesEachLaterPut) {
    TLogRecorder log;
    auto queue = std::make_shared<TRequestQueue>();
    auto ended = std::make_shared<TSimpleEvent>();
    std::atomic<int> freed{0};
    TThread::Create<TEndWatched<TServerThread>>(ended, queue, u"S");

    // Parked: its event is in the queue's waiting list.
    ASSERT_TRUE(ServeUntil([&] { return queue->WaitingCount() == 1; }));
    // Wake-ups with nothing queued: the server must look again and wait on.
    // Taking from the empty queue would raise EListError and end it.
    for (bool all : {true, false, true}) {
        {
            uThreadObj::TSyncScope bracket(*queue);
            if (all)
                queue->NotifyAll();
            else
                queue->Notify();
        }
        ASSERT_TRUE(ServeUntil([&] { return queue->WaitingCount() == 1 || ended->IsSet(); }));
        ASSERT_FALSE(ended->IsSet()) << "the server ended on a wake-up with nothing queued";
    }
    EXPECT_EQ(log.Count(), 0u);

    std::vector<String> expected;
    for (int k = 0; k < kRequests; ++k) {
        // Each put finds the server parked again, waiting for it.
        ASSERT_TRUE(ServeUntil([&] { return queue->WaitingCount() == 1; }));
        EXPECT_EQ(log.Count(), static_cast<std::size_t>(k));
        queue->putRequest(std::make_unique<TCountedRequest>(u"X." + Num(k), freed));
        expected.push_back(u"\t\t\t\tS handles [ Request X." + Num(k) + u" ]");
        ASSERT_TRUE(ServeLines(log, expected.size()));
    }
    ASSERT_TRUE(ServeUntil([&] { return queue.use_count() == 1; }));
    EXPECT_TRUE(ended->IsSet());
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(freed.load(), kRequests) << "a handled request was not freed";
}

TEST_F(guarded_suspension, DestroyingAQueueFreesTheRequestsStillInIt) {
    // Requests are owned by the queue while queued, so they go with it.
    std::atomic<int> freed{0};
    auto queue = std::make_unique<TRequestQueue>();
    for (int k = 0; k < 3; ++k) queue->putRequest(std::make_unique<TCountedRequest>(u"No." + Num(k), freed));
    EXPECT_EQ(freed.load(), 0);
    queue.reset();
    EXPECT_EQ(freed.load(), 3);
}

}  // namespace
