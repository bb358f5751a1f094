// TfrmMonitors: the live view, "Ravelin — Monitors". A second top-level
// window that shows every run started since launch (uObservation's
// snapshot, drawn by TMonitorModel in tvMonitors): each run's shared object
// with its requests, its monitor's holder, waiting list and entering threads,
// and each of its threads with its state and count.
//
// Live only while shown: a timer takes a snapshot every kRefreshMs while the
// window is visible and is stopped while it is hidden, so a closed view costs
// nothing. Copy (actCopy: Ctrl+C anywhere in the window, and the view's
// context menu) puts the whole current state on the clipboard as plain text:
// the clock's line ("Time: running, speed 1x"), then one line per run, object
// and thread (uSnapshotText::AsText).
//
// Beside the tree, in a splitter, the code view (uCodeView): the selected
// run's source with each of its threads on its line, refreshed with the
// tree; selecting a thread in either selects it in the other. F1 asks for the
// guide (GuideRequested; the main window shows it).
//
// Its tool bar, tbTime, holds time (RavelinApp::TTimeControls): Pause/Resume
// (Space, F8), Step (".", F10), Slower ("[") and Faster ("]") with the speed
// between them; its accessible description says the clock's state.
//
// Below the tree, in a splitter, the timeline (uTimelineView): the same runs
// over time, refreshed on the same timer. Save trace (actSaveTrace: Ctrl+S
// anywhere in the window, the timeline's bar and both context menus) asks
// for a file, proposing ravelin-trace.json, and writes the history there in
// the Trace Event Format (present/Trace.h); a file that cannot be written
// gets an error box, and nothing else changes.
//
// The window never keeps the application alive (it does not count as a
// window whose closing quits), and it is meant to be owned by the main
// window, which deletes it with itself. Main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include "observe/Snapshot.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QTreeView;

namespace uMonitorModel {
class TMonitorModel;
}
namespace uTimelineView {
class TTimelineView;
}
namespace uCodeView {
class TCodeView;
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

    QToolBar* const tbTime;
    QAction* const actPause;  // "Pause", or "Resume" while paused
    QAction* const actStep;
    QAction* const actSlower;
    QAction* const actFaster;
    QLabel* const lblSpeed;   // "1x", "1/2x", ...
    QTreeView* const tvMonitors;
    QAction* const actCopy;
    uTimelineView::TTimelineView* const Timeline;
    QAction* const actSaveTrace;
    QSplitter* const Splitter;  // the tree above, the timeline below
    uCodeView::TCodeView* const CodeView;
    QSplitter* const splSides;  // the tree and the timeline (Splitter), then the code view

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

    bool Refreshing() const noexcept { return FRefresh.isActive(); }

signals:
    // F1: the user asks for the guide.
    void GuideRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Makes the column as wide as the longest line (lines are never cut: the
    // view scrolls sideways) and at least as wide as the view; narrower only
    // when `shrink`.
    void FitColumn(bool shrink);
    // Shows the clock's state on the tool bar.
    void ShowTime();
    // Shows `snapshot` in the tree, and in the code view too when `code`.
    void ShowSnapshot(uObservation::TSnapshot snapshot, bool code);

    uMonitorModel::TMonitorModel* const FModel;
    QTimer FRefresh;
    int FTicks = 0;  // timer refreshes so far
    QString FFittedTo;  // the longest line when FNeeded was measured
    int FNeeded = 0;    // the width it needs
};

}  // namespace ufrmMonitors
