/*
 * Adds an optional limit per thread to a schedule cursor that judges and counts calls. The queries
 * change nothing, so the gate asks for the verdict and the pause first and advances last:
 * advancing moves past the pause in question.
 */
#include "gate/Follower.h"

#include <algorithm>

namespace uObservation {

TFollower::TFollower(TScheduleData data, std::vector<std::uint32_t> limit, std::vector<std::int64_t> pausesLeftUs)
    : FCursor(std::move(data)), FLimit(std::move(limit)), FPausesLeftUs(std::move(pausesLeftUs)) {}

std::uint32_t TFollower::EndOf(std::uint32_t thread) const {
    std::uint32_t end = static_cast<std::uint32_t>(FCursor.Data().Calls[thread].size());
    // The limit can only shorten: with 5 recorded calls, a limit of 8 still gives 5.
    if (thread < FLimit.size()) end = std::min(end, FLimit[thread]);
    return end;
}

TFollower::TVerdict TFollower::Check(std::uint32_t thread, TCall call, std::uint8_t condition) const {
    const TVerdict verdict = FCursor.Check(thread, call, condition);
    // Its next recorded call, but past its limit: it has made all it may.
    if ((verdict == TVerdict::Now || verdict == TVerdict::NotYet) && FCursor.Made(thread) >= EndOf(thread))
        return TVerdict::PastEnd;
    return verdict;
}

std::int64_t TFollower::PauseNs(std::uint32_t thread) const {
    const TCallEntry* next = FCursor.Next(thread);
    return next != nullptr && next->Call == TCall::Pause ? next->Value : -1;
}

std::int64_t TFollower::PauseOnTheWayNs(std::uint32_t thread) const {
    const std::int64_t ns = PauseNs(thread);
    if (FLimit.empty() || ns <= 0) return ns;
    // The pause itself is not counted yet: with an end of 4, it is the last call when 3 are made.
    const bool last = FCursor.Made(thread) + 1 == EndOf(thread);
    if (last && thread < FPausesLeftUs.size() && FPausesLeftUs[thread] >= 0) return FPausesLeftUs[thread] * 1000;
    return 0;
}

bool TFollower::AtLimit() const {
    if (FLimit.empty()) return false;
    // A thread without a limit entry must finish its whole recording first.
    for (std::uint32_t t = 0; t < FCursor.Data().Calls.size(); ++t)
        if (FCursor.Made(t) < EndOf(t)) return false;
    return true;
}

TDeparture TFollower::DepartureOf(std::uint32_t thread, TCall made) const {
    TDeparture departure;
    departure.Call = FCursor.Made(thread) + 1;
    // Past the recording's end there is no next call, and Recorded keeps its default, Enter.
    if (const TCallEntry* next = FCursor.Next(thread)) departure.Recorded = next->Call;
    departure.Made = made;
    return departure;
}

}  // namespace uObservation
