// TCodeDelegate: draws one line of the code view: its number, its text in
// the syntax's colours (present/CppSyntax.h says what is what), a tint where
// an experiment's line differs from the pattern or where a thread stands,
// and each thread on it as a chip coloured by its state (uStatePalette),
// ringed when the last step moved it or when it is the view's selected
// thread. Chips works out which chips fit, on every paint and every click,
// from the width the view has then (uCodeMarks::Shown), so what is drawn and
// what a click hits are the same. It reads the model and the view it draws
// for, which must outlive it. Main thread only.
#pragma once

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

class QFontMetrics;

namespace uCodeModel {
class TCodeModel;
}
namespace uCodeView {
class TCodeView;
}

namespace uCodeDelegate {

// Between chips, and between the last and the view's right edge.
constexpr int kChipGap = 4;

// A chip as drawn now: a thread's name, or "+N" for those that do not fit.
struct TMarker {
    QString Text;
    QRect Rect;     // in the list's viewport's coordinates
    int Mark = -1;  // the thread's index in its line's marks (name order); -1: the "+N"
};

class TCodeDelegate final : public QStyledItemDelegate {
public:
    TCodeDelegate(const uCodeModel::TCodeModel& model, const uCodeView::TCodeView& view, QObject* parent);

    // The chips of `row` as they fit now, left to right, in the row's
    // rectangle `rect` (the list's viewport's coordinates): what fits between
    // the line's end and the viewport's right edge, so that it follows the
    // view's width and its horizontal scrolling.
    std::vector<TMarker> Chips(const QFontMetrics& metrics, const QRect& rect, int row) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const uCodeModel::TCodeModel& FModel;
    const uCodeView::TCodeView& FView;
};

}  // namespace uCodeDelegate
