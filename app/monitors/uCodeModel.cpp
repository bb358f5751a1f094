/*
 * Turns embedded source files into the rows of a list: a heading for each file, then its lines,
 * each with coloured spans and the marks of the threads standing on it. ShowFiles builds the rows,
 * passing each line through Highlight; ShowMarks then finds rows by file and line number through
 * RowOf and changes only their marks. FFirstRow and FMarked hold row numbers, which mean something
 * only for the rows last built, so ShowFiles has to run before ShowMarks. RowOfThread and data
 * read what those two left.
 */
#include "app/monitors/uCodeModel.h"

#include <QSet>

#include <algorithm>

#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uCodeModel {

namespace {

const QSet<QString>& Keywords() {
    static const QSet<QString> words{
        QStringLiteral("alignas"), QStringLiteral("auto"), QStringLiteral("bool"), QStringLiteral("break"), QStringLiteral("case"), QStringLiteral("catch"), QStringLiteral("char"), QStringLiteral("char16_t"),
        QStringLiteral("class"), QStringLiteral("const"), QStringLiteral("constexpr"), QStringLiteral("continue"), QStringLiteral("default"), QStringLiteral("delete"), QStringLiteral("do"),
        QStringLiteral("double"), QStringLiteral("else"), QStringLiteral("enum"), QStringLiteral("explicit"), QStringLiteral("false"), QStringLiteral("final"), QStringLiteral("for"), QStringLiteral("friend"),
        QStringLiteral("if"), QStringLiteral("inline"), QStringLiteral("int"), QStringLiteral("namespace"), QStringLiteral("new"), QStringLiteral("noexcept"), QStringLiteral("nullptr"),
        QStringLiteral("operator"), QStringLiteral("override"), QStringLiteral("private"), QStringLiteral("protected"), QStringLiteral("public"), QStringLiteral("return"),
        QStringLiteral("static"), QStringLiteral("static_cast"), QStringLiteral("struct"), QStringLiteral("switch"), QStringLiteral("this"), QStringLiteral("throw"), QStringLiteral("true"),
        QStringLiteral("try"), QStringLiteral("typename"), QStringLiteral("using"), QStringLiteral("virtual"), QStringLiteral("void"), QStringLiteral("while"),
    };
    return words;
}

bool IsWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsWord(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

// Scans the line once from left to right, each branch taking one token and moving `i` past it.
// `inComment` is the only state carried from line to line, so a file's lines must be passed in
// order. Spans come out in ascending order and do not overlap, but may leave gaps: the blanks
// before a `#` get no span.
std::vector<TSpan> Highlight(const QString& line, bool& inComment) {
    std::vector<TSpan> spans;
    const int n = static_cast<int>(line.size());
    // Empty spans are dropped, so an empty line inside a block comment yields none.
    const auto add = [&spans](int start, int length, TSyntax kind) {
        if (length > 0) spans.push_back({start, length, kind});
    };
    int i = 0;
    if (inComment) {
        const int end = static_cast<int>(line.indexOf(QStringLiteral("*/")));
        if (end < 0) {
            add(0, n, TSyntax::Comment);
            return spans;
        }
        add(0, end + 2, TSyntax::Comment);
        inComment = false;
        i = end + 2;
    }
    if (i == 0) {
        int first = 0;
        while (first < n && line[first].isSpace()) ++first;
        if (first < n && line[first] == u'#') {
            add(first, n - first, TSyntax::Preprocessor);
            return spans;
        }
    }
    while (i < n) {
        const QChar c = line[i];
        if (c == u'/' && i + 1 < n && line[i + 1] == u'/') {
            add(i, n - i, TSyntax::Comment);
            break;
        }
        if (c == u'/' && i + 1 < n && line[i + 1] == u'*') {
            const int end = static_cast<int>(line.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0) {
                add(i, n - i, TSyntax::Comment);
                inComment = true;
                break;
            }
            add(i, end + 2 - i, TSyntax::Comment);
            i = end + 2;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal. That skip can carry `j` past the end, as can a missing closing quote;
            // std::min brings it back. For `"a\` (n = 3), `j` goes 1, 2, 4 and the span is 3 long.
            const int start = i;
            int j = i + 1;
            while (j < n && line[j] != c) j += line[j] == u'\\' ? 2 : 1;
            add(start, std::min(j + 1, n) - start, TSyntax::String);
            i = std::min(j + 1, n);
            continue;
        }
        if (c.isDigit()) {
            int j = i;
            while (j < n && (IsWord(line[j]) || line[j] == u'.')) ++j;
            add(i, j - i, TSyntax::Number);
            i = j;
            continue;
        }
        if (IsWordStart(c)) {
            int j = i;
            while (j < n && IsWord(line[j])) ++j;
            const QString word = line.mid(i, j - i);
            // For `u8"x"` the word ends at j = 2, `k` stops on the closing quote at 4, and one
            // String span of length 5 covers prefix and literal.
            if (j < n && (line[j] == u'"' || line[j] == u'\'') && (word == u"u" || word == u"u8" || word == u"U" || word == u"L")) {
                // The literal's prefix: coloured with it.
                int k = j + 1;
                while (k < n && line[k] != line[j]) k += line[k] == u'\\' ? 2 : 1;
                add(i, std::min(k + 1, n) - i, TSyntax::String);
                i = std::min(k + 1, n);
                continue;
            }
            add(i, j - i, Keywords().contains(word) ? TSyntax::Keyword : TSyntax::Plain);
            i = j;
            continue;
        }
        // Starting at i + 1 takes at least one character, so the loop always advances. Stopping at
        // each slash lets the next round test for a comment; a slash that opens none, as in `a /
        // b`, is taken here as that first character.
        int j = i + 1;
        while (j < n && !IsWordStart(line[j]) && !line[j].isDigit() && line[j] != u'"' && line[j] != u'\'' && line[j] != u'/')
            ++j;
        add(i, j - i, TSyntax::Plain);
        i = j;
    }
    return spans;
}

TCodeModel::TCodeModel(QObject* parent) : QAbstractListModel(parent) {}

// The lists are compared by pointer and order: the same files again leave rows, marks and the
// view's state alone. Otherwise everything is rebuilt within a model reset, which also drops all
// marks.
void TCodeModel::ShowFiles(const std::vector<const uCodeMarks::TEmbeddedFile*>& files) {
    if (files == FFiles) return;
    beginResetModel();
    FFiles = files;
    FRows.clear();
    FFirstRow.clear();
    FMarked.clear();
    FLongest = 0;
    for (const uCodeMarks::TEmbeddedFile* file : FFiles) {
        FFirstRow.push_back(static_cast<int>(FRows.size()));
        FRows.push_back({file, 0, QString::fromUtf8(uScenarioSources::BaseName(file->Path)), {}, {}});
        // Starts afresh for each file, so a comment left open in one does not colour the next.
        bool inComment = false;
        std::uint32_t number = 0;
        for (const std::string_view line : uCodeMarks::Lines(*file)) {
            TRow row{file, ++number, QString::fromUtf8(line), {}, {}};
            row.Spans = Highlight(row.Text, inComment);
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

// FMarked is sorted, so a thread marked on several rows is found on the topmost. Only marked rows
// are searched, not the whole text.
int TCodeModel::RowOfThread(const QString& thread) const {
    const std::u16string name = thread.toStdU16String();
    for (const int row : FMarked)
        for (const uCodeMarks::TMark& mark : FRows[static_cast<std::size_t>(row)].Marks)
            if (mark.Thread == name) return row;
    return -1;
}

// Compares the new marks with those shown and signals only the rows that differ. With rows 5 and 9
// marked before and 9 and 12 now, 5 is cleared, 12 is filled, and 9 is signalled only if its own
// marks changed.
void TCodeModel::ShowMarks(const std::vector<uCodeMarks::TMarkedLine>& lines) {
    std::vector<int> marked;
    for (const uCodeMarks::TMarkedLine& line : lines) {
        const int row = RowOf(line.File, line.Line);
        if (row >= 0) marked.push_back(row);
    }
    // Rows that had marks and have none now, or other ones, change.
    std::vector<int> changed;
    // Runs parallel to FMarked: keep[i] tells whether the row FMarked[i] is named again. FMarked
    // must therefore stay as it was until the clearing loop below is done.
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
    // Several entries may name the same row; FMarked keeps it once.
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    FMarked = std::move(marked);
    std::sort(changed.begin(), changed.end());
    // Signalled last, once rows and FMarked agree, so a slot that asks the model back sees the new
    // state. The rows need not be adjacent, hence one signal for each.
    for (const int row : changed) emit dataChanged(index(row), index(row));
}

int TCodeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TCodeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    const TRow& row = FRows[static_cast<std::size_t>(index.row())];
    if (row.Line == 0) return role == Qt::DisplayRole ? row.Text : QStringLiteral("File %1").arg(row.Text);
    QString text;
    if (role == Qt::DisplayRole) {
        text = QStringLiteral("%1: %2").arg(row.Line).arg(row.Text);
    } else {
        text = QStringLiteral("line %1: %2").arg(row.Line).arg(row.Text.trimmed());
    }
    if (!row.Marks.empty()) {
        QStringList marks;
        for (const uCodeMarks::TMark& mark : row.Marks)
            marks << QString::fromStdU16String(mark.Thread) + QLatin1Char(' ') + QString::fromStdU16String(uWords::StateWord(mark.State));
        text += (role == Qt::DisplayRole ? QStringLiteral("  <- ") : QStringLiteral(" \u2014 ")) + marks.join(QStringLiteral(", "));
    }
    return text;
}

}  // namespace uCodeModel
