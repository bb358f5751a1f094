/*
 * Puts together the pane that draws runs over time, and keeps its model, canvas, buttons and two
 * scroll bars in agreement. On a Refresh, history flows into FModel, the canvas reads the model,
 * and the rows bar and spoken description are brought up to date before the repaint. Position,
 * selection, cursor and the following and frozen states live in the canvas, so many methods here
 * just pass calls on. Input goes the other way: canvas signals move the bars, fold or open runs,
 * and are passed on to the pane's own listeners. The model must change before the canvas is told
 * to read it.
 */
#include "app/monitors/timeline/uTimelineView.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/monitors/timeline/uTimelineCanvas.h"
#include "app/monitors/shared/uTimeControls.h"
#include "app/monitors/timeline/uTimelineLegend.h"
#include "app/shell/KeyBindings.h"
#include "gate/Gate.h"
#include "observe/History.h"

namespace uTimelineView {

namespace {

const QString kCanvasDescription = QStringLiteral(
    "One lane per thread under its run's title, time running left to right, coloured by state; ticks for log "
    "lines, arrows for wake-ups from the notifier to the woken thread, and each run's fill as a line. "
    "The tree's rows say the same in words.");

}  // namespace

// Members are built in the order the header declares them, so FModel exists before the canvas
// receives it. FBar has no parent until addLayout hands it to the outer layout at the end; the
// widgets put in it before then already belong to this view.
TTimelineView::TTimelineView(QWidget* parent)
    : QWidget(parent),
      btnFollow(new QToolButton(this)),
      btnFit(new QToolButton(this)),
      FCanvas(new uTimelineCanvas::TTimelineCanvas(FModel, this)),
      FRowsBar(new QScrollBar(Qt::Vertical, this)),
      FTimeBar(new QScrollBar(Qt::Horizontal, this)),
      FBar(new QHBoxLayout) {
    setObjectName(QStringLiteral("timeline"));
    setAccessibleName(QStringLiteral("Timeline pane"));
    setAccessibleDescription(QStringLiteral("The runs over time: a legend, Follow, Fit, Save trace and the timeline itself"));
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
    // setChecked does not emit clicked, so a change that starts in the canvas cannot come back as
    // a call to Follow.
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::FollowingChanged, btnFollow, &QToolButton::setChecked);

    btnFit->setObjectName(QStringLiteral("btnFit"));
    btnFit->setText(QStringLiteral("Fit"));
    btnFit->setToolTip(RavelinApp::ToolTip("Fit the selected run to the width, or everything recorded", uKeys::TAction::Fit,
                                           uKeys::TWhere::Timeline));
    btnFit->setAccessibleDescription(
        QStringLiteral("Spans the selected thread's run across the width, or everything recorded when none is selected"));
    connect(btnFit, &QToolButton::clicked, this, &TTimelineView::Fit);

    FBar->setContentsMargins(4, 2, 4, 2);
    FBar->addWidget(new uTimelineLegend::TTimelineLegend(this));
    FBar->addStretch(1);
    FBar->addWidget(btnFollow);
    FBar->addWidget(btnFit);

    FRowsBar->setObjectName(QStringLiteral("timelineRows"));
    FRowsBar->setAccessibleName(QStringLiteral("Timeline, vertical"));
    // These two connections form a loop that ends by itself: a scroll bar emits valueChanged only
    // when its value really changes.
    connect(FRowsBar, &QScrollBar::valueChanged, FCanvas, &uTimelineCanvas::TTimelineCanvas::SetFirstRow);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::FirstRowChanged, FRowsBar, &QScrollBar::setValue);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::RowsInSightChanged, this, &TTimelineView::SyncScrollBar);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::ThreadClicked, this, &TTimelineView::ThreadSelected);
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::MomentChanged, this, &TTimelineView::MomentChanged);
    // The model folds or opens the run first, since the canvas and the rows bar both take their
    // row counts from it. No history is read here.
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::OpenRequested, this, [this](std::uint32_t run, bool open) {
        FModel.SetOpen(run, open);
        FCanvas->ModelRead();
        SyncScrollBar();
        FCanvas->update();
    });

    FTimeBar->setObjectName(QStringLiteral("timelineTime"));
    FTimeBar->setAccessibleName(QStringLiteral("Timeline, time"));
    FTimeBar->setAccessibleDescription(QStringLiteral("Moves the timeline back and on in time"));
    // The bar counts in whole units from the earliest time: with earliest 1,000 and a unit of 500,
    // value 3 puts the left edge at 2,500. While SyncTimeBar sets the bar, this is skipped, or the
    // rounding to units would nudge the picture.
    connect(FTimeBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!FSyncing) FCanvas->SetLeftTime(FCanvas->EarliestTime() + static_cast<std::int64_t>(value) * FTimeUnit);
    });
    connect(FCanvas, &uTimelineCanvas::TTimelineCanvas::ViewChanged, this, [this] {
        SyncTimeBar();
        Describe();
    });

    // A step is marked on the axis before anything moves, numbered from the
    // gate's next; what the gate told for it is read with the history.
    connect(&uTimeControls::TTimeControls::Instance(), &uTimeControls::TTimeControls::AboutToStep, this, [this] {
        FCanvas->MarkStep(uObservation::THistory::Now(), uObservation::TGate::Process().LastStep() + 1);
    });

    auto* picture = new QGridLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    picture->addWidget(FCanvas, 0, 0);
    picture->addWidget(FRowsBar, 0, 1);
    picture->addWidget(FTimeBar, 1, 0);
    picture->setRowStretch(0, 1);
    picture->setColumnStretch(0, 1);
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
std::int64_t TTimelineView::LeftTime() const { return FCanvas->LeftEdge(); }
double TTimelineView::NsPerPixel() const noexcept { return FCanvas->NsPerPixel(); }
double TTimelineView::AxisPosition(std::int64_t ns) const { return FCanvas->Axis().Position(ns); }
std::pair<int, QString> TTimelineView::SelectedThread() const { return FCanvas->SelectedThread(); }
std::int64_t TTimelineView::Moment() const noexcept { return FCanvas->Moment(); }
void TTimelineView::SetMoment(std::int64_t ns) { FCanvas->SetMoment(ns); }
QRect TTimelineView::LaneNameRect(int run, const QString& thread) const { return FCanvas->LaneNameRect(run, thread); }
int TTimelineView::RunRowAt(const QPoint& at) const { return FCanvas->RunRowAt(at); }

void TTimelineView::AddTool(QAction* action) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    FBar->addWidget(button);
}

void TTimelineView::Refresh() {
    FModel.Update();  // paused too: steps and new runs show, the view holds still
    // Must follow the model's update and come before ModelRead, so that the canvas reads the model
    // with the steps told so far already marked.
    FCanvas->MarkTold(uObservation::TGate::Process().LastStep());
    FCanvas->ModelRead();
    SyncScrollBar();
    Describe();
    FCanvas->update();
}

void TTimelineView::Describe() {
    const QString text = kCanvasDescription + u' ' + FCanvas->Description() + QStringLiteral(". ") + FModel.Summary() + u'.';
    // Setting a description notifies assistive technology, so an unchanged text is dropped rather
    // than announced on every Refresh.
    if (text == FDescribed) return;
    FDescribed = text;
    FCanvas->setAccessibleDescription(text);
}

void TTimelineView::SyncTimeBar() {
    const std::int64_t earliest = FCanvas->EarliestTime(), latest = FCanvas->LatestTime();
    const std::int64_t page = std::max<std::int64_t>(1, FCanvas->RightTime() - FCanvas->LeftEdge());
    // Steps of a pixel's span, coarser when the history is too long for an int.
    FTimeUnit = std::max<std::int64_t>({1, static_cast<std::int64_t>(FCanvas->NsPerPixel()), (latest - earliest) / 1'000'000'000});
    // Both setRange, which may clamp the old value, and setValue can emit valueChanged, so the
    // flag covers the whole block.
    FSyncing = true;
    // With a history of 10,000,000 ns, a page of 4,000,000 and 5,000 ns per pixel, the unit is
    // 5,000, the range 0 to 1,200, the page step 800 and the single step 100. A page longer than
    // the history gives an empty range.
    FTimeBar->setRange(0, static_cast<int>(std::max<std::int64_t>(0, latest - earliest - page) / FTimeUnit));
    FTimeBar->setPageStep(static_cast<int>(std::max<std::int64_t>(1, page / FTimeUnit)));
    FTimeBar->setSingleStep(std::max(1, FTimeBar->pageStep() / 8));
    // Qt clamps this to the range, so a left edge before the earliest time shows as 0.
    FTimeBar->setValue(static_cast<int>((FCanvas->LeftEdge() - earliest) / FTimeUnit));
    FSyncing = false;
}

void TTimelineView::Fit() { FCanvas->Fit(); }

void TTimelineView::SelectThread(int run, const QString& thread) { FCanvas->SelectThread(run, thread); }

void TTimelineView::SetFrozen(bool frozen) {
    // A repeated call must not mark the same hold or release twice.
    if (FCanvas->Frozen() == frozen) return;
    FCanvas->MarkHeld(frozen, uObservation::THistory::Now());
    FCanvas->SetFrozen(frozen);
    Refresh();
}

void TTimelineView::Follow() {
    // The time bar is not set here: it is updated only through the canvas's ViewChanged.
    FCanvas->Follow();
    SyncScrollBar();
}

void TTimelineView::SyncScrollBar() {
    const int rows = static_cast<int>(FModel.Rows().size());
    const int visible = FCanvas->RowsInSight();
    // When folding shrinks the range below the present value, Qt clamps the value, and the
    // resulting valueChanged moves the canvas to its new first row.
    FRowsBar->setRange(0, FCanvas->LastFirstRow());
    FRowsBar->setPageStep(visible);
    // With 12 rows and 5 in sight the bar shows; with 5 rows and 5 in sight it hides.
    FRowsBar->setVisible(rows > visible);
}

}  // namespace uTimelineView
