// Replay: a new run of the same pattern that follows a run's recorded
// schedule (observe/Schedule.h) call by call on real threads, one thread
// moving at a time, with the recorded pauses, on the run clock. Titled as
// its pattern's runs are, with " (replay of N)" after the number. Its log
// lines are the original's, in the same order. A run still going is replayed
// as far as it has been recorded; then the replay goes on freely.
//
// `limit` (empty: none): the calls each thread makes before the replay holds
// (the gate then asks for time to pause: gate/Gate.h), for "replay to
// here"; CountsBefore gives the limit for "the step before".
//
// Raises EThread when a thread cannot be created (what was started stays in
// effect), std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "observe/Schedule.h"

namespace uReplay {

// The threads a run of `kind` makes (0: no such pattern).
std::size_t ThreadsOf(const Platform::String& kind);

// Starts the replay of run `number`. False, starting nothing, when there is
// no such run or its schedule cannot be followed; `problem` then says why.
bool Replay(std::int32_t number, const std::vector<std::uint32_t>& limit, std::string& problem);

// The same for a schedule given whole (one read from a file): `origin` names
// what it replays, as the title's " (replay of <origin>)" shows it.
bool Replay(uObservation::TScheduleData schedule, const Platform::String& origin,
            const std::vector<std::uint32_t>& limit, std::string& problem);

}  // namespace uReplay
