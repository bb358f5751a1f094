// The history as the timeline and a saved trace read it: a Guarded
// Suspension run, held at the moment its server parks, whose wake-ups,
// states and log lines must match what happened; each way out of a wait
// recorded as a wake-up by whoever made it; and a small ring flooded by
// writers while a reader reads along, which must stay bounded and never
// hand out a torn event; and a slot written over just as it is copied, which
// the reader must drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor/uThreadObj.h"
#include "observe/History.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "platform/Strings.h"
#include "scenarios/uGuardedSuspension.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"

namespace {

using Platform::String;
using uObservation::THistory;
using uObservation::THistoryEvent;
using uObservation::TState;
using uObservation::TWakeCall;
using TKind = THistoryEvent::TKind;

class history : public RavelinTest::TThreadTest {};

// The run titled `title` in the history's names, its threads by name and its object.
struct TRunNames {
    std::uint32_t Key = 0;
    std::map<String, std::uint32_t> Threads;
    std::uint32_t Object = 0;
};

TRunNames NamesOf(const String& title) {
    const uObservation::THistoryNames names = THistory::Process().Names();
    TRunNames run;
    for (const auto& r : names.Runs)
        if (r.Title == title) run.Key = r.Key;
    for (const auto& t : names.Threads)
        if (t.Run == run.Key) run.Threads[t.Name] = t.Id;
    for (const auto& o : names.Objects)
        if (o.Run == run.Key) run.Object = o.Id;
    return run;
}

std::vector<THistoryEvent> Of(const std::vector<THistoryEvent>& events, TKind kind, std::uint32_t thread) {
    std::vector<THistoryEvent> chosen;
    for (const auto& e : events)
        if (e.Kind == kind && e.Thread == thread) chosen.push_back(e);
    return chosen;
}

// The client blocks delivering its first line while the server parks on the
// empty queue; then the lines flow and the run goes to its end. Every wake-up
// is the client's NotifyAll waking the server after a put, each of the
// server's waits ends with one, each thread's states follow one another in
// time and end "ended", and the log lines recorded are the lines delivered,
// thread by thread, in order.
TEST_F(history, AGuardedSuspensionRunIsRecordedAsItHappened) {
    RavelinTest::TLogRecorder log;  // lines are delivered only while the test serves
    const std::uint64_t from = THistory::Process().Written();
    const std::size_t index = uObservation::Snapshot().Runs.size();
    std::shared_ptr<uGuardedSuspension::TRequestQueue> queue;
    uGuardedSuspension::Start(queue);
    const String title = u"Guarded Suspension " + Platform::IntToStr(static_cast<std::int64_t>(index + 1));
    ASSERT_TRUE(RavelinTest::Eventually([&] {
        const auto lines = uSnapshotText::RunLines(uObservation::Snapshot().Runs.at(index));
        return lines.size() == 4 && lines[2] == u"A, delivering, put 0" && lines[3] == u"B, waiting, handled 0";
    }));
    ASSERT_TRUE(RavelinTest::ServeUntil([&] { return uObservation::Snapshot().Runs.at(index).Ended; }));
    ASSERT_EQ(log.Count(), 20u);

    const TRunNames run = NamesOf(title);
    ASSERT_NE(run.Key, 0u);
    ASSERT_EQ(run.Threads.size(), 2u);
    const std::uint32_t a = run.Threads.at(u"A"), b = run.Threads.at(u"B");
    const std::vector<THistoryEvent> events = THistory::Process().Read(from).Events;

    // Wake-ups on the queue: all A's NotifyAll waking B, each after a put.
    std::vector<THistoryEvent> wakes, fills;
    for (const auto& e : events) {
        if (e.Kind == TKind::Wake && (e.Woken == a || e.Woken == b)) wakes.push_back(e);
        if (e.Kind == TKind::Fill && e.Object == run.Object) fills.push_back(e);
    }
    ASSERT_FALSE(wakes.empty());
    for (const auto& wake : wakes) {
        EXPECT_EQ(wake.Thread, a);
        EXPECT_EQ(wake.Woken, b);
        EXPECT_EQ(wake.Call, TWakeCall::NotifyAll);
        EXPECT_EQ(wake.Object, run.Object);
        const auto put = std::find_if(fills.rbegin(), fills.rend(), [&](const auto& f) { return f.TimeNs <= wake.TimeNs; });
        ASSERT_NE(put, fills.rend());
        EXPECT_GE(put->Count, 1) << "woken with nothing in the queue";
    }
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back().Count, 0);

    for (const std::uint32_t thread : {a, b}) {
        const std::vector<THistoryEvent> states = Of(events, TKind::State, thread);
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(states.front().State, TState::Running);
        EXPECT_EQ(states.back().State, TState::Ended);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const auto& s = states[i];
            if (s.State == TState::Entering || s.State == TState::Holding || s.State == TState::Waiting) {
                EXPECT_EQ(s.Object, run.Object);
            }
            if (i == 0) continue;
            EXPECT_LE(states[i - 1].TimeNs, s.TimeNs) << "slices overlap at state " << i;
            EXPECT_FALSE(states[i - 1].State == s.State && states[i - 1].Object == s.Object) << "no change at " << i;
            // Each of B's waits ends taking the queue back, after a wake-up that came meanwhile.
            if (states[i - 1].State == TState::Waiting) {
                EXPECT_EQ(s.State, TState::Entering);
                EXPECT_TRUE(std::any_of(wakes.begin(), wakes.end(), [&](const auto& w) {
                    return w.Woken == thread && w.TimeNs >= states[i - 1].TimeNs && w.TimeNs <= s.TimeNs;
                })) << "a wait ended with no wake-up";
            }
        }
    }

    std::map<std::uint32_t, std::vector<String>> sent;
    for (const auto& e : events)
        if (e.Kind == TKind::Log && (e.Thread == a || e.Thread == b)) sent[e.Thread].push_back(e.Text);
    std::map<std::uint32_t, std::vector<String>> delivered;
    for (const String& line : log.Lines()) delivered[line.rfind(u"A ", 0) == 0 ? a : b].push_back(line);
    EXPECT_EQ(sent, delivered);
}

// A waiter on a plain monitor that records its id and waits for a flag.
struct TFlagMonitor : uThreadObj::TSyncObjBase {
    bool Flag = false;  // guarded by the monitor
};

// Notify, NotifyAll and Terminate each take waiters out of their wait: the
// history has each wake-up with its call, made by this thread, and a row
// names this thread only for the two notifications.
TEST_F(history, EachWayOutOfAWaitIsAWakeUpByWhoeverMadeIt) {
    struct TCase {
        const char* name;
        int waiters;
        TWakeCall call;
    };
    const std::uint32_t self = uObservation::CurrentThreadRecord().Id();
    for (const TCase& c : {TCase{"Notify", 1, TWakeCall::Notify}, TCase{"NotifyAll", 2, TWakeCall::NotifyAll},
                           TCase{"Terminate", 1, TWakeCall::Terminate}}) {
        SCOPED_TRACE(c.name);
        TFlagMonitor monitor;
        std::vector<std::atomic<std::uint32_t>> ids(static_cast<std::size_t>(c.waiters));
        std::vector<std::unique_ptr<RavelinTest::TOwnedThread>> waiters;
        for (auto& id : ids) {
            waiters.push_back(std::make_unique<RavelinTest::TOwnedThread>([&monitor, &id] {
                id = uObservation::CurrentThreadRecord().Id();
                try {
                    uThreadObj::TSyncScope bracket(monitor);
                    while (!monitor.Flag) monitor.Wait();
                } catch (const uThreadObj::EInterrupt&) {
                }
            }));
        }
        ASSERT_TRUE(RavelinTest::Eventually([&] { return monitor.WaitingCount() == ids.size(); }));
        const std::uint64_t from = THistory::Process().Written();
        if (c.call == TWakeCall::Terminate) {
            waiters[0]->Get()->Terminate();
        } else {
            uThreadObj::TSyncScope bracket(monitor);
            monitor.Flag = true;
            if (c.call == TWakeCall::Notify) monitor.Notify();
            else monitor.NotifyAll();
        }
        for (auto& waiter : waiters) ASSERT_TRUE(waiter->Join());

        std::vector<std::uint32_t> woken;
        for (const auto& e : THistory::Process().Read(from).Events) {
            if (e.Kind != TKind::Wake) continue;
            EXPECT_EQ(e.Thread, self);
            EXPECT_EQ(e.Call, c.call);
            woken.push_back(e.Woken);
        }
        std::vector<std::uint32_t> expected;
        for (auto& id : ids) expected.push_back(id);
        std::sort(woken.begin(), woken.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(woken, expected);
    }
}

// A 1,024-slot ring flooded by four writers (states and log lines of every
// length up to 60) while a reader reads along from where it stopped: no
// event is torn or out of its writer's order, readings never repeat an
// event, and at the end the ring holds only its last 1,024 slots and says
// where the history now starts.
TEST(historyRing, AFloodStaysBoundedAndNeverTearsAnEvent) {
    constexpr std::size_t kSlots = 1024;
    constexpr int kWriters = 4;
    constexpr int kEvents = 20000;
    THistory ring(kSlots);
    const auto line = [](int writer, int i) {
        return u"w" + Platform::IntToStr(writer) + u"#" + Platform::IntToStr(i) + u":" +
               String(static_cast<std::size_t>(i % 50), u'x');
    };
    std::atomic<int> running{kWriters};
    std::string fault;  // the reader's; read after it is joined
    std::thread reader([&] {
        std::uint64_t next = 0;
        std::vector<int> last(kWriters + 1, -1);
        bool done = false;
        while (!done && fault.empty()) {
            done = running.load() == 0;  // one more reading after the writers end
            const uObservation::THistoryReading reading = ring.Read(next);
            for (const auto& e : reading.Events) {
                if (e.Index < next) fault = "an event read twice";
                if (e.Thread < 1 || e.Thread > kWriters) {
                    fault = "a thread that never wrote";
                    break;
                }
                const int writer = static_cast<int>(e.Thread);
                int i = -1;
                if (e.Kind == TKind::State) {
                    i = static_cast<int>(e.Object);
                    if (e.State != static_cast<TState>(i % 6)) fault = "a torn state";
                } else if (e.Kind == TKind::Log) {
                    const String prefix = u"w" + Platform::IntToStr(writer) + u"#";
                    i = e.Text.rfind(prefix, 0) == 0 ? std::stoi(Platform::ToUtf8(e.Text.substr(prefix.size()))) : -1;
                    if (i < 0 || e.Text != line(writer, i)) fault = "a torn line: " + Platform::ToUtf8(e.Text);
                } else {
                    fault = "an event of another kind";
                }
                if (i <= last[static_cast<std::size_t>(writer)]) fault = "a writer's events out of order";
                last[static_cast<std::size_t>(writer)] = i;
            }
            next = reading.Next;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<std::uint64_t> slots{0};
    for (int w = 1; w <= kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEvents; ++i) {
                if (i % 2 == 0) {
                    ring.State(static_cast<std::uint32_t>(w), static_cast<TState>(i % 6), static_cast<std::uint32_t>(i));
                    slots += 1;
                } else {
                    const String text = line(w, i);
                    ring.Log(static_cast<std::uint32_t>(w), text);
                    slots += 1 + (text.size() <= 4 ? 0 : (text.size() - 4 + 10) / 11);
                }
            }
            --running;
        });
    }
    for (auto& w : writers) w.join();
    reader.join();
    EXPECT_EQ(fault, "");

    EXPECT_EQ(ring.Written(), slots.load());
    const uObservation::THistoryReading whole = ring.Read();
    EXPECT_EQ(whole.FirstKept, ring.Written() - kSlots);
    EXPECT_LE(whole.Events.size(), kSlots);
    EXPECT_GT(whole.Events.size(), kSlots / 8);  // lines take up to 6 slots each
    ASSERT_FALSE(whole.Events.empty());
    EXPECT_GE(whole.Events.front().Index, whole.FirstKept);
    EXPECT_GT(whole.StartNs, 0);
    EXPECT_LE(whole.StartNs, whole.Events.front().TimeNs);
    EXPECT_EQ(whole.Next, ring.Written());
}

// Events in words, every field that a torn copy could change.
std::vector<std::string> Shown(const std::vector<THistoryEvent>& events) {
    std::vector<std::string> shown;
    for (const auto& e : events) {
        std::string text = "#" + std::to_string(e.Index) + " at " + std::to_string(e.TimeNs) + ": thread " +
                           std::to_string(e.Thread);
        if (e.Kind == TKind::State)
            text += " state " + std::to_string(static_cast<int>(e.State)) + " on " + std::to_string(e.Object);
        else if (e.Kind == TKind::Log)
            text += " logged \"" + Platform::ToUtf8(e.Text) + "\"";
        else
            text += " kind " + std::to_string(static_cast<int>(e.Kind));
        shown.push_back(text);
    }
    return shown;
}

// A slot written over while a reader copies it, as by a writer a whole lap
// ahead: the reader drops that event, and only that one, rather than hand out
// one made of both. A 64-slot ring holds ten slots (states, and a line of four
// slots at 4..7); a hook in the reader's copy writes the lap over the row's
// slot (and the slots before it) the first time it is read. The reading must
// be what was written less the overwritten event: a line that lost a part
// goes whole.
TEST(historyRing, ASlotWrittenOverWhileItIsReadIsDroppedNotTorn) {
    const String line = u"#4:" + String(27, u'x');  // 30 code units: a header and three more slots
    struct TCase {
        const char* name;
        std::uint64_t at;   // the slot written over mid-copy
        bool lineLast;      // the lap ends with a line of its own, whose last part lands there
        std::vector<std::uint64_t> kept;
    };
    const std::vector<TCase> cases = {
        {"a state, over which a state is written", 2, false, {0, 1, 3, 4, 8, 9}},
        {"a line's last part, over which another line's last part is written", 7, true, {0, 1, 2, 3, 8, 9}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        THistory ring(64);
        for (std::uint32_t i = 0; i < 10; ++i) {
            if (i == 4) ring.Log(1, line);
            if (i < 4 || i > 7) ring.State(1, TState::Running, i);
        }
        ASSERT_EQ(ring.Written(), 10u);
        const std::vector<THistoryEvent> written = ring.Read().Events;

        bool lapped = false;
        ring.SetReadHook([&](std::uint64_t index) {
            if (index != c.at || lapped) return;
            lapped = true;
            // The lap's writes end on slot `at` + 64: a state there, or the last part of a line.
            const std::uint64_t end = c.at + ring.Slots() + 1 - (c.lineLast ? 4 : 0);
            while (ring.Written() < end) ring.State(2, TState::Sleeping, 99);
            if (c.lineLast) ring.Log(2, String(30, u'y'));
        });
        const uObservation::THistoryReading reading = ring.Read();
        ring.SetReadHook(nullptr);
        ASSERT_TRUE(lapped);

        std::vector<THistoryEvent> expected;
        for (const auto& e : written)
            if (std::find(c.kept.begin(), c.kept.end(), e.Index) != c.kept.end()) expected.push_back(e);
        EXPECT_EQ(Shown(reading.Events), Shown(expected));
        EXPECT_EQ(reading.Next, 10u);
    }
}

}  // namespace
