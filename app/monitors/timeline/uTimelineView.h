// TTimelineView: the runs over time, beside the monitors tree. One lane per
// thread, grouped under its run's title, time running left to right; each
// lane coloured by state, a tick for each log line, an arrow from the
// notifier's lane to the woken thread's lane for each wake-up, and each run's
// object's fill as a step line on the run's own row.
//
// The view puts the pane together and keeps the model: a row of tools above
// the picture (the legend, TTimelineLegend; Follow; Fit; whatever AddTool
// adds), the picture (TTimelineCanvas, which owns what
// is in sight and takes the input), a scroll bar for the rows beside it and
// one for time under it, each kept in step with the picture both ways. The
// canvas's header says how the picture moves.
//
// Live: Refresh (called by the monitors window on its timer) reads what the
// history added and, while following, keeps the followed run fitted.
// SetFrozen (time paused) holds the view still where the learner left it,
// while what happens is still read and drawn: steps, and runs started in the
// pause, get their lanes at once. Held, the axis is the steps (the canvas's
// header): the view marks each step as the learner asks for it
// (TTimeControls::AboutToStep) and the gate's numbers told for it, and a view
// that follows frames the steps as they come. The description names the
// steps in view. For a screen reader the picture is named
// "Timeline" and described: the span in sight, the runs in sight and how many
// are folded (TTimelineCanvas::Description), then what the history holds
// (TTimelineModel::Summary); the tree's rows carry the same facts in words.
//
// A run is named here by its number as the tree and the code view give it,
// which is its key in the history's names: the program's one registry names
// each run in the history as it numbers it, and both count from 1
// (observe/Registry.cpp). A click on the picture, or Left, Right or Home,
// puts a cursor at a moment (MomentChanged; -1: the present again), which
// the description then names. A click on a lane's name selects that thread
// (ThreadSelected: its run's number and its name); SelectThread marks a lane
// selected elsewhere and brings it into sight, emitting nothing.
// Main thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <utility>

#include "app/monitors/timeline/uTimelineModel.h"

class QScrollBar;
class QToolButton;
class QAction;
class QHBoxLayout;

namespace uTimelineCanvas {
class TTimelineCanvas;
}

namespace uTimelineView {

class TTimelineView : public QWidget {
    Q_OBJECT

public:
    explicit TTimelineView(QWidget* parent = nullptr);
    ~TTimelineView() override;

    // Reads what the history added, frozen too (the picture holds still, but
    // steps and new runs show), and repaints.
    void Refresh();
    // Adds a button for `action` to the bar above the picture.
    void AddTool(QAction* action);

    bool Following() const noexcept;
    bool Frozen() const noexcept;
    const uTimelineModel::TTimelineModel& Model() const noexcept { return FModel; }
    QWidget* Canvas() const noexcept;
    QToolButton* const btnFollow;
    QToolButton* const btnFit;

    // The picture's right and left edges and the span of one pixel, on the
    // axis (the clock's nanoseconds, but for held stretches: steps), and
    // where a history time stands on it.
    std::int64_t RightTime() const noexcept;
    std::int64_t LeftTime() const;
    double NsPerPixel() const noexcept;
    double AxisPosition(std::int64_t ns) const;

    // The selected lane (run 0: none), and where the name of a thread's lane
    // stands on the picture (empty when out of sight).
    std::pair<int, QString> SelectedThread() const;
    // The cursor's moment, or -1: the present.
    std::int64_t Moment() const noexcept;
    QRect LaneNameRect(int run, const QString& thread) const;
    // The run whose own row is at `at` on the picture (Canvas()'s coordinates); 0: none.
    int RunRowAt(const QPoint& at) const;

signals:
    void ThreadSelected(int run, const QString& thread);
    void MomentChanged(std::int64_t ns);

public slots:
    // Holds the picture still (true) or lets it go on from the present (false).
    void SetFrozen(bool frozen);
    // Marks the lane of `thread` in run number `run` selected, and scrolls it into sight.
    void SelectThread(int run, const QString& thread);
    // Returns to the present and follows it.
    void Follow();
    // Puts the cursor at `ns` (-1: takes it away, and the present shows again).
    void SetMoment(std::int64_t ns);

    // Spans the selected run, or everything recorded.
    void Fit();

private:
    void SyncScrollBar();
    void SyncTimeBar();
    void Describe();

    uTimelineModel::TTimelineModel FModel;  // before the canvas, which draws it
    uTimelineCanvas::TTimelineCanvas* const FCanvas;
    QScrollBar* const FRowsBar;
    QScrollBar* const FTimeBar;
    std::int64_t FTimeUnit = 1;  // nanoseconds a step of the time bar stands for
    bool FSyncing = false;       // the time bar is being set from the picture
    QHBoxLayout* const FBar;
    QString FDescribed;  // the summary last given to assistive technology
};

}  // namespace uTimelineView
