/*
 * Turns source files into one flat list of rows and keeps the changing facts on top of them: which
 * threads stand where, which moved, which lines differ. ShowFiles builds the rows and FFirstRow,
 * from which RowOf finds a line's row by arithmetic; ShowMarks places threads through it.
 * ShowFiles has to come first, since marks for files not listed are dropped. FMarked lists the
 * rows with marks, so finding a thread needs no scan of the whole source.
 */
#include "app/monitors/code/uCodeModel.h"

#include <algorithm>

#include "present/CppSyntax.h"
#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uCodeModel {

namespace {

// The line as the syntax reads it: a QString's UTF-16, where the spans' positions are the QString's own.
std::u16string_view Utf16(const QString& line) {
    // The view points into the QString's own buffer, so it is valid only while that string lives
    // unchanged.
    return {reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())};
}

}  // namespace

TCodeModel::TCodeModel(QObject* parent) : QAbstractListModel(parent) {}

void TCodeModel::ShowFiles(const std::vector<const uCodeMarks::TEmbeddedFile*>& files) {
    // The same files in the same order keep their rows, marks and tints, so this can be called on
    // every refresh without resetting the view.
    if (files == FFiles) return;
    beginResetModel();
    FFiles = files;
    FRows.clear();
    FFirstRow.clear();
    FMarked.clear();
    FMoved.clear();
    FLongest = 0;
    for (const uCodeMarks::TEmbeddedFile* file : FFiles) {
        FFirstRow.push_back(static_cast<int>(FRows.size()));
        FRows.push_back({file, 0, QString::fromUtf8(uScenarioSources::BaseName(file->Path)), {}, {}});
        // Kept across the lines of one file, for block comments that span lines, and started
        // afresh for the next file.
        bool inComment = false;
        std::uint32_t number = 0;
        for (const std::string_view line : uCodeMarks::Lines(*file)) {
            TRow row{file, ++number, QString::fromUtf8(line), {}, {}};
            row.Spans = uCppSyntax::Spans(Utf16(row.Text), inComment);
            FLongest = std::max(FLongest, static_cast<int>(row.Text.size()));
            FRows.push_back(std::move(row));
        }
    }
    endResetModel();
}

int TCodeModel::RowOf(const uCodeMarks::TEmbeddedFile* file, std::uint32_t line) const {
    const auto it = std::find(FFiles.begin(), FFiles.end(), file);
    if (it == FFiles.end() || line == 0) return -1;
    const std::size_t f = static_cast<std::size_t>(it - FFiles.begin());
    const int row = FFirstRow[f] + static_cast<int>(line);
    const int end = f + 1 < FFirstRow.size() ? FFirstRow[f + 1] : static_cast<int>(FRows.size());
    return row < end ? row : -1;
}

int TCodeModel::RowOfThread(const QString& thread) const {
    const std::u16string name = thread.toStdU16String();
    for (const int row : FMarked)
        for (const uCodeMarks::TMark& mark : FRows[static_cast<std::size_t>(row)].Marks)
            if (mark.Thread == name) return row;
    return -1;
}

void TCodeModel::ShowMarks(const std::vector<uCodeMarks::TMarkedLine>& lines, bool noteMoves) {
    // Moves are judged while the rows still hold the previous marks, so this has to run before
    // they change below. A thread not shown before gives -1 from RowOfThread, which differs from
    // its row and so counts as moved.
    if (noteMoves)
        for (const uCodeMarks::TMarkedLine& line : lines) {
            const int row = RowOf(line.File, line.Line);
            for (const uCodeMarks::TMark& mark : line.Marks)
                if (row >= 0 && RowOfThread(QString::fromStdU16String(mark.Thread)) != row && !Moved(mark.Thread))
                    FMoved.push_back(mark.Thread);
        }
    std::vector<int> marked;
    for (const uCodeMarks::TMarkedLine& line : lines) {
        const int row = RowOf(line.File, line.Line);
        if (row >= 0) marked.push_back(row);
    }
    // Rows that had marks and have none now, or other ones, change.
    std::vector<int> changed;
    // keep[i] says whether the old marked row FMarked[i] is still in use. With FMarked {5, 9} and
    // new rows 9 and 12, it ends as {false, true}: row 5 is cleared, row 12 filled, and row 9
    // signals only if its marks differ.
    std::vector<bool> keep(FMarked.size(), false);
    for (const uCodeMarks::TMarkedLine& line : lines) {
        const int row = RowOf(line.File, line.Line);
        if (row < 0) continue;
        TRow& shown = FRows[static_cast<std::size_t>(row)];
        if (shown.Marks != line.Marks) {
            shown.Marks = line.Marks;
            changed.push_back(row);
        }
        if (const auto at = std::find(FMarked.begin(), FMarked.end(), row); at != FMarked.end())
            keep[static_cast<std::size_t>(at - FMarked.begin())] = true;
    }
    for (std::size_t i = 0; i < FMarked.size(); ++i) {
        if (keep[i]) continue;
        FRows[static_cast<std::size_t>(FMarked[i])].Marks.clear();
        changed.push_back(FMarked[i]);
    }
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    FMarked = std::move(marked);
    std::sort(changed.begin(), changed.end());
    // Signals go out last, when the marks and FMarked agree, because a slot may read the model
    // back at once.
    for (const int row : changed) emit dataChanged(index(row), index(row));
}

void TCodeModel::ShowDiffering(const uCodeMarks::TEmbeddedFile* file, const std::vector<std::uint32_t>& lines) {
    for (int r = 0; r < static_cast<int>(FRows.size()); ++r) {
        TRow& row = FRows[static_cast<std::size_t>(r)];
        // A null file matches no row, so it clears every tint.
        const bool differs = row.File == file && row.Line != 0 && std::find(lines.begin(), lines.end(), row.Line) != lines.end();
        if (row.Differs == differs) continue;
        row.Differs = differs;
        emit dataChanged(index(r), index(r));
    }
}

void TCodeModel::ClearMoved() {
    // Emptied before signalling, so that Moved already answers false when a view repaints in
    // response. A thread that no longer stands anywhere has no row to signal.
    std::vector<Platform::String> moved = std::move(FMoved);
    FMoved.clear();
    for (const Platform::String& thread : moved)
        if (const int row = RowOfThread(QString::fromStdU16String(thread)); row >= 0) emit dataChanged(index(row), index(row));
}

bool TCodeModel::Moved(const Platform::String& thread) const {
    return std::find(FMoved.begin(), FMoved.end(), thread) != FMoved.end();
}

int TCodeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TCodeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size())) return {};
    const TRow& row = FRows[static_cast<std::size_t>(index.row())];
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList moved;
        for (const uCodeMarks::TMark& mark : row.Marks)
            if (Moved(mark.Thread)) moved << QString::fromStdU16String(mark.Thread);
        if (moved.isEmpty()) return {};
        return QStringLiteral("Moved by the last step: ") + moved.join(QStringLiteral(", "));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    if (row.Line == 0) return role == Qt::DisplayRole ? row.Text : QStringLiteral("File %1").arg(row.Text);
    QString text;
    if (role == Qt::DisplayRole) {
        // The source text goes in last, so a "%1" inside it is not taken for a placeholder.
        text = QStringLiteral("%1: %2").arg(row.Line).arg(row.Text);
    } else {
        text = QStringLiteral("line %1: %2").arg(row.Line).arg(row.Text.trimmed());
    }
    if (!row.Marks.empty()) {
        QStringList marks;
        for (const uCodeMarks::TMark& mark : row.Marks)
            marks << QString::fromStdU16String(uCodeMarks::MarkWords(mark));
        text += (role == Qt::DisplayRole ? QStringLiteral("  <- ") : QStringLiteral(" \u2014 ")) + marks.join(QStringLiteral(", "));
    }
    if (row.Differs && role != Qt::DisplayRole) text += QStringLiteral(" \u2014 differs from the pattern");
    return text;
}

}  // namespace uCodeModel
