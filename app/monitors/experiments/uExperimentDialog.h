// TExperimentDialog: "Experiment", opened from the monitors window (Ctrl+E).
// The learner picks a pattern, a variant of its code (as designed, Notify in
// place of NotifyAll, `if` in place of `while`, no notify after a take or a
// put: the variants the pattern has, present/ExperimentWords.h) and its
// numbers, each in a spin box bounded by the experiment's ranges
// (experiments/Config.h), so a number out of range cannot be entered. Workers
// or servers, the ring's row and the pauses' words follow the pattern. A line
// under the numbers says what the run will be titled after its number.
//
//  - Start: StartRequested(Config()); the window starts the run.
//  - Find a failure: runs the search off the main thread (uExperimentSearch.h)
//    with the budget and seed given, shows how many schedules it has tried
//    (a progress bar and words), can be cancelled, and stops at the first
//    fault; then "Replay step by step" is offered (ReplayRequested: the
//    window replays Found()'s schedule held at its start). Without a fault it
//    says how many schedules were tried and never that the experiment is safe.
//    The outcome stands for the form it searched: once the pattern, the
//    variant or a number changes, it is forgotten (Found() empty again) and
//    Replay step by step is hidden, shown only with a failure found.
//  - Prove: the complete search (experiments/Prove.h) off the main thread,
//    within kProveSeconds, stopped by the same Stop button; while it runs it
//    says the states and runs so far and the choices still to try (at
//    least); then one of its three outcomes in its own words: no schedule
//    fails, the budget ran out (nothing is proved), or the fault with the
//    shortest way to fail ("14 steps, 0 preemptions: ..."), which Replay step
//    by step replays as it does a found failure (Found() holds it).
//
// Not modal: the window stays usable while it is open. Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>

#include "experiments/Config.h"
#include "experiments/Prove.h"
#include "experiments/Search.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace uExperimentSearch {
class TExperimentSearch;
}

namespace uExperimentDialog {

class TExperimentDialog : public QDialog {
    Q_OBJECT

public:
    explicit TExperimentDialog(QWidget* parent = nullptr);
    ~TExperimentDialog() override;

    QComboBox* const cbPattern;
    QComboBox* const cbVariant;  // each item's data: its TVariant
    QLabel* const lblClients;    // "Clients" or "Producers"
    QSpinBox* const spClients;
    QLabel* const lblRequests;   // "Requests per client" or "per producer"
    QSpinBox* const spRequests;
    QLabel* const lblWorkers;    // "Workers", "Servers" or "Consumers"
    QSpinBox* const spWorkers;
    QLabel* const lblRing;
    QSpinBox* const spRing;      // Worker Thread and Bounded Buffer
    QLabel* const lblPauseClient;
    QSpinBox* const spPauseClient;
    QLabel* const lblPauseWorker;
    QSpinBox* const spPauseWorker;
    QLabel* const lblTitle;      // "Titled: Worker Thread N: Notify in place of NotifyAll, ..."
    QSpinBox* const spSchedules; // the search's budget
    QSpinBox* const spSeed;
    QProgressBar* const pbSearch;
    QLabel* const lblSearch;     // the search's progress, then its outcome
    QPushButton* const btnStart;
    QPushButton* const btnFind;
    QPushButton* const btnProve;
    QPushButton* const btnCancel;
    QPushButton* const btnReplay;

    // What the widgets say now (always within Config's ranges), and back.
    uExperiments::TConfig Config() const;
    void SetConfig(const uExperiments::TConfig& config);

    // The search's budget and seed, as given.
    uExperiments::TSearch SearchOf() const;
    // Starts "Find a failure" (false while one is under way).
    bool FindFailure();
    // Starts "Prove" (false while a search is under way).
    bool Prove();
    static constexpr int kProveSeconds = 300;
    bool Searching() const;
    // The last search's result, and the configuration it searched.
    const uExperiments::TSearchResult& Found() const noexcept { return FFound; }
    const uExperiments::TConfig& FoundConfig() const noexcept { return FFoundConfig; }

signals:
    void StartRequested(const uExperiments::TConfig& config);
    void ReplayRequested();
    // A search has finished (found, not found or cancelled): tests wait for it.
    void SearchFinished();

private:
    // The constructor's steps, in the order it takes them; each sets up the
    // widgets it names (made, like every widget here, by the constructor).
    void DescribeDialog();    // name, title and description for a screen reader
    void BuildPatternRows();  // the pattern and its variants
    void BuildNumbers();      // the numbers' units, steps and labels
    void BuildTitle();        // the line that says how the run will be titled
    void BuildSearchRows();   // the search's budget, seed, progress and words
    void BuildButtons();      // Start, Find a failure, Prove, Stop search, Replay step by step
    void LayOut();            // the run's form above the search's, Close at the foot
    void Connect();           // the widgets' signals, and the search's news

    void PatternChanged();    // the variants, the workers' bounds and words, the ring's row
    void ShowTitle();
    void ForgetStaleResult();  // the last search's outcome, once the form differs from what it searched
    void SearchDone(const uExperiments::TSearchResult& result, bool cancelled);
    void ProofDone(const uExperiments::TProof& proof);
    void Searched(bool running);  // the buttons while a search runs / once it ended

    uExperimentSearch::TExperimentSearch* const FSearch;
    uExperiments::TSearchResult FFound;
    uExperiments::TConfig FFoundConfig;
};

}  // namespace uExperimentDialog
