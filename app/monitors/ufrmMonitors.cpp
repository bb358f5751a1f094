#include "app/monitors/ufrmMonitors.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/shell/Application.h"
#include "app/monitors/TimeControls.h"
#include "app/shell/WindowRole.h"
#include "app/monitors/uCodeView.h"
#include "app/monitors/uMonitorModel.h"
#include "app/monitors/uTimelineView.h"
#include "present/SnapshotText.h"
#include "present/Trace.h"
#include "platform/Exceptions.h"

namespace ufrmMonitors {

namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 760;
constexpr int kTreeHeight = 300;  // of the left splitter's height at first
constexpr int kTreeWidth = 660;   // of the window's width at first: the tree and the timeline; the code view has the rest
constexpr int kTextMargin = 3;  // between a row's left edge and its text

// Draws a row's line as plain text on the selection's colours, if selected:
// a third of what the style's full item drawing costs, ten times a second.
class TLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }
};

// A tree view that repaints only the rows that changed and are in sight.
// (Qt's repaints the whole viewport for every change of more than one row,
// here ten times a second, wherever those rows are.)
class TMonitorTree final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&) override {
        // The rows share a parent and follow one another: their rectangles span the range.
        const QRect changed = visualRect(topLeft).united(visualRect(bottomRight));
        const QRect seen = viewport()->rect();
        if (changed.intersects(seen)) viewport()->update(QRect(seen.left(), changed.top(), seen.width(), changed.height()));
    }
};

}  // namespace

TfrmMonitors::TfrmMonitors(QWidget* parent)
    : QWidget(parent, Qt::Window),
      tbTime(new QToolBar(this)),
      actPause(new QAction(QStringLiteral("Pause"), this)),
      actStep(new QAction(QStringLiteral("Step"), this)),
      actSlower(new QAction(QStringLiteral("Slower"), this)),
      actFaster(new QAction(QStringLiteral("Faster"), this)),
      lblSpeed(new QLabel(this)),
      tvMonitors(new TMonitorTree(this)),
      actCopy(new QAction(QStringLiteral("Copy"), this)),
      Timeline(new uTimelineView::TTimelineView(this)),
      actSaveTrace(new QAction(QStringLiteral("Save trace\u2026"), this)),
      Splitter(new QSplitter(Qt::Vertical, this)),
      CodeView(new uCodeView::TCodeView(this)),
      splSides(new QSplitter(Qt::Horizontal, this)),
      FModel(new uMonitorModel::TMonitorModel(this)) {
    setWindowTitle(QStringLiteral("Ravelin \u2014 Monitors"));
    // What a screen reader says: a window named by its title, a tree whose
    // every row reads as its line ("Worker-3, waiting, executed 7").
    RavelinApp::UseWindowRole(staticMetaObject);
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral(
        "Every run started so far, live: its shared object with its requests, who holds its monitor, "
        "who waits in it and who is entering it, and each of its threads with what it is doing."));
    setObjectName(QStringLiteral("frmMonitors"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    tvMonitors->setObjectName(QStringLiteral("tvMonitors"));
    tvMonitors->setAccessibleName(QStringLiteral("Monitors"));
    tvMonitors->setAccessibleDescription(QStringLiteral(
        "One line per run; under a run that goes on, a line for its shared object and one for each of its threads. "
        "Refreshed ten times a second."));
    tvMonitors->horizontalScrollBar()->setAccessibleName(QStringLiteral("Monitors, horizontal"));
    tvMonitors->verticalScrollBar()->setAccessibleName(QStringLiteral("Monitors, vertical"));
    tvMonitors->setHeaderHidden(true);
    tvMonitors->setUniformRowHeights(true);  // a row's height is not measured on every refresh
    tvMonitors->header()->setStretchLastSection(false);  // FitColumn sizes it

    tvMonitors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMonitors->setModel(FModel);
    tvMonitors->setItemDelegate(new TLineDelegate(tvMonitors));
    // A new run shows unfolded; one the user folds stays so.
    connect(FModel, &QAbstractItemModel::rowsInserted, tvMonitors, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid()) return;
        for (int row = first; row <= last; ++row) tvMonitors->expand(FModel->index(row, 0));
    });

    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    actCopy->setShortcutContext(Qt::WindowShortcut);
    connect(actCopy, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { CopyAll(); }));
    addAction(actCopy);  // the shortcut, wherever the focus is in this window
    tvMonitors->addAction(actCopy);
    tvMonitors->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Time: one action each, with the keys of a media player and of a
    // browser's debugger; each button says what it does and its keys.
    RavelinApp::TTimeControls& time = RavelinApp::TTimeControls::Instance();
    struct TTimeAction {
        QAction* action;
        const char* name;
        QList<QKeySequence> keys;
        const char* description;
        std::function<void()> act;
    };
    const TTimeAction timeActions[] = {
        {actPause, "actPause", {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_F8)},
         "Pauses every run at its next pause, or resumes them all", [&time] { time.TogglePause(); }},
        {actStep, "actStep", {QKeySequence(Qt::Key_Period), QKeySequence(Qt::Key_F10)},
         "Pauses, then lets the pause due soonest end, and only that one", [&time] { time.Step(); }},
        {actSlower, "actSlower", {QKeySequence(Qt::Key_BracketLeft)}, "Halves the speed of every run (down to 1/16x)",
         [&time] { time.Slower(); }},
        {actFaster, "actFaster", {QKeySequence(Qt::Key_BracketRight)}, "Doubles the speed of every run (up to 16x)",
         [&time] { time.Faster(); }},
    };
    tbTime->setObjectName(QStringLiteral("tbTime"));
    tbTime->setAccessibleName(QStringLiteral("Time"));
    tbTime->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const TTimeAction& t : timeActions) {
        t.action->setObjectName(QLatin1String(t.name));
        t.action->setShortcuts(t.keys);
        t.action->setShortcutContext(Qt::WindowShortcut);
        QStringList keys;
        for (const QKeySequence& key : t.keys) keys << key.toString(QKeySequence::NativeText);
        t.action->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(t.description), keys.join(QStringLiteral(", "))));
        connect(t.action, &QAction::triggered, this, RavelinApp::TApplication::Guarded(t.act));
        addAction(t.action);  // the keys, wherever the focus is in this window
        if (t.action == actSlower) tbTime->addSeparator();
        if (t.action == actFaster) tbTime->addWidget(lblSpeed);
        tbTime->addAction(t.action);
        QWidget* button = tbTime->widgetForAction(t.action);
        button->setObjectName(QStringLiteral("btn") + QLatin1String(t.name).mid(3));
        button->setAccessibleDescription(t.action->toolTip());
    }
    lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
    lblSpeed->setAccessibleName(QStringLiteral("Speed"));
    lblSpeed->setMargin(4);
    // The timeline holds still while time is paused, like the runs.
    connect(&time, &RavelinApp::TTimeControls::Changed, this, RavelinApp::TApplication::Guarded([this] {
        ShowTime();
        if (isVisible()) Refresh();  // a held pause's time left, at once
    }));


    actSaveTrace->setObjectName(QStringLiteral("actSaveTrace"));
    actSaveTrace->setShortcut(QKeySequence::Save);
    actSaveTrace->setShortcutContext(Qt::WindowShortcut);
    actSaveTrace->setToolTip(QStringLiteral("Save the history as a trace for a trace viewer (Ctrl+S)"));
    connect(actSaveTrace, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { SaveTrace(); }));
    addAction(actSaveTrace);
    tvMonitors->addAction(actSaveTrace);
    Timeline->AddTool(actSaveTrace);
    Timeline->Canvas()->addAction(actSaveTrace);
    Timeline->Canvas()->setContextMenuPolicy(Qt::ActionsContextMenu);

    Splitter->setObjectName(QStringLiteral("splMonitors"));
    Splitter->setAccessibleName(QStringLiteral("Monitors and timeline"));
    Splitter->setAccessibleDescription(QStringLiteral("The tree of runs above, the same runs over time below"));
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(tvMonitors);
    Splitter->addWidget(Timeline);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({kTreeHeight, kHeight - kTreeHeight});

    // The tree, the timeline and the code view select the same thread. Their
    // SelectThread emits nothing, and does nothing for the thread it has, so
    // the tree's echo of a selection made elsewhere ends there.
    // A row selected, not merely current: the tree makes its first row
    // current when it takes the focus, and that is no choice of the user's.
    connect(tvMonitors->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                RavelinApp::TApplication::Guarded([this, &selected] {
                    if (selected.indexes().isEmpty()) return;
                    const auto [run, thread] = FModel->ThreadAt(selected.indexes().first());
                    if (run == 0) return;
                    CodeView->SelectThread(run, thread);
                    Timeline->SelectThread(run, thread);
                })();
            });
    const auto selectElsewhere = [this](int run, const QString& thread) {
        RavelinApp::TApplication::Guarded([this, run, &thread] {
            CodeView->SelectThread(run, thread);
            Timeline->SelectThread(run, thread);
            const QModelIndex row = FModel->IndexOfThread(run, thread);
            if (row.isValid() && row != tvMonitors->currentIndex()) {
                tvMonitors->setCurrentIndex(row);
                tvMonitors->scrollTo(row);
            }
        })();
    };
    connect(CodeView, &uCodeView::TCodeView::ThreadSelected, this, selectElsewhere);
    connect(Timeline, &uTimelineView::TTimelineView::ThreadSelected, this, selectElsewhere);

    auto* guide = new QShortcut(QKeySequence(Qt::Key_F1), this);  // window-wide
    connect(guide, &QShortcut::activated, this, &TfrmMonitors::GuideRequested);

    splSides->setObjectName(QStringLiteral("splSides"));
    splSides->setAccessibleName(QStringLiteral("Monitors and code"));
    splSides->setAccessibleDescription(
        QStringLiteral("The tree of runs and their timeline on the left, the selected run's code on the right"));
    splSides->setChildrenCollapsible(false);
    splSides->addWidget(Splitter);
    splSides->addWidget(CodeView);
    splSides->setStretchFactor(1, 1);
    splSides->setSizes({kTreeWidth, kWidth - kTreeWidth});
    ShowTime();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbTime);
    layout->addWidget(splSides);
    resize(kWidth, kHeight);

    FRefresh.setInterval(kRefreshMs);
    FRefresh.setTimerType(Qt::PreciseTimer);
    connect(&FRefresh, &QTimer::timeout, this, RavelinApp::TApplication::Guarded([this] {
        if (++FTicks % kTimelineEvery == 0)
            Refresh();
        else
            RefreshTree();
    }));
}

TfrmMonitors::~TfrmMonitors() = default;

void TfrmMonitors::ShowTime() {
    const RavelinApp::TTimeControls& time = RavelinApp::TTimeControls::Instance();
    const bool paused = time.Paused();
    actPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    lblSpeed->setText(time.SpeedText());
    lblSpeed->setToolTip(QStringLiteral("Speed of every run"));
    tbTime->setAccessibleDescription(time.Description());
    Timeline->SetFrozen(paused);
}

void TfrmMonitors::Refresh() {
    ShowSnapshot(uObservation::Snapshot(), true);
    Timeline->Refresh();
}

void TfrmMonitors::RefreshTree() { ShowSnapshot(uObservation::Snapshot(), false); }

void TfrmMonitors::ShowSnapshot(uObservation::TSnapshot snapshot, bool code) {
    if (code) CodeView->Show(snapshot);  // first: the tree's model takes the snapshot over
    FModel->Show(std::move(snapshot));
    FitColumn(false);
}

void TfrmMonitors::FitColumn(bool shrink) {
    // Measured once per new longest line, not per row; a run's lines are
    // indented one level below the run's own.
    if (FModel->LongestLine() != FFittedTo) {
        FFittedTo = FModel->LongestLine();
        FNeeded = tvMonitors->fontMetrics().horizontalAdvance(FFittedTo) + 2 * tvMonitors->indentation() + 16;
    }
    // Widening is rare once the longest lines have been seen; narrowing waits
    // for a resize, so the column does not jump as waiting lists come and go.
    const int width = std::max(FNeeded, tvMonitors->viewport()->width());
    QHeaderView& header = *tvMonitors->header();
    if (width > header.sectionSize(0) || (shrink && width != header.sectionSize(0))) header.resizeSection(0, width);
}

void TfrmMonitors::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitColumn(true);
}

void TfrmMonitors::CopyAll() {
    uObservation::TSnapshot snapshot = uObservation::Snapshot();
    QGuiApplication::clipboard()->setText(RavelinApp::TTimeControls::Instance().StateLine() + QLatin1Char('\n') +
                                          QString::fromStdU16String(uSnapshotText::AsText(snapshot)));
    ShowSnapshot(std::move(snapshot), true);
}

void TfrmMonitors::SaveTrace() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save trace"),
                                                      QStringLiteral("ravelin-trace.json"),
                                                      QStringLiteral("Trace Event Format (*.json);;All files (*)"));
    if (!path.isEmpty()) SaveTraceTo(path);
}

bool TfrmMonitors::SaveTraceTo(const QString& path) {
    const uObservation::THistory& history = uObservation::THistory::Process();
    const std::string json = uTrace::TraceJson(history.Read(), history.Names());
    try {
        uTrace::SaveTrace(QFile::encodeName(path).toStdString(), json);
        return true;
    } catch (const Platform::Exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Save trace"),
                        QStringLiteral("Could not save the trace to ") + path + QStringLiteral(":\n") + QString::fromStdU16String(e.Message()),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
}

void TfrmMonitors::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
    FRefresh.start();
}

void TfrmMonitors::hideEvent(QHideEvent* event) {
    FRefresh.stop();
    QWidget::hideEvent(event);
}

}  // namespace ufrmMonitors
