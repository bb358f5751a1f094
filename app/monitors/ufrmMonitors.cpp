#include "app/monitors/ufrmMonitors.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "app/monitors/code/uCodeView.h"
#include "app/monitors/experiments/uExperimentBanner.h"
#include "app/monitors/experiments/uExperimentDialog.h"
#include "app/monitors/experiments/uExperimentRuns.h"
#include "app/monitors/experiments/uRunReplay.h"
#include "app/monitors/shared/uStatePalette.h"
#include "app/monitors/shared/uStepNews.h"
#include "app/monitors/shared/uTimeControls.h"
#include "app/monitors/steps/uStepsModel.h"
#include "app/monitors/steps/uStepsView.h"
#include "app/monitors/timeline/uTimelineView.h"
#include "app/monitors/tree/uMonitorModel.h"
#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "app/shell/WindowRole.h"
#include "experiments/ConfigOrigin.h"
#include "experiments/Replay.h"
#include "observe/Registry.h"
#include "platform/Exceptions.h"
#include "present/ExperimentWords.h"
#include "present/Keys.h"
#include "present/ReplayWords.h"
#include "present/SnapshotText.h"
#include "present/StepBack.h"
#include "present/StepWords.h"
#include "present/Trace.h"
#include "present/TraceLoad.h"
#include "present/Words.h"

namespace ufrmMonitors {

namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 760;
constexpr int kTreeHeight = 260;  // of the left splitter's height at first
constexpr int kStepsHeight = 150;  // the list of steps, under the tree; the timeline has the rest
constexpr int kTreeWidth = 660;   // of the window's width at first: the tree and the timeline; the code view has the rest

// The bar's description while it is hidden.
const QString kPresentShown = QStringLiteral(
    "Says which past moment the tree and the code view show, when the timeline's cursor is on one; hidden while they show the present");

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
      tvMonitors(new uMonitorTree::TMonitorTree(this)),
      Timeline(new uTimelineView::TTimelineView(this)),
      Splitter(new QSplitter(Qt::Vertical, this)),
      CodeView(new uCodeView::TCodeView(this)),
      splSides(new QSplitter(Qt::Horizontal, this)),
      lblNotice(new QLabel(this)),
      lblLastStep(new QLabel(this)),
      Steps(new uStepsView::TStepsView(this)),
      FModel(new uMonitorModel::TMonitorModel(this)) {
    DescribeWindow();
    CreateActions();
    CreateStepActions();
    CreateToolBar();
    CreateStepTools();
    SetUpTree();
    AddActionsToViews();
    ConnectTime();
    CreateLayout();
    ConnectSelection();
    ConnectRefresh();
    ConnectSteps();
    CreateExperiments();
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
    uTimeControls::TTimeControls& time = uTimeControls::TTimeControls::Instance();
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
    addButton(actStepCall);
    addButton(actStepBack);
    tbTime->addSeparator();
    addButton(actSlower);
    tbTime->addWidget(lblSpeed);  // the speed between the buttons that change it
    addButton(actFaster);
    tbTime->addSeparator();
    addButton(actReplay);
}

void TfrmMonitors::CreateExperiments() {
    actExperiment = NewAction(*this, QStringLiteral("Experiment\u2026"), "actExperiment", uKeys::TAction::Experiment,
                              "Runs a pattern broken on purpose, or searches for the schedule that makes it fail",
                              [this] { ShowExperimentDialog(); });
    tbTime->addSeparator();
    tbTime->addAction(actExperiment);
    QWidget* button = tbTime->widgetForAction(actExperiment);
    button->setObjectName(QStringLiteral("btnExperiment"));
    button->setAccessibleDescription(actExperiment->toolTip());
    FExperiments = new uExperimentRuns::TExperimentRuns(this);
    connect(FExperiments, &uExperimentRuns::TExperimentRuns::Faulted, this, [this](int run, const QString& line) {
        RavelinApp::TApplication::Guarded([&] { ShowFault(run, line); })();
    });
    // The registry's origin says which runs are experiments, loaded ones too.
    CodeView->SetExperimentOf([](int run) -> std::optional<uExperiments::TConfig> {
        uObservation::TOrigin origin;
        if (!uObservation::TRegistry::Process().OriginOf(run, origin)) return std::nullopt;
        return uExperiments::ConfigOf(origin);
    });
    FReplay = std::make_unique<uRunReplay::TRunReplay>(
        *FExperiments, [this](const QString& text) { ShowNotice(text); }, [this](int run) { SelectRun(run); });
    FBanner = new uExperimentBanner::TExperimentBanner(this);
    FBanner->stackUnder(lblPast);  // a screen reader reads it where it is seen: under the tool bar
    // Under the tool bar and the notices, above the views.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, FBanner);
}

void TfrmMonitors::SetUpTree() { tvMonitors->UseModel(*FModel); }

void TfrmMonitors::AddActionsToViews() {
    tvMonitors->addAction(actCopy);
    tvMonitors->addAction(actSaveTrace);
    tvMonitors->addAction(actOpenTrace);
    tvMonitors->addAction(actReplay);  // a right click selects the row it is on: its run
    tvMonitors->setContextMenuPolicy(Qt::ActionsContextMenu);
    Timeline->AddTool(actSaveTrace);
    Timeline->Canvas()->addAction(actSaveTrace);
    // Replay on a run's own row, then the canvas's own actions.
    Timeline->Canvas()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Timeline->Canvas(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { RavelinApp::TApplication::Guarded([this, at] { TimelineMenu(at); })(); });
}

void TfrmMonitors::TimelineMenu(const QPoint& at) {
    QMenu menu(this);
    if (const int run = Timeline->RunRowAt(at); run != 0) {
        QAction* replay = menu.addAction(QStringLiteral("Replay"));
        replay->setObjectName(QStringLiteral("actReplayRun"));
        connect(replay, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this, run] { ReplayRun(run); }));
        menu.addSeparator();
    }
    menu.addActions(Timeline->Canvas()->actions());
    menu.exec(Timeline->Canvas()->mapToGlobal(at));
}

void TfrmMonitors::ConnectTime() {
    // The timeline holds still while time is paused, like the runs.
    connect(&uTimeControls::TTimeControls::Instance(), &uTimeControls::TTimeControls::Changed, this,
            RavelinApp::TApplication::Guarded([this] {
                ShowTime();
                if (isVisible()) Refresh();  // a held pause's time left, at once
            }));
    ShowTime();
}

void TfrmMonitors::CreateLayout() {
    Splitter->setObjectName(QStringLiteral("splMonitors"));
    Splitter->setAccessibleName(QStringLiteral("Monitors and timeline"));
    Splitter->setAccessibleDescription(
        QStringLiteral("The tree of runs above, the steps told under it, the same runs over time below"));
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(tvMonitors);
    Splitter->addWidget(Steps);
    Splitter->addWidget(Timeline);
    Splitter->setStretchFactor(2, 1);
    Splitter->setSizes({kTreeHeight, kStepsHeight, kHeight - kTreeHeight - kStepsHeight});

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
    bar.setColor(QPalette::Window, uStatePalette::MomentColor());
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
    layout->addWidget(lblNotice);
    layout->addWidget(lblLastStep);
    layout->addWidget(splSides, 1);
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
    const uTimeControls::TTimeControls& time = uTimeControls::TTimeControls::Instance();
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
    // A replay the gate stopped because it could not follow its recording says where.
    const std::vector<uObservation::TDeparture> departed = uObservation::TGate::Process().DeparturesAfter(FDepartures);
    if (!departed.empty()) ShowNotice(QString::fromStdU16String(uReplayWords::CannotFollow(departed.back())));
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
    if (code) CodeView->Show(snapshot, FMarking);  // first: the tree's model takes the snapshot over
    FModel->Show(std::move(snapshot), FMarking);
    tvMonitors->FitColumn(false);
}

void TfrmMonitors::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tvMonitors->FitColumn(true);
}

void TfrmMonitors::CopyAll() {
    uObservation::TSnapshot snapshot = Shown();
    QString text = uTimeControls::TTimeControls::Instance().StateLine();
    if (Moment() >= 0) text += QString::fromStdU16String(uWords::ShowingSuffix(Moment()));
    text += QLatin1Char('\n');
    if (const QString step = LastStepText(); !step.isEmpty()) text += step + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text + QString::fromStdU16String(uSnapshotText::AsText(snapshot, FNotes)));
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
    const std::vector<uTraceRuns::TSavedRun> runs = uTraceRuns::RunsOf(uObservation::TRegistry::Process());
    const std::string json = uTrace::TraceJson(history.Read(), history.Names(), runs);
    try {
        uTrace::SaveTrace(QFile::encodeName(path).toStdString(), json);
        ShowNotice(QStringLiteral("Saved the trace to %1: %2 %3")
                       .arg(path)
                       .arg(runs.size())
                       .arg(runs.size() == 1 ? QStringLiteral("run") : QStringLiteral("runs")));
        return true;
    } catch (const Platform::Exception& e) {
        ShowNotice({});  // no earlier "Saved" left standing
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

// --- Steps and replays ------------------------------------------------------------

void TfrmMonitors::CreateStepActions() {
    using uKeys::TAction;
    actStepCall = NewAction(*this, QStringLiteral("Step call"), "actStepCall", TAction::StepCall,
                            "Pauses, then lets the selected thread make its next call (with a run selected, one of its threads; with none, one that can)",
                            [this] { ShowNotice(uTimeControls::TTimeControls::Instance().StepInto(StepTarget())); });
    actStepBack = NewAction(*this, QStringLiteral("Step back"), "actStepBack", TAction::StepBack,
                            "Replays the selected run to just before its last step, and pauses there",
                            [this] { StepBack(); });
    actReplay = NewAction(*this, QStringLiteral("Replay"), "actReplay", TAction::Replay,
                          "Replays the selected run as it happened, call for call", [this] {
                              const int run = SelectedRun();
                              if (run == 0)
                                  ShowNotice(QStringLiteral("Replay: select a run first"));
                              else
                                  ReplayRun(run);
                          });
}

void TfrmMonitors::CreateStepTools() {
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setMargin(4);
    lblNotice->setStyleSheet(QStringLiteral("QLabel { background: #fde7e9; color: #6e0a14; }"));
    lblNotice->setAccessibleName(QStringLiteral("Notice"));
    ShowNotice({});
    lblLastStep->setObjectName(QStringLiteral("lblLastStep"));
    lblLastStep->setTextFormat(Qt::PlainText);
    lblLastStep->setMargin(4);
    lblLastStep->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLastStep->setAccessibleName(QStringLiteral("Last step"));  // its words are its description
    lblLastStep->setAccessibleDescription(QStringLiteral("No step yet"));
    lblLastStep->hide();
    // One line each: the views below take whatever height there is. Before
    // the views among the window's children too, where a screen reader
    // reads them: in the order they are seen.
    for (QLabel* label : {lblNotice, lblLastStep}) {
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        label->stackUnder(splSides);
    }
    connect(Steps, &uStepsView::TStepsView::ReplayRequested, this,
            [this](const uObservation::TStep& step) { RavelinApp::TApplication::Guarded([this, &step] { ReplayToStep(step); })(); });
}

void TfrmMonitors::ConnectSteps() {
    uStepNews::TStepNews& news = uStepNews::TStepNews::Instance();  // the gate's news, from now on
    connect(&news, &uStepNews::TStepNews::Told, this, RavelinApp::TApplication::Guarded([this] { ShowSteps(); }));
    uTimeControls::TTimeControls& time = uTimeControls::TTimeControls::Instance();
    connect(&time, &uTimeControls::TTimeControls::AboutToStep, this, RavelinApp::TApplication::Guarded([this] { BeginStep(); }));
    // Marks last until the next step, or until time runs again.
    connect(&time, &uTimeControls::TTimeControls::Changed, this, RavelinApp::TApplication::Guarded([this] {
                if (uTimeControls::TTimeControls::Instance().Paused() || !FMarking) return;
                FMarking = false;
                FModel->ClearMarks();
                CodeView->ClearMoved();
            }));
    ShowSteps();  // those told before this window was made
}

void TfrmMonitors::BeginStep() {
    // What is shown now is the baseline: whatever the previous step still
    // moved counts as its own, and then is unmarked.
    if (isVisible()) ShowSnapshot(uObservation::Snapshot(), true);
    FModel->ClearMarks();
    CodeView->ClearMoved();
    FMarking = true;
}

void TfrmMonitors::ShowSteps() {
    Steps->ReadNew();
    const QString line = LastStepText();
    lblLastStep->setText(line);
    if (!line.isEmpty()) lblLastStep->setAccessibleDescription(line.mid(line.indexOf(QLatin1Char(':')) + 2));
    lblLastStep->setVisible(!line.isEmpty());
    if (isVisible()) Refresh();  // the tree, the code and the timeline at once, not at the next tick
}

namespace {
// Main thread only. Each replay that went back, by number: the listed step
// it holds after (a replay held before its run's first step has none).
std::map<std::int32_t, uObservation::TStep> gHeldAfter;
std::set<std::int32_t> gWentBackRuns;  // every replay that went back
// The last going back, until a step is told after it: the step it holds
// after, and the newest step told when it began.
struct TWentBack {
    std::optional<uObservation::TStep> After;
    std::uint64_t At = 0;
    bool Any = false;
};
TWentBack gWentBack;
}  // namespace

QString TfrmMonitors::LastStepText() {
    uObservation::TGate& gate = uObservation::TGate::Process();
    const std::uint64_t last = gate.LastStep();
    if (gWentBack.Any && gWentBack.At == last)
        return gWentBack.After ? QString::fromStdU16String(uStepWords::LastStepLine(*gWentBack.After)) : QString();
    if (last == 0) return {};
    const std::vector<uObservation::TStep> newest = gate.StepsAfter(last - 1);
    return newest.empty() ? QString() : QString::fromStdU16String(uStepWords::LastStepLine(newest.back()));
}

void TfrmMonitors::ShowNotice(const QString& text) {
    lblNotice->setText(text);
    lblNotice->setAccessibleDescription(text.isEmpty() ? QStringLiteral("Nothing to report") : text);
    lblNotice->setVisible(!text.isEmpty());
}

std::uint32_t TfrmMonitors::SelectedThreadId() const {
    const QModelIndexList selected = tvMonitors->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const auto [run, thread] = FModel->ThreadAt(selected.first());
        return thread.isEmpty() ? 0 : FModel->IdOfThread(run, thread);
    }
    if (!CodeView->SelectedThread().isEmpty()) return FModel->IdOfThread(CodeView->ShownRun(), CodeView->SelectedThread());
    return 0;
}

std::uint32_t TfrmMonitors::StepTarget() const {
    if (const std::uint32_t thread = SelectedThreadId(); thread != 0) return thread;
    const QModelIndexList selected = tvMonitors->selectionModel()->selectedIndexes();
    const int run = selected.isEmpty() ? 0 : FModel->ThreadAt(selected.first()).first;
    return run == 0 ? 0 : uObservation::TGate::Process().NextOf(run);
}

int TfrmMonitors::SelectedRun() const {
    const QModelIndexList selected = tvMonitors->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        if (const int run = FModel->ThreadAt(selected.first()).first; run != 0) return run;
    if (const int run = Timeline->SelectedThread().first; run != 0) return run;
    return CodeView->ShownRun();
}

bool TfrmMonitors::ReplayRun(int run, const std::vector<std::uint32_t>& limit) { return FReplay->ReplayRun(run, limit) != 0; }

void TfrmMonitors::SelectRun(int run) {
    Refresh();
    const QModelIndex row = FModel->IndexOfThread(run, {});
    if (row.isValid()) {
        tvMonitors->setCurrentIndex(row);
        tvMonitors->scrollTo(row);
    }
}

// --- Experiments --------------------------------------------------------------------

uExperimentDialog::TExperimentDialog& TfrmMonitors::ExperimentDialog() {
    if (FDialog == nullptr) {
        FDialog = new uExperimentDialog::TExperimentDialog(this);
        connect(FDialog, &uExperimentDialog::TExperimentDialog::StartRequested, this,
                [this](const uExperiments::TConfig& config) {
                    RavelinApp::TApplication::Guarded([&] { StartExperiment(config); })();
                });
        connect(FDialog, &uExperimentDialog::TExperimentDialog::ReplayRequested, this,
                RavelinApp::TApplication::Guarded([this] { ReplayFoundFailure(); }));
    }
    return *FDialog;
}

void TfrmMonitors::ShowExperimentDialog() {
    uExperimentDialog::TExperimentDialog& dialog = ExperimentDialog();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

int TfrmMonitors::StartExperiment(const uExperiments::TConfig& config) {
    QString problem;
    const int run = FExperiments->Start(config, problem);
    if (run == 0) {
        ShowNotice(QStringLiteral("Could not start the experiment: %1").arg(problem));
        return 0;
    }
    ShowNotice({});
    SelectRun(run);
    return run;
}

int TfrmMonitors::ReplayFoundFailure() {
    const uExperimentDialog::TExperimentDialog& dialog = ExperimentDialog();
    const uExperiments::TSearchResult& found = dialog.Found();
    if (!found.Found) {
        ShowNotice(QStringLiteral("Replay step by step: no failure has been found"));
        return 0;
    }
    // The failing run's schedule as the search kept it when the fault was
    // caught (its runs are quiet: the registry never had them).
    uObservation::TScheduleData schedule = found.Recorded;
    const std::vector<std::uint32_t> start = uReplay::StartLimit(schedule);
    uObservation::TOrigin origin =
        uExperiments::OriginOf(dialog.FoundConfig(), uExperimentWords::TitleSuffix(dialog.FoundConfig()));
    origin.ReplayOf = found.Schedule > 0 ? QStringLiteral("schedule %1 of the search").arg(found.Schedule).toStdU16String()
                                         : std::u16string(u"the complete search's shortest failure");
    std::string problem;
    uReplay::TReplayed replayed = uReplay::Replay(std::move(origin), std::move(schedule), start, problem);
    if (replayed.Run == 0) {
        ShowNotice(QStringLiteral("Could not replay the failure: %1").arg(QString::fromStdString(problem)));
        return 0;
    }
    const int run = replayed.Run;
    if (replayed.Experiment) FExperiments->Adopt(std::move(replayed.Experiment));
    ShowNotice({});
    SelectRun(run);
    activateWindow();  // F11 and F10 act here
    return run;
}

void TfrmMonitors::ShowFault(int run, const QString& line) {
    FNotes[run] = line.toStdU16String();
    FModel->SetNote(run, line);
    FBanner->ShowFault(run, line);
    if (isVisible()) Refresh();
}

bool TfrmMonitors::ReplayToStep(const uObservation::TStep& step) {
    const uStepBack::THold hold = uStepBack::HoldAfter(step);
    if (step.Run == 0 || hold.Limit.empty()) {
        ShowNotice(QStringLiteral("Replay to here: this step was made in no run"));
        return false;
    }
    return GoBack(step.Run, hold);
}

bool TfrmMonitors::StepBack() {
    // Before the newest step listed for the selected run (for a replay that
    // went back, the steps that led to where it holds count as its own); a
    // run never stepped nor gone back to (a replay that ran to its end) goes
    // back by its recorded last call.
    const int run = SelectedRun();
    uStepBack::THold hold;
    if (run != 0) hold = uStepBack::HoldBefore(uStepBack::StepsLeadingTo(run, Listed(), gHeldAfter));
    if (run != 0 && hold.Limit.empty() && gWentBackRuns.count(run) == 0) {
        uObservation::TScheduleData schedule;
        Platform::String title;
        if (uObservation::TRegistry::Process().ScheduleOf(run, schedule, title)) hold.Limit = uStepBack::LimitBeforeLast(schedule);
    }
    if (hold.Limit.empty()) {
        ShowNotice(run == 0 ? QStringLiteral("Step back: select a run first")
                            : QStringLiteral("Step back: run %1 has no step to go back to").arg(run));
        return false;
    }
    return GoBack(run, hold);
}

bool TfrmMonitors::GoBack(int run, const uStepBack::THold& hold) {
    const int replay = FReplay->ReplayRun(run, hold.Limit, hold.PausesLeftUs);
    if (replay == 0) return false;
    if (hold.After) gHeldAfter[replay] = *hold.After;
    gWentBackRuns.insert(replay);
    gWentBack = {hold.After, uObservation::TGate::Process().LastStep(), true};
    ShowSteps();  // "Last step:" names where it holds
    return true;
}

std::vector<uObservation::TStep> TfrmMonitors::Listed() const {
    const uStepsModel::TStepsModel& model = Steps->Model();
    std::vector<uObservation::TStep> steps;
    steps.reserve(static_cast<std::size_t>(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) steps.push_back(model.Step(row));
    return steps;
}

}  // namespace ufrmMonitors
