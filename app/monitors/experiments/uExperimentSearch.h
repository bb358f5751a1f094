// TExperimentSearch: "Find a failure" and "Prove" off the main thread. Start
// runs uExperiments::Search (experiments/Search.h) on a thread of its own,
// tells how many schedules it has tried (Progress, at most one delivery on
// its way at a time) and its result (Finished) on the main thread. StartProof
// runs the complete search (experiments/Prove.h) the same way, telling
// ProofProgress and ProofFinished. Cancel stops either after the run under
// way (Finished then says it was cancelled; a proof says Stopped).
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
#include "experiments/Prove.h"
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
    bool StartProof(const uExperiments::TProve& prove);  // its Stop is this object's
    void Cancel();
    bool Running() const noexcept { return FRunning; }

signals:
    void Progress(std::int32_t tried);
    // `cancelled`: stopped by Cancel before a fault or the budget.
    void Finished(const uExperiments::TSearchResult& result, bool cancelled);
    void ProofProgress(const uExperiments::TProofProgress& progress);
    void ProofFinished(const uExperiments::TProof& proof);

private:
    void Launch(const uExperiments::TSearch& search);  // its thread; raises std::system_error
    void LaunchProof(uExperiments::TProve prove);       // the same
    bool Begin();                                       // a new shared state (false: one is under way)
    struct TShared;
    RavelinApp::TQueuedCalls FCalls;  // the search's news, on this object's thread; dropped with it
    std::shared_ptr<TShared> FShared;
    bool FRunning = false;
};

}  // namespace uExperimentSearch
