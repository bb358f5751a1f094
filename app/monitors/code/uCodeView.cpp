/*
 * Puts together the list, its model and its delegate, and decides which run, thread and scroll
 * position they show. Show picks a run, hands its files, differing lines and marks to the model in
 * that order, then lets FollowSelected keep the selected thread in sight. User input reaches
 * Choose, which emits ThreadSelected; SelectThread sets the same FThread and FPinned from outside
 * without emitting. FQuiet tells the view's own changes of the current line from the user's, and
 * FFound keeps the opening scroll from being repeated on later refreshes.
 */
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/code/uTitleLabel.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/monitors/code/uCodeDelegate.h"
#include "app/monitors/code/uCodeList.h"
#include "app/monitors/code/uCodeModel.h"
#include "app/monitors/shared/uStatePalette.h"
#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "present/ExperimentWords.h"
#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uCodeView {

using uCodeDelegate::kChipGap;
using uCodeDelegate::TCodeDelegate;
using uCodeList::TCodeList;
using uObservation::TState;
using uStatePalette::StateColor;

TCodeView::TCodeView(QWidget* parent)
    : QWidget(parent),
      lblRun(new uTitleLabel::TTitleLabel(this)),  // cut to the pane, never widening it
      lblLegend(new QLabel(this)),
      lvCode(new TCodeList(*this)),
      actCopyCode(new QAction(QStringLiteral("Copy marked lines"), this)),
      FModel(new uCodeModel::TCodeModel(this)) {
    setObjectName(QStringLiteral("CodeView"));
    lblRun->setObjectName(QStringLiteral("lblRun"));
    lblRun->setAccessibleName(QStringLiteral("Code of"));
    lblRun->setMargin(4);
    lblRun->setTextFormat(Qt::PlainText);

    QStringList legend;
    QStringList words;
    for (const TState state : uLegend::kStates) {
        const QString word = QString::fromUtf16(uWords::StateWord(state));
        legend << QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2").arg(StateColor(state).name(), word);
        // The coloured squares say nothing to a screen reader, so the same states are also
        // gathered as words for the accessible description below.
        words << word + QLatin1Char(' ') + QString::fromUtf16(uLegend::StateColourName(state));
    }
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    lblLegend->setTextFormat(Qt::RichText);
    lblLegend->setText(legend.join(QStringLiteral(" &nbsp; ")));
    lblLegend->setMargin(4);
    lblLegend->setAccessibleName(QStringLiteral("Marker colours"));
    lblLegend->setAccessibleDescription(words.join(QStringLiteral(", ")));

    auto* list = static_cast<TCodeList*>(lvCode);
    // Made here and not by the list itself, because it holds a reference to FModel, which the
    // initialiser list creates after lvCode. Being a child of lvCode, it is deleted with it.
    list->Delegate = new TCodeDelegate(*FModel, *this, lvCode);
    lvCode->setObjectName(QStringLiteral("lvCode"));
    lvCode->setAccessibleName(QStringLiteral("Code"));
    lvCode->setAccessibleDescription(QStringLiteral(
        "The source of the run's pattern, one line per row; each row names the threads that stand on it and what they "
        "are doing. Followed five times a second."));
    lvCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lets the list take one row's size for all of them, so the delegate's sizeHint must not vary
    // by row.
    lvCode->setUniformItemSizes(true);
    lvCode->setModel(FModel);
    lvCode->setItemDelegate(list->Delegate);
    lvCode->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // What fits on a line depends on the sideways scrolling (TCodeDelegate::Chips):
    // every line is drawn again, rather than moved as it was.
    connect(lvCode->horizontalScrollBar(), &QScrollBar::valueChanged, lvCode->viewport(), qOverload<>(&QWidget::update));
    // setModel gives the list a new selection model, so this connection has to come after it.
    connect(lvCode->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            RavelinApp::TApplication::Guarded([this] {
                // FollowSelected is moving the current line itself; without this test, following a
                // thread could count as a choice by the user.
                if (FQuiet) return;
                const QModelIndex current = lvCode->currentIndex();
                if (!current.isValid()) return;
                const auto& marks = FModel->Row(current.row()).Marks;
                if (marks.empty()) return;
                const QString here = FThread;
                for (const auto& mark : marks)
                    if (QString::fromStdU16String(mark.Thread) == here) return;  // already one of these
                Choose(QString::fromStdU16String(marks.front().Thread));
            }));

    actCopyCode->setObjectName(QStringLiteral("actCopyCode"));
    RavelinApp::BindKeys(*actCopyCode, uKeys::TAction::CopyCode, uKeys::TWhere::MonitorsWindow,
                         "Copies the lines where threads stand, for every run, as text");
    connect(actCopyCode, &QAction::triggered, this, RavelinApp::TApplication::Guarded([this] { CopyMarkedLines(); }));
    addAction(actCopyCode);  // the key, wherever the focus is in the window
    lvCode->addAction(actCopyCode);
    lvCode->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblRun);
    layout->addWidget(lblLegend);
    layout->addWidget(lvCode);
    ShowRunLine(nullptr);
}

TCodeView::~TCodeView() = default;

void TCodeView::ClearMoved() { FModel->ClearMoved(); }

void TCodeView::Show(const uObservation::TSnapshot& snapshot, bool noteMoves) {
    // The run named last, else the newest that goes on, else the newest.
    const uObservation::TRunView* run = nullptr;
    if (FPinned)
        for (const auto& r : snapshot.Runs)
            if (r.Number == FRun) run = &r;
    // A pinned run that the snapshot lacks is not replaced by another. Otherwise, of runs 1, 2 and
    // 3 with only 3 ended, the search from the back takes 2; if all have ended, it is 3.
    if (run == nullptr && !FPinned) {
        for (auto it = snapshot.Runs.rbegin(); it != snapshot.Runs.rend() && run == nullptr; ++it)
            if (!it->Ended) run = &*it;
        if (run == nullptr && !snapshot.Runs.empty()) run = &snapshot.Runs.back();
    }
    if (run == nullptr) {
        ShowRunLine(nullptr);
        return;
    }
    // True when the run picked here is not the one in FRun. SelectThread stores a run's number
    // there before calling Show, so the thread it has just set survives the clearing below.
    const bool other = run->Number != FRun;
    if (other) {
        FThread.clear();
        FFound = false;
        FModel->ClearMoved();  // another run's threads did not move here
    }
    FRun = run->Number;
    std::vector<const uCodeMarks::TEmbeddedFile*> files = uCodeMarks::RunFiles(*run);
    // An experiment's variant: its file first, always, and its differing lines.
    const std::optional<uExperiments::TConfig> experiment = FExperimentOf ? FExperimentOf(run->Number) : std::nullopt;
    const uCodeMarks::TEmbeddedFile* variantFile = nullptr;
    uExperimentWords::TVariantLines variantLines;
    if (experiment) {
        variantFile = uCodeMarks::FileOf(uExperimentWords::VariantFile(experiment->Pattern));
        if (variantFile != nullptr) {
            // Taken out first, so that the file is not listed twice when the run's files already
            // include it.
            std::erase(files, variantFile);
            files.insert(files.begin(), variantFile);
            variantLines = uExperimentWords::VariantLines(variantFile->Text, experiment->Pattern, experiment->Variant);
        }
    }
    // Compared before ShowFiles replaces the model's list; afterwards the two would always be
    // equal.
    const bool reset = files != FModel->Files();
    FModel->ShowFiles(files);
    FModel->ShowDiffering(variantFile, variantLines.Differs);
    // After a reset the rows hold no marks, so every thread would seem to have just appeared;
    // moves are therefore noted only when the run and its files stayed the same.
    FModel->ShowMarks(uCodeMarks::MarkedLines(*run, files), noteMoves && !reset && !other);
    if (other || reset || !(FShown.Title == run->Title && FShown.SourceFile == run->SourceFile)) ShowRunLine(run);
    FShown = *run;
    if (reset) FFound = false;
    if (!FFound && variantLines.Class != 0 && FThread.isEmpty()) {
        // The variant's class, its differing line in sight.
        FFound = true;
        lvCode->scrollTo(FModel->index(std::max(0, FModel->RowOf(variantFile, variantLines.Class) - 2)),
                         QAbstractItemView::PositionAtTop);
    }
    if (!FFound && !FModel->MarkedRows().empty()) {
        // Set even when a thread is selected, in which case FollowSelected below does the
        // scrolling instead.
        FFound = true;
        // A few lines of what leads there above it.
        if (FThread.isEmpty())
            lvCode->scrollTo(FModel->index(std::max(0, FModel->MarkedRows().front() - 4)), QAbstractItemView::PositionAtTop);
    }
    FollowSelected(false);
}

void TCodeView::ShowRunLine(const uObservation::TRunView* run) {
    if (run == nullptr) {
        lblRun->setText(QStringLiteral("No run yet: start one in the main window"));
        return;
    }
    QStringList names;
    for (const auto* file : FModel->Files()) names << QString::fromUtf8(uScenarioSources::BaseName(file->Path));
    lblRun->setText(QString::fromStdU16String(run->Title) +
                    (names.isEmpty() ? QStringLiteral(": no source of its own") : QStringLiteral(": ") + names.join(QStringLiteral(", "))));
}

std::vector<TCodeView::TMarker> TCodeView::Markers(int row) const {
    const QModelIndex index = FModel->index(row);
    const auto* list = static_cast<const TCodeList*>(lvCode);
    if (!index.isValid() || list->Delegate == nullptr) return {};
    return list->Delegate->Chips(lvCode->fontMetrics(), lvCode->visualRect(index), row);
}

void TCodeView::FollowSelected(bool selecting) {
    const int row = FThread.isEmpty() ? -1 : FModel->RowOfThread(FThread);
    if (row < 0) return;
    const QModelIndex index = FModel->index(row);
    const QModelIndex current = lvCode->currentIndex();
    const bool moved = !current.isValid() || current.row() != row;
    if (!moved) lvCode->viewport()->update(lvCode->visualRect(current));  // its outline
    if (!moved && !selecting) return;
    // Centred, with what leads there above it, rather than at an edge, which
    // is where making it current would scroll it to.
    const QRect line = lvCode->visualRect(index);
    const QRect sight = lvCode->viewport()->rect();
    if (line.top() < sight.top() || line.bottom() > sight.bottom()) lvCode->scrollTo(index, QAbstractItemView::PositionAtCenter);
    if (moved) {
        FQuiet = true;
        lvCode->setCurrentIndex(index);
        FQuiet = false;
    }
    // Sideways: the chips fit the width whatever the scrolling, but a line
    // that ends left of the view, or at its right edge, puts them out of sight.
    const std::vector<TMarker> chips = Markers(row);
    const auto selected = std::find_if(chips.begin(), chips.end(), [this](const TMarker& chip) { return chip.Mark >= 0 && chip.Text == FThread; });
    if (selected == chips.end()) return;
    QScrollBar& bar = *lvCode->horizontalScrollBar();
    const int width = lvCode->viewport()->width();
    // With the bar at 300, a chip whose left is -40 gives 300 - 40 - 4 = 256, which puts it 4
    // pixels inside the left edge. With a width of 500 and the last chip's right at 519, the other
    // branch gives 300 + 519 + 1 + 4 - 500 = 324, so that chip ends at 495 and pixels 496 to 499
    // stay free.
    if (selected->Rect.left() < 0)
        bar.setValue(bar.value() + selected->Rect.left() - kChipGap);
    else if (chips.back().Rect.right() >= width)  // the "+N" follows the selected one there
        bar.setValue(bar.value() + chips.back().Rect.right() + 1 + kChipGap - width);
}

void TCodeView::Choose(const QString& thread) {
    if (thread == FThread) return;
    FThread = thread;
    // From now on Show stays on this run, even when a newer one starts.
    FPinned = true;
    lvCode->viewport()->update();
    FollowSelected(true);
    // Emitted last, so a listener finds the view already settled. If it answers with SelectThread
    // for the same run and thread, that returns at once.
    emit ThreadSelected(FRun, FThread);
}

void TCodeView::SelectThread(int run, const QString& thread) {
    if (run == FRun && thread == FThread && FPinned) return;
    // Run 0 lifts the pin, so that Show picks a run by itself again.
    FPinned = run != 0;
    FThread = thread;
    if (run != FRun) {
        // With FRun already changed, Show cannot tell that a numbered run is new, so FFound is
        // reset here to let its first marked line be scrolled to.
        FRun = run;
        FFound = false;
        Show(uObservation::Snapshot());
    }
    // The chip that loses its outline may be on another row, for which the model signals nothing,
    // so the whole viewport is repainted.
    lvCode->viewport()->update();
    FollowSelected(true);
}

void TCodeView::CopyMarkedLines() {
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(uCodeMarks::MarksText(uObservation::Snapshot())));
}

}  // namespace uCodeView
