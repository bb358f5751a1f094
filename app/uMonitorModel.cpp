/*
 * Turns successive snapshots of runs into the row signals of a two-level tree, and makes a line's
 * text only when it is first read. Show matches runs by position, lets ShowRun update those
 * already there, then adds or removes runs at the end. An empty string marks a line as not yet
 * made; ShowRun empties the stale ones, and data fills them through Line. Children has one entry
 * per child row, so its size answers both rowCount and the bounds check in index.
 */
#include "app/uMonitorModel.h"

#include <algorithm>
#include <utility>

namespace uMonitorModel {

TMonitorModel::TMonitorModel(QObject* parent) : QAbstractItemModel(parent) {}

// An unended run with an object and three threads gives 4; once ended it gives 0, even if it still
// has both.
int TMonitorModel::ChildCount(const uObservation::TRunView& run) {
    if (run.Ended) return 0;  // folded: its summary line alone
    return (run.HasObject ? 1 : 0) + static_cast<int>(run.Threads.size());
}

void TMonitorModel::Show(uObservation::TSnapshot snapshot) {
    const int shown = static_cast<int>(FRuns.size());
    const int runs = static_cast<int>(snapshot.Runs.size());
    // Only the rows both sides have; with 3 shown and 5 runs, rows 0 to 2 are updated here and
    // rows 3 to 4 inserted below.
    for (int row = 0; row < std::min(shown, runs); ++row) ShowRun(row, std::move(snapshot.Runs[static_cast<std::size_t>(row)]));
    if (runs > shown) {
        // New runs come in whole: their children need no signals of their own.
        beginInsertRows(QModelIndex(), shown, runs - 1);
        for (int row = shown; row < runs; ++row) {
            TRunRows& rows = FRuns.emplace_back();
            rows.Run = std::move(snapshot.Runs[static_cast<std::size_t>(row)]);
            // Sized but left empty: Line makes each text when a view first reads it.
            rows.Children.resize(static_cast<std::size_t>(ChildCount(rows.Run)));
        }
        endInsertRows();
    } else if (runs < shown) {
        beginRemoveRows(QModelIndex(), runs, shown - 1);
        FRuns.resize(static_cast<std::size_t>(runs));
        endRemoveRows();
    }
}

void TMonitorModel::ShowRun(int row, uObservation::TRunView&& run) {
    TRunRows& rows = FRuns[static_cast<std::size_t>(row)];
    // A reference, not a copy: everything compared with the old run must be worked out before
    // rows.Run is replaced below.
    const uObservation::TRunView& was = rows.Run;
    if (was == run) return;  // the common case for a run that has ended or parked

    // What differs: the run's own line, and which of the rows both have (the
    // object's, then each thread's). Read before the run as shown is replaced.
    const bool lineDiffers = was.Title != run.Title || was.Ended != run.Ended || (run.Ended && was.Threads != run.Threads);
    const int had = static_cast<int>(rows.Children.size());
    const int has = ChildCount(run);
    // When the object appears or goes, each thread's row shifts by one, so rows can't be compared
    // one to one and all the common ones count as changed.
    const bool sameShape = !was.Ended && !run.Ended && was.HasObject == run.HasObject;
    const int first = run.HasObject ? 1 : 0;
    const auto differs = [&](int child) {
        if (!sameShape) return true;
        if (child < first) return was.Object != run.Object;
        const auto t = static_cast<std::size_t>(child - first);
        return t >= was.Threads.size() || was.Threads[t] != run.Threads[t];
    };
    std::vector<int> changed;
    // Rows past the smaller count are left out, since the insertion or removal at the end signals
    // them.
    for (int child = 0; child < std::min(had, has); ++child)
        if (differs(child)) changed.push_back(child);

    // Replaced before any signal: a view may ask for the new lines at once.
    rows.Run = std::move(run);
    const QModelIndex parent = index(row, 0);
    if (lineDiffers) {
        rows.Line.clear();
        emit dataChanged(parent, parent);
    }
    // One signal per block of changed rows, so that a view repaints those and
    // not the unchanged rows between them.
    for (std::size_t i = 0; i < changed.size();) {
        // With changed = {1, 2, 5}, the first pass signals rows 1 to 2 and the second row 5 alone.
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        // Emptied before the signal, or a view reading at once would get the old text back from
        // Line.
        for (std::size_t k = i; k <= j; ++k) rows.Children[static_cast<std::size_t>(changed[k])].clear();
        emit dataChanged(index(changed[i], 0, parent), index(changed[j], 0, parent));
        i = j + 1;
    }
    if (has > had) {
        beginInsertRows(parent, had, has - 1);
        rows.Children.resize(static_cast<std::size_t>(has));
        endInsertRows();
    } else if (has < had) {
        // A run that ends has no children left, so this removes rows 0 to had - 1.
        beginRemoveRows(parent, has, had - 1);
        rows.Children.resize(static_cast<std::size_t>(has));
        endRemoveRows();
    }
}

// Takes -1 for the run's own line, else a child row: with an object, child 0 is the object and
// child 3 is thread 2; without one, child 3 is thread 3.
const QString& TMonitorModel::Line(const TRunRows& rows, int child) const {
    QString& line = child < 0 ? rows.Line : rows.Children[static_cast<std::size_t>(child)];
    if (!line.isEmpty()) return line;
    const uObservation::TRunView& run = rows.Run;
    const int first = run.HasObject ? 1 : 0;
    if (child < 0)
        line = QString::fromStdU16String(uObservation::RunLine(run));
    else if (child < first)
        line = QString::fromStdU16String(uObservation::ObjectLine(run.Object));
    else
        line = QString::fromStdU16String(uObservation::ThreadLine(run.Threads[static_cast<std::size_t>(child - first)]));
    // Counts only lines that have been read, and never shrinks, even after the longest line is
    // gone.
    if (line.size() > FLongest.size()) FLongest = line;
    return line;
}

QModelIndex TMonitorModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < static_cast<int>(FRuns.size()) ? createIndex(row, 0, quintptr{0}) : QModelIndex();
    // A parent with a nonzero id is itself a child row, and those have no children.
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(FRuns.size())) return {};
    if (row >= static_cast<int>(FRuns[static_cast<std::size_t>(parent.row())].Children.size())) return {};
    // Row 2 under run 4 gets id 5; the + 1 keeps the children of run 0 apart from top-level rows,
    // whose id is 0.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex TMonitorModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    // Undoes the id made in index: 5 leads back to run row 4.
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
    // The row isn't checked against FRuns, so the index must come from this model and still be
    // current.
    if (index.internalId() == 0) return Line(FRuns[static_cast<std::size_t>(index.row())], -1);
    return Line(FRuns[static_cast<std::size_t>(index.internalId() - 1)], index.row());
}

QVariant TMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section != 0 || orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return QStringLiteral("Run, object or thread");
}

}  // namespace uMonitorModel
