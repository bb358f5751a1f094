#include "app/monitors/experiments/uRunReplay.h"

#include <string>
#include <utility>

#include "app/monitors/experiments/uExperimentRuns.h"
#include "experiments/Replay.h"

namespace uRunReplay {

TRunReplay::TRunReplay(uExperimentRuns::TExperimentRuns& experiments, TNotice notice, TSelect select)
    : FExperiments(&experiments), FNotice(std::move(notice)), FSelect(std::move(select)) {}

int TRunReplay::ReplayRun(int run, const std::vector<std::uint32_t>& limit, const std::vector<std::int64_t>& pausesLeftUs) {
    // Any run is replayed as what its origin in the registry says it is: a
    // pattern's own run, or an experiment with the same variant and numbers
    // (one opened from a trace too), watched as the window's experiments are.
    std::string problem;
    uReplay::TReplayed replayed = uReplay::Replay(run, limit, problem, pausesLeftUs);
    if (replayed.Run == 0) {
        ShowNotice(QStringLiteral("Could not replay run %1: %2").arg(run).arg(QString::fromStdString(problem)));
        return 0;
    }
    if (replayed.Experiment) FExperiments->Adopt(std::move(replayed.Experiment));
    ShowNotice({});
    // A replay to a step gets there even while time stands still (the gate
    // lets it, its pauses cut to nothing); at real pace the gate's "reached"
    // pauses time there (StepNews). Other runs stay where they are.
    // The new run, selected: the next step or replay acts on it.
    SelectRun(replayed.Run);
    return replayed.Run;
}

}  // namespace uRunReplay
