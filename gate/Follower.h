// Follower: holds a run to a recorded schedule, call by call, for the gate. It
// says whether a thread's next call may be made now (by the schedule's
// numbers: observe's TScheduleCursor), keeps count as calls are made, and may
// stop the run at a limit: the calls each thread makes before the run holds
// (a replay "to here"). It also gives a recorded pause's length, so the
// following run pauses as the recorded one did; with a limit, pauses are cut
// to nothing on the way there, but a thread's last pause before its limit,
// for which the time it had left there is given, lasts that long (so the run
// holds with the pause as the learner saw it). Where a thread's code makes a
// call other than the one recorded next for it (a schedule the code cannot
// follow: one changed by hand, or recorded from other code), it says where
// as a TDeparture; the gate then stops the run (gate/Gate.h).
//
// Threads: none of its own; the gate uses it under its lock. Raises
// std::bad_alloc only.
#pragma once

#include <cstdint>
#include <vector>

#include "observe/Schedule.h"

namespace uObservation {

// Where a run could no longer follow its recording: its thread's call
// `Call` (1, 2, ... in that thread's order) was recorded as `Recorded`, but
// its code makes `Made`.
struct TDeparture {
    std::int32_t Run = 0;  // the run that follows (0: not said yet)
    String Thread;         // as shown (no leading tabs)
    std::uint32_t Call = 0;
    TCall Recorded = TCall::Enter;
    TCall Made = TCall::Enter;
    friend bool operator==(const TDeparture&, const TDeparture&) = default;
};

class TFollower {
public:
    using TVerdict = TScheduleCursor::TVerdict;  // PastEnd also once a thread has reached its limit

    // `limit` (empty: none): the calls each thread makes before the run holds;
    // `pausesLeftUs`: by thread, the time its last pause before the limit had
    // left there, in µs (-1, or none given: cut to nothing).
    explicit TFollower(TScheduleData data, std::vector<std::uint32_t> limit = {},
                       std::vector<std::int64_t> pausesLeftUs = {});

    TVerdict Check(std::uint32_t thread, TCall call, std::uint8_t condition = 0) const;
    // Its next recorded call is a pause: its length, ns (-1 otherwise).
    std::int64_t PauseNs(std::uint32_t thread) const;
    // The same as the run makes it on the way to its limit (see above): ns, -1 for no pause.
    std::int64_t PauseOnTheWayNs(std::uint32_t thread) const;
    // `thread` made its next recorded call.
    void Advance(std::uint32_t thread) { FCursor.Advance(thread); }
    // Every thread has made every recorded call.
    bool Done() const { return FCursor.Done(); }
    // Every thread has reached its limit (false without one).
    bool AtLimit() const;
    void DropLimit() { FLimit.clear(); }
    bool HasLimit() const noexcept { return !FLimit.empty(); }
    std::uint32_t Made(std::uint32_t thread) const { return FCursor.Made(thread); }
    // Where `thread` leaves the schedule by making `made` (Check said
    // Diverged): its call's place and kinds; Run and Thread left for the caller.
    TDeparture DepartureOf(std::uint32_t thread, TCall made) const;

private:
    std::uint32_t EndOf(std::uint32_t thread) const;

    TScheduleCursor FCursor;
    std::vector<std::uint32_t> FLimit;
    std::vector<std::int64_t> FPausesLeftUs;
};

}  // namespace uObservation
