// TTimelineCanvas: the timeline's picture, and the viewport it is seen
// through. It draws a TTimelineModel, which its owner keeps and reads, over
// the rows and the time in sight only: lane names in a gutter, the time axis
// (present/TimelineAxis.h), a row per run with its object's fill, a lane per
// thread coloured by state with a tick per log line, the wake-ups' arrows,
// the present, and where the history starts. Hovering says what is under the
// pointer (TTimelineModel::HoverText).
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
// rows fit, and ThreadClicked for a click on a lane's name (which selects it).
//
// The owner calls ModelRead after every read of the model: the span is fitted
// to the width on first use, and a following picture keeps the present at
// its right edge. Main thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>

#include "app/monitors/uTimelineModel.h"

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

    // --- Moving it -----------------------------------------------------------------------
    void ModelRead();
    // Only marks the picture as held still; the owner stops reading the model.
    void SetFrozen(bool frozen);
    // Returns to the present and follows it.
    void Follow();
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

signals:
    void FollowingChanged(bool following);
    void FirstRowChanged(int row);
    void RowsInSightChanged();
    void ThreadClicked(int run, const QString& thread);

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
    std::int64_t LeftTime() const;
    double X(std::int64_t ns) const;
    std::int64_t TimeAt(int x) const;
    int RowAt(int y) const;
    int Y(int row) const;
    std::int64_t PresentRight() const;
    void SetFollowing(bool following);
    void FitSpan();

    void PaintLane(QPainter& p, const uTimelineModel::TLane& lane, int y, std::int64_t t0, std::int64_t t1);
    void PaintFill(QPainter& p, const uTimelineModel::TGroup& group, int y, std::int64_t t0, std::int64_t t1);
    void PaintArrows(QPainter& p, std::int64_t t0, std::int64_t t1);
    void PaintAxis(QPainter& p, std::int64_t t0, std::int64_t t1);

    const uTimelineModel::TTimelineModel& FModel;
    bool FFrozen = false;
    bool FFollowing = true;
    std::int64_t FRight = 0;  // time at the right edge
    double FNsPerPx = 0;      // 0: not yet fitted to the width
    int FFirstRow = 0;
    int FSelectedRun = 0;     // the selected lane (0: none)
    QString FSelectedThread;
    QPoint FDragFrom;
    int FDragRows = 0;        // vertical drag not yet turned into whole rows
};

}  // namespace uTimelineCanvas
