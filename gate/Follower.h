// Follower: holds a run to a recorded schedule, call by call, for the gate. It
// says whether a thread's next call may be made now (by the schedule's
// numbers: observe's TScheduleCursor), keeps count as calls are made, and may
// stop the run at a limit: the calls each thread makes before the run holds
// (a replay "to here"). It also gives a recorded pause's length, so the
// following run pauses as the recorded one did.
//
// Threads: none of its own; the gate uses it under its lock. Raises
// std::bad_alloc only.
#pragma once

#include <cstdint>
#include <vector>

#include "observe/Schedule.h"

namespace uObservation {

class TFollower {
public:
    using TVerdict = TScheduleCursor::TVerdict;  // PastEnd also once a thread has reached its limit

    // `limit` (empty: none): the calls each thread makes before the run holds.
    explicit TFollower(TScheduleData data, std::vector<std::uint32_t> limit = {});

    TVerdict Check(std::uint32_t thread, TCall call, std::uint8_t condition = 0) const;
    // Its next recorded call is a pause: its length, ns (-1 otherwise).
    std::int64_t PauseNs(std::uint32_t thread) const;
    // `thread` made its next recorded call.
    void Advance(std::uint32_t thread) { FCursor.Advance(thread); }
    // Every thread has made every recorded call.
    bool Done() const { return FCursor.Done(); }
    // Every thread has reached its limit (false without one).
    bool AtLimit() const;
    void DropLimit() { FLimit.clear(); }
    bool HasLimit() const noexcept { return !FLimit.empty(); }
    std::uint32_t Made(std::uint32_t thread) const { return FCursor.Made(thread); }

private:
    std::uint32_t EndOf(std::uint32_t thread) const;

    TScheduleCursor FCursor;
    std::vector<std::uint32_t> FLimit;
};

}  // namespace uObservation
