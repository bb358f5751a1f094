#include "experiments/Experiment.h"

#include <optional>
#include <source_location>

#include "experiments/ServingWait.h"
#include "experiments/VariantStart.h"
#include "gate/ReplayScope.h"
#include "observe/Registry.h"

namespace uExperiments {

TExperiment::TExperiment(const TConfig& config, const Platform::String& suffix, uObservation::TGate::TChooser chooser,
                         bool tell, bool quiet)
    : FChosen(static_cast<bool>(chooser)), FQuiet(quiet) {
    FState = NewState(config);
    std::optional<uObservation::TReplayScope> replay;
    if (FChosen) {
        // The gate says so under its lock: only a signal.
        std::weak_ptr<TRunState> state = FState;
        replay.emplace(suffix, std::move(chooser),
                       [state] {
                           if (auto s = state.lock()) s->SetStuck();
                       },
                       tell);
    }
    // The run's source is this file either way (`where` named here, not in <optional>).
    const Platform::String& kind = KindOf(config);
    std::optional<uObservation::TRunScope> run;
    if (quiet) {
        std::weak_ptr<TRunState> state = FState;
        run.emplace(kind,
                    uObservation::TQuiet{[state] {
                        if (auto s = state.lock()) s->SetGone();
                    }},
                    uObservation::TRegistry::Process(), std::source_location::current());
    } else {
        run.emplace(kind, uObservation::TRegistry::Process(), std::source_location::current());
    }
    FRun = run->Number();
    // A told run is let go only by Finish, so the faulting thread's last step is told too.
    if (FChosen)
        FState->SetChosen(tell ? std::function<void()>{}
                               : [number = FRun] { uObservation::TGate::Process().Release(number); });
    FState->Record(run->Schedule());
    StartVariant(config, FState);
}

TExperiment::~TExperiment() {
    if (!FFinished) {
        uObservation::TGate::Process().Release(FRun);
        FState->End();
    }
}

TOutcome TExperiment::Finish(std::chrono::milliseconds limit) {
    TRunState& s = *FState;
    TOutcome outcome;
    outcome.Run = FRun;
    // A chooser's run is looked at when the gate finds it stuck; a run at
    // real pace every 100 ms as well as whenever a thread lists itself waiting.
    Until(
        [&] {
            if (s.Fault().Kind != TFaultKind::None || s.Live() == 0) return true;
            if (FChosen && !s.Stuck()) return false;
            return s.Look().Kind != TFaultKind::None || s.Parked();
        },
        limit, FChosen ? std::chrono::milliseconds(0) : std::chrono::milliseconds(100));
    // Let go before it is ended: a thread that its termination takes out of
    // a wait would otherwise come to the gate and be chosen again, after the
    // run was over, as many times as the race allowed.
    uObservation::TGate::Process().Release(FRun);
    s.End();
    outcome.Ended = Until([&] { return s.Live() == 0 && (!FQuiet || s.Gone()); }, limit);
    FFinished = outcome.Ended;
    outcome.Fault = s.Fault();
    if (outcome.Fault.Kind != TFaultKind::None) outcome.AtFault = s.AtFault();
    return outcome;
}

}  // namespace uExperiments
