/*
 * Turns a form of combo boxes and spin boxes into an experiment's configuration, and runs a search
 * or a proof of it through one shared FSearch. Config() reads the widgets and SetConfig() fills
 * them; the pattern decides which variants, bounds and words the other rows have. FindFailure()
 * and Prove() keep the configuration they start with in FFoundConfig, and SearchDone() or
 * ProofDone() later puts the outcome in FFound. Edits of the configuration and the end of a search
 * both go through ForgetStaleResult(), which drops an outcome that no longer matches the form.
 */
#include "app/monitors/experiments/uExperimentDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <limits>

#include "app/monitors/experiments/uExperimentSearch.h"
#include "app/shell/Application.h"
#include "present/ExperimentWords.h"

namespace uExperimentDialog {

namespace {

using uExperiments::TPattern;
using uExperiments::TVariant;

constexpr int kPauseStepMs = 100;
constexpr int kDefaultSchedules = 10000;
constexpr const char16_t* kSearchIntro =
    u"Find a failure runs the experiment again and again, one thread at a time, "
    u"its pauses cut to nothing, choosing who goes next, until it fails.";

QString Q(const Platform::String& text) { return QString::fromStdU16String(text); }

// "Searched 120 states in 300 runs; at least 14 choices still to try."
QString ProofProgressWords(const uExperiments::TProofProgress& progress) {
    return QStringLiteral("Searched %1 states in %2 runs; at least %3 choices still to try.")
        .arg(progress.States)
        .arg(progress.Runs)
        .arg(progress.Pending);
}

// The range is both enforced and spoken: 1 to 8 gives the description "1 to 8". PatternChanged()
// sets the range, name and description of the workers' box again, so what is passed here for that
// box is a first value.
QSpinBox* NewSpin(QWidget* parent, const char* name, uExperiments::TRange range, const QString& spoken) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(range.Low, range.High);
    spin->setAccessibleName(spoken);
    spin->setAccessibleDescription(QStringLiteral("%1 to %2").arg(range.Low).arg(range.High));
    return spin;
}

// The words of a variant in a list: the sentence's first letter up.
QString ItemWords(TVariant variant) {
    QString words = Q(uExperimentWords::VariantWords(variant));
    // The test for empty words comes first because front() needs at least one character.
    if (!words.isEmpty() && words.front().isLower()) words.front() = words.front().toUpper();
    return words;
}

// Each pattern's labels of the role rows, with their shortcuts.
struct TRoleLabels {
    QString Putters, Requests, PutterPause, Takers, TakerPause;
};
TRoleLabels RoleLabels(TPattern pattern) {
    switch (pattern) {
        case TPattern::GuardedSuspension:
            return {QStringLiteral("&Clients:"), QStringLiteral("Re&quests per client:"),
                    QStringLiteral("A client's &longest pause:"), QStringLiteral("Se&rvers:"),
                    QStringLiteral("A server's longest pa&use:")};
        case TPattern::BoundedBuffer:
            return {QStringLiteral("Pr&oducers:"), QStringLiteral("Re&quests per producer:"),
                    QStringLiteral("A producer's &longest pause:"), QStringLiteral("Co&nsumers:"),
                    QStringLiteral("A consumer's longest pa&use:")};
        // Worker Thread leaves the switch and takes the labels below, which also serve a value
        // outside the enum. With no default case, a compiler can warn when a new pattern has no
        // labels here.
        case TPattern::WorkerThread: break;
    }
    return {QStringLiteral("&Clients:"), QStringLiteral("Re&quests per client:"), QStringLiteral("A client's &longest pause:"),
            QStringLiteral("&Workers:"), QStringLiteral("A worker's longest pa&use:")};
}

// A label as a screen reader says it: no shortcut mark, no colon.
QString Spoken(QString label) {
    // "Re&quests per client:" becomes "Requests per client", so one string serves both the label
    // and the accessible name.
    label.remove(QLatin1Char('&'));
    if (label.endsWith(QLatin1Char(':'))) label.chop(1);
    return label;
}

}  // namespace

// The widgets are const pointers, so they are made in the initialiser list, with the dialog as the
// parent that deletes them. The steps then go from texts and ranges to layout and signals.
// SetConfig() comes last: it needs the filled pattern list to select from, and through
// PatternChanged() it fills the variants, the role labels and the workers' bounds.
TExperimentDialog::TExperimentDialog(QWidget* parent)
    : QDialog(parent),
      cbPattern(new QComboBox(this)),
      cbVariant(new QComboBox(this)),
      lblClients(new QLabel(this)),
      spClients(NewSpin(this, "spClients", uExperiments::kClients, QStringLiteral("Clients"))),
      lblRequests(new QLabel(this)),
      spRequests(NewSpin(this, "spRequests", uExperiments::kRequests, QStringLiteral("Requests per client"))),
      lblWorkers(new QLabel(this)),
      spWorkers(NewSpin(this, "spWorkers", uExperiments::kWorkers, QStringLiteral("Workers"))),
      lblRing(new QLabel(QStringLiteral("&Ring:"), this)),
      spRing(NewSpin(this, "spRing", uExperiments::kRing, QStringLiteral("Ring"))),
      lblPauseClient(new QLabel(this)),
      spPauseClient(NewSpin(this, "spPauseClient", uExperiments::kPauseMs, QStringLiteral("A client's longest pause"))),
      lblPauseWorker(new QLabel(this)),
      spPauseWorker(NewSpin(this, "spPauseWorker", uExperiments::kPauseMs, QStringLiteral("A worker's longest pause"))),
      lblTitle(new QLabel(this)),
      spSchedules(new QSpinBox(this)),
      spSeed(new QSpinBox(this)),
      pbSearch(new QProgressBar(this)),
      lblSearch(new QLabel(this)),
      btnStart(new QPushButton(QStringLiteral("&Start"), this)),
      btnFind(new QPushButton(QStringLiteral("&Find a failure"), this)),
      btnProve(new QPushButton(QStringLiteral("Pr&ove"), this)),
      btnCancel(new QPushButton(QStringLiteral("Stop searc&h"), this)),
      btnReplay(new QPushButton(QStringLiteral("Replay step &by step"), this)),
      FSearch(new uExperimentSearch::TExperimentSearch(this)) {
    DescribeDialog();
    BuildPatternRows();
    BuildNumbers();
    BuildTitle();
    BuildSearchRows();
    BuildButtons();
    LayOut();
    Connect();
    SetConfig(uExperiments::TConfig{});
}

void TExperimentDialog::DescribeDialog() {
    setObjectName(QStringLiteral("dlgExperiment"));
    setWindowTitle(QStringLiteral("Experiment"));
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral(
        "A pattern with one line changed, and its numbers: started as a run of its own, or searched for a schedule "
        "in which it fails"));
}

void TExperimentDialog::BuildPatternRows() {
    cbPattern->setObjectName(QStringLiteral("cbPattern"));
    cbPattern->setAccessibleName(QStringLiteral("Pattern"));
    // Each item carries its pattern as an integer, so later lookups go by that data and not by
    // position or wording. The variants' list stays empty until PatternChanged() fills it.
    for (const uPatterns::TPatternNames& names : uPatterns::kPatterns)
        cbPattern->addItem(Q(uExperimentWords::PatternWords(names.Pattern)), static_cast<int>(names.Pattern));
    cbVariant->setObjectName(QStringLiteral("cbVariant"));
    cbVariant->setAccessibleName(QStringLiteral("Variant"));
}

void TExperimentDialog::BuildNumbers() {
    for (QSpinBox* pause : {spPauseClient, spPauseWorker}) {
        pause->setSuffix(QStringLiteral(" ms"));
        pause->setSingleStep(kPauseStepMs);
    }
    lblClients->setObjectName(QStringLiteral("lblClients"));
    lblRequests->setObjectName(QStringLiteral("lblRequests"));
    lblPauseClient->setObjectName(QStringLiteral("lblPauseClient"));
    // A shortcut in a label moves the focus to its buddy. addRow() sets the buddy itself when it
    // is given a string, but not when it is given a ready label, so these labels get theirs by
    // hand.
    lblClients->setBuddy(spClients);
    lblRequests->setBuddy(spRequests);
    lblPauseClient->setBuddy(spPauseClient);
    lblWorkers->setObjectName(QStringLiteral("lblWorkers"));
    lblRing->setObjectName(QStringLiteral("lblRing"));
    lblRing->setBuddy(spRing);
    lblWorkers->setBuddy(spWorkers);
    lblPauseWorker->setBuddy(spPauseWorker);
}

void TExperimentDialog::BuildTitle() {
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setAccessibleName(QStringLiteral("Title"));
}

void TExperimentDialog::BuildSearchRows() {
    spSchedules->setObjectName(QStringLiteral("spSchedules"));
    spSchedules->setRange(uExperiments::kSchedules.Low, uExperiments::kSchedules.High);
    spSchedules->setValue(kDefaultSchedules);
    spSchedules->setAccessibleName(QStringLiteral("Schedules to try"));
    spSeed->setObjectName(QStringLiteral("spSeed"));
    // Starting at 1 keeps the seed positive, so SearchOf() can widen it to an unsigned 64-bit
    // number without a negative value wrapping round.
    spSeed->setRange(1, std::numeric_limits<int>::max());
    spSeed->setValue(1);
    spSeed->setAccessibleName(QStringLiteral("Seed"));
    pbSearch->setObjectName(QStringLiteral("pbSearch"));
    pbSearch->setAccessibleName(QStringLiteral("Schedules tried"));
    pbSearch->setRange(0, kDefaultSchedules);
    pbSearch->setValue(0);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    lblSearch->setWordWrap(true);
    lblSearch->setTextFormat(Qt::PlainText);
    lblSearch->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSearch->setAccessibleName(QStringLiteral("Search"));
    lblSearch->setText(QString::fromUtf16(kSearchIntro));
}

void TExperimentDialog::BuildButtons() {
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setToolTip(QStringLiteral("Starts the experiment as a run of its own, at real pace"));
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setToolTip(QStringLiteral("Searches for a schedule in which the experiment fails"));
    btnProve->setObjectName(QStringLiteral("btnProve"));
    btnProve->setToolTip(QStringLiteral("Searches every schedule: says that none fails, or shows the shortest way to fail"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    btnReplay->setObjectName(QStringLiteral("btnReplay"));
    btnReplay->setToolTip(QStringLiteral("Replays the failing schedule as a run of its own, paused at its start: "
                                         "F11 and F10 step it"));
    btnReplay->setEnabled(false);
    btnReplay->setVisible(false);  // shown with a failure found for the form as it stands
}

void TExperimentDialog::LayOut() {
    // The inner layouts are made without a parent; addLayout() below hands them to the dialog's
    // own layout, which then owns them.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Pattern:"), cbPattern);
    form->addRow(QStringLiteral("&Variant:"), cbVariant);
    form->addRow(lblClients, spClients);
    form->addRow(lblRequests, spRequests);
    form->addRow(lblWorkers, spWorkers);
    form->addRow(lblRing, spRing);
    form->addRow(lblPauseClient, spPauseClient);
    form->addRow(lblPauseWorker, spPauseWorker);
    auto* starting = new QHBoxLayout;
    starting->addWidget(btnStart);
    starting->addStretch(1);
    auto* searchForm = new QFormLayout;
    searchForm->addRow(QStringLiteral("Sche&dules to try:"), spSchedules);
    searchForm->addRow(QStringLiteral("S&eed:"), spSeed);
    auto* searching = new QHBoxLayout;
    searching->addWidget(btnFind);
    searching->addWidget(btnProve);
    searching->addWidget(btnCancel);
    searching->addWidget(btnReplay);
    searching->addStretch(1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box reports its click as rejected().
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblTitle);
    layout->addLayout(starting);
    layout->addSpacing(8);
    layout->addLayout(searchForm);
    layout->addLayout(searching);
    layout->addWidget(pbSearch);
    layout->addWidget(lblSearch);
    layout->addStretch(1);
    layout->addWidget(close);
    setMinimumWidth(520);
}

void TExperimentDialog::Connect() {
    using RavelinApp::TApplication;
    // PatternChanged() refreshes the title itself, so ShowTitle() is not called here. The order
    // matters: the variants and bounds must suit the new pattern before ForgetStaleResult()
    // compares the form with what was searched.
    connect(cbPattern, &QComboBox::currentIndexChanged, this, TApplication::Guarded([this] {
                PatternChanged();
                ForgetStaleResult();
            }));
    connect(cbVariant, &QComboBox::currentIndexChanged, this, TApplication::Guarded([this] {
                ShowTitle();
                ForgetStaleResult();
            }));
    // These six boxes are the ones Config() reads. The schedules and the seed are left out because
    // they are no part of the configuration: changing them keeps the last outcome.
    for (QSpinBox* spin : {spClients, spRequests, spWorkers, spRing, spPauseClient, spPauseWorker})
        connect(spin, &QSpinBox::valueChanged, this, TApplication::Guarded([this] {
                    ShowTitle();
                    ForgetStaleResult();
                }));
    connect(btnStart, &QPushButton::clicked, this, TApplication::Guarded([this] { emit StartRequested(Config()); }));
    connect(btnFind, &QPushButton::clicked, this, TApplication::Guarded([this] { FindFailure(); }));
    connect(btnProve, &QPushButton::clicked, this, TApplication::Guarded([this] { Prove(); }));
    connect(FSearch, &uExperimentSearch::TExperimentSearch::ProofProgress, this,
            [this](const uExperiments::TProofProgress& progress) { lblSearch->setText(ProofProgressWords(progress)); });
    // The inner lambda may hold the proof by reference because it is called at once, while the
    // signal's argument is still alive.
    connect(FSearch, &uExperimentSearch::TExperimentSearch::ProofFinished, this,
            [this](const uExperiments::TProof& proof) { TApplication::Guarded([&] { ProofDone(proof); })(); });
    connect(btnCancel, &QPushButton::clicked, this, TApplication::Guarded([this] { FSearch->Cancel(); }));
    connect(btnReplay, &QPushButton::clicked, this, TApplication::Guarded([this] { emit ReplayRequested(); }));
    connect(FSearch, &uExperimentSearch::TExperimentSearch::Progress, this, [this](std::int32_t tried) {
        pbSearch->setValue(tried);
        // The bar's maximum is the budget the running search was started with. The spin box cannot
        // stand in for it, since it stays editable during the search.
        lblSearch->setText(Q(uExperimentWords::SearchProgress(tried, pbSearch->maximum())));
    });
    connect(FSearch, &uExperimentSearch::TExperimentSearch::Finished, this,
            [this](const uExperiments::TSearchResult& result, bool cancelled) {
                TApplication::Guarded([&] { SearchDone(result, cancelled); })();
            });
}

TExperimentDialog::~TExperimentDialog() = default;

void TExperimentDialog::PatternChanged() {
    const auto pattern = static_cast<TPattern>(cbPattern->currentData().toInt());
    // Read before the list is cleared, so that the choice can be looked up again. While the list
    // is still empty, as in the constructor, currentData() is invalid and toInt() gives 0.
    const auto variant = static_cast<TVariant>(cbVariant->currentData().toInt());
    {
        // Clearing and refilling would emit currentIndexChanged on the way, and its slot would
        // compare a half-filled form with FFoundConfig and could drop a result for a variant
        // nobody chose.
        const QSignalBlocker quiet(cbVariant);
        cbVariant->clear();
        for (const TVariant v : uExperimentWords::VariantsOf(pattern)) cbVariant->addItem(ItemWords(v), static_cast<int>(v));
        // A variant that the new pattern also has stays chosen; otherwise findData() gives -1 and
        // the first item is taken.
        const int again = cbVariant->findData(static_cast<int>(variant));
        cbVariant->setCurrentIndex(again >= 0 ? again : 0);
    }
    const TRoleLabels labels = RoleLabels(pattern);
    const uExperiments::TRange takers = pattern == TPattern::GuardedSuspension ? uExperiments::kServers : uExperiments::kWorkers;
    // A value outside the new range moves to the nearest bound: with 1 to 2, a 5 becomes 2. That
    // emits valueChanged, so the title and the stale check can run from here; the pattern and its
    // variants already agree by this point.
    spWorkers->setRange(takers.Low, takers.High);
    spWorkers->setAccessibleName(Spoken(labels.Takers));
    spWorkers->setAccessibleDescription(QStringLiteral("%1 to %2").arg(takers.Low).arg(takers.High));
    lblWorkers->setText(labels.Takers);
    lblClients->setText(labels.Putters);
    spClients->setAccessibleName(Spoken(labels.Putters));
    lblRequests->setText(labels.Requests);
    spRequests->setAccessibleName(Spoken(labels.Requests));
    // A hidden ring box keeps its value and Config() still reads it, so the number is there again
    // when a pattern with a ring is chosen.
    const bool ring = uExperiments::HasRing(pattern);
    lblRing->setVisible(ring);
    spRing->setVisible(ring);
    lblPauseClient->setText(labels.PutterPause);
    spPauseClient->setAccessibleName(Spoken(labels.PutterPause));
    lblPauseWorker->setText(labels.TakerPause);
    spPauseWorker->setAccessibleName(Spoken(labels.TakerPause));
    // The variant's signal was blocked and the other changes may emit none, so the title is
    // refreshed here.
    ShowTitle();
}

// Casts back the integers that BuildPatternRows() and PatternChanged() stored with the items. Both
// lists need a current item: without one, toInt() gives 0 and that number passes for a choice.
uExperiments::TConfig TExperimentDialog::Config() const {
    uExperiments::TConfig config;
    config.Pattern = static_cast<TPattern>(cbPattern->currentData().toInt());
    config.Variant = static_cast<TVariant>(cbVariant->currentData().toInt());
    config.Clients = spClients->value();
    config.Requests = spRequests->value();
    config.Workers = spWorkers->value();
    config.Ring = spRing->value();
    config.PauseClientMs = spPauseClient->value();
    config.PauseWorkerMs = spPauseWorker->value();
    return config;
}

void TExperimentDialog::SetConfig(const uExperiments::TConfig& config) {
    cbPattern->setCurrentIndex(cbPattern->findData(static_cast<int>(config.Pattern)));
    // Called outright because setCurrentIndex() emits nothing when the index stays the same. That
    // is so for the first item when the constructor gets here, and the variants would stay empty.
    // When the index does change this runs a second time, with the same result.
    PatternChanged();
    // A variant that the pattern lacks gives -1, which becomes 0, the first in the list.
    cbVariant->setCurrentIndex(std::max(0, cbVariant->findData(static_cast<int>(config.Variant))));
    spClients->setValue(config.Clients);
    spRequests->setValue(config.Requests);
    // Needs the bounds PatternChanged() has just set: setValue() clamps to the range in force, so
    // under the former pattern's bounds a valid count could be cut.
    spWorkers->setValue(config.Workers);
    spRing->setValue(config.Ring);
    spPauseClient->setValue(config.PauseClientMs);
    spPauseWorker->setValue(config.PauseWorkerMs);
    ShowTitle();
}

void TExperimentDialog::ShowTitle() {
    const uExperiments::TConfig config = Config();
    const QString title = Q(uExperimentWords::PatternWords(config.Pattern)) + QStringLiteral(" N") +
                          Q(uExperimentWords::TitleSuffix(config));
    lblTitle->setText(QStringLiteral("Titled: ") + title);
    // The label's accessible name is already "Title", so the description leaves out "Titled: ".
    lblTitle->setAccessibleDescription(title);
}

// FFoundConfig is kept when the result is dropped. Setting the form back to it later therefore
// takes the early return, and the dropped result does not come back.
void TExperimentDialog::ForgetStaleResult() {
    // Under way, the search's own end decides; unchanged, the result still holds.
    if (Searching() || Config() == FFoundConfig) return;
    FFound = {};
    // A range of 0 to 0 makes the bar show endless activity, so the maximum is held to at least 1;
    // a budget of 10000 stays as it is.
    pbSearch->setRange(0, std::max(1, pbSearch->maximum()));
    pbSearch->setValue(0);
    lblSearch->setText(QString::fromUtf16(kSearchIntro));
    lblSearch->setAccessibleDescription({});
    btnReplay->setEnabled(false);
    btnReplay->setVisible(false);
}

uExperiments::TSearch TExperimentDialog::SearchOf() const {
    uExperiments::TSearch search;
    search.Config = Config();
    search.Seed = static_cast<std::uint64_t>(spSeed->value());
    search.Schedules = spSchedules->value();
    // Added to the suffix that ShowTitle() shows for the same configuration, so a search's title
    // differs from a plain run's. Prove() adds its own word in the same way.
    search.Suffix = uExperimentWords::TitleSuffix(search.Config) + u" (search)";
    return search;
}

bool TExperimentDialog::Searching() const { return FSearch->Running(); }

bool TExperimentDialog::FindFailure() {
    const uExperiments::TSearch search = SearchOf();
    // Started before anything is touched: when it is refused, the earlier outcome, the bar and the
    // buttons stay as they were.
    if (!FSearch->Start(search)) return false;
    // Taken from the copy the search was given, not read from the form again, so the stale check
    // compares with what is really being searched.
    FFoundConfig = search.Config;
    FFound = {};
    pbSearch->setRange(0, search.Schedules);
    pbSearch->setValue(0);
    lblSearch->setText(Q(uExperimentWords::SearchProgress(0, search.Schedules)));
    Searched(true);
    return true;
}

// Start and the form stay usable during a search, so the form can drift from what is searched; the
// stale check at the end settles that. Replay is switched off here but not on again: that depends
// on a fault having been found, which SearchDone() and ProofDone() know.
void TExperimentDialog::Searched(bool running) {
    btnFind->setEnabled(!running);
    btnProve->setEnabled(!running);
    btnCancel->setEnabled(running);
    if (running) {
        btnReplay->setEnabled(false);
        btnReplay->setVisible(false);
    }
}

bool TExperimentDialog::Prove() {
    uExperiments::TProve prove;
    prove.Config = Config();
    // Time bounds a proof, here 300 seconds or five minutes; the form's schedules and seed play no
    // part in it.
    prove.BudgetSeconds = kProveSeconds;
    prove.Suffix = uExperimentWords::TitleSuffix(prove.Config) + u" (proof)";
    if (!FSearch->StartProof(prove)) return false;
    FFoundConfig = prove.Config;
    FFound = {};
    pbSearch->setRange(0, 0);  // busy: how much is left is known only as it is searched
    lblSearch->setText(ProofProgressWords({}));
    Searched(true);
    return true;
}

void TExperimentDialog::ProofDone(const uExperiments::TProof& proof) {
    // Ends the busy display with a bar of one step: full when the proof completed or found a
    // fault, empty for any other end.
    pbSearch->setRange(0, 1);
    pbSearch->setValue(proof.End == uExperiments::TProofEnd::Complete || proof.End == uExperiments::TProofEnd::Faulted ? 1 : 0);
    QString text = QString::fromStdString(uExperiments::ProofWords(proof));
    // On the other ends FFound stays empty, as Prove() left it, so Found() reports no failure.
    const bool found = proof.End == uExperiments::TProofEnd::Faulted;
    if (found) {
        text += QStringLiteral("\nThe shortest way to fail: ") +
                QString::fromStdString(uExperiments::ShortestWords(proof.Steps, proof.Preemptions)) + QLatin1Char('.');
        // Replayed as a found failure is.
        FFound = {};
        // Fields not set here, such as Schedule, keep the values of the empty result just
        // assigned, so nothing of an earlier search is mixed in.
        FFound.Found = true;
        FFound.Fault = proof.Fault;
        // The proof counts runs in 64 bits and Tried holds 32, so the count is capped before the
        // cast: 3000000000 runs become 2147483647 and not a negative number.
        FFound.Tried = static_cast<std::int32_t>(std::min<std::int64_t>(proof.Runs, INT32_MAX));
        FFound.Strategy = "complete search";
        FFound.Choices = proof.Choices;
        FFound.Recorded = proof.Recorded;
        FFound.Seconds = proof.Seconds;
        // Marked as shrunk because the steps and preemptions below are those of the shortest way
        // to fail.
        FFound.Shrunk = true;
        FFound.Steps = proof.Steps;
        FFound.Preemptions = proof.Preemptions;
    }
    lblSearch->setText(text);
    lblSearch->setAccessibleDescription(text);
    Searched(false);
    btnReplay->setEnabled(found);
    btnReplay->setVisible(found);
    if (found) btnReplay->setFocus();
    // Does nothing while Searching() is true, so it relies on FSearch no longer running when it
    // sends its finishing signal. It comes after the buttons are set, since it may have to hide
    // Replay again.
    ForgetStaleResult();
    emit SearchFinished();
}

void TExperimentDialog::SearchDone(const uExperiments::TSearchResult& result, bool cancelled) {
    FFound = result;
    // With 2500 tried of 10000 the bar stops at a quarter; its maximum is still the budget that
    // FindFailure() set.
    pbSearch->setValue(result.Tried);
    QString text;
    // Asked before the cancelled flag, so a result that holds a fault is reported and offered for
    // replay even when the search was also stopped.
    if (result.Found) {
        text = Q(uExperimentWords::SearchFound(result.Schedule, pbSearch->maximum(), result.Strategy, result.Seconds,
                                               result.Fault.Line));
        // Without shrinking, the first line stands alone and makes no claim about the shortest way
        // to fail.
        if (result.Shrunk)
            text += QStringLiteral("\nShrunk to the shortest way to fail: ") +
                    QString::fromStdString(uExperiments::ShortestWords(result.Steps, result.Preemptions)) + QLatin1Char('.');
    } else if (cancelled)
        text = Q(uExperimentWords::SearchCancelled(result.Tried));
    else
        text = Q(uExperimentWords::SearchNotFound(result.Tried));
    lblSearch->setText(text);
    lblSearch->setAccessibleDescription(text);
    Searched(false);
    btnReplay->setEnabled(result.Found);
    btnReplay->setVisible(result.Found);
    if (result.Found) btnReplay->setFocus();
    ForgetStaleResult();  // the form was changed while it searched
    // Sent last, so a listener finds the words, the buttons and Found() settled. If the form was
    // changed during the search, Found() may already be empty again by now.
    emit SearchFinished();
}

}  // namespace uExperimentDialog
