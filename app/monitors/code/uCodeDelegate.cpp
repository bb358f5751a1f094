#include "app/monitors/code/uCodeDelegate.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/monitors/code/uCodeModel.h"
#include "app/monitors/code/uCodeView.h"
#include "app/monitors/shared/uStatePalette.h"

namespace uCodeDelegate {

using uCppSyntax::TSyntax;
using uObservation::TState;

namespace {

// The states' colours: the palette every view of the monitors window shares.
using uStatePalette::StateColor;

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
constexpr int kCodeToChips = 3;  // characters between a line's end and its first chip

// The geometry of a line, shared by painting and hit-testing.
struct TLineGeometry {
    int Gutter = 0;    // the line numbers' width
    int Char = 0;      // a character's advance (the font is fixed-pitch)
};

TLineGeometry Geometry(const uCodeModel::TCodeModel& model, const QFontMetrics& metrics) {
    const int digits = static_cast<int>(QString::number(std::max(model.rowCount(), 9)).size());
    const int ch = metrics.horizontalAdvance(QLatin1Char('0'));
    return {(digits + 2) * ch, ch};
}


}  // namespace

TCodeDelegate::TCodeDelegate(const uCodeModel::TCodeModel& model, const uCodeView::TCodeView& view, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model), FView(view) {}


std::vector<TMarker> TCodeDelegate::Chips(const QFontMetrics& metrics, const QRect& rect, int row) const {
    const uCodeModel::TCodeModel::TRow& line = FModel.Row(row);
    std::vector<TMarker> chips;
    if (line.Marks.empty()) return chips;
    const TLineGeometry g = Geometry(FModel, metrics);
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

QSize TCodeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics metrics(option.font);
    const TLineGeometry g = Geometry(FModel, metrics);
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

void TCodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const uCodeModel::TCodeModel::TRow& line = FModel.Row(index.row());
    const QRect rect = option.rect;
    const QFontMetrics metrics(option.font);
    const TLineGeometry g = Geometry(FModel, metrics);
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
    for (const TMarker& chip : Chips(metrics, rect, index.row())) {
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

}  // namespace uCodeDelegate
