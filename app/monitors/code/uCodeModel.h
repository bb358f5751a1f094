// TCodeModel: the code view's lines (uCodeView.h), one row per line of a
// run's source files, each file headed by a row with its name. A line row
// holds its number, its text as written, its colouring (present/CppSyntax.h,
// worked out once, when the files are shown) and the threads that stand on it
// (uCodeMarks).
//
// ShowFiles resets the model to other files (a run of another pattern);
// ShowMarks moves the threads and signals dataChanged for exactly the rows
// whose marks changed, so a view repaints those alone. Each row's display
// and accessible text is its line in words, marks included ("line 50: while
// (FiCount <= 0) Wait(); — Worker-0 waiting, Worker-1 waiting"), so a
// screen reader reads the code and where the threads are. Main thread only,
// like every Qt model.
//
// Moves: ShowMarks(lines, true) also notes each thread whose marker moved to
// another line (or first appeared) since the marks shown before, until
// ClearMoved; the view outlines its chip, and its line's accessible
// description names it ("Moved by the last step: A"). The monitors window
// notes what each step moves. ShowFiles forgets them.
//
// Differing lines (ShowDiffering): an experiment's line that differs from
// the pattern is drawn on a tint of its own, and its words end with
// "— differs from the pattern".
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

#include "present/CppSyntax.h"
#include "present/uCodeMarks.h"

namespace uCodeModel {

class TCodeModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit TCodeModel(QObject* parent = nullptr);

    void ShowFiles(const std::vector<const uCodeMarks::TEmbeddedFile*>& files);
    void ShowMarks(const std::vector<uCodeMarks::TMarkedLine>& lines, bool noteMoves = false);
    // Marks the lines `lines` of `file` as differing from the pattern (an
    // experiment's variant), and no others; ShowFiles forgets them.
    void ShowDiffering(const uCodeMarks::TEmbeddedFile* file, const std::vector<std::uint32_t>& lines);
    // Forgets the moves noted (each of their rows signals dataChanged).
    void ClearMoved();
    bool Moved(const Platform::String& thread) const;

    const std::vector<const uCodeMarks::TEmbeddedFile*>& Files() const noexcept { return FFiles; }

    // A row: a file's heading (Line 0) or one of its lines.
    struct TRow {
        const uCodeMarks::TEmbeddedFile* File = nullptr;
        std::uint32_t Line = 0;
        QString Text;                       // the line as written; the file's name for a heading
        std::vector<uCppSyntax::TSpan> Spans;  // its colouring (present/CppSyntax.h)
        std::vector<uCodeMarks::TMark> Marks;  // in name order
        bool Differs = false;                  // an experiment's line that differs from the pattern
    };
    const TRow& Row(int row) const { return FRows[static_cast<std::size_t>(row)]; }
    int RowOf(const uCodeMarks::TEmbeddedFile* file, std::uint32_t line) const;
    // The rows where threads stand now, ascending.
    const std::vector<int>& MarkedRows() const noexcept { return FMarked; }
    // The row where `thread` stands, or -1.
    int RowOfThread(const QString& thread) const;
    // The widest line, in characters (tabs as written), to size a view by.
    int LongestLine() const noexcept { return FLongest; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<const uCodeMarks::TEmbeddedFile*> FFiles;
    std::vector<TRow> FRows;
    std::vector<int> FFirstRow;  // per file: its heading's row
    std::vector<int> FMarked;    // rows with marks now, ascending
    std::vector<Platform::String> FMoved;  // threads whose markers moved, since ClearMoved
    int FLongest = 0;
};

}  // namespace uCodeModel
