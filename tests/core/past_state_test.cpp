// A past moment rebuilt from the history against the live view at that very
// moment: a real Worker Thread run on a paused clock, stepped pause by pause;
// at each step, once every thread is held in a pause, waiting, or ended, the
// live snapshot is taken, the history's time read, and what the history
// rebuilds for that time must be the same snapshot, then and again at the
// end from the whole history. Once per step the test itself holds the
// channel (two entries deep) so that the stepped thread blocks entering it:
// the holder and the entrant must be rebuilt too, which needs holders
// recorded in full (the history detailed). Kept states are made small so the
// replay starts from them. Then a scripted history through a small ring: what
// a moment shows does not depend on where states were kept or on the ring
// having gone round.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "monitor/uThreadObj.h"
#include "observe/History.h"
#include "observe/PastState.h"
#include "observe/Registry.h"
#include "present/SnapshotText.h"
#include "scenarios/uWorkerThread.h"
#include "support/MainLoop.h"
#include "support/ThreadKit.h"
#include "threads/uRunClock.h"

namespace {

using uObservation::THistory;
using uObservation::TPastState;
using uObservation::TSnapshot;
using uObservation::TState;

std::string Text(const TSnapshot& snapshot) { return Platform::ToUtf8(uSnapshotText::AsText(snapshot)); }

// Every thread of every run still going stands still: held in a pause (its
// time left shown), listed waiting, or ended; up to `entering` more may be
// blocked entering a monitor that the test holds.
bool StandsStill(const TSnapshot& snapshot, std::size_t entering) {
    std::size_t blocked = 0;
    for (const auto& run : snapshot.Runs) {
        if (run.Ended) continue;
        for (const auto& thread : run.Threads) {
            if (thread.State == TState::Sleeping && thread.PauseLeftUs >= 0) continue;
            if (thread.State == TState::Waiting || thread.State == TState::Ended) continue;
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
    uRunClock::TRunClock& clock = uRunClock::TRunClock::Process();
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
    // Serves lines until the runs stand still, then takes the moment.
    const auto still = [&](std::size_t entering) {
        TSnapshot live;
        EXPECT_TRUE(RavelinTest::ServeUntil([&] {
            live = uObservation::Snapshot();
            return StandsStill(live, entering);
        })) << Text(live);
        const std::int64_t at = THistory::Now();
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
    bool sawEntering = false;
    for (int step = 0; step < 400 && !parked(); ++step) {
        if (detailed && step % 10 == 5) {
            // The channel held twice over by the test: the thread the step
            // lets go blocks entering it, unless it parks in a pause or a wait first.
            uThreadObj::TSyncScope outer(*channel);
            uThreadObj::TSyncScope inner(*channel);
            clock.Step();
            still(1);
            const auto& object = moments.back().second.Runs.at(index).Object;
            EXPECT_EQ(object.Depth, 2);
            sawEntering = sawEntering || !object.Entering.empty();
            continue;
        }
        clock.Step();
        still(0);
    }
    if (detailed) {
        EXPECT_TRUE(sawEntering) << "no step blocked a thread entering the held channel";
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

}  // namespace
