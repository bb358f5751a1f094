// TTimelineCanvas: the timeline's picture, and the viewport it is seen
// through. It draws a TTimelineModel, which its owner keeps and reads, over
// the rows and the time in sight only: lane names in a gutter, the time axis
// (present/TimelineAxis.h), a row per run with its object's fill, a lane per
// thread coloured by state with a tick per log line, the wake-ups' arrows,
// the present, and where the history starts. Hovering says what is under the
// pointer (TTimelineModel::HoverText), and, over a running lane in a held
// stretch, that the thread stands at the gate.
//
// The viewport is the canvas's own: the nanoseconds a pixel spans, the time
// at the right edge, whether it follows the present, whether it holds still,
// the first row in sight (never past the last row that can be first) and the
// selected lane (by its run's history key and its thread's name). Input moves
// it: the key table's timeline keys (present/Keys.h), matched on the key
// alone so that a key typed with Shift or on the keypad counts as the key;
// the wheel (rows; Shift: time; Ctrl: zoom about the pointer); and a drag,
// which pans both. It tells its owner what moved through signals, so the
// owner's controls follow: FollowingChanged when it leaves or rejoins the
// present, FirstRowChanged, RowsInSightChanged when a resize changes how many
// rows fit, ThreadClicked for a click on a lane's name (which selects it), and
// OpenRequested for a click that opens or folds a run.
//
// Following, the picture is fitted: it spans the live runs, from the first
// of them to begin (but the newest keeps half the width at least) to the
// present, with a margin after the present, and it scrolls the newest one's
// lanes into sight when that run changes; a run selected changes nothing of
// this. Zooming, panning and Fit leave it where the learner put it; Follow
// returns. Fit spans the selected run's work (to the present while it is
// live, else to its last change: not a parked run's idle tail), or everything
// recorded to the last work. Frozen (time paused), the model still grows but
// the viewport holds still, but for the steps (below). Wake-ups that fall in the same few pixel columns between the
// same two lanes are drawn once with their count.
//
// Rows stay put under the pointer: when runs fold, open or sort while the
// pointer is over the picture, the row it was on (or its run's row, when
// its lane folded away) is scrolled back under it, so a click opens the run
// the learner aimed at.
//
// The name column fits the longest run title with its fill label (within a
// third of the width; past that, titles are cut keeping the run's kind and
// number and what tells runs apart, present/TitleElide.h). A folded run's row says what it did; a click
// on it, or on a run's title, opens or folds it.
//
// A moment: a click on the picture (not a drag), or a key (Left and Right:
// the change before or after it, TTimelineModel::ChangeBefore / After; Home:
// where the history starts) puts a cursor at a moment, drawn as a line with
// its time, and brought into sight; MomentChanged tells the owner, which
// shows that moment. Follow, and Right past the last change, take it away
// (MomentChanged with -1): the present again.
//
// The axis (present/StepAxis.h): at real pace the run clock; while time is
// held, the steps, each a width of its own, the held stretch drawn as held
// (running threads are held at the gate, not running) and the axis labelled
// with the steps' numbers. The owner tells it when time is held and released
// (MarkHeld), when a step is asked for (MarkStep) and what the gate has told
// (MarkTold). Every span of the viewport (RightTime, LeftEdge, EarliestTime,
// LatestTime, NsPerPixel) is in the axis's units: the clock's nanoseconds
// outside held stretches. While time is held and the picture follows, it
// frames the steps (from just before the hold to the newest step), and keeps
// framing them as steps come.
//
// The owner calls ModelRead after every read of the model. Main thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

#include "app/monitors/timeline/uTimelineModel.h"
#include "present/StepAxis.h"

class QFontMetrics;
class QPainter;

namespace uTimelineCanvas {

class TTimelineCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit TTimelineCanvas(const uTimelineModel::TTimelineModel& model, QWidget* parent = nullptr);

    // --- The viewport --------------------------------------------------------------------
    bool Following() const noexcept { return FFollowing; }
    bool Frozen() const noexcept { return FFrozen; }
    std::int64_t RightTime() const noexcept { return FRight; }
    double NsPerPixel() const noexcept { return FNsPerPx; }  // 0 until fitted to the width
    int FirstRow() const noexcept { return FFirstRow; }
    int RowsInSight() const;   // at least 1
    int LastFirstRow() const;  // the most FirstRow can be for the rows the model has
    // The selected lane: its run's history key and its thread's name (run 0: none).
    std::pair<int, QString> SelectedThread() const { return {FSelectedRun, FSelectedThread}; }
    // Where the name of the lane of `thread` in run `run` stands (empty when out of sight).
    QRect LaneNameRect(int run, const QString& thread) const;

    // --- The axis ------------------------------------------------------------------------
    // Time held (true) or running again (false) from `at`, a history time.
    void MarkHeld(bool held, std::int64_t at);
    // A step asked for at `at`; the gate will number the steps it tells from `firstNumber`.
    void MarkStep(std::int64_t at, std::uint64_t firstNumber);
    // The gate's newest step number.
    void MarkTold(std::uint64_t lastNumber);
    // The mapping from history times to the axis, as of the model's present.
    const uStepAxis::TAxisMap& Axis() const;

    // --- Moving it -----------------------------------------------------------------------
    void ModelRead();
    // Holds the viewport still (true) where the learner left it: no fitting
    // to a followed run once it is in sight, no scrolling to the selected
    // lane. The owner goes on reading the model (ModelRead), so steps and runs
    // started in the pause still get their lanes.
    void SetFrozen(bool frozen);
    // Returns to the present and follows it, fitted.
    void Follow();
    // Spans the selected run, or everything recorded, and stops following.
    void Fit();
    // The time at the left edge; setting it stops following.
    std::int64_t LeftEdge() const { return LeftTime(); }
    void SetLeftTime(std::int64_t ns);
    // What the time scroll bar spans: the history's start to the present and its margin.
    std::int64_t EarliestTime() const;
    std::int64_t LatestTime() const;
    // For a screen reader: the span in sight, the runs in sight, how many are folded.
    QString Description() const;
    int Gutter() const noexcept { return FGutter; }
    // Run `run`'s title as its row shows it in the name column (empty: no such run).
    QString ShownTitle(std::uint32_t run) const;
    // Goes to where the history starts, and stops following.
    void GoToStart();
    // Moves the picture `pixels` to the right (back in time), and stops following.
    void PanBy(double pixels);
    // Scales the span of a pixel by `factor`, keeping the time at `atX` where it
    // is (the present at the right edge, while following).
    void ZoomBy(double factor, int atX);
    void ScrollRows(int rows);
    void SetFirstRow(int row);  // clamped to 0..LastFirstRow()
    // Marks the lane selected, scrolling it into sight; no ThreadClicked.
    void SelectThread(int run, const QString& thread);
    // The run whose own row (its title, or its folded line) is at `at`; 0: none.
    int RunRowAt(const QPoint& at) const;

    // --- The moment shown ----------------------------------------------------------------
    // The cursor's moment (ns since start-up), or -1: the present.
    std::int64_t Moment() const noexcept { return FMoment; }
    // Puts the cursor at `ns` (within the history's start and the present),
    // brings it into sight and stops following; -1 takes it away. Emits
    // MomentChanged when it moves.
    void SetMoment(std::int64_t ns);

signals:
    void FollowingChanged(bool following);
    void FirstRowChanged(int row);
    void RowsInSightChanged();
    void ThreadClicked(int run, const QString& thread);
    // A click asks to open (true) or fold (false) run `run`'s lanes.
    void OpenRequested(std::uint32_t run, bool open);
    // The span or the rows in sight moved.
    void ViewChanged();
    // The cursor moved to `ns`, or went (-1).
    void MomentChanged(std::int64_t ns);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int PlotWidth() const;
    std::int64_t LeftTime() const;  // the axis's position at the left edge
    double Pos(std::int64_t ns) const { return Axis().Position(ns); }
    double PosAt(int x) const;
    double X(std::int64_t ns) const;
    std::int64_t TimeAt(int x) const;
    int RowAt(int y) const;
    int Y(int row) const;
    std::int64_t PresentRight() const;
    void SetFollowing(bool following);
    void FitSpan();
    void FitFollowed();
    void FollowRows(int group, int lanes);
    struct TUnder {
        std::uint32_t Run = 0;
        std::int64_t Thread = -1;
        int Row = -1;
    };
    TUnder Under() const;
    void KeepUnder();
    void Moved();
    void FitGutter();
    void SetSpan(std::int64_t from, std::int64_t to);
    void SetPositions(double left, double right);
    double StepsFrom(double left) const;
    QString StepsInView() const;
    std::int64_t SelectedRunOrAll() const;
    bool HeldRunning(int row, int x) const;
    int RowOfGroup(int group) const;
    void BringIntoSight(int first, int last);
    QString TitleText(const uTimelineModel::TGroup& group, bool folded) const;
    QString TitleText(const uTimelineModel::TGroup& group, int width, const QFontMetrics& bold) const;
    int LabelWidth(const uTimelineModel::TGroup& group, bool folded) const;
    QString FillLabel(const uTimelineModel::TGroup& group) const;

    void PaintLane(QPainter& p, const uTimelineModel::TLane& lane, int y, std::int64_t t0, std::int64_t t1);
    void PaintFill(QPainter& p, const uTimelineModel::TGroup& group, int y, std::int64_t t0, std::int64_t t1);
    void PaintArrows(QPainter& p, std::int64_t t0, std::int64_t t1);
    void PaintAxis(QPainter& p, std::int64_t t0, std::int64_t t1);
    void PaintMoment(QPainter& p);

    const uTimelineModel::TTimelineModel& FModel;
    uStepAxis::TStepAxis FSteps;
    mutable uStepAxis::TAxisMap FMap;            // FSteps.Map(FMapNow), made again when either changes
    mutable std::int64_t FMapNow = -1;
    mutable std::uint64_t FMapVersion = ~std::uint64_t{0};
    std::vector<std::pair<double, double>> FHeldPx;  // while painting: the held stretches in sight, in pixels
    bool FFrozen = false;
    bool FFollowing = true;
    // A run has been followed into view at this width. Until then the view
    // follows even while held still: a window first shown (or resized) while
    // paused opens on the run going, not on an empty stretch of time.
    bool FPlacedOnRun = false;
    std::int64_t FRight = 0;  // time at the right edge
    double FNsPerPx = 0;      // 0: not yet fitted to the width
    int FFirstRow = 0;
    int FGutter = 150;        // the name column's width
    std::size_t FMeasuredGroups = 0;  // how many runs FWidestTitle was measured over
    std::int64_t FMeasuredFills = 0;  // and the sum of their most fills then
    int FWidestTitle = 0;             // the widest title beside its widest label
    std::size_t FMeasuredLanes = 0;  // how many lanes FWidestLane was measured over
    int FWidestLane = 0;             // the widest lane name, with its indent
    std::uint64_t FFittedSteps = 0;  // the step axis's version when last fitted to follow
    int FFollowedRun = -1;    // the run the fitted picture last followed (-1: none yet)
    int FFollowedRow = -1;    // and the row its title was on then
    int FSelectedRow = -1;    // the selected lane's row when last read
    TUnder FUnder;            // the row under the pointer when last read
    int FSelectedRun = 0;     // the selected lane (0: none)
    QString FSelectedThread;
    std::int64_t FMoment = -1;
    QPoint FPressedAt;        // where a press that may be a click began
    bool FClicking = false;   // a press in the picture that has not moved far: a click
    QPoint FDragFrom;
    int FDragRows = 0;        // vertical drag not yet turned into whole rows
};

}  // namespace uTimelineCanvas
