/*
 * Starts each experiment and watches it on a thread of its own until the watch returns an outcome.
 * Start checks the config and builds the run, Adopt sets it going, and Watch gives it a thread
 * that ends the run and posts the outcome back through FCalls. FStop is the one flag that all the
 * watchers share with this object.
 */
#include "app/monitors/experiments/uExperimentRuns.h"

#include "experiments/Experiment.h"
#include "experiments/ServingWait.h"
#include "platform/Exceptions.h"
#include "present/ExperimentWords.h"

namespace uExperimentRuns {

// Held through a shared_ptr: the watcher's lambda keeps a copy, so the run lives as long as its
// thread needs it.
struct TExperimentRuns::TWatched {
    std::unique_ptr<uExperiments::TExperiment> Run;
    int Number = 0;
};

TExperimentRuns::TExperimentRuns(QObject* parent) : QObject(parent), FStop(std::make_shared<std::atomic<bool>>(false)) {}

TExperimentRuns::~TExperimentRuns() {
    // The flag is set before the wake, so a woken watcher finds it set; the joins come last
    // because watchers still use FCalls.
    FStop->store(true);
    uExperiments::WakeWaiters();
    for (std::thread& watcher : FWatchers) watcher.join();  // each ends its run and returns
}

int TExperimentRuns::Start(const uExperiments::TConfig& config, QString& problem) {
    if (const std::string why = uExperiments::Problem(config); !why.empty()) {
        problem = QString::fromStdString(why);
        return 0;
    }
    std::unique_ptr<uExperiments::TExperiment> run;
    try {
        run = std::make_unique<uExperiments::TExperiment>(config, uExperimentWords::TitleSuffix(config));
    } catch (const Platform::Exception& e) {
        problem = QString::fromStdU16String(e.Message());
        return 0;
    }
    return Adopt(std::move(run));
}

int TExperimentRuns::Adopt(std::unique_ptr<uExperiments::TExperiment> run) {
    auto watched = std::make_shared<TWatched>();
    watched->Run = std::move(run);
    watched->Number = watched->Run->Run();
    // Read before `watched` is moved from, which leaves it null.
    const int number = watched->Number;
    Watch(std::move(watched));
    return number;
}

void TExperimentRuns::Watch(std::shared_ptr<TWatched> watched) {
    // The watcher tells this object through its event queue: a call queued to
    // it is dropped if it is gone, and it joins the watcher before it goes.
    FWatchers.emplace_back([this, watched, stop = FStop] {
        const uExperiments::TWatched outcome = watched->Run->Watch([&stop] { return stop->load(); });
        // Copied before End, so what is told does not depend on the state of an ended run.
        const uExperiments::TFault fault = watched->Run->State().Fault();
        watched->Run->End();
        if (outcome == uExperiments::TWatched::Stopped) return;
        const int run = watched->Number;
        // A Faulted outcome whose fault has kind None is told as Ended.
        if (outcome == uExperiments::TWatched::Faulted && fault.Kind != uExperiments::TFaultKind::None) {
            const QString line = QString::fromStdString(fault.Line);
            FCalls.Post([this, run, line] { emit Faulted(run, line); });
        } else {
            FCalls.Post([this, run] { emit Ended(run); });
        }
    });
}

}  // namespace uExperimentRuns
