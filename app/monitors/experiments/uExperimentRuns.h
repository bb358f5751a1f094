// TExperimentRuns: the experiments the monitors window started or replayed,
// each a run of its own (experiments/Experiment.h) watched on a thread of its own,
// so the window never waits for one: when a run faults its threads are ended
// and Faulted tells the window (on the main thread) the fault in the
// learner's words; when its work is done, or it is ended, Ended.
//
// What each run is, the registry keeps (observe/Origin.h); a replay is
// started by experiments/Replay.h and handed here to be watched.
//
// The destructor stops watching: every run still watched is ended and its
// watcher joined (a watcher never waits for the main thread). Main thread
// only, but for its watchers. Raises std::bad_alloc; a run that cannot start
// is refused with a reason, not raised.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/shell/QueuedCalls.h"
#include "experiments/Config.h"
#include "observe/Schedule.h"

namespace uExperiments {
class TExperiment;
}

namespace uExperimentRuns {

class TExperimentRuns : public QObject {
    Q_OBJECT

public:
    explicit TExperimentRuns(QObject* parent = nullptr);
    ~TExperimentRuns() override;

    // Starts `config` at real pace, titled with what differs. Its run's
    // number, or 0 with `problem` saying why not.
    int Start(const uExperiments::TConfig& config, QString& problem);
    // Watches `run` (an experiment's replay, experiments/Replay.h) as it
    // watches those it starts. Its number.
    int Adopt(std::unique_ptr<uExperiments::TExperiment> run);

signals:
    void Faulted(int run, const QString& line);
    void Ended(int run);

private:
    struct TWatched;
    void Watch(std::shared_ptr<TWatched> watched);

    std::shared_ptr<std::atomic<bool>> FStop;
    std::vector<std::thread> FWatchers;
    RavelinApp::TQueuedCalls FCalls;  // the watchers' news, on this object's thread; dropped with it
};

}  // namespace uExperimentRuns
