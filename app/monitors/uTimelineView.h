// TTimelineView: the runs over time, beside the monitors tree. One lane per
// thread, grouped under its run's title, time running left to right; each
// lane coloured by state (StatePalette, with a legend above), a tick for each
// log line, an arrow from the notifier's lane to the woken thread's lane for
// each wake-up, and each run's object's fill as a step line on the run's own
// row. The picture is drawn by hand over the rows and the time in sight
// only, from the plain arrays of a TTimelineModel.
//
// Live: Refresh (called by the monitors window on its timer) reads what the
// history added and, while following, keeps the present at the right edge.
// The wheel scrolls the lanes (Shift+wheel the time), Ctrl+wheel zooms the
// time about the pointer, dragging pans both; End or the Follow button
// returns to the present, Home goes to where the history starts. SetFrozen
// makes it hold still (nothing read, nothing moves) until unfrozen.
// Hovering says what is under the pointer (TTimelineModel::HoverText). For a
// screen reader the picture is named "Timeline" and described, with a
// summary of what it shows; the tree's rows carry the same facts in words.
// A click on a lane's name selects that thread (ThreadSelected: its run's
// number and its name, as the tree and the code view name them);
// SelectThread marks a lane selected elsewhere and brings it into sight,
// emitting nothing. Main thread only.
#pragma once

#include <QWidget>

#include "app/monitors/uTimelineModel.h"

class QScrollBar;
class QToolButton;
class QAction;
class QHBoxLayout;

namespace uTimelineView {

class TTimelineCanvas;

class TTimelineView : public QWidget {
    Q_OBJECT

public:
    explicit TTimelineView(QWidget* parent = nullptr);
    ~TTimelineView() override;

    // Reads what the history added (unless frozen) and repaints.
    void Refresh();
    // Adds a button for `action` to the bar above the picture.
    void AddTool(QAction* action);

    bool Following() const noexcept { return FFollowing; }
    bool Frozen() const noexcept { return FFrozen; }
    const uTimelineModel::TTimelineModel& Model() const noexcept { return FModel; }
    QWidget* Canvas() const noexcept;
    QToolButton* const btnFollow;

    // The time at the picture's right edge and the nanoseconds one pixel spans.
    std::int64_t RightTime() const noexcept { return FRight; }
    double NsPerPixel() const noexcept { return FNsPerPx; }

    // The run's number in a group's title ("Worker Thread 2": 2).
    static int RunNumber(const QString& title);
    // The selected lane (run 0: none), and where the name of a thread's lane
    // stands on the picture (empty when out of sight).
    std::pair<int, QString> SelectedThread() const { return {FSelectedRun, FSelectedThread}; }
    QRect LaneNameRect(int run, const QString& thread) const;

signals:
    void ThreadSelected(int run, const QString& thread);

public slots:
    // Holds the picture still (true) or lets it go on from the present (false).
    void SetFrozen(bool frozen);
    // Marks the lane of `thread` in run number `run` selected, and scrolls it into sight.
    void SelectThread(int run, const QString& thread);
    // Returns to the present and follows it.
    void Follow();

private:
    friend class TTimelineCanvas;
    void PanBy(double pixels);
    void ZoomBy(double factor, int atX);
    void ScrollRows(int rows);
    void SyncScrollBar();
    void SetFollowing(bool following);
    std::int64_t PresentRight() const;

    uTimelineModel::TTimelineModel FModel;
    TTimelineCanvas* FCanvas;
    QScrollBar* FRowsBar;
    QHBoxLayout* FBar;
    bool FFrozen = false;
    bool FFollowing = true;
    std::int64_t FRight = 0;  // time at the right edge
    double FNsPerPx = 0;      // 0: not yet fitted to the width
    QString FDescribed;       // the summary last given to assistive technology
    int FSelectedRun = 0;     // the selected lane: its run's number and thread's name (0: none)
    QString FSelectedThread;
};

}  // namespace uTimelineView
