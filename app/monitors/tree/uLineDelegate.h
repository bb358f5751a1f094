// TLineDelegate: draws a row of the tree of runs as its line of plain text,
// on the selection's colours when selected: a third of what the style's full
// item drawing costs, ten times a second. A row the last step changed (its
// model gives it a background, Qt::BackgroundRole) is drawn bold on that
// tint. Lines are never cut: the tree's column is as wide as the longest
// (TfrmMonitors fits it). Main thread only.
#pragma once

#include <QStyledItemDelegate>

namespace uLineDelegate {

class TLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace uLineDelegate
