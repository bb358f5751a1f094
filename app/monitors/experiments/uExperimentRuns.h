// TExperimentRuns: the experiments the monitors window started, each a run
// of its own (experiments/ExperimentReplay.h) watched on a thread of its own,
// so the window never waits for one: when a run faults its threads are ended
// and Faulted tells the window (on the main thread) the fault in the
// learner's words; when its work is done, or it is ended, Ended.
//
// It knows each of its runs' configuration, so the window can replay one
// (following its recorded schedule, held where the caller says) and the code
// view can show its variant.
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
class TExperimentRun;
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
    // Starts a run of `config` that follows `schedule`, holding once each
    // thread has made `limit` calls (empty: none), titled with what differs
    // and " (replay of <origin>)". Its number, or 0 with `problem`.
    int Follow(const uExperiments::TConfig& config, uObservation::TScheduleData schedule,
               const std::vector<std::uint32_t>& limit, const QString& origin, QString& problem);

    // The configuration run `run` was started with, if it is one of these.
    std::optional<uExperiments::TConfig> ConfigOf(int run) const;

signals:
    void Faulted(int run, const QString& line);
    void Ended(int run);

private:
    struct TWatched;
    // Starts a run with `start`, keeps its configuration and watches it; its
    // number, or 0 with `problem` saying why `start` raised.
    int Adopt(const uExperiments::TConfig& config,
              const std::function<std::unique_ptr<uExperiments::TExperimentRun>()>& start, QString& problem);
    void Watch(std::shared_ptr<TWatched> watched);

    std::vector<std::pair<int, uExperiments::TConfig>> FConfigs;
    std::shared_ptr<std::atomic<bool>> FStop;
    std::vector<std::thread> FWatchers;
    RavelinApp::TQueuedCalls FCalls;  // the watchers' news, on this object's thread; dropped with it
};

}  // namespace uExperimentRuns
