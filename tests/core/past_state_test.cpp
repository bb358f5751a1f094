// A past moment rebuilt from the history against the live view at that very
// moment: a real Worker Thread run on a paused clock, stepped over pause by
// pause; at each step, once every thread is held in a pause or at the gate,
// waiting, or ended, the live snapshot is taken, the history's time read, and
// what the history rebuilds for that time must be the same snapshot, then and
// again at the end from the whole history. Once every ten steps the test
// itself holds the channel (two entries deep) during the step: the holder
// must be rebuilt too, which needs holders recorded in full (the history
// detailed). Kept states are made small so the
// replay starts from them. Then a scripted history through a small ring: what
// a moment shows does not depend on where states were kept or on the ring
// having gone round.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "monitor/uThreadObj.h"
#include "gate/Gate.h"
#include "observe/History.h"
#include "observe/PastState.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "threads/uRunClock.h"
#include "threads/uSteps.h"

namespace {

using uObservation::THistory;
using uObservation::TPastState;
using uObservation::TSnapshot;
using uObservation::TState;

std::string Text(const TSnapshot& snapshot) { return Platform::ToUtf8(uSnapshotText::AsText(snapshot)); }

// Every thread of every run still going stands still: held in a pause (its
// time left shown), held at the gate before a call (shown running there;
// the caller checks the gate is quiet), listed waiting, or ended; up to
// `entering` more may be blocked entering a monitor that the test holds.
bool StandsStill(const TSnapshot& snapshot, std::size_t entering) {
    std::size_t blocked = 0;
    for (const auto& run : snapshot.Runs) {
        if (run.Ended) continue;
        for (const auto& thread : run.Threads) {
            if (thread.State == TState::Sleeping && thread.PauseLeftUs >= 0) continue;
            if (thread.State == TState::Waiting || thread.State == TState::Ended) continue;
            if (thread.State == TState::Running) continue;
            if (thread.State != TState::Entering || ++blocked > entering) return false;
        }
    }
    return true;
}

// Time held for as long as it lives; let go on every way out.
class TPausedTime {
public:
    TPausedTime() { uRunClock::TRunClock::Process().Pause(); }
    ~TPausedTime() { uRunClock::TRunClock::Process().Resume(); }
};

// Holders recorded in full for as long as it lives.
class TDetailed {
public:
    explicit TDetailed(bool on) : FOn(on) {
        if (FOn) THistory::SetDetailed(true);
    }
    ~TDetailed() {
        if (FOn) THistory::SetDetailed(false);
    }

private:
    const bool FOn;
};

class past_state : public RavelinTest::TThreadTest, public testing::WithParamInterface<bool> {};

TEST_P(past_state, EveryMomentARunStandsStillIsRebuiltAsTheLiveViewShowedIt) {
    const bool detailed = GetParam();
    TDetailed detail(detailed);
    RavelinTest::TLogRecorder log;
    TPausedTime paused;
    TPastState past(64);  // a kept state every 64 events: the replay starts from one
    const std::size_t index = uObservation::Snapshot().Runs.size();
    std::shared_ptr<uWorkerThread::TChannel> channel;
    uWorkerThread::Start(channel);

    std::vector<std::pair<std::int64_t, TSnapshot>> moments;
    const auto compare = [&](std::int64_t at, const TSnapshot& live) {
        past.Update();
        const TSnapshot rebuilt = past.At(at, THistory::Process().Names());
        EXPECT_EQ(Text(rebuilt), Text(live)) << "at " << at << " ns";
        EXPECT_TRUE(rebuilt.Runs == live.Runs) << "at " << at << " ns: the lines agree, a place or a source does not";
    };
    // Serves lines until the runs stand still, then takes the moment. A
    // snapshot reads the records one after another, so one taken while a
    // thread still moved may show it part before and part after: the moment
    // is one that two snapshots, before and after it, both show.
    const auto still = [&](std::size_t entering) {
        TSnapshot live;
        std::int64_t at = 0;
        EXPECT_TRUE(RavelinTest::ServeUntil([&] {
            const TSnapshot before = uObservation::Snapshot();
            at = THistory::Now();
            live = uObservation::Snapshot();
            return uObservation::TGate::Process().Quiet() && StandsStill(live, entering) && before.Runs == live.Runs;
        })) << Text(live);
        compare(at, live);
        moments.emplace_back(at, std::move(live));
    };

    const auto parked = [&] {
        const auto& run = moments.back().second.Runs.at(index);
        for (const auto& thread : run.Threads)
            if (thread.State != (thread.Name.starts_with(u"Worker") ? TState::Waiting : TState::Ended)) return false;
        return true;
    };
    still(0);
    for (int step = 0; step < 400 && !parked(); ++step) {
        if (detailed && step % 10 == 5) {
            // The channel held twice over by the test: a thread the step lets
            // go to enter it stays held at the gate before its entry (a step
            // lets a thread enter only a free monitor), and the holder shows
            // at depth 2.
            uThreadObj::TSyncScope outer(*channel);
            uThreadObj::TSyncScope inner(*channel);
            uSteps::StepOver();
            still(1);
            const auto& object = moments.back().second.Runs.at(index).Object;
            EXPECT_EQ(object.Depth, 2);
            continue;
        }
        uSteps::StepOver();
        still(0);
    }
    ASSERT_TRUE(parked()) << Text(moments.back().second);
    EXPECT_EQ(log.Count(), 120u);

    // The whole history, read once more from the start, gives every moment again.
    TPastState again;
    again.Update();
    const auto names = THistory::Process().Names();
    for (const auto& [at, live] : moments) EXPECT_EQ(Text(again.At(at, names)), Text(live)) << "at " << at << " ns";
}

INSTANTIATE_TEST_SUITE_P(holders, past_state, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "recorded_in_full" : "where_entries_waited"; });

// A scripted history of three threads on one object, through a ring of 256
// slots read along as it goes round: a reader keeping a state every 8 events
// and holding 300 at most shows every moment it still reaches as a reader
// that keeps one state and everything does.
TEST(past_state_kept, WhereStatesAreKeptAndWhatHasGoneChangeNoMoment) {
    THistory history(256);
    const std::uint32_t run = history.NewRun(u"Scripted 1");
    const std::uint32_t object = 1000;
    history.NameObject(object, run);
    history.DescribeObject(object, u"queue", 0);
    for (std::uint32_t t = 1; t <= 3; ++t) {
        history.NameThread(t, u"T" + Platform::IntToStr(t), run);
        history.NameCountKind(t, static_cast<std::uint8_t>(uObservation::TCountKind::Put));
    }
    TPastState small(8, 300), whole(1'000'000, 1'000'000);
    std::vector<std::int64_t> moments;
    std::int32_t queued = 0, counted = 0;
    std::uint64_t next = 0;
    const std::source_location places[] = {std::source_location::current(), std::source_location::current()};
    for (std::uint32_t i = 0; i < 3000; ++i) {
        const std::uint32_t t = 1 + (i * 7) % 3, other = 1 + (i * 7 + 1) % 3;
        switch ((i * 13) % 9) {
            case 0: history.State(t, TState::Sleeping, 0); break;
            case 1: history.State(t, TState::Waiting, object); break;
            case 2: history.Wake(THistory::Now(), other, t, object, uObservation::TWakeCall::NotifyAll); break;
            case 3:
                history.Request(object, u"r" + Platform::IntToStr(i));
                history.Fill(object, ++queued, 0);
                break;
            case 4: history.Fill(object, queued = std::max(0, queued - 1), 0); break;
            case 5: history.Count(t, ++counted); break;
            case 6: history.Place(t, std::bit_cast<std::uint64_t>(places[i % 2])); break;
            case 7: history.State(t, TState::Holding, object); break;
            case 8: history.Pause(t, uObservation::uPauseWord::Pack(i, i % 5 - 1), i % 4 == 0); break;
        }
        if (i % 16 == 15) {
            const auto reading = history.Read(next);
            next = reading.Next;
            small.Apply(reading);
            whole.Apply(reading);
            for (const auto& e : reading.Events) moments.push_back(e.TimeNs);
        }
    }
    ASSERT_GT(history.Read().FirstKept, 0u) << "the ring has gone round";
    ASSERT_LT(small.Events(), whole.Events()) << "the small reader has let events go";
    const auto names = history.Names();
    std::size_t shown = 0;
    for (const std::int64_t at : moments) {
        if (at < small.Start()) continue;
        ++shown;
        ASSERT_EQ(Text(small.At(at, names)), Text(whole.At(at, names))) << "at " << at << " ns";
    }
    EXPECT_GT(shown, 200u);
}

}  // namespace
