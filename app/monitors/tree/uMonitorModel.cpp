/*
 * Keeps a two-level tree of runs and their text rows current by comparing each new snapshot with
 * the one held, and tells views just what differs. Show pairs runs by position and passes those
 * already shown to ShowRun, which compares them row by row; further runs are inserted whole. In
 * each run, Children and Marked run parallel to Layout without its first row, plus one last place
 * when there is a note. Changes only clear cached lines, and data rebuilds them through Line when
 * a view asks. Marks gather over several calls until ClearMarks, and FNotes keeps notes for runs
 * that have yet to appear.
 */
#include "app/monitors/tree/uMonitorModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <utility>

namespace uMonitorModel {

TMonitorModel::TMonitorModel(QObject* parent) : QAbstractItemModel(parent) {}

namespace {

// Whether a row that differs differs by more than a held pause's time left: a
// step moves run time on, so every other held pause has less left.
bool ChangedBeyondTimeLeft(const uObservation::TRunView& was, const uObservation::TRunView& now,
                           const uSnapshotText::TRow& row) {
    // Rows other than threads count as changed outright. So does a thread whose place lies beyond
    // the old list, which also keeps the next line from reading past its end.
    if (row.Kind != uSnapshotText::TRow::TKind::Thread || row.Thread >= was.Threads.size()) return true;
    uObservation::TThreadView before = was.Threads[row.Thread];
    const uObservation::TThreadView& after = now.Threads[row.Thread];
    // A new state, or a negative time left on either side, means the two times cannot be set aside
    // as one pause running down.
    if (before.State != after.State || before.PauseLeftUs < 0 || after.PauseLeftUs < 0) return true;
    // The copy takes the new time left, so the lines can differ only in something else. A pause
    // going from 900 to 400 with all else equal yields equal lines, and the row stays unmarked.
    before.PauseLeftUs = after.PauseLeftUs;
    return uSnapshotText::ThreadLine(before) != uSnapshotText::ThreadLine(after);
}

}  // namespace

// New places start with no line and no mark, and surplus ones go from the end. rowCount reads the
// size of Children, so once a run is on show this must be called between the begin and end signals
// of an insertion or removal.
void TMonitorModel::Resize(TRunRows& rows, std::size_t children) {
    rows.Children.resize(children);
    rows.Marked.resize(children, false);
}

void TMonitorModel::Show(uObservation::TSnapshot snapshot, bool mark) {
    const int shown = static_cast<int>(FRuns.size());
    const int runs = static_cast<int>(snapshot.Runs.size());
    // With 3 runs shown and 5 in the snapshot, rows 0 to 2 are compared here and rows 3 and 4 are
    // inserted below.
    for (int row = 0; row < std::min(shown, runs); ++row)
        ShowRun(row, std::move(snapshot.Runs[static_cast<std::size_t>(row)]), mark);
    if (runs > shown) {
        // New runs come in whole: their children need no signals of their own.
        beginInsertRows(QModelIndex(), shown, runs - 1);
        for (int row = shown; row < runs; ++row) {
            TRunRows& rows = FRuns.emplace_back();
            rows.Run = std::move(snapshot.Runs[static_cast<std::size_t>(row)]);
            rows.Layout = uSnapshotText::RunRows(rows.Run);
            // A note may have been set before its run appeared; it is picked up here, before the
            // children are counted.
            for (const auto& [run, note] : FNotes)
                if (run == rows.Run.Number) rows.Note = note;
            // The first layout row is the run itself and not a child, so a layout of 4 rows makes
            // 3 children, or 4 with a note.
            Resize(rows, rows.Layout.size() - 1 + (rows.Note.isEmpty() ? 0 : 1));
            // A run a step started is marked whole.
            rows.LineMarked = mark;
            std::fill(rows.Marked.begin(), rows.Marked.end(), mark);
        }
        endInsertRows();
    } else if (runs < shown) {
        beginRemoveRows(QModelIndex(), runs, shown - 1);
        FRuns.resize(static_cast<std::size_t>(runs));
        endRemoveRows();
    }
}

void TMonitorModel::ShowRun(int row, uObservation::TRunView&& run, bool mark) {
    TRunRows& rows = FRuns[static_cast<std::size_t>(row)];
    // This is an alias and not a copy: once rows.Run is moved into below, it names the new run, so
    // the comparisons must come first.
    const uObservation::TRunView& was = rows.Run;
    if (was == run) return;  // the common case for a run that has ended or parked

    // What differs: the run's own line, and which of the rows both have.
    // Read before the run as shown is replaced.
    std::vector<uSnapshotText::TRow> layout = uSnapshotText::RunRows(run);
    const bool lineDiffers = !uSnapshotText::RowUnchanged(was, run, layout.front());
    const int note = rows.Note.isEmpty() ? 0 : 1;
    const int hadRows = static_cast<int>(rows.Layout.size()) - 1;
    const int hasRows = static_cast<int>(layout.size()) - 1;
    // The row counts leave out the note, while had and has include it and match what rowCount
    // reports. Layouts of 4 and then 5 rows with a note give hadRows 3, hasRows 4, had 4 and has
    // 5.
    const int had = hadRows + note;
    const int has = hasRows + note;
    std::vector<int> changed;
    for (int child = 0; child < std::min(hadRows, hasRows); ++child) {
        const uSnapshotText::TRow& row = layout[static_cast<std::size_t>(child) + 1];
        // A position that now stands for another object or thread counts as changed even if its
        // text happened to match, and with marking on it is marked without asking about time left.
        const bool moved = rows.Layout[static_cast<std::size_t>(child) + 1] != row;
        if (moved || !uSnapshotText::RowUnchanged(was, run, row)) {
            changed.push_back(child);
            if (mark && (moved || ChangedBeyondTimeLeft(was, run, row))) rows.Marked[static_cast<std::size_t>(child)] = true;
        }
    }
    if (mark && lineDiffers) rows.LineMarked = true;

    // Replaced before any signal: a view may ask for the new lines at once.
    rows.Run = std::move(run);
    rows.Layout = std::move(layout);
    const QModelIndex parent = index(row, 0);
    if (lineDiffers) {
        // Cleared before the signal, because a view may ask for the text while handling it and
        // would otherwise get the old line.
        rows.Line.clear();
        emit dataChanged(parent, parent);
    }
    // One signal per block of changed rows, so that a view repaints those and
    // not the unchanged rows between them.
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        for (std::size_t k = i; k <= j; ++k) rows.Children[static_cast<std::size_t>(changed[k])].clear();
        emit dataChanged(index(changed[i], 0, parent), index(changed[j], 0, parent));
        i = j + 1;
    }
    // Rows are added and removed at the end of the list, whatever moved inside it; the comparison
    // above has already refreshed the places that both layouts share.
    if (has > had) {
        beginInsertRows(parent, had, has - 1);
        Resize(rows, static_cast<std::size_t>(has));
        for (int child = had; child < has; ++child) rows.Marked[static_cast<std::size_t>(child)] = mark;
        endInsertRows();
    } else if (has < had) {
        beginRemoveRows(parent, has, had - 1);
        Resize(rows, static_cast<std::size_t>(has));
        endRemoveRows();
    }
    // The note stays last: the rows from where the counts part are read again.
    if (note != 0 && has != had) {
        // With hadRows 3, hasRows 4 and a note, row 4 was inserted at the end although the note
        // itself moved from 3 to 4. Rows 3 and 4 are therefore cleared and signalled, so that the
        // new thread and the note each get their own text.
        const int from = std::min(hadRows, hasRows);
        for (int child = from; child < has; ++child) rows.Children[static_cast<std::size_t>(child)].clear();
        emit dataChanged(index(from, 0, parent), index(has - 1, 0, parent));
    }
}

void TMonitorModel::SetNote(int run, const QString& note) {
    bool known = false;
    // The stored note is updated even when the run is not shown, since Show looks here when it
    // inserts a run. An emptied note stays in the list as an empty text, which counts as none.
    for (auto& [number, text] : FNotes)
        if (number == run) {
            text = note;
            known = true;
        }
    if (!known) FNotes.emplace_back(run, note);
    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        TRunRows& rows = FRuns[r];
        // An equal note needs no signal. This also rules out empty to empty, so the insertion
        // branch below has a note that is not empty.
        if (rows.Run.Number != run || rows.Note == note) continue;
        const QModelIndex parent = index(static_cast<int>(r), 0);
        // The place just after the layout's children: a layout of 4 rows fills children 0 to 2 and
        // puts the note at 3.
        const int at = static_cast<int>(rows.Layout.size()) - 1;
        if (rows.Note.isEmpty()) {
            beginInsertRows(parent, at, at);
            rows.Note = note;
            Resize(rows, static_cast<std::size_t>(at) + 1);
            endInsertRows();
        } else if (note.isEmpty()) {
            beginRemoveRows(parent, at, at);
            rows.Note.clear();
            Resize(rows, static_cast<std::size_t>(at));
            endRemoveRows();
        } else {
            rows.Note = note;
            // The cached line is a copy of the old note, so it has to go for Line to take the new
            // one.
            rows.Children[static_cast<std::size_t>(at)].clear();
            emit dataChanged(index(at, 0, parent), index(at, 0, parent));
        }
    }
}

// Returns the cached line or makes it now; it is const because the caches are mutable. The
// reference points into the model's own storage, so it must not be kept across a call that changes
// the rows.
const QString& TMonitorModel::Line(const TRunRows& rows, int child) const {
    QString& line = child < 0 ? rows.Line : rows.Children[static_cast<std::size_t>(child)];
    if (!line.isEmpty()) return line;
    if (IsNote(rows, child))
        line = rows.Note;
    else
        line = QString::fromStdU16String(uSnapshotText::RowLine(rows.Run, rows.Layout[static_cast<std::size_t>(child + 1)]));
    // This grows and never shrinks, even after the longest row is gone. Length is counted in
    // UTF-16 units and not in pixels.
    if (line.size() > FLongest.size()) FLongest = line;
    return line;
}

void TMonitorModel::ClearMarks() {
    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        TRunRows& rows = FRuns[r];
        const QModelIndex parent = index(static_cast<int>(r), 0);
        if (rows.LineMarked) {
            // The flag drops before the signal, since a view that repaints at once asks Marked
            // again.
            rows.LineMarked = false;
            emit dataChanged(parent, parent);
        }
        for (std::size_t child = 0; child < rows.Marked.size(); ++child)
            if (rows.Marked[child]) {
                rows.Marked[child] = false;
                const QModelIndex at = index(static_cast<int>(child), 0, parent);
                emit dataChanged(at, at);
            }
    }
}

bool TMonitorModel::Marked(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    if (index.internalId() == 0) return FRuns[static_cast<std::size_t>(index.row())].LineMarked;
    // Internal id 3 with row 1 means the second child of the run in row 2.
    return FRuns[static_cast<std::size_t>(index.internalId() - 1)].Marked[static_cast<std::size_t>(index.row())];
}

std::uint32_t TMonitorModel::IdOfThread(int run, const QString& thread) const {
    // Converted once, so that the loop compares names in the form the snapshot holds them.
    const std::u16string name = thread.toStdU16String();
    for (const TRunRows& rows : FRuns)
        if (rows.Run.Number == run)
            for (const uObservation::TThreadView& view : rows.Run.Threads)
                if (view.Name == name) return view.Id;
    return 0;
}

std::pair<int, QString> TMonitorModel::ThreadAt(const QModelIndex& index) const {
    if (!index.isValid()) return {0, {}};
    if (index.internalId() == 0) return {FRuns[static_cast<std::size_t>(index.row())].Run.Number, {}};
    const TRunRows& rows = FRuns[static_cast<std::size_t>(index.internalId() - 1)];
    // This test must come before the layout is read: for the note, row + 1 equals the layout's
    // size and would read past its end.
    if (IsNote(rows, index.row())) return {rows.Run.Number, {}};
    const uSnapshotText::TRow& row = rows.Layout[static_cast<std::size_t>(index.row()) + 1];
    if (row.Kind != uSnapshotText::TRow::TKind::Thread) return {rows.Run.Number, {}};
    return {rows.Run.Number, QString::fromStdU16String(rows.Run.Threads[row.Thread].Name)};
}

QModelIndex TMonitorModel::IndexOfThread(int run, const QString& thread) const {
    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        const TRunRows& rows = FRuns[r];
        if (rows.Run.Number != run) continue;
        const QModelIndex parent = index(static_cast<int>(r), 0);
        if (thread.isEmpty()) return parent;
        const std::u16string name = thread.toStdU16String();
        // Starts at 1 to pass over the run's own row, which is why the returned row is one less:
        // layout entry 3 is child 2.
        for (std::size_t child = 1; child < rows.Layout.size(); ++child) {
            const uSnapshotText::TRow& row = rows.Layout[child];
            if (row.Kind == uSnapshotText::TRow::TKind::Thread && rows.Run.Threads[row.Thread].Name == name)
                return index(static_cast<int>(child) - 1, 0, parent);
        }
        // A thread that is folded away or unknown falls back to its run's row, so an invalid index
        // means that the run itself is not shown.
        return parent;
    }
    return {};
}

QModelIndex TMonitorModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < static_cast<int>(FRuns.size()) ? createIndex(row, 0, quintptr{0}) : QModelIndex();
    // A child cannot be a parent, which keeps the tree at two levels.
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(FRuns.size())) return {};
    if (row >= static_cast<int>(FRuns[static_cast<std::size_t>(parent.row())].Children.size())) return {};
    // Child 4 of the run in row 2 gets row 4 and id 3. The added 1 keeps the children of run 0
    // apart from the runs, whose id is 0.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex TMonitorModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    // The id alone gives the run's row, so no stored run is looked up, and the answer holds even
    // while rows are being inserted or removed.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int TMonitorModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(FRuns.size());
    if (parent.column() != 0 || parent.internalId() != 0) return 0;
    // Counts the note too, because Children has a place for it.
    return static_cast<int>(FRuns[static_cast<std::size_t>(parent.row())].Children.size());
}

int TMonitorModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The note is looked at before the marks, so its row keeps its own tint and description even
    // when it is also marked.
    const bool note = index.internalId() != 0 && IsNote(FRuns[static_cast<std::size_t>(index.internalId() - 1)], index.row());
    if (note && (role == Qt::FontRole || role == Qt::BackgroundRole || role == Qt::AccessibleDescriptionRole)) {
        if (role == Qt::AccessibleDescriptionRole) return QStringLiteral("The run's fault");
        if (role == Qt::BackgroundRole) return QBrush(QColor(0xfd, 0xe7, 0xe9));
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::FontRole || role == Qt::BackgroundRole || role == Qt::AccessibleDescriptionRole) {
        // An invalid value here means no special look; TLineDelegate takes a valid background as
        // its sign to draw the row bold.
        if (!Marked(index)) return {};
        if (role == Qt::AccessibleDescriptionRole) return QStringLiteral("Changed by the last step");
        if (role == Qt::BackgroundRole) return QBrush(QColor(0xff, 0xe9, 0xa8));
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // The text roles share one cached line, so what is shown, spoken and given as a tool tip
    // cannot drift apart.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    if (index.internalId() == 0) return Line(FRuns[static_cast<std::size_t>(index.row())], -1);
    return Line(FRuns[static_cast<std::size_t>(index.internalId() - 1)], index.row());
}

QVariant TMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section != 0 || orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return QStringLiteral("Run, object or thread");
}

}  // namespace uMonitorModel
