// Logging threads: every line reaches the sink whole, once, on the main thread,
// first come first served; what the sink raises comes back to the sender; a
// body starts only once the most-derived constructor has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Event.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "threads/uThreadBase.h"

namespace {

using Platform::String;
using Platform::TSimpleEvent;
using Platform::TThread;
using RavelinTest::ServeLines;
using RavelinTest::ServeUntil;
using RavelinTest::TEndWatched;
using RavelinTest::TLogRecorder;
using RavelinTest::Eventually;

class ESinkFailed : public Platform::Exception {
public:
    using Exception::Exception;
};

std::shared_ptr<TSimpleEvent> NewEvent() { return std::make_shared<TSimpleEvent>(); }

bool AllSet(const std::vector<std::shared_ptr<TSimpleEvent>>& events) {
    for (const auto& event : events)
        if (!event->IsSet()) return false;
    return true;
}

using thread_base = RavelinTest::TThreadTest;

// Logs its lines in order and ends.
class TLineThread : public uThreadBase::TThreadBase {
protected:
    TLineThread(String strName, std::vector<String> lines) : TThreadBase(std::move(strName)), FLines(std::move(lines)) {}
    void Execute() override {
        for (const String& line : FLines) OutputLog(line);
    }

private:
    const std::vector<String> FLines;
};
using TWatchedLineThread = TEndWatched<TLineThread>;

// Logs numbered lines and counts, after each, that OutputLog has returned.
class TCountingThread : public uThreadBase::TThreadBase {
protected:
    TCountingThread(String strName, int lines, std::atomic<int>& returned)
        : TThreadBase(std::move(strName)), FLines(lines), FReturned(returned) {}
    void Execute() override {
        for (int j = 0; j < FLines; ++j) {
            OutputLog(Name() + u" line " + Platform::IntToStr(j));
            FReturned.fetch_add(1);
        }
    }

private:
    const int FLines;
    std::atomic<int>& FReturned;
};

TEST_F(thread_base, LinesOfManyThreadsArriveWholeOnceEachAndInEachThreadsOrder) {
    constexpr int kThreads = 6;
    constexpr int kLines = 40;
    TLogRecorder log;

    // Which thread and which of its lines each text is.
    std::map<String, std::pair<int, int>> origin;
    for (int i = 0; i < kThreads; ++i)
        for (int j = 0; j < kLines; ++j)
            // Appended in turn rather than as u"T" + ...: g++ 12 at -O3 takes that
            // insert at the front for an overlapping copy (a false -Wrestrict).
            origin[String(u"T").append(Platform::IntToStr(i)).append(u" line ").append(Platform::IntToStr(j))] = {i, j};

    // OutputLog returns only once its line is in: when line j arrives, its
    // sender has returned from exactly j earlier calls.
    std::vector<std::atomic<int>> returned(kThreads);
    int early = 0;
    log.BeforeRecord = [&](const String& line) {
        if (auto it = origin.find(line); it != origin.end() && returned[it->second.first].load() != it->second.second)
            ++early;
    };

    std::vector<std::shared_ptr<TSimpleEvent>> ended;
    for (int i = 0; i < kThreads; ++i) {
        ended.push_back(NewEvent());
        TThread::Create<TEndWatched<TCountingThread>>(ended.back(), u"T" + Platform::IntToStr(i), kLines, returned[i]);
    }
    ASSERT_TRUE(ServeUntil([&] { return AllSet(ended); })) << log.Count() << " lines so far";

    EXPECT_EQ(early, 0) << "a sender went on before its line was in";
    ASSERT_EQ(log.Count(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const String& line : log.Lines()) {
        auto it = origin.find(line);
        ASSERT_NE(it, origin.end()) << "not a whole line: " << Platform::ToUtf8(line);
        auto [thread, number] = it->second;
        EXPECT_EQ(number, next[thread]) << Platform::ToUtf8(line);  // in order, so also exactly once
        next[thread] = number + 1;
    }
}

TEST_F(thread_base, LinesAreServedInTheOrderTheirSendersQueuedThem) {
    constexpr int kThreads = 5;
    TLogRecorder log;
    std::vector<String> expected;
    std::vector<std::shared_ptr<TSimpleEvent>> ended;
    // Each thread starts only once the line of the one before is queued, so
    // the queue order is known; nothing is served meanwhile.
    for (int i = 0; i < kThreads; ++i) {
        expected.push_back(u"\tT" + Platform::IntToStr(i));
        ended.push_back(NewEvent());
        TThread::Create<TWatchedLineThread>(ended.back(), u"T", std::vector<String>{expected.back()});
        ASSERT_TRUE(Eventually([&] { return Platform::PendingSynchronizeCount() == static_cast<std::size_t>(i + 1); }));
    }
    EXPECT_EQ(log.Count(), 0u);

    // One pass serves everything pending then, oldest first.
    EXPECT_TRUE(Platform::CheckSynchronize());
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_TRUE(ServeUntil([&] { return AllSet(ended); }));
}

// Logs "F boom", keeping what OutputLog raises, and would log "F never" after it.
class TFailingThread : public uThreadBase::TThreadBase {
protected:
    explicit TFailingThread(std::shared_ptr<std::exception_ptr> raised) : TThreadBase(u"F"), FRaised(std::move(raised)) {}
    void Execute() override {
        try {
            OutputLog(u"F boom");
        } catch (...) {
            *FRaised = std::current_exception();
            throw;  // ends the body as an unhandled failure would
        }
        OutputLog(u"F never");
    }

private:
    const std::shared_ptr<std::exception_ptr> FRaised;
};

// Logs "G after", waits for F to be gone, then logs "G goes on".
class TGoingOnThread : public uThreadBase::TThreadBase {
protected:
    explicit TGoingOnThread(std::shared_ptr<TSimpleEvent> failedEnded) : TThreadBase(u"G"), FFailedEnded(std::move(failedEnded)) {}
    void Execute() override {
        OutputLog(u"G after");
        if (FFailedEnded->WaitFor(60000) != Platform::TWaitResult::wrSignaled) return;
        OutputLog(u"G goes on");
    }

private:
    const std::shared_ptr<TSimpleEvent> FFailedEnded;
};

struct SinkFailureRow {
    const char* label;
    std::function<void()> raise;
    std::function<void(std::exception_ptr)> check;  // the sender got the same failure
};

TEST_F(thread_base, AFailureInTheSinkIsRaisedInTheSenderWhichEndsWhileOthersGoOn) {
    const SinkFailureRow rows[] = {
        {"system exception", [] { throw ESinkFailed(u"sink refused the line"); },
         [](std::exception_ptr raised) {
             try {
                 std::rethrow_exception(raised);
             } catch (const ESinkFailed& e) {
                 EXPECT_EQ(e.Message(), u"sink refused the line");
             } catch (...) {
                 ADD_FAILURE() << "another type came back";
             }
         }},
        {"standard exception", [] { throw std::runtime_error("out of paper"); },
         [](std::exception_ptr raised) {
             try {
                 std::rethrow_exception(raised);
             } catch (const std::runtime_error& e) {
                 EXPECT_STREQ(e.what(), "out of paper");
             } catch (...) {
                 ADD_FAILURE() << "another type came back";
             }
         }},
    };
    for (const SinkFailureRow& row : rows) {
        SCOPED_TRACE(row.label);
        TLogRecorder log;
        log.BeforeRecord = [&](const String& line) {
            if (line == u"F boom") row.raise();
        };
        auto raised = std::make_shared<std::exception_ptr>();
        auto failedEnded = NewEvent();
        auto goingOnEnded = NewEvent();

        // F's line is queued first and G's right behind it, in one batch.
        TThread::Create<TEndWatched<TFailingThread>>(failedEnded, raised);
        ASSERT_TRUE(Eventually([] { return Platform::PendingSynchronizeCount() == 1; }));
        TThread::Create<TEndWatched<TGoingOnThread>>(goingOnEnded, failedEnded);
        ASSERT_TRUE(Eventually([] { return Platform::PendingSynchronizeCount() == 2; }));

        // The main thread keeps the failure for F and goes on with G's line.
        EXPECT_TRUE(Platform::CheckSynchronize());
        EXPECT_EQ(log.Lines(), std::vector<String>{u"G after"});

        ASSERT_TRUE(ServeUntil([&] { return failedEnded->IsSet() && goingOnEnded->IsSet(); }));
        EXPECT_EQ(log.Lines(), (std::vector<String>{u"G after", u"G goes on"}));
        ASSERT_TRUE(*raised) << "F's OutputLog returned normally";
        row.check(*raised);
    }
}

// Stores a field after the base construction, slowly, and logs it from its body.
class TFieldThread : public uThreadBase::TThreadBase {
protected:
    explicit TFieldThread(String strName) : TThreadBase(std::move(strName)) {
        // A pause before the store only widens the window in which an early
        // start would read the field unset.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FstrField = u"field";
    }
    void Execute() override { OutputLog(Name() + u": " + FstrField + u" / " + Extra()); }
    virtual String Extra() const { return u"base"; }

private:
    String FstrField;
};

// One level further: its own field, read through an override.
class TDeeperFieldThread : public TFieldThread {
protected:
    explicit TDeeperFieldThread(String strName) : TFieldThread(std::move(strName)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FstrExtra = u"deeper field";
    }
    String Extra() const override { return FstrExtra; }

private:
    String FstrExtra;
};

TEST_F(thread_base, TheBodyFindsEveryConstructorsFieldsSet) {
    TLogRecorder log;
    auto shallowEnded = NewEvent();
    auto deepEnded = NewEvent();
    TThread::Create<TEndWatched<TFieldThread>>(shallowEnded, u"one level");
    ASSERT_TRUE(ServeLines(log, 1));
    TThread::Create<TEndWatched<TDeeperFieldThread>>(deepEnded, u"two levels");
    ASSERT_TRUE(ServeLines(log, 2));
    EXPECT_EQ(log.Lines(), (std::vector<String>{u"one level: field / base", u"two levels: field / deeper field"}));
    EXPECT_TRUE(ServeUntil([&] { return shallowEnded->IsSet() && deepEnded->IsSet(); }));
}

TEST_F(thread_base, ALineArrivesExactlyAsSent) {
    const std::vector<String> lines = {
        u"",
        u"\t\t\t\t",
        u"\t\t\t\tB handles [ Request No.0 ]",
        u" requests [\t\tC No.19 ]",
        u"  inner\ttabs  and  spaces  ",
        u"caf\u00e9 \u2713 \U0001D11E",  // accented letter, symbol, a surrogate pair
    };
    TLogRecorder log;
    auto ended = NewEvent();
    TThread::Create<TWatchedLineThread>(ended, u"L", lines);
    ASSERT_TRUE(ServeUntil([&] { return ended->IsSet(); }));
    EXPECT_EQ(log.Lines(), lines);
}

// A thread its creator owns, so that its object can be used after its body.
class TOwnedThread : public uThreadBase::TThreadBase {
protected:
    TOwnedThread() : TThreadBase(u"owned") { SetFreeOnTerminate(false); }
    void Execute() override {}
};

TEST_F(thread_base, OnTheMainThreadTheSinkRunsInPlaceAndItsFailurePassesStraightOut) {
    std::unique_ptr<TOwnedThread> thread(TThread::Create<TOwnedThread>());
    ASSERT_TRUE(thread->WaitFor(60000));
    TLogRecorder log;

    thread->OutputLog(u"in place");
    EXPECT_EQ(log.Lines(), std::vector<String>{u"in place"});
    EXPECT_EQ(Platform::PendingSynchronizeCount(), 0u);

    log.BeforeRecord = [](const String&) { throw ESinkFailed(u"refused"); };
    EXPECT_THROW(thread->OutputLog(u"refused"), ESinkFailed);
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(thread_base, WithNoSinkALineGoesNowhereAndTheSenderGoesOn) {
    uThreadBase::SetLogSink(nullptr);
    auto ended = NewEvent();
    TThread::Create<TWatchedLineThread>(ended, u"N", std::vector<String>{u"first", u"second"});
    EXPECT_TRUE(ServeUntil([&] { return ended->IsSet(); }));
}

}  // namespace
