// TExperimentSearch: "Find a failure" off the main thread. Start runs
// uExperiments::Search (experiments/Search.h) on a thread of its own, tells
// how many schedules it has tried (Progress, at most one delivery on its way
// at a time) and its result (Finished) on the main thread. Cancel stops it
// after the schedule under way (Finished then says it was cancelled).
//
// The search's runs are quiet and need no main thread, but the schedule
// under way may take its time; so the main thread never waits for the
// search: the destructor cancels it and leaves its thread to finish alone
// (it then tells nobody).
// Main thread only, but for the search's own thread. Raises std::bad_alloc;
// a search whose thread cannot be made does not start.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "app/shell/QueuedCalls.h"
#include "experiments/Search.h"

namespace uExperimentSearch {

class TExperimentSearch : public QObject {
    Q_OBJECT

public:
    explicit TExperimentSearch(QObject* parent = nullptr);
    ~TExperimentSearch() override;

    // Starts a search (false, doing nothing, while one is under way or when
    // no thread can be made for it).
    bool Start(const uExperiments::TSearch& search);
    void Cancel();
    bool Running() const noexcept { return FRunning; }

signals:
    void Progress(std::int32_t tried);
    // `cancelled`: stopped by Cancel before a fault or the budget.
    void Finished(const uExperiments::TSearchResult& result, bool cancelled);

private:
    void Launch(const uExperiments::TSearch& search);  // its thread; raises std::system_error
    struct TShared;
    RavelinApp::TQueuedCalls FCalls;  // the search's news, on this object's thread; dropped with it
    std::shared_ptr<TShared> FShared;
    bool FRunning = false;
};

}  // namespace uExperimentSearch
