// TMonitorTree: the tree of runs (tvMonitors), drawn by TLineDelegate over a
// TMonitorModel: one line per run, and under a run that goes on a line for its
// shared object and one for each of its threads. A new run shows unfolded;
// one the user folds stays so. Its column is as wide as the longest line
// (lines are never cut: the view scrolls sideways) and at least as wide as
// the view (FitColumn).
//
// Rows stay put under the pointer: when rows come or go (a run folds, a run
// starts) while the pointer is over the tree, the row under it (or, when that
// row went with its run's fold, its run's row) is scrolled back to where it
// was, so a click lands on the row the learner aimed at.
//
// It repaints only the rows that changed and are in sight: Qt's tree view
// repaints the whole viewport for every change of more than one row, here ten
// times a second, wherever those rows are. It relies on what TMonitorModel
// guarantees: the rows of one change share a parent and follow one another.
// Main thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTreeView>

namespace uMonitorModel {
class TMonitorModel;
}

namespace uMonitorTree {

class TMonitorTree final : public QTreeView {
public:
    explicit TMonitorTree(QWidget* parent = nullptr);

    // Shows `model` (kept: it must outlive the tree), each row by TLineDelegate.
    void UseModel(uMonitorModel::TMonitorModel& model);
    // Makes the column as wide as the longest line and at least as wide as
    // the view; narrower only when `shrink`.
    void FitColumn(bool shrink);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    void Anchor();
    void KeepAnchor();

    uMonitorModel::TMonitorModel* FModel = nullptr;
    QPersistentModelIndex FAnchor, FAnchorParent;  // the row under the pointer as rows change, and its parent
    int FAnchorY = 0, FAnchorParentY = 0;          // where they stood
    QString FFittedTo;  // the longest line when FNeeded was measured
    int FNeeded = 0;    // the width it needs
};

}  // namespace uMonitorTree
