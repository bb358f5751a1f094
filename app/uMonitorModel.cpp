#include "app/uMonitorModel.h"

#include <algorithm>
#include <utility>

namespace uMonitorModel {

namespace {

QString Text(const Platform::String& line) { return QString::fromStdU16String(line); }

}  // namespace

TMonitorModel::TMonitorModel(QObject* parent) : QAbstractItemModel(parent) {}

std::vector<QString> TMonitorModel::ChildLines(const uObservation::TRunView& run) {
    std::vector<QString> lines;
    if (run.Ended) return lines;  // folded: its summary line alone
    if (run.HasObject) lines.push_back(Text(uObservation::ObjectLine(run.Object)));
    for (const auto& thread : run.Threads) lines.push_back(Text(uObservation::ThreadLine(thread)));
    return lines;
}

void TMonitorModel::Show(uObservation::TSnapshot snapshot) {
    const int shown = static_cast<int>(FRuns.size());
    const int runs = static_cast<int>(snapshot.Runs.size());
    for (int row = 0; row < std::min(shown, runs); ++row) ShowRun(row, std::move(snapshot.Runs[static_cast<std::size_t>(row)]));
    if (runs > shown) {
        // New runs come in whole: their children need no signals of their own.
        beginInsertRows(QModelIndex(), shown, runs - 1);
        for (int row = shown; row < runs; ++row) {
            uObservation::TRunView& run = snapshot.Runs[static_cast<std::size_t>(row)];
            QString line = Text(uObservation::RunLine(run));
            std::vector<QString> children = ChildLines(run);
            FRuns.push_back({std::move(run), std::move(line), std::move(children)});
        }
        endInsertRows();
    } else if (runs < shown) {
        beginRemoveRows(QModelIndex(), runs, shown - 1);
        FRuns.resize(static_cast<std::size_t>(runs));
        endRemoveRows();
    }
    const QString* longest = nullptr;
    for (const TRunRows& rows : FRuns) {
        if (longest == nullptr || rows.Line.size() > longest->size()) longest = &rows.Line;
        for (const QString& child : rows.Children)
            if (child.size() > longest->size()) longest = &child;
    }
    if (longest == nullptr) FLongest.clear();
    else if (*longest != FLongest) FLongest = *longest;
}

void TMonitorModel::ShowRun(int row, uObservation::TRunView&& run) {
    TRunRows& rows = FRuns[static_cast<std::size_t>(row)];
    if (rows.Run == run) return;  // the common case for a run that has ended or parked
    const QModelIndex parent = index(row, 0);
    if (QString line = Text(uObservation::RunLine(run)); line != rows.Line) {
        rows.Line = std::move(line);
        emit dataChanged(parent, parent);
    }
    // Lines are made again only for what differs from the run as last shown.
    std::vector<QString> next;
    if (!run.Ended) {
        const bool sameShape = !rows.Run.Ended && rows.Run.HasObject == run.HasObject;
        const std::size_t first = run.HasObject ? 1 : 0;
        next.reserve(first + run.Threads.size());
        if (run.HasObject)
            next.push_back(sameShape && rows.Run.Object == run.Object ? rows.Children[0]
                                                                      : Text(uObservation::ObjectLine(run.Object)));
        for (std::size_t t = 0; t < run.Threads.size(); ++t)
            next.push_back(sameShape && t < rows.Run.Threads.size() && rows.Run.Threads[t] == run.Threads[t]
                               ? rows.Children[first + t]
                               : Text(uObservation::ThreadLine(run.Threads[t])));
    }
    rows.Run = std::move(run);
    const int had = static_cast<int>(rows.Children.size());
    const int has = static_cast<int>(next.size());
    // One signal per block of changed lines, so that a view repaints those
    // and not the unchanged lines between them.
    int firstChanged = -1;
    for (int child = 0; child <= std::min(had, has); ++child) {
        const bool changed = child < std::min(had, has) &&
                             rows.Children[static_cast<std::size_t>(child)] != next[static_cast<std::size_t>(child)];
        if (changed) {
            rows.Children[static_cast<std::size_t>(child)] = std::move(next[static_cast<std::size_t>(child)]);
            if (firstChanged < 0) firstChanged = child;
        } else if (firstChanged >= 0) {
            emit dataChanged(index(firstChanged, 0, parent), index(child - 1, 0, parent));
            firstChanged = -1;
        }
    }
    if (has > had) {
        beginInsertRows(parent, had, has - 1);
        for (int child = had; child < has; ++child) rows.Children.push_back(std::move(next[static_cast<std::size_t>(child)]));
        endInsertRows();
    } else if (has < had) {
        beginRemoveRows(parent, has, had - 1);
        rows.Children.resize(static_cast<std::size_t>(has));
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
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
        return {};
    if (index.internalId() == 0) return FRuns[static_cast<std::size_t>(index.row())].Line;
    return FRuns[static_cast<std::size_t>(index.internalId() - 1)].Children[static_cast<std::size_t>(index.row())];
}

}  // namespace uMonitorModel
