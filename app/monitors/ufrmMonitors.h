// TfrmMonitors: the live view, "Ravelin — Monitors". A second top-level
// window that shows every run started since launch (uObservation's
// snapshot, drawn by TMonitorModel in tvMonitors): each run's shared object
// with its requests, its monitor's holder, waiting list and entering threads,
// and each of its threads with its state and count.
//
// Live only while shown: a timer takes a snapshot every kRefreshMs while the
// window is visible and is stopped while it is hidden, so a closed view costs
// nothing. Copy (actCopy, also in the view's context menu) puts the whole
// current state on the clipboard as plain text: the clock's line ("Time:
// running, speed 1x"), then one line per run, object and thread
// (uSnapshotText::AsText).
//
// Beside the tree, in a splitter, the code view (uCodeView): the selected
// run's source with each of its threads on its line, refreshed with the
// tree; selecting a thread in either selects it in the other. actGuide asks
// for the guide (GuideRequested; the main window shows it).
//
// Its tool bar, tbTime, holds time (uTimeControls::TTimeControls): Pause/Resume,
// Step, Step call and Step back; Slower and Faster with the speed between
// them; then Replay, and Experiment. Its accessible description says the
// clock's state.
//
// Below the tree and the list of steps, in a splitter, the timeline (uTimelineView): the same runs
// over time, refreshed on the same timer. Save trace (actSaveTrace, also on
// the timeline's bar and in both context menus) asks for a file, proposing
// ravelin-trace.json, and writes the history there in the Trace Event Format
// (present/Trace.h); a file that cannot be written gets an error box, and
// nothing else changes.
//
// A past moment: when the timeline has a cursor (uTimelineView), the tree
// and the code view show the state at that moment as the history rebuilds it
// (observe/PastState.h, read along on the timeline's refreshes), a bar
// across the window (lblPast) says "Showing 3.214 s — Esc for now", and the
// copied text's first line ends with ", showing 3.214 s". actPresent (Esc),
// Follow (End), or Right past the last change show the present again. While
// the window is shown the history records every monitor holder
// (THistory::SetDetailed), so a rebuilt moment shows uncontended holders too.
//
// Steps (shared/uStepNews.h tells of them): Step call (actStepCall) lets the thread
// selected in the tree, the timeline or the code view make one call
// (TTimeControls::StepInto). After every step the line above the tree says
// what the newest did ("Last step: Worker-2 NotifyAll at
// uWorkerThread.cpp:62, woke A, B", present/StepWords.h), and so does the
// copied text's second line; the list of steps (uStepsView), below the tree,
// gets every step told; the tree's rows and the code's markers that the
// learner's step changed are marked until the next step. All of it at once,
// without waiting for the timer.
//
// Replays (app/monitors/experiments/uRunReplay.h, over experiments/Replay.h): Replay (actReplay, also in the tree's context
// menu and in the timeline's on a run's own row) replays the selected run, or
// else the run the code view shows; "Replay to here" in the list of steps
// replays a step's run to just after that step, and Step back (actStepBack)
// to just before the newest step listed for the selected run, a replay's
// taking the steps that led to where it holds (present/StepBack.h). The
// replay gets there even while time stands still (the gate lets it, its
// pauses cut to nothing but those the threads were in there, which keep the
// time they had left); at real pace the gate's "reached" pauses time there.
// "Last step:" then names the step it holds after, and the new run is
// selected, so that F11 moves it. A replay that cannot start says why in the
// notice under the tool bar.
//
// Experiments (present/ExperimentWords.h, uExperimentDialog.h): Experiment
// (actExperiment, Ctrl+E, on the tool bar) opens the experiment dialog. A
// run it starts (uExperimentRuns.h) is a run of its own in the log and every
// view, titled with what differs; the code view shows its variant's code with
// the differing lines marked. When one faults, the banner across the window
// (uExperimentBanner.h) says so in the learner's words, and so does a line
// under the run in the tree and in the copied text; its threads are ended.
// A failure the dialog's search found is replayed held at its start
// ("Replay step by step"), so F11 and F10 step it, each step told. Replay,
// "Replay to here" and Step back replay an experiment's run as an experiment.
//
// Every action's keys and its tooltip come from the key table (present/Keys.h,
// through app/shell/KeyBindings.h), and its keys work wherever the focus is
// in this window.
//
// The window is a shell over its panes, each a folder and a library of its
// own (tree/, timeline/, code/, steps/, experiments/, and shared/ for what
// several use): it makes them, lays them out, and routes between them the
// one selected thread, the moment shown and the steps told; no pane knows
// another.
//
// The window never keeps the application alive (it does not count as a
// window whose closing quits), and it is meant to be owned by the main
// window, which deletes it with itself. Main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/monitors/tree/uMonitorTree.h"
#include "experiments/Config.h"
#include "gate/Gate.h"
#include "observe/PastState.h"
#include "observe/Snapshot.h"
#include "present/StepBack.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace uMonitorModel {
class TMonitorModel;
}
namespace uTimelineView {
class TTimelineView;
}
namespace uCodeView {
class TCodeView;
}
namespace uStepsView {
class TStepsView;
}
namespace uExperimentBanner {
class TExperimentBanner;
}
namespace uExperimentDialog {
class TExperimentDialog;
}
namespace uExperimentRuns {
class TExperimentRuns;
}
namespace uRunReplay {
class TRunReplay;
}

namespace ufrmMonitors {

class TfrmMonitors : public QWidget {
    Q_OBJECT

public:
    // Ten refreshes a second (a precise timer: never fewer); the timeline and
    // the code view follow on every kTimelineEvery-th, five times a second,
    // which keeps them moving smoothly at half the cost.
    static constexpr int kRefreshMs = 100;
    static constexpr int kTimelineEvery = 2;

    explicit TfrmMonitors(QWidget* parent = nullptr);
    ~TfrmMonitors() override;

    // The window's actions, each made once: time's, the trace's, Copy, Guide
    // and Now by CreateActions; Step call, Step back and Replay by
    // CreateStepActions; Experiment by CreateExperiments.
    QAction* actPause = nullptr;  // "Pause", or "Resume" while paused
    QAction* actStep = nullptr;
    QAction* actStepCall = nullptr;
    QAction* actStepBack = nullptr;
    QAction* actReplay = nullptr;
    QAction* actSlower = nullptr;
    QAction* actFaster = nullptr;
    QAction* actSaveTrace = nullptr;
    QAction* actOpenTrace = nullptr;
    QAction* actCopy = nullptr;
    QAction* actGuide = nullptr;
    QAction* actPresent = nullptr;  // the present again, not the cursor's moment
    QAction* actExperiment = nullptr;  // opens the experiment dialog

    QToolBar* const tbTime;
    QLabel* const lblSpeed;   // "1x", "1/2x", ...
    QLabel* const lblPast;    // "Showing 3.214 s — Esc for now"; hidden while the present shows
    uMonitorTree::TMonitorTree* const tvMonitors;
    uTimelineView::TTimelineView* const Timeline;
    QSplitter* const Splitter;  // the tree above, the list of steps under it, the timeline below
    uCodeView::TCodeView* const CodeView;
    QSplitter* const splSides;  // the tree and the timeline (Splitter), then the code view
    QLabel* const lblNotice;    // why a replay could not start (hidden while there is nothing to say)
    QLabel* const lblLastStep;  // "Last step: ..." (hidden until a step is told)
    uStepsView::TStepsView* const Steps;  // in Splitter, between the tree and the timeline

    // Takes a snapshot and shows it in the tree and the code view, and brings
    // the timeline up to date; RefreshTree shows it in the tree alone.
    void Refresh();
    void RefreshTree();
    // Takes a snapshot, shows it and puts its text on the clipboard.
    void CopyAll();
    // Asks for a file and saves the trace there (see SaveTraceTo).
    void SaveTrace();
    // Saves the whole history as a trace at `path`; on failure shows an error
    // box naming the path and the system's reason, and returns false.
    bool SaveTraceTo(const QString& path);
    // Opens the saved trace at `path` (empty: asks for one): its runs join the
    // tree as ended runs, each one replayable. A file that is no such trace,
    // or any part of it that is wrong, changes nothing: an error box names the
    // file and what is wrong. Whether runs were added.
    bool OpenTrace(const QString& path = {});

    bool Refreshing() const noexcept { return FRefresh.isActive(); }
    // The moment the tree and the code view show, or -1: the present.
    std::int64_t Moment() const noexcept;

    // The selected thread's record id (0: none selected, or its run folded),
    // for a step into; the main window's key asks here too.
    std::uint32_t SelectedThreadId() const;
    // Whom F11 lets go: the selected thread, else with a run selected the one
    // of its threads the gate would pick among them (TGate::NextOf), else 0
    // (the gate's choice).
    std::uint32_t StepTarget() const;
    // The selected run: the tree's, else the timeline's lane's, else the run
    // the code view shows (0: none).
    int SelectedRun() const;
    // Starts a replay of run `run` that holds once its threads have made
    // `limit` calls (empty: none), then selects it.
    // On failure the notice says why, and it returns false.
    bool ReplayRun(int run, const std::vector<std::uint32_t>& limit = {});
    // "Replay to here" on `step`, and Step back on the selected run.
    bool ReplayToStep(const uObservation::TStep& step);
    bool StepBack();
    // The newest step told in words ("Last step: ..."), or since a replay went
    // back, the step it holds after; empty before any.
    static QString LastStepText();

    // The experiment dialog, made on first use, and shown (actExperiment).
    uExperimentDialog::TExperimentDialog& ExperimentDialog();
    void ShowExperimentDialog();
    // Starts `config` as a run of its own and selects it; its number, or 0
    // (the notice says why).
    int StartExperiment(const uExperiments::TConfig& config);
    // Replays the dialog's found failure held at its start, and selects it;
    // its number, or 0 (the notice says why).
    int ReplayFoundFailure();
    // The experiments' runs, and the banner that shows their faults.
    uExperimentRuns::TExperimentRuns& Experiments() const noexcept { return *FExperiments; }
    uExperimentBanner::TExperimentBanner* Banner() const noexcept { return FBanner; }

signals:
    // actGuide: the user asks for the guide.
    void GuideRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The constructor's steps, in the order it takes them.
    void DescribeWindow();     // title, names and role for a screen reader
    void CreateActions();      // time's actions, the trace's, Copy, Guide and Now, with their keys and tooltips
    void CreateStepActions();  // step call, step back, replay
    void CreateToolBar();      // their buttons and the speed
    void CreateStepTools();    // the notice, the step line, Replay to here from the list
    void SetUpTree();          // the tree of runs over its model
    void AddActionsToViews();  // Copy, the traces and Replay where the views offer them
    void ConnectTime();        // the tool bar and the timeline follow the clock
    void CreateLayout();       // the tool bar and the bars under it above the splitters of views
    void ConnectSelection();   // one thread selected in the tree, the code view and the timeline
    void ConnectRefresh();     // the timer that refreshes the views while shown
    void ConnectSteps();       // each step told: the line, the list, the marks
    void CreateExperiments();  // the experiment action and button, its runs, the replays, the banner

    // Shows the clock's state on the tool bar.
    void ShowTime();
    // A step is about to be made: what is shown becomes the baseline its
    // marks are measured against.
    void BeginStep();
    // Steps were told: the line, the list, and every view refreshed.
    void ShowSteps();
    void ShowNotice(const QString& text);
    void TimelineMenu(const QPoint& at);
    // Shows `snapshot` in the tree, and in the code view too when `code`.
    void ShowSnapshot(uObservation::TSnapshot snapshot, bool code);
    // The timeline's cursor moved: shows its moment, or the present.
    void ShowMoment();
    // Counts this window among those that watch closely, or no longer.
    void Watch(bool watching);
    // What the tree shows now: the live snapshot, or the cursor's moment.
    uObservation::TSnapshot Shown();

    uMonitorModel::TMonitorModel* const FModel;
    uObservation::TPastState FPast;
    bool FWatching = false;  // counted among the windows that watch closely
    QTimer FRefresh;
    int FTicks = 0;  // timer refreshes so far
    bool FMarking = false;  // a step of the learner's is shown marked (until time runs again)

    // An experiment's fault shown (the banner, the tree's note, the copied text).
    void ShowFault(int run, const QString& line);
    // Selects run `run`'s own row in the tree, once the tree has it.
    void SelectRun(int run);
    // Replays run `run` to `hold` (present/StepBack.h), which it then holds after.
    bool GoBack(int run, const uStepBack::THold& hold);
    // Every step listed, oldest first.
    std::vector<uObservation::TStep> Listed() const;
    uExperimentRuns::TExperimentRuns* FExperiments = nullptr;
    std::unique_ptr<uRunReplay::TRunReplay> FReplay;  // over FExperiments
    uExperimentBanner::TExperimentBanner* FBanner = nullptr;
    uExperimentDialog::TExperimentDialog* FDialog = nullptr;  // made on first use
    std::uint64_t FDepartures = 0;  // replays stopped that could not follow their recording, told so far
    std::map<std::int32_t, Platform::String> FNotes;  // each faulted run's fault line, for the copied text
};

}  // namespace ufrmMonitors
