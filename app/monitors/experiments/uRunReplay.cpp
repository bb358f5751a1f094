#include "app/monitors/experiments/uRunReplay.h"

#include <optional>
#include <string>
#include <utility>

#include "app/monitors/experiments/uExperimentRuns.h"
#include "experiments/Config.h"
#include "observe/Registry.h"
#include "observe/Snapshot.h"
#include "present/ExperimentWords.h"
#include "replay/Replay.h"

namespace uRunReplay {

TRunReplay::TRunReplay(uExperimentRuns::TExperimentRuns& experiments, TNotice notice, TSelect select)
    : FExperiments(&experiments), FNotice(std::move(notice)), FSelect(std::move(select)) {}

bool TRunReplay::ReplayRun(int run, const std::vector<std::uint32_t>& limit) {
    // An experiment's run is replayed as an experiment: the same variant and
    // numbers, known from its start or, for a run opened from a trace, from its title.
    uObservation::TScheduleData schedule;
    Platform::String title;
    const bool recorded = uObservation::TRegistry::Process().ScheduleOf(run, schedule, title);
    std::optional<uExperiments::TConfig> config = FExperiments->ConfigOf(run);
    if (!config && recorded) config = uExperimentWords::ConfigOfTitle(title);
    if (config) {
        QString problem = QStringLiteral("there is no run %1").arg(run);
        int replay = 0;
        if (recorded) replay = FExperiments->Follow(*config, std::move(schedule), limit, QString::number(run), problem);
        if (replay == 0) {
            ShowNotice(QStringLiteral("Could not replay run %1: %2").arg(run).arg(problem));
            return false;
        }
        ShowNotice({});
        SelectRun(replay);
        return true;
    }
    std::string problem;
    if (!uReplay::Replay(run, limit, problem)) {
        ShowNotice(QStringLiteral("Could not replay run %1: %2").arg(run).arg(QString::fromStdString(problem)));
        return false;
    }
    ShowNotice({});
    // A replay to a step gets there even while time stands still (the gate
    // lets it, its pauses cut to nothing); at real pace the gate's "reached"
    // pauses time there (StepNews). Other runs stay where they are.
    // The new run, selected: the next step or replay acts on it.
    const uObservation::TSnapshot snapshot = uObservation::Snapshot();
    if (!snapshot.Runs.empty()) SelectRun(snapshot.Runs.back().Number);
    return true;
}

}  // namespace uRunReplay
