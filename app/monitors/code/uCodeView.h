// TCodeView: the code view of the monitors window. It shows the source of one
// run's pattern, as compiled into the program (scenarios/ScenarioSources.h),
// with line numbers and simple colouring (present/CppSyntax.h says what is
// what; the colours are the view's), and each live thread of that run as a
// marker on the line where it last recorded its place (a wait, a blocked
// entry, a pause, a delivery, a notification): a chip with its name, coloured
// by its state (the legend above the code says which colour is which).
// Several threads on one line stand side by side in name order, as many as
// fit between the line's end and the view's right edge, worked out on every
// paint from the width the view has then (uCodeMarks::Shown); an outlined "+N"
// counts the rest, and the selected thread's chip is always among those
// shown. No chip is cut by the edge: where the line itself runs past it,
// its chips follow it out of sight, and selecting one of its threads scrolls
// there. The line's tooltip and accessible text, and the copied text, name
// every thread.
//
// Which run: the one SelectThread last named, else the newest run that goes
// on; once its threads first stand somewhere, the view scrolls to the first
// of their lines. Show(snapshot) follows the threads, repainting only the lines whose
// markers changed; while time is paused nothing moves, and a step moves the
// markers of the thread it let go.
//
// Selection: one thread of the shown run may be selected; its marker is
// outlined and its line is the view's current line. The user selects one by
// clicking its marker, or by moving to its line (the line's first thread);
// then ThreadSelected(run, thread) is emitted. SelectThread(run, thread)
// selects from outside (the tree, a timeline) without emitting; an empty
// thread shows the run and selects none. However it is selected, the view
// scrolls to the thread's line (centred, if it was out of sight) and, if
// scrolled sideways, to its marker; later it follows the thread when it
// moves to another line, and otherwise leaves the learner's scrolling be.
//
// Copy marked lines (actCopyCode: its key from the key table, present/Keys.h,
// anywhere in the window, and the view's context menu) puts
// uCodeMarks::MarksText of a fresh snapshot on the clipboard: every run that
// goes on, its marked lines as plain text.
//
// Screen readers read each line as its text with the threads on it ("line
// 57: while (FiCount <= 0) Wait(); — Worker-0 waiting").
//
// Made of TCodeList (the list of lines, lvCode; a click on a chip:
// uCodeList.h) and TCodeDelegate (how a line is drawn, and which chips fit:
// uCodeDelegate.h) over TCodeModel (the rows: uCodeModel.h). Main thread only.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/monitors/code/uCodeDelegate.h"
#include "experiments/Config.h"
#include "observe/Snapshot.h"

class QAction;
class QLabel;
class QListView;

namespace uCodeModel {
class TCodeModel;
}
namespace uCodeList {
class TCodeList;
}

namespace uCodeView {

class TCodeView : public QWidget {
    Q_OBJECT

public:
    explicit TCodeView(QWidget* parent = nullptr);
    ~TCodeView() override;

    QLabel* const lblRun;     // the run shown and its files
    QLabel* const lblLegend;  // the colours of the states
    QListView* const lvCode;
    QAction* const actCopyCode;

    uCodeModel::TCodeModel& Model() const noexcept { return *FModel; }

    // Shows `snapshot`: the run to show, its files and its threads' markers;
    // with `noteMoves`, a marker that moves to another line is ringed until
    // ClearMoved (uCodeModel.h).
    void Show(const uObservation::TSnapshot& snapshot, bool noteMoves = false);
    void ClearMoved();
    // Puts the marked lines of every run that goes on on the clipboard.
    void CopyMarkedLines();

    // Which runs are experiments, and of what (empty: none is): such a run
    // shows its variant's file whatever its threads do, scrolled to the
    // variant's class, with the lines that differ from the pattern marked.
    using TExperimentOf = std::function<std::optional<uExperiments::TConfig>(int run)>;
    void SetExperimentOf(TExperimentOf experimentOf) { FExperimentOf = std::move(experimentOf); }

    int ShownRun() const noexcept { return FRun; }  // 0: none
    const QString& SelectedThread() const noexcept { return FThread; }

    // A chip as drawn now: a thread's name, or "+N" for those that do not fit.
    using TMarker = uCodeDelegate::TMarker;
    // The chips of row `row` of the model, left to right, as the view draws
    // them at its present width and scrolling.
    std::vector<TMarker> Markers(int row) const;

signals:
    // The user selected `thread` of run number `run` here.
    void ThreadSelected(int run, const QString& thread);

public slots:
    // Shows run number `run` and selects `thread` in it (none when empty).
    // Emits nothing.
    void SelectThread(int run, const QString& thread);

private:
    friend class uCodeList::TCodeList;  // a click on a chip chooses its thread
    // The user chose `thread` (empty: none) on the shown run.
    void Choose(const QString& thread);
    void ShowRunLine(const uObservation::TRunView* run);
    // Makes the selected thread's line the current one (or none), quietly,
    // and brings it and the thread's marker into sight: when `selecting`
    // (a thread has just been selected), always; else only when the thread
    // has moved to another line.
    void FollowSelected(bool selecting);

    uCodeModel::TCodeModel* const FModel;
    int FRun = 0;          // the run shown; 0 until a run is
    bool FPinned = false;  // FRun was chosen (SelectThread), not the newest by default
    QString FThread;       // the selected thread, or empty
    bool FQuiet = false;   // the current line is being moved by the view itself
    bool FFound = false;   // the shown run's first marked line has been scrolled into view
    uObservation::TRunView FShown;  // the run as last shown
    TExperimentOf FExperimentOf;
};

}  // namespace uCodeView
