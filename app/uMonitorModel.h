// TMonitorModel: the live view's tree, one column of text lines. Each run is
// a top-level row (its title, or its summary once folded); under a run that
// goes on, its shared object's line and one line per thread, as
// uObservation's text forms give them. Every row's accessible text and tool
// tip is its line.
//
// Show(snapshot) makes the model show a new snapshot with the least change:
// a run equal to the one shown costs one comparison; in one that differs,
// only the lines that differ are made again and signal dataChanged; new runs
// and threads are inserted, and the children of a run that folds removed.
// Runs are only ever added, so a row keeps its place (and the view its
// expansion and selection). Main thread only, like every Qt model.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <vector>

#include "observe/uObservation.h"

namespace uMonitorModel {

class TMonitorModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TMonitorModel(QObject* parent = nullptr);

    void Show(uObservation::TSnapshot snapshot);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The line with the most characters, to size the column by.
    const QString& LongestLine() const noexcept { return FLongest; }

private:
    struct TRunRows {
        uObservation::TRunView Run;  // as last shown
        QString Line;
        std::vector<QString> Children;  // the object's line, then the threads'
    };

    static std::vector<QString> ChildLines(const uObservation::TRunView& run);
    void ShowRun(int row, uObservation::TRunView&& run);

    // A child row's internal id is its run's row + 1; a run's is 0.
    std::vector<TRunRows> FRuns;
    QString FLongest;
};

}  // namespace uMonitorModel
