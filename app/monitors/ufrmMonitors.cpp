#include "app/monitors/ufrmMonitors.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "app/shell/WindowRole.h"
#include "app/monitors/TimeControls.h"
#include "app/monitors/uCodeView.h"
#include "app/monitors/uMonitorModel.h"
#include "app/monitors/uTimelineView.h"
#include "present/Keys.h"
#include "present/SnapshotText.h"
#include "present/Trace.h"
#include "present/Words.h"
#include "app/monitors/StatePalette.h"
#include "present/TraceLoad.h"
#include "platform/Exceptions.h"

namespace ufrmMonitors {

namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 760;
constexpr int kTreeHeight = 300;  // of the left splitter's height at first
constexpr int kTreeWidth = 660;   // of the window's width at first: the tree and the timeline; the code view has the rest
constexpr int kTextMargin = 3;  // between a row's left edge and its text

// The bar's description while it is hidden.
const QString kPresentShown = QStringLiteral(
    "Says which past moment the tree and the code view show, when the timeline's cursor is on one; hidden while they show the present");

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

// An action of `window`, made once: its text, its object name, its keys and
// tooltip from the key table, and what it does. Its keys work wherever the
// focus is in the window.
QAction* NewAction(QWidget& window, const QString& text, const char* name, uKeys::TAction keys,
                   const char* description, std::function<void()> act) {
    auto* action = new QAction(text, &window);
    action->setObjectName(QLatin1String(name));
    RavelinApp::BindKeys(*action, keys, uKeys::TWhere::MonitorsWindow, description);
    QObject::connect(action, &QAction::triggered, &window, RavelinApp::TApplication::Guarded(std::move(act)));
    window.addAction(action);
    return action;
}

}  // namespace

TfrmMonitors::TfrmMonitors(QWidget* parent)
    : QWidget(parent, Qt::Window),
      tbTime(new QToolBar(this)),
      lblSpeed(new QLabel(this)),
      lblPast(new QLabel(this)),
      tvMonitors(new TMonitorTree(this)),
      Timeline(new uTimelineView::TTimelineView(this)),
      Splitter(new QSplitter(Qt::Vertical, this)),
      CodeView(new uCodeView::TCodeView(this)),
      splSides(new QSplitter(Qt::Horizontal, this)),
      FModel(new uMonitorModel::TMonitorModel(this)) {
    DescribeWindow();
    CreateActions();
    CreateToolBar();
    SetUpTree();
    AddActionsToViews();
    ConnectTime();
    CreateLayout();
    ConnectSelection();
    ConnectRefresh();
}

void TfrmMonitors::DescribeWindow() {
    setWindowTitle(QStringLiteral("Ravelin \u2014 Monitors"));
    setObjectName(QStringLiteral("frmMonitors"));
    // What a screen reader says: a window named by its title, a tree whose
    // every row reads as its line ("Worker-3, waiting, executed 7").
    RavelinApp::UseWindowRole(staticMetaObject);
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral(
        "Every run started so far, live: its shared object with its requests, who holds its monitor, "
        "who waits in it and who is entering it, and each of its threads with what it is doing."));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TfrmMonitors::CreateActions() {
    using uKeys::TAction;
    // Time's, with the keys of a media player and of a browser's debugger.
    RavelinApp::TTimeControls& time = RavelinApp::TTimeControls::Instance();
    actPause = NewAction(*this, QStringLiteral("Pause"), "actPause", TAction::Pause,
                         "Pauses every run at its next pause, or resumes them all", [&time] { time.TogglePause(); });
    actStep = NewAction(*this, QStringLiteral("Step"), "actStep", TAction::Step,
                        "Pauses, then lets the pause due soonest end, and only that one", [&time] { time.Step(); });
    actSlower = NewAction(*this, QStringLiteral("Slower"), "actSlower", TAction::Slower,
                          "Halves the speed of every run (down to 1/16x)", [&time] { time.Slower(); });
    actFaster = NewAction(*this, QStringLiteral("Faster"), "actFaster", TAction::Faster,
                          "Doubles the speed of every run (up to 16x)", [&time] { time.Faster(); });

    actSaveTrace = NewAction(*this, QStringLiteral("Save trace\u2026"), "actSaveTrace", TAction::SaveTrace,
                             "Save the history as a trace for a trace viewer", [this] { SaveTrace(); });
    actOpenTrace = NewAction(*this, QStringLiteral("Open trace\u2026"), "actOpenTrace", TAction::OpenTrace,
                             "Open a saved trace: its runs come back as ended runs, to replay", [this] { OpenTrace(); });
    actCopy = NewAction(*this, QStringLiteral("Copy"), "actCopy", TAction::Copy, "Copies the whole view as text",
                        [this] { CopyAll(); });
    actGuide = NewAction(*this, QStringLiteral("Guide"), "actGuide", TAction::Guide, "Opens the guide",
                         [this] { emit GuideRequested(); });
    actPresent = NewAction(*this, QStringLiteral("Now"), "actPresent", TAction::Present,
                           "Shows the present again, not the timeline's past moment", [this] { Timeline->SetMoment(-1); });
}

void TfrmMonitors::CreateToolBar() {
    tbTime->setObjectName(QStringLiteral("tbTime"));
    tbTime->setAccessibleName(QStringLiteral("Time"));
    tbTime->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
    lblSpeed->setAccessibleName(QStringLiteral("Speed"));
    lblSpeed->setToolTip(QStringLiteral("Speed of every run"));
    lblSpeed->setMargin(4);
    // Each button says what it does and its keys, to the eye and to a screen reader.
    const auto addButton = [this](QAction* action) {
        tbTime->addAction(action);
        QWidget* button = tbTime->widgetForAction(action);
        button->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));  // actPause: btnPause
        button->setAccessibleDescription(action->toolTip());
    };
    addButton(actPause);
    addButton(actStep);
    tbTime->addSeparator();
    addButton(actSlower);
    tbTime->addWidget(lblSpeed);  // the speed between the buttons that change it
    addButton(actFaster);
}

void TfrmMonitors::SetUpTree() {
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
}

void TfrmMonitors::AddActionsToViews() {
    tvMonitors->addAction(actCopy);
    tvMonitors->addAction(actSaveTrace);
    tvMonitors->addAction(actOpenTrace);
    tvMonitors->setContextMenuPolicy(Qt::ActionsContextMenu);
    Timeline->AddTool(actSaveTrace);
    Timeline->Canvas()->addAction(actSaveTrace);
    Timeline->Canvas()->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TfrmMonitors::ConnectTime() {
    // The timeline holds still while time is paused, like the runs.
    connect(&RavelinApp::TTimeControls::Instance(), &RavelinApp::TTimeControls::Changed, this,
            RavelinApp::TApplication::Guarded([this] {
                ShowTime();
                if (isVisible()) Refresh();  // a held pause's time left, at once
            }));
    ShowTime();
}

void TfrmMonitors::CreateLayout() {
    Splitter->setObjectName(QStringLiteral("splMonitors"));
    Splitter->setAccessibleName(QStringLiteral("Monitors and timeline"));
    Splitter->setAccessibleDescription(QStringLiteral("The tree of runs above, the same runs over time below"));
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(tvMonitors);
    Splitter->addWidget(Timeline);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({kTreeHeight, kHeight - kTreeHeight});

    splSides->setObjectName(QStringLiteral("splSides"));
    splSides->setAccessibleName(QStringLiteral("Monitors and code"));
    splSides->setAccessibleDescription(
        QStringLiteral("The tree of runs and their timeline on the left, the selected run's code on the right"));
    splSides->setChildrenCollapsible(false);
    splSides->addWidget(Splitter);
    splSides->addWidget(CodeView);
    splSides->setStretchFactor(1, 1);
    splSides->setSizes({kTreeWidth, kWidth - kTreeWidth});

    // The bar that says a past moment shows, in the cursor's colour.
    lblPast->setObjectName(QStringLiteral("lblPast"));
    lblPast->setAccessibleName(QStringLiteral("Moment shown"));
    lblPast->setAccessibleDescription(kPresentShown);
    lblPast->setMargin(4);
    lblPast->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lblPast->setAutoFillBackground(true);
    QPalette bar = lblPast->palette();
    bar.setColor(QPalette::Window, StatePalette::MomentColor());
    bar.setColor(QPalette::WindowText, Qt::white);
    lblPast->setPalette(bar);
    QFont bold = lblPast->font();
    bold.setBold(true);
    lblPast->setFont(bold);
    lblPast->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbTime);
    layout->addWidget(lblPast);
    layout->addWidget(splSides);
    resize(kWidth, kHeight);
}

void TfrmMonitors::ConnectSelection() {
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
    connect(Timeline, &uTimelineView::TTimelineView::MomentChanged, this,
            RavelinApp::TApplication::Guarded([this] { ShowMoment(); }));
    connect(Timeline, &uTimelineView::TTimelineView::ThreadSelected, this, selectElsewhere);
}

void TfrmMonitors::ConnectRefresh() {
    // Started and stopped as the window is shown and hidden (showEvent, hideEvent).
    FRefresh.setInterval(kRefreshMs);
    FRefresh.setTimerType(Qt::PreciseTimer);
    connect(&FRefresh, &QTimer::timeout, this, RavelinApp::TApplication::Guarded([this] {
        if (++FTicks % kTimelineEvery == 0)
            Refresh();
        else
            RefreshTree();
    }));
}

TfrmMonitors::~TfrmMonitors() { Watch(false); }

void TfrmMonitors::ShowTime() {
    const RavelinApp::TTimeControls& time = RavelinApp::TTimeControls::Instance();
    const bool paused = time.Paused();
    actPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    lblSpeed->setText(time.SpeedText());
    tbTime->setAccessibleDescription(time.Description());
    Timeline->SetFrozen(paused);
}

std::int64_t TfrmMonitors::Moment() const noexcept { return Timeline->Moment(); }

// A past moment stays as it was: only the present is refreshed. The history
// is read along either way, so a click on the timeline finds it read.
void TfrmMonitors::Refresh() {
    FPast.Update();
    if (Moment() < 0) ShowSnapshot(uObservation::Snapshot(), true);
    Timeline->Refresh();
}

void TfrmMonitors::RefreshTree() {
    if (Moment() < 0) ShowSnapshot(uObservation::Snapshot(), false);
}

uObservation::TSnapshot TfrmMonitors::Shown() {
    if (Moment() < 0) return uObservation::Snapshot();
    FPast.Update();
    return FPast.At(Moment(), uObservation::THistory::Process().Names());
}

void TfrmMonitors::ShowMoment() {
    const std::int64_t moment = Moment();
    lblPast->setVisible(moment >= 0);
    const QString text = moment >= 0 ? QString::fromStdU16String(uWords::ShowingBar(moment)) : QString();
    lblPast->setText(text);
    lblPast->setAccessibleDescription(moment >= 0 ? text : kPresentShown);
    ShowSnapshot(Shown(), true);
}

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
    uObservation::TSnapshot snapshot = Shown();
    QString first = RavelinApp::TTimeControls::Instance().StateLine();
    if (Moment() >= 0) first += QString::fromStdU16String(uWords::ShowingSuffix(Moment()));
    QGuiApplication::clipboard()->setText(first + QLatin1Char('\n') + QString::fromStdU16String(uSnapshotText::AsText(snapshot)));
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
    const std::string json =
        uTrace::TraceJson(history.Read(), history.Names(), uTraceRuns::RunsOf(uObservation::TRegistry::Process()));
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

namespace {
// Windows shown, which watch closely: while any is, every holder is recorded.
int gWatching = 0;
}  // namespace

void TfrmMonitors::Watch(bool watching) {
    if (watching == FWatching) return;
    FWatching = watching;
    gWatching += watching ? 1 : -1;
    if (gWatching == (watching ? 1 : 0)) uObservation::THistory::SetDetailed(watching);
}

bool TfrmMonitors::OpenTrace(const QString& path) {
    const QString file = !path.isEmpty() ? path
                                         : QFileDialog::getOpenFileName(this, QStringLiteral("Open trace"), QString(),
                                                                        QStringLiteral("Trace Event Format (*.json);;All files (*)"));
    if (file.isEmpty()) return false;
    // Read and checked whole before anything is added: a bad file changes nothing.
    std::vector<uTraceRuns::TSavedRun> runs;
    const std::string problem = uTraceLoad::Load(QFile::encodeName(file).toStdString(), runs);
    if (!problem.empty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Open trace"), QString::fromStdString(problem),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
    uTraceRuns::AddLoaded(uObservation::TRegistry::Process(), std::move(runs));
    Refresh();
    return true;
}

void TfrmMonitors::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Watch(true);
    Refresh();
    FRefresh.start();
}

void TfrmMonitors::hideEvent(QHideEvent* event) {
    FRefresh.stop();
    Watch(false);
    QWidget::hideEvent(event);
}

}  // namespace ufrmMonitors
