#include "experiments/Experiment.h"

#include <optional>
#include <source_location>
#include <utility>

#include "experiments/ConfigOrigin.h"
#include "experiments/ServingWait.h"
#include "experiments/StateProbe.h"
#include "experiments/VariantStart.h"
#include "gate/ReplayScope.h"
#include "observe/Registry.h"

namespace uExperiments {

TExperiment::TExperiment(const TConfig& config, const Platform::String& suffix, uObservation::TGate::TChooser chooser,
                         bool tell, bool quiet, std::shared_ptr<TStateProbe> probe)
    : FChosen(static_cast<bool>(chooser)), FQuiet(quiet), FProbed(static_cast<bool>(probe)) {
    FState = NewState(config);
    if (probe) TStateProbe::Attach(FState.get(), std::move(probe));
    std::optional<uObservation::TReplayScope> replay;
    if (FChosen) {
        // The gate says so under its lock: only a signal.
        std::weak_ptr<TRunState> state = FState;
        replay.emplace(suffix, std::move(chooser),
                       [state] {
                           if (auto s = state.lock()) s->SetStuck();
                       },
                       tell);
    } else {
        // The registry takes a title's suffix only from a replay's scope: at
        // real pace the run follows an empty schedule, done before its first
        // call, so it goes freely from there.
        replay.emplace(suffix, uObservation::TFollower(uObservation::TScheduleData{}));
    }
    // The run's source is this file either way (`where` named here, not in <optional>).
    std::optional<uObservation::TRunScope> run;
    if (quiet) {
        std::weak_ptr<TRunState> state = FState;
        run.emplace(OriginOf(config, suffix),
                    uObservation::TQuiet{[state] {
                        if (auto s = state.lock()) s->SetGone();
                    }},
                    uObservation::TRegistry::Process(), std::source_location::current());
    } else {
        run.emplace(OriginOf(config, suffix), uObservation::TRegistry::Process(), std::source_location::current());
    }
    FRun = run->Number();
    // A told run is let go only by End, so the faulting thread's last step is told too.
    if (FChosen)
        FState->SetChosen(tell ? std::function<void()>{}
                               : [number = FRun] { uObservation::TGate::Process().Release(number); });
    FState->Record(run->Schedule());
    StartVariant(config, FState);
}

TExperiment::TExperiment(const TConfig& config, uObservation::TOrigin origin, uObservation::TScheduleData schedule)
    : FChosen(false), FQuiet(false) {
    FState = NewState(config);
    uObservation::CutToConsistent(schedule);
    const Platform::String suffix = origin.Words + u" (replay of " + origin.ReplayOf + u")";
    uObservation::TReplayScope replay(suffix, uObservation::TFollower(std::move(schedule), origin.Limit,
                                                                             origin.LimitPausesLeftUs));
    uObservation::TRunScope run(std::move(origin), uObservation::TRegistry::Process(), std::source_location::current());
    FRun = run.Number();
    FState->Record(run.Schedule());
    StartVariant(config, FState);
}

TExperiment::~TExperiment() {
    End();
    // Before the state can be freed and its address given to another run's.
    if (FProbed) TStateProbe::Detach(FState.get());
}

TWatched TExperiment::Watch(const std::function<bool()>& stop, std::chrono::milliseconds limit) {
    TRunState& s = *FState;
    TWatched watched = TWatched::Stopped;
    const auto saw = [&watched](TWatched what) {
        watched = what;
        return true;
    };
    // A chooser's run is looked at when the gate finds it stuck; any other
    // every 100 ms as well as whenever a thread lists itself waiting.
    Until(
        [&] {
            if (stop && stop()) return true;
            if (s.Fault().Kind != TFaultKind::None) return saw(TWatched::Faulted);
            if (s.Live() == 0) return saw(TWatched::Done);
            if (FChosen && !s.Stuck()) return false;
            if (s.Look().Kind != TFaultKind::None) return saw(TWatched::Faulted);
            if (s.Parked()) return saw(TWatched::Done);
            return false;
        },
        limit, FChosen ? std::chrono::milliseconds(0) : std::chrono::milliseconds(100));
    return watched;
}

void TExperiment::End() {
    if (FEnded.exchange(true) || !FState) return;
    uObservation::TGate::Process().Release(FRun);
    FState->End();
}

TOutcome TExperiment::Finish(std::chrono::milliseconds limit) {
    TRunState& s = *FState;
    TOutcome outcome;
    outcome.Run = FRun;
    Watch({}, limit);
    End();
    outcome.Ended = Until([&] { return s.Live() == 0 && (!FQuiet || s.Gone()); }, limit);
    outcome.Fault = s.Fault();
    if (outcome.Fault.Kind != TFaultKind::None) outcome.AtFault = s.AtFault();
    return outcome;
}

}  // namespace uExperiments
