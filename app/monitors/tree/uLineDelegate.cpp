#include "app/monitors/tree/uLineDelegate.h"

#include <QPainter>

namespace uLineDelegate {

namespace {
constexpr int kTextMargin = 3;  // between a row's left edge and its text
}  // namespace

void TLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // A row the last step changed: bold, on its tint (asked only of rows in sight).
    const QVariant tint = index.data(Qt::BackgroundRole);
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    else if (tint.isValid())
        painter->fillRect(option.rect, tint.value<QBrush>());
    const bool marked = tint.isValid();
    if (marked) {
        painter->save();
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
    }
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data().toString());
    if (marked) painter->restore();
}

}  // namespace uLineDelegate
