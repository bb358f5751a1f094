#include "gate/ReplayScope.h"

#include <utility>

namespace uObservation {

namespace {
// The replay the next run started on this thread is.
struct TPendingReplay {
    String Suffix;
    TFollower Follower;
    TGate::TChooser Chooser;  // set: no schedule, the chooser orders the run
    std::function<void()> OnStuck;
    bool Tell = false;
};
thread_local TPendingReplay* tlsReplay = nullptr;
}  // namespace

TReplayScope::TReplayScope(String suffix, TFollower follower) {
    tlsReplay = new TPendingReplay{std::move(suffix), std::move(follower), nullptr, nullptr, false};
}

TReplayScope::TReplayScope(String suffix, TGate::TChooser chooser, std::function<void()> onStuck, bool tell) {
    tlsReplay = new TPendingReplay{std::move(suffix), TFollower(TScheduleData{}), std::move(chooser), std::move(onStuck), tell};
}

TReplayScope::~TReplayScope() {
    delete tlsReplay;  // null once a run took it
    tlsReplay = nullptr;
}

void TReplayScope::Adopt(TGate& gate, const std::shared_ptr<TRunSchedule>& run, std::int32_t number, String& title) {
    if (tlsReplay == nullptr) return;
    const std::unique_ptr<TPendingReplay> replay(std::exchange(tlsReplay, nullptr));
    title += replay->Suffix;
    // Before any of its threads is made: each holds before its first call.
    if (replay->Chooser)
        gate.Choose(run, number, std::move(replay->Chooser), std::move(replay->OnStuck), replay->Tell);
    else
        gate.Follow(run, number, std::move(replay->Follower));
}

}  // namespace uObservation
