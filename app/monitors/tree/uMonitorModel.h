// TMonitorModel: the live view's tree, one column of text lines. Each run is
// a top-level row and its other rows its children, as uSnapshotText::RunRows
// lays them out and RowLine words them. Every row's accessible text and tool
// tip is its line.
//
// Show(snapshot) makes the model show a new snapshot with the least change:
// each run is compared with the one shown, field by field; rows whose part
// differs signal dataChanged (one signal per block of neighbouring rows), new
// runs and threads are inserted, and the children of a run that folds are
// removed. A line is made only when a view asks for it, so rows out of sight
// cost a comparison and no text. Runs are only ever added, so a row keeps its
// place (and the view its expansion and selection). Main thread only, like
// every Qt model.
//
// Marks: Show(snapshot, true) also marks each row that changed for more than
// a held pause's time left (which every step moves on), until ClearMarks; a
// marked row reads bold on a tint (FontRole, BackgroundRole) and says so to
// a screen reader (AccessibleDescriptionRole). The monitors window marks what
// each step changes.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "present/SnapshotText.h"

namespace uMonitorModel {

class TMonitorModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TMonitorModel(QObject* parent = nullptr);

    void Show(uObservation::TSnapshot snapshot, bool mark = false);
    // A note on run `run` (an experiment's fault, "Stalled: ..."): its last
    // child row, kept whatever the run's other rows do, read bold on a red
    // tint. Empty: none. A run not shown yet gets it when it comes.
    void SetNote(int run, const QString& note);
    // Unmarks every marked row (each signals dataChanged).
    void ClearMarks();
    bool Marked(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The column's title. The view hides its header, but a screen reader still
    // reads it out when it enters the tree.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The run (its number; 0 for none) and thread (empty for a run's or
    // object's row) that a row stands for, and the row of a run's thread
    // (invalid when not shown; the run's own row for an empty thread).
    std::pair<int, QString> ThreadAt(const QModelIndex& index) const;
    QModelIndex IndexOfThread(int run, const QString& thread) const;
    // The record id of run `run`'s thread `thread` as last shown (0: none, or folded).
    std::uint32_t IdOfThread(int run, const QString& thread) const;

    // The longest line a view has asked for so far, to size the column by.
    const QString& LongestLine() const noexcept { return FLongest; }

private:
    struct TRunRows {
        uObservation::TRunView Run;              // as shown
        std::vector<uSnapshotText::TRow> Layout;  // RunRows(Run): the run's own row, then its children
        // The lines made so far (empty: not made since the part changed):
        // the run's own, then its children's.
        mutable QString Line;
        mutable std::vector<QString> Children;
        // Marked rows (Show with `mark`): the run's own, and its children's.
        bool LineMarked = false;
        std::vector<bool> Marked;
        QString Note;  // the note row's line, after the layout's children (empty: none)
    };

    const QString& Line(const TRunRows& rows, int child) const;  // child -1: the run's own
    void ShowRun(int row, uObservation::TRunView&& run, bool mark);
    void Resize(TRunRows& rows, std::size_t children);
    static bool IsNote(const TRunRows& rows, int child) noexcept {
        return !rows.Note.isEmpty() && child == static_cast<int>(rows.Layout.size()) - 1;
    }

    // A child row's internal id is its run's row + 1; a run's is 0.
    std::vector<TRunRows> FRuns;
    std::vector<std::pair<int, QString>> FNotes;  // by run number, for runs to come
    mutable QString FLongest;
};

}  // namespace uMonitorModel
