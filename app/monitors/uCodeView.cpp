#include "app/monitors/uCodeView.h"

#include "present/ExperimentWords.h"

#include "app/monitors/StatePalette.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "app/monitors/uCodeModel.h"
#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uCodeView {

using uCppSyntax::TSyntax;
using uObservation::TState;

namespace {

// The states' colours: the palette every view of the monitors window shares.
using StatePalette::StateColor;

// Dark text on the light colours, white on the others.
QColor TextOn(TState state) { return state == TState::Sleeping ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white); }

QColor SyntaxColor(TSyntax kind) {
    switch (kind) {
        case TSyntax::Keyword: return QColor(0x00, 0x33, 0xb3);
        case TSyntax::Comment: return QColor(0x6a, 0x73, 0x7d);
        case TSyntax::String: return QColor(0x0a, 0x7d, 0x2c);
        case TSyntax::Number: return QColor(0x17, 0x50, 0xeb);
        case TSyntax::Preprocessor: return QColor(0x8a, 0x5a, 0x00);
        case TSyntax::Plain: break;
    }
    return QColor(0x1f, 0x23, 0x28);
}

const QColor kMovedRing(0xe0, 0x6c, 0x00);  // a marker the last step moved

constexpr int kChipPad = 5;      // between a chip's edge and its name
constexpr int kChipGap = 4;      // between chips, and between the last and the view's right edge
constexpr int kCodeToChips = 3;  // characters between a line's end and its first chip

// The geometry of a line, shared by painting and hit-testing.
struct TLineGeometry {
    int Gutter = 0;    // the line numbers' width
    int Char = 0;      // a character's advance (the font is fixed-pitch)
};

class TCodeDelegate final : public QStyledItemDelegate {
public:
    TCodeDelegate(const uCodeModel::TCodeModel& model, const TCodeView& view, QObject* parent)
        : QStyledItemDelegate(parent), FModel(model), FView(view) {}

    TLineGeometry Geometry(const QFontMetrics& metrics) const {
        const int digits = static_cast<int>(QString::number(std::max(FModel.rowCount(), 9)).size());
        const int ch = metrics.horizontalAdvance(QLatin1Char('0'));
        return {(digits + 2) * ch, ch};
    }

    // The chips of `row` as they fit now, left to right, in the row's
    // rectangle `rect` (the list's viewport's coordinates): what fits between
    // the line's end and the viewport's right edge, worked out here, on every
    // paint and click, so that it follows the view's width and its horizontal
    // scrolling.
    std::vector<TCodeView::TMarker> Chips(const QFontMetrics& metrics, const QRect& rect, int row) const {
        const uCodeModel::TCodeModel::TRow& line = FModel.Row(row);
        std::vector<TCodeView::TMarker> chips;
        if (line.Marks.empty()) return chips;
        const TLineGeometry g = Geometry(metrics);
        const int start = rect.left() + g.Gutter + metrics.horizontalAdvance(line.Text) + kCodeToChips * g.Char;
        const int available = FView.lvCode->viewport()->width() - kChipGap - start;
        std::vector<int> widths;
        std::size_t selected = uCodeMarks::kNoMark;
        for (std::size_t i = 0; i < line.Marks.size(); ++i) {
            const QString name = QString::fromStdU16String(line.Marks[i].Thread);
            widths.push_back(metrics.horizontalAdvance(name) + 2 * kChipPad);
            if (name == FView.SelectedThread()) selected = i;
        }
        // Room for the widest count there can be; a digit more or less is no matter.
        const int more = metrics.horizontalAdvance(QStringLiteral("+%1").arg(line.Marks.size())) + 2 * kChipPad;
        const uCodeMarks::TShownMarks shown = uCodeMarks::Shown(widths, kChipGap, more, available, selected);
        int x = start;
        for (const std::size_t i : shown.Shown) {
            chips.push_back({QString::fromStdU16String(line.Marks[i].Thread), QRect(x, rect.top() + 1, widths[i], rect.height() - 2),
                             static_cast<int>(i)});
            x += widths[i] + kChipGap;
        }
        if (shown.Hidden > 0) {
            const QString count = QStringLiteral("+%1").arg(shown.Hidden);
            chips.push_back({count, QRect(x, rect.top() + 1, metrics.horizontalAdvance(count) + 2 * kChipPad, rect.height() - 2), -1});
        }
        return chips;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics metrics(option.font);
        const TLineGeometry g = Geometry(metrics);
        // Markers fit in whatever width the view has (Chips); the lines keep
        // room for one and a "+N" past the longest line, so that scrolled to
        // its end even that line shows the selected thread's. The longest
        // line at the font's exact advance, as Chips measures a line: a
        // fixed-pitch font's advance need not be a whole pixel.
        const int longest = static_cast<int>(std::ceil(QFontMetricsF(option.font).horizontalAdvance(QLatin1Char('0')) * FModel.LongestLine()));
        const int chips = metrics.horizontalAdvance(QStringLiteral("Worker-0")) + metrics.horizontalAdvance(QStringLiteral("+99")) +
                          4 * kChipPad + 2 * kChipGap;
        return {g.Gutter + longest + kCodeToChips * g.Char + chips, metrics.height() + 4};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const uCodeModel::TCodeModel::TRow& line = FModel.Row(index.row());
        const QRect rect = option.rect;
        const QFontMetrics metrics(option.font);
        const TLineGeometry g = Geometry(metrics);
        painter->save();
        painter->setFont(option.font);
        const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();

        if (line.Line == 0) {  // a file's heading
            painter->fillRect(rect, QColor(0xe8, 0xea, 0xed));
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(QColor(0x1f, 0x23, 0x28));
            painter->drawText(rect.left() + g.Char, baseline, line.Text);
            painter->restore();
            return;
        }
        // An experiment's line that differs from the pattern: a tint, and a bar whoever stands on it.
        if (line.Differs) painter->fillRect(rect, QColor(0xfd, 0xe7, 0xe9));
        if (!line.Marks.empty()) painter->fillRect(rect, QColor(0xff, 0xf8, 0xd6));  // a line someone stands on
        if (line.Differs) painter->fillRect(QRect(rect.left(), rect.top(), 4, rect.height()), QColor(0xc6, 0x28, 0x28));
        if (option.state.testFlag(QStyle::State_Selected)) {
            QColor current = option.palette.highlight().color();
            current.setAlpha(60);
            painter->fillRect(rect, current);
        }
        painter->setPen(QColor(0x8c, 0x95, 0x9f));
        const QString number = QString::number(line.Line);
        painter->drawText(rect.left() + g.Gutter - (static_cast<int>(number.size()) + 1) * g.Char, baseline, number);
        // Each span placed at the exact (fractional) advance of the text
        // before it: a fixed-pitch font's advance need not be a whole pixel.
        const QFontMetricsF exact(option.font);
        qreal x = rect.left() + g.Gutter;
        int at = 0;
        for (const uCppSyntax::TSpan& span : line.Spans) {
            if (span.Start > at) x += exact.horizontalAdvance(line.Text.mid(at, span.Start - at));
            const QString piece = line.Text.mid(span.Start, span.Length);
            painter->setPen(SyntaxColor(span.Kind));
            painter->drawText(QPointF(x, baseline), piece);
            x += exact.horizontalAdvance(piece);
            at = span.Start + span.Length;
        }

        painter->setRenderHint(QPainter::Antialiasing, true);
        for (const TCodeView::TMarker& chip : Chips(metrics, rect, index.row())) {
            const QRectF outline = QRectF(chip.Rect).adjusted(0.5, 0.5, -0.5, -0.5);
            if (chip.Mark < 0) {  // the "+N": outlined, not filled, so that no state's colour can be read into it
                painter->setBrush(Qt::white);
                painter->setPen(QPen(QColor(0x57, 0x60, 0x6a), 1));
                painter->drawRoundedRect(outline, 4, 4);
                painter->setPen(QColor(0x1f, 0x23, 0x28));
                painter->drawText(chip.Rect, Qt::AlignCenter, chip.Text);
                continue;
            }
            const uCodeMarks::TMark& mark = line.Marks[static_cast<std::size_t>(chip.Mark)];
            const TState state = mark.State;
            const bool selected = chip.Text == FView.SelectedThread();
            const bool moved = FModel.Moved(mark.Thread);
            painter->setBrush(StateColor(state));
            // Moved by the last step: an orange ring; selected: a dark one
            // (inside the orange, when both).
            painter->setPen(moved ? QPen(kMovedRing, 2) : selected ? QPen(QColor(0x11, 0x11, 0x11), 2) : QPen(Qt::NoPen));
            painter->drawRoundedRect(outline, 4, 4);
            if (moved && selected) {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QPen(QColor(0x11, 0x11, 0x11), 1.5));
                painter->drawRoundedRect(outline.adjusted(2, 2, -2, -2), 3, 3);
            }
            painter->setPen(TextOn(state));
            painter->drawText(chip.Rect, Qt::AlignCenter, chip.Text);
        }
        painter->restore();
    }

private:
    const uCodeModel::TCodeModel& FModel;
    const TCodeView& FView;
};

}  // namespace

// The list of lines, with a click on a marker selecting its thread.
class TCodeList final : public QListView {
public:
    TCodeList(TCodeView& owner) : QListView(&owner), FOwner(owner) {}
    TCodeDelegate* Delegate = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && Delegate != nullptr) {
            // A thread's chip selects it; the "+N" is for hovering (its line's tooltip names them all).
            for (const TCodeView::TMarker& chip : FOwner.Markers(index.row()))
                if (chip.Mark >= 0 && chip.Rect.contains(event->position().toPoint())) {
                    FOwner.Choose(chip.Text);
                    break;
                }
        }
        QListView::mousePressEvent(event);
    }

private:
    TCodeView& FOwner;
};

TCodeView::TCodeView(QWidget* parent)
    : QWidget(parent),
      lblRun(new QLabel(this)),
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
        words << word + QLatin1Char(' ') + QString::fromUtf16(uLegend::StateColourName(state));
    }
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    lblLegend->setTextFormat(Qt::RichText);
    lblLegend->setText(legend.join(QStringLiteral(" &nbsp; ")));
    lblLegend->setMargin(4);
    lblLegend->setAccessibleName(QStringLiteral("Marker colours"));
    lblLegend->setAccessibleDescription(words.join(QStringLiteral(", ")));

    auto* list = static_cast<TCodeList*>(lvCode);
    list->Delegate = new TCodeDelegate(*FModel, *this, lvCode);
    lvCode->setObjectName(QStringLiteral("lvCode"));
    lvCode->setAccessibleName(QStringLiteral("Code"));
    lvCode->setAccessibleDescription(QStringLiteral(
        "The source of the run's pattern, one line per row; each row names the threads that stand on it and what they "
        "are doing. Followed five times a second."));
    lvCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lvCode->setUniformItemSizes(true);
    lvCode->setModel(FModel);
    lvCode->setItemDelegate(list->Delegate);
    lvCode->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // What fits on a line depends on the sideways scrolling (TCodeDelegate::Chips):
    // every line is drawn again, rather than moved as it was.
    connect(lvCode->horizontalScrollBar(), &QScrollBar::valueChanged, lvCode->viewport(), qOverload<>(&QWidget::update));
    connect(lvCode->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            RavelinApp::TApplication::Guarded([this] {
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
    if (run == nullptr && !FPinned) {
        for (auto it = snapshot.Runs.rbegin(); it != snapshot.Runs.rend() && run == nullptr; ++it)
            if (!it->Ended) run = &*it;
        if (run == nullptr && !snapshot.Runs.empty()) run = &snapshot.Runs.back();
    }
    if (run == nullptr) {
        ShowRunLine(nullptr);
        return;
    }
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
        variantFile = uCodeMarks::FileOf(experiment->Pattern == uExperiments::TPattern::WorkerThread
                                             ? "experiments/uWorkerThreadVariants.cpp"
                                             : "experiments/uGuardedSuspensionVariants.cpp");
        if (variantFile != nullptr) {
            std::erase(files, variantFile);
            files.insert(files.begin(), variantFile);
            variantLines = uExperimentWords::VariantLines(variantFile->Text, experiment->Pattern, experiment->Variant);
        }
    }
    const bool reset = files != FModel->Files();
    FModel->ShowFiles(files);
    FModel->ShowDiffering(variantFile, variantLines.Differs);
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
    if (selected->Rect.left() < 0)
        bar.setValue(bar.value() + selected->Rect.left() - kChipGap);
    else if (chips.back().Rect.right() >= width)  // the "+N" follows the selected one there
        bar.setValue(bar.value() + chips.back().Rect.right() + 1 + kChipGap - width);
}

void TCodeView::Choose(const QString& thread) {
    if (thread == FThread) return;
    FThread = thread;
    FPinned = true;
    lvCode->viewport()->update();
    FollowSelected(true);
    emit ThreadSelected(FRun, FThread);
}

void TCodeView::SelectThread(int run, const QString& thread) {
    if (run == FRun && thread == FThread && FPinned) return;
    FPinned = run != 0;
    FThread = thread;
    if (run != FRun) {
        FRun = run;
        FFound = false;
        Show(uObservation::Snapshot());
    }
    lvCode->viewport()->update();
    FollowSelected(true);
}

void TCodeView::CopyMarkedLines() {
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(uCodeMarks::MarksText(uObservation::Snapshot())));
}

}  // namespace uCodeView
