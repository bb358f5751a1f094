#include "app/monitors/uCodeView.h"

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
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/Application.h"
#include "app/shell/KeyBindings.h"
#include "app/monitors/uCodeModel.h"
#include "present/SnapshotText.h"
#include "present/Words.h"
#include "scenarios/uWorkerThread.h"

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

constexpr int kChipPad = 5;      // between a chip's edge and its name
constexpr int kChipGap = 4;      // between chips
constexpr int kCodeToChips = 3;  // characters between a line's end and its first chip
// The room a line keeps for markers: every thread of a Worker Thread run, the
// most threads a run has.
constexpr int kMaxChipsShown = uWorkerThread::kPoolSize + uWorkerThread::kClients;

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

    // The chips of `row`, left to right, in the row's rectangle `rect`.
    std::vector<QRect> Chips(const QFontMetrics& metrics, const QRect& rect, int row) const {
        const uCodeModel::TCodeModel::TRow& line = FModel.Row(row);
        std::vector<QRect> chips;
        const TLineGeometry g = Geometry(metrics);
        int x = rect.left() + g.Gutter + metrics.horizontalAdvance(line.Text) + kCodeToChips * g.Char;
        for (const uCodeMarks::TMark& mark : line.Marks) {
            const int w = metrics.horizontalAdvance(QString::fromStdU16String(mark.Thread)) + 2 * kChipPad;
            chips.emplace_back(x, rect.top() + 1, w, rect.height() - 2);
            x += w + kChipGap;
        }
        return chips;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics metrics(option.font);
        const TLineGeometry g = Geometry(metrics);
        const int chips = kMaxChipsShown * (metrics.horizontalAdvance(QStringLiteral("Worker-0")) + 2 * kChipPad + kChipGap);
        return {g.Gutter + (FModel.LongestLine() + kCodeToChips) * g.Char + chips, metrics.height() + 4};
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
        if (!line.Marks.empty()) painter->fillRect(rect, QColor(0xff, 0xf8, 0xd6));  // a line someone stands on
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

        const std::vector<QRect> chips = Chips(metrics, rect, index.row());
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const uCodeMarks::TMark& mark = line.Marks[i];
            const QString name = QString::fromStdU16String(mark.Thread);
            const bool selected = name == FView.SelectedThread();
            painter->setBrush(StateColor(mark.State));
            painter->setPen(selected ? QPen(QColor(0x11, 0x11, 0x11), 2) : Qt::NoPen);
            painter->drawRoundedRect(QRectF(chips[i]).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->setPen(TextOn(mark.State));
            painter->drawText(chips[i], Qt::AlignCenter, name);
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
            const std::vector<QRect> chips = Delegate->Chips(fontMetrics(), visualRect(index), index.row());
            const auto& marks = FOwner.Model().Row(index.row()).Marks;
            for (std::size_t i = 0; i < chips.size(); ++i)
                if (chips[i].contains(event->position().toPoint())) {
                    FOwner.Choose(QString::fromStdU16String(marks[i].Thread));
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

void TCodeView::Show(const uObservation::TSnapshot& snapshot) {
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
    }
    FRun = run->Number;
    const std::vector<const uCodeMarks::TEmbeddedFile*> files = uCodeMarks::RunFiles(*run);
    const bool reset = files != FModel->Files();
    FModel->ShowFiles(files);
    FModel->ShowMarks(uCodeMarks::MarkedLines(*run, files));
    if (other || reset || !(FShown.Title == run->Title && FShown.SourceFile == run->SourceFile)) ShowRunLine(run);
    FShown = *run;
    if (reset) FFound = false;
    if (!FFound && !FModel->MarkedRows().empty()) {
        FFound = true;
        // A few lines of what leads there above it.
        if (FThread.isEmpty())
            lvCode->scrollTo(FModel->index(std::max(0, FModel->MarkedRows().front() - 4)), QAbstractItemView::PositionAtTop);
    }
    FollowSelected(true);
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

void TCodeView::FollowSelected(bool scroll) {
    const int row = FThread.isEmpty() ? -1 : FModel->RowOfThread(FThread);
    const QModelIndex current = lvCode->currentIndex();
    if (row < 0 || (current.isValid() && current.row() == row)) {
        if (row >= 0) lvCode->viewport()->update(lvCode->visualRect(current));
        return;
    }
    FQuiet = true;
    lvCode->setCurrentIndex(FModel->index(row));
    FQuiet = false;
    if (scroll) lvCode->scrollTo(FModel->index(row));
}

void TCodeView::Choose(const QString& thread) {
    if (thread == FThread) return;
    FThread = thread;
    FPinned = true;
    lvCode->viewport()->update();
    FollowSelected(false);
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
