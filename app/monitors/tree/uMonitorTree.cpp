#include "app/monitors/tree/uMonitorTree.h"

#include <QCursor>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

#include "app/monitors/tree/uLineDelegate.h"
#include "app/monitors/tree/uMonitorModel.h"

namespace uMonitorTree {

TMonitorTree::TMonitorTree(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("tvMonitors"));
    setAccessibleName(QStringLiteral("Monitors"));
    setAccessibleDescription(QStringLiteral(
        "One line per run; under a run that goes on, a line for its shared object and one for each of its threads. "
        "Refreshed ten times a second."));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("Monitors, horizontal"));
    verticalScrollBar()->setAccessibleName(QStringLiteral("Monitors, vertical"));
    setHeaderHidden(true);
    setUniformRowHeights(true);  // a row's height is not measured on every refresh
    header()->setStretchLastSection(false);  // FitColumn sizes it
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TMonitorTree::UseModel(uMonitorModel::TMonitorModel& model) {
    FModel = &model;
    // Rows that come or go move those below them: the row under the pointer
    // stays. Connected before the view's own handlers, which forget the
    // rows' places as rows are about to go.
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TMonitorTree::Anchor);
    connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &TMonitorTree::Anchor);
    setModel(FModel);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TMonitorTree::KeepAnchor);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TMonitorTree::KeepAnchor);
    setItemDelegate(new uLineDelegate::TLineDelegate(this));
    // A new run shows unfolded; one the user folds stays so.
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid()) return;
        for (int row = first; row <= last; ++row) expand(FModel->index(row, 0));
    });
}

void TMonitorTree::Anchor() {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    FAnchor = FAnchorParent = QPersistentModelIndex();
    if (!viewport()->rect().contains(at) || !isVisible()) return;
    const QModelIndex under = indexAt(at);
    if (!under.isValid()) return;
    FAnchor = under;
    FAnchorY = visualRect(under).top();
    FAnchorParent = under.parent();
    if (FAnchorParent.isValid()) FAnchorParentY = visualRect(FAnchorParent).top();
}

void TMonitorTree::KeepAnchor() {
    const bool kept = FAnchor.isValid();
    const QPersistentModelIndex row = kept ? FAnchor : FAnchorParent;
    const int was = kept ? FAnchorY : FAnchorParentY;
    FAnchor = FAnchorParent = QPersistentModelIndex();
    if (!row.isValid()) return;
    const int moved = visualRect(row).top() - was;
    if (moved == 0) return;
    // Scrolled by items or by pixels, as the view is.
    const int rowHeight = std::max(1, visualRect(row).height());
    QScrollBar& bar = *verticalScrollBar();
    bar.setValue(bar.value() + (verticalScrollMode() == QAbstractItemView::ScrollPerItem ? moved / rowHeight : moved));
}

void TMonitorTree::FitColumn(bool shrink) {
    if (FModel == nullptr) return;
    // Measured once per new longest line, not per row; a run's lines are
    // indented one level below the run's own.
    if (FModel->LongestLine() != FFittedTo) {
        FFittedTo = FModel->LongestLine();
        FNeeded = fontMetrics().horizontalAdvance(FFittedTo) + 2 * indentation() + 16;
    }
    // Widening is rare once the longest lines have been seen; narrowing waits
    // for a resize, so the column does not jump as waiting lists come and go.
    const int width = std::max(FNeeded, viewport()->width());
    QHeaderView& column = *header();
    if (width > column.sectionSize(0) || (shrink && width != column.sectionSize(0))) column.resizeSection(0, width);
}

void TMonitorTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&) {
    // The rows share a parent and follow one another: their rectangles span the range.
    const QRect changed = visualRect(topLeft).united(visualRect(bottomRight));
    const QRect seen = viewport()->rect();
    if (changed.intersects(seen)) viewport()->update(QRect(seen.left(), changed.top(), seen.width(), changed.height()));
}

}  // namespace uMonitorTree
