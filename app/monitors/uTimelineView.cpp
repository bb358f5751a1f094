/*
 * Assembles the timeline pane from a tool bar, a canvas and a vertical scroll bar, and keeps the
 * three in step. The view owns the model and fills it in Refresh, while the canvas holds a
 * reference to that model and keeps the viewport, so questions about time, rows and selection are
 * passed on to the canvas. Movement comes back through the canvas's signals, which set the Follow
 * button and the scroll bar. Refresh drives the rest: model first, then canvas, scroll bar,
 * description and repaint.
 */
#include "app/monitors/uTimelineView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/monitors/uTimelineCanvas.h"
#include "app/monitors/uTimelineLegend.h"
#include "app/shell/KeyBindings.h"

namespace uTimelineView {

namespace {

// The fixed part of the canvas's description; Refresh appends the model's current summary to it.
const QString kCanvasDescription = QStringLiteral(
    "One lane per thread under its run's title, time running left to right, coloured by state; ticks for log "
    "lines, arrows for wake-ups from the notifier to the woken thread, and each run's fill as a line. "
    "The tree's rows say the same in words.");

}  // namespace

TTimelineView::TTimelineView(QWidget* parent)
    : QWidget(parent),
      btnFollow(new QToolButton(this)),
      FCanvas(new uTimelineCanvas::TTimelineCanvas(FModel, this)),
      FRowsBar(new QScrollBar(Qt::Vertical, this)),
      FBar(new QHBoxLayout) {
    setObjectName(QStringLiteral("timeline"));
    setAccessibleName(QStringLiteral("Timeline pane"));
    setAccessibleDescription(QStringLiteral("The runs over time: a legend, Follow, Save trace and the timeline itself"));
    FCanvas->setAccessibleDescription(kCanvasDescription);

    btnFollow->setObjectName(QStringLiteral("btnFollow"));
    btnFollow->setText(QStringLiteral("Follow"));
    btnFollow->setCheckable(true);
    btnFollow->setChecked(true);
    btnFollow->setToolTip(RavelinApp::ToolTip("Follow the present", uKeys::TAction::Follow, uKeys::TWhere::Timeline));
    btnFollow->setAccessibleDescription(QStringLiteral("Returns the timeline to the present and keeps it there"));
    // A click on the checked button unchecks it before Follow runs: checked again, whatever the click did.
    connect(btnFollow, &QToolButton::clicked, this, [this] {
        Follow();
        btnFollow->setChecked(true);
    });
    // setChecked does not emit clicked, so a change reported by the canvas cannot call Follow
    // again.
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::FollowingChanged, btnFollow, &QToolButton::setChecked);

    FBar->setContentsMargins(4, 2, 4, 2);
    FBar->addWidget(new uTimelineLegend::TTimelineLegend(this));
    FBar->addStretch(1);
    FBar->addWidget(btnFollow);

    FRowsBar->setAccessibleName(QStringLiteral("Timeline, vertical"));
    // This connection and the next form a loop between bar and canvas. It ends because QScrollBar
    // emits valueChanged only when its value really changes.
    connect(FRowsBar, &QScrollBar::valueChanged, FCanvas, &uTimelineCanvas::TTimelineCanvas::SetFirstRow);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::FirstRowChanged, FRowsBar, &QScrollBar::setValue);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::RowsInSightChanged, this, &TTimelineView::SyncScrollBar);
    // Signal to signal: a click on a lane's name leaves the view as its own ThreadSelected.
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::ThreadClicked, this, &TTimelineView::ThreadSelected);

    auto* picture = new QHBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    picture->addWidget(FCanvas, 1);
    picture->addWidget(FRowsBar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(FBar);
    layout->addLayout(picture, 1);
}

TTimelineView::~TTimelineView() = default;

QWidget* TTimelineView::Canvas() const noexcept { return FCanvas; }
bool TTimelineView::Following() const noexcept { return FCanvas->Following(); }
bool TTimelineView::Frozen() const noexcept { return FCanvas->Frozen(); }
std::int64_t TTimelineView::RightTime() const noexcept { return FCanvas->RightTime(); }
double TTimelineView::NsPerPixel() const noexcept { return FCanvas->NsPerPixel(); }
std::pair<int, QString> TTimelineView::SelectedThread() const { return FCanvas->SelectedThread(); }
QRect TTimelineView::LaneNameRect(int run, const QString& thread) const { return FCanvas->LaneNameRect(run, thread); }

void TTimelineView::AddTool(QAction* action) {
    auto* button = new QToolButton(this);
    // The button takes its text, tooltip and enabled state from the action and triggers it, but
    // does not own it.
    button->setDefaultAction(action);
    FBar->addWidget(button);
}

void TTimelineView::Refresh() {
    if (!FCanvas->Frozen()) FModel.Update();
    FCanvas->ModelRead();
    // Comes after the read, since new rows change the range the bar may cover.
    SyncScrollBar();
    const QString summary = FModel.Summary();
    // Sets the description only when the summary differs from the last one given, not on every
    // refresh.
    if (summary != FDescribed) {
        FDescribed = summary;
        FCanvas->setAccessibleDescription(kCanvasDescription + u' ' + summary + u'.');
    }
    FCanvas->update();
}

void TTimelineView::SelectThread(int run, const QString& thread) { FCanvas->SelectThread(run, thread); }

void TTimelineView::SetFrozen(bool frozen) {
    if (FCanvas->Frozen() == frozen) return;
    // Must precede Refresh, which tests this flag: freezing then skips the model read, and
    // unfreezing reads at once what was added meanwhile.
    FCanvas->SetFrozen(frozen);
    Refresh();
}

void TTimelineView::Follow() { FCanvas->Follow(); }

void TTimelineView::SyncScrollBar() {
    const int rows = static_cast<int>(FModel.Rows().size());
    const int visible = FCanvas->RowsInSight();
    // QScrollBar clamps its value to the new range; if that changes the value, valueChanged moves
    // the canvas's first row too.
    FRowsBar->setRange(0, FCanvas->LastFirstRow());
    FRowsBar->setPageStep(visible);
    // With 12 rows and room for 12 the bar is hidden; a 13th row shows it.
    FRowsBar->setVisible(rows > visible);
}

}  // namespace uTimelineView
