// ReplayScope: the next run started on this thread (observe/Registry.h's
// TRunScope, in the process registry) moves as the gate says from its first
// call: following a recorded schedule (a replay), or in the order a chooser
// picks (TGate::Choose: a search's run). Its title ends with `suffix`
// (" (replay of 1)"). For as long as the scope lives; the run must start
// before it ends. Scopes do not nest on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gate/Follower.h"
#include "gate/Gate.h"

namespace uObservation {

class TReplayScope {
public:
    TReplayScope(String suffix, TFollower follower);
    // The next run moves in the order `chooser` picks (TGate::Choose); with
    // `tell`, each of its steps is told.
    TReplayScope(String suffix, TGate::TChooser chooser, std::function<void()> onStuck, bool tell = false);
    ~TReplayScope();
    TReplayScope(const TReplayScope&) = delete;
    TReplayScope& operator=(const TReplayScope&) = delete;

    // By the gate as run `number` begins on this thread: the scope's run, if
    // one is pending here, follows (or is chosen for) from now on, and its
    // title takes the suffix.
    static void Adopt(TGate& gate, const std::shared_ptr<TRunSchedule>& run, std::int32_t number, String& title);
};

}  // namespace uObservation
