/*
 * Lists recorded steps under a count label and turns a chosen row into a replay request. ReadNew
 * takes from the process-wide gate the steps after the last one the model holds, appends them and
 * refreshes the label. The action and the double click both end in RequestReplay, which checks the
 * row before it emits the signal.
 */
#include "app/monitors/steps/uStepsView.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/monitors/steps/uStepsModel.h"
#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "present/StepWords.h"

namespace uStepsView {

TStepsView::TStepsView(QWidget* parent)
    : QWidget(parent),
      lblSteps(new QLabel(this)),
      lvSteps(new QListView(this)),
      actReplayToHere(new QAction(QStringLiteral("Replay to here"), this)),
      FModel(new uStepsModel::TStepsModel(this)) {
    setObjectName(QStringLiteral("StepsView"));
    setAccessibleName(QStringLiteral("Steps pane"));
    setAccessibleDescription(QStringLiteral("How many steps are listed, and the list of steps"));
    lblSteps->setObjectName(QStringLiteral("lblSteps"));
    lblSteps->setMargin(3);
    // Plain text, so nothing in the fork's wording is ever taken for markup.
    lblSteps->setTextFormat(Qt::PlainText);
    lvSteps->setObjectName(QStringLiteral("lvSteps"));
    lvSteps->setAccessibleName(QStringLiteral("Steps"));
    lvSteps->setAccessibleDescription(QStringLiteral(
        "Every call a step let a thread make while time was paused, oldest first: the run, the thread, the call, "
        "where, and what it did. Replay to here replays the run to just after the chosen step."));
    lvSteps->setModel(FModel);
    // Lets the view measure one row and reuse its size, which holds only while all rows are
    // equally high.
    lvSteps->setUniformItemSizes(true);
    lvSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSteps->setSelectionMode(QAbstractItemView::SingleSelection);
    lvSteps->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    actReplayToHere->setObjectName(QStringLiteral("actReplayToHere"));
    RavelinApp::BindKeys(*actReplayToHere, uKeys::TAction::ReplayToHere, uKeys::TWhere::StepList,
                         "Replays this step's run to just after this step, and pauses there");
    actReplayToHere->setShortcutContext(Qt::WidgetShortcut);  // the list's key, while it has the focus
    // The action carries no row, so the list's current one is read when it fires; with none
    // current, nothing is requested.
    connect(actReplayToHere, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] {
                const QModelIndex current = lvSteps->currentIndex();
                if (current.isValid()) RequestReplay(current.row());
            }));
    // Puts the action in the list's context menu and gives its widget-scoped key the list to work
    // on.
    lvSteps->addAction(actReplayToHere);
    lvSteps->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Guarded returns a callable, hence the trailing call that runs it at once.
    connect(lvSteps, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { RavelinApp::TApplication::Guarded([this, index] { RequestReplay(index.row()); })(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblSteps);
    layout->addWidget(lvSteps);
    // Gives the label its "none yet" text before the first read.
    ShowCount();
}

// Qt deletes the label, list, action and model as children of this widget.
TStepsView::~TStepsView() = default;

void TStepsView::ReadNew() {
    std::vector<uObservation::TStep> steps = uObservation::TGate::Process().StepsAfter(FModel->LastNumber());
    if (steps.empty()) return;
    // Follows the newest unless the learner has scrolled up or chosen an older step.
    const QScrollBar& bar = *lvSteps->verticalScrollBar();
    // Measured before Append, which changes the row count: with 10 rows, current row 9 is the
    // newest, but after 3 more it would pass for an older one.
    const bool atEnd = bar.value() == bar.maximum();
    const QModelIndex current = lvSteps->currentIndex();
    const bool following = atEnd && (!current.isValid() || current.row() == FModel->rowCount() - 1);
    FModel->Append(std::move(steps));
    ShowCount();
    if (following) lvSteps->scrollToBottom();
}

void TStepsView::ShowCount() {
    const int count = FModel->rowCount();
    QString text = count == 0 ? QStringLiteral("Steps: none yet") : QStringLiteral("Steps: %1, newest last").arg(count);
    // The newest fork listed: a replay that went its own way is no longer its recording.
    if (const uObservation::TStep* fork = FModel->NewestFork())
        text += QStringLiteral("; ") + QString::fromStdU16String(uStepWords::LeavesRecordingWords(*fork));
    lblSteps->setText(text);
    lblSteps->setAccessibleName(lblSteps->text());
}

void TStepsView::RequestReplay(int row) {
    // Valid rows run from 0 to the count less one, so an invalid index's -1 stops here.
    if (row < 0 || row >= FModel->rowCount()) return;
    emit ReplayRequested(FModel->Step(row));
}

}  // namespace uStepsView
