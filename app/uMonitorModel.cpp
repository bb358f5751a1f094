#include "app/uMonitorModel.h"

#include <algorithm>
#include <utility>

namespace uMonitorModel {

namespace {

QString Text(const Platform::String& line) { return QString::fromStdU16String(line); }

}  // namespace

TMonitorModel::TMonitorModel(QObject* parent) : QAbstractItemModel(parent) {}

TMonitorModel::TRunRows TMonitorModel::RowsOf(const uObservation::TRunView& run) {
    TRunRows rows{Text(uObservation::RunLine(run)), {}};
    if (run.Ended) return rows;  // folded: its summary line alone
    if (run.HasObject) rows.Children.push_back(Text(uObservation::ObjectLine(run.Object)));
    for (const auto& thread : run.Threads) rows.Children.push_back(Text(uObservation::ThreadLine(thread)));
    return rows;
}

void TMonitorModel::Show(const uObservation::TSnapshot& snapshot) {
    const int shown = static_cast<int>(FRuns.size());
    const int runs = static_cast<int>(snapshot.Runs.size());
    for (int row = 0; row < std::min(shown, runs); ++row) ShowRun(row, RowsOf(snapshot.Runs[static_cast<std::size_t>(row)]));
    if (runs > shown) {
        // New runs come in whole: their children need no signals of their own.
        beginInsertRows(QModelIndex(), shown, runs - 1);
        for (int row = shown; row < runs; ++row) FRuns.push_back(RowsOf(snapshot.Runs[static_cast<std::size_t>(row)]));
        endInsertRows();
    } else if (runs < shown) {
        beginRemoveRows(QModelIndex(), runs, shown - 1);
        FRuns.resize(static_cast<std::size_t>(runs));
        endRemoveRows();
    }
}

void TMonitorModel::ShowRun(int row, TRunRows&& next) {
    TRunRows& rows = FRuns[static_cast<std::size_t>(row)];
    const QModelIndex run = index(row, 0);
    if (rows.Line != next.Line) {
        rows.Line = std::move(next.Line);
        emit dataChanged(run, run);
    }
    const int had = static_cast<int>(rows.Children.size());
    const int has = static_cast<int>(next.Children.size());
    int firstChanged = -1, lastChanged = -1;
    for (int child = 0; child < std::min(had, has); ++child) {
        if (rows.Children[child] == next.Children[child]) continue;
        rows.Children[child] = std::move(next.Children[child]);
        if (firstChanged < 0) firstChanged = child;
        lastChanged = child;
    }
    if (firstChanged >= 0) emit dataChanged(index(firstChanged, 0, run), index(lastChanged, 0, run));
    if (has > had) {
        beginInsertRows(run, had, has - 1);
        for (int child = had; child < has; ++child) rows.Children.push_back(std::move(next.Children[child]));
        endInsertRows();
    } else if (has < had) {
        beginRemoveRows(run, has, had - 1);
        rows.Children.erase(rows.Children.begin() + has, rows.Children.end());
        endRemoveRows();
    }
}

QModelIndex TMonitorModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < static_cast<int>(FRuns.size()) ? createIndex(row, 0, quintptr{0}) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(FRuns.size())) return {};
    if (row >= static_cast<int>(FRuns[static_cast<std::size_t>(parent.row())].Children.size())) return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex TMonitorModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int TMonitorModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(FRuns.size());
    if (parent.column() != 0 || parent.internalId() != 0) return 0;
    return static_cast<int>(FRuns[static_cast<std::size_t>(parent.row())].Children.size());
}

int TMonitorModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    if (index.internalId() == 0) return FRuns[static_cast<std::size_t>(index.row())].Line;
    return FRuns[static_cast<std::size_t>(index.internalId() - 1)].Children[index.row()];
}

}  // namespace uMonitorModel
