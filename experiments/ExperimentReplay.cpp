/*
 * Starts a run under a replay scope, watches it until it faults, finishes or is stopped, and ends
 * it. Both constructors go through Start, which sets the state and run number that Watch and End
 * rely on; a run at real pace just follows an empty schedule.
 */
#include "experiments/ExperimentReplay.h"

#include <chrono>
#include <optional>
#include <utility>

#include "experiments/ServingWait.h"
#include "experiments/VariantStart.h"
#include "gate/Gate.h"
#include "gate/ReplayScope.h"
#include "observe/Registry.h"

namespace uExperiments {

TExperimentRun::TExperimentRun(const TConfig& config, const Platform::String& suffix) {
    Start(config, suffix, {}, {});
}

TExperimentRun::TExperimentRun(const TConfig& config, const Platform::String& suffix,
                               uObservation::TScheduleData schedule, const std::vector<std::uint32_t>& limit) {
    uObservation::CutToConsistent(schedule);
    Start(config, suffix, std::move(schedule), limit);
}

void TExperimentRun::Start(const TConfig& config, const Platform::String& suffix, uObservation::TScheduleData schedule,
                           std::vector<std::uint32_t> limit) {
    FState = NewState(config);
    {
        // The registry takes a title's suffix only from a replay's scope. At
        // real pace the run follows an empty schedule: done before its first
        // call, so it goes freely from there.
        uObservation::TReplayScope replay(suffix, uObservation::TFollower(std::move(schedule), std::move(limit)));
        uObservation::TRunScope run(KindOf(config));
        FRun = run.Number();
        StartVariant(config, FState);
    }
}

TExperimentRun::~TExperimentRun() { End(); }

TWatched TExperimentRun::Watch(const std::function<bool()>& stop) {
    TRunState& s = *FState;
    TWatched watched = TWatched::Stopped;
    Until(
        [&] {
            if (stop && stop()) return true;
            // Asked before the finished check: a run whose last thread faulted can have Live at 0
            // as well, and must be reported as Faulted, not Done.
            if (s.Fault().Kind != TFaultKind::None) {
                watched = TWatched::Faulted;
                return true;
            }
            if (s.Live() == 0 || s.Parked()) {
                watched = TWatched::Done;
                return true;
            }
            // Comes last, so a run that is parked as designed ends as Done before Look can judge
            // it.
            if (s.Look().Kind != TFaultKind::None) {
                watched = TWatched::Faulted;
                return true;
            }
            return false;
        },
        std::chrono::hours(24 * 365), std::chrono::milliseconds(100));
    // Still Stopped if no branch above set it: stop() said so, or the 8760 hours ran out.
    return watched;
}

void TExperimentRun::End() {
    if (FEnded.exchange(true) || !FState) return;
    // Comes before the release, so that a held thread let go finds the run already ending.
    FState->End();
    uObservation::TGate::Process().Release(FRun);
}

std::string ReplayProblem(const TConfig& config, const uObservation::TScheduleData& schedule) {
    if (!Problem(config).empty()) return Problem(config);
    if (schedule.Kind != KindOf(config)) return "it is a schedule of another pattern";
    return uObservation::Problem(schedule, static_cast<std::size_t>(ThreadsOf(config)));
}

std::vector<std::uint32_t> StartLimit(const uObservation::TScheduleData& schedule) {
    // One zero per thread: three entries in Calls give {0, 0, 0}. A schedule with no entries gives
    // an empty limit, which means no limit at all.
    return std::vector<std::uint32_t>(schedule.Calls.size(), 0);
}

}  // namespace uExperiments
