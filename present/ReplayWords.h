// uReplayWords: what the program says of a replay that could no longer follow
// its recording (gate/Follower.h's TDeparture: the gate stopped it and ended
// its threads), and a call's kind as the code names it, which the trace
// loader's messages use too (TraceLoad.h).
//
// Pure; any thread; raise std::bad_alloc only.
#pragma once

#include "gate/Follower.h"
#include "platform/Strings.h"

namespace uReplayWords {

// "Enter", "NotifyAll", ...
const char* CallName(uObservation::TCall call);

// "Replay run 9 cannot follow its recording at Worker-1's call 12: it
// recorded Wait, the code makes Enter. Its threads are ended."
Platform::String CannotFollow(const uObservation::TDeparture& departure);

}  // namespace uReplayWords
