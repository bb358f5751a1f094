/*
 * Draws the timeline's key as a single row of marks, each followed by its word. The constructor
 * gathers the entries into one list, from the shared state and mark tables plus one for held time,
 * and the size hint and the painting both walk that list, so their spacing has to agree.
 */
#include "app/monitors/timeline/uTimelineLegend.h"

#include <QPainter>
#include <QPixmap>

#include "app/monitors/shared/uStatePalette.h"
#include "present/Legend.h"
#include "present/Words.h"

namespace uTimelineLegend {

namespace {

// The widest marks span 14 pixels, which leaves 4 before the word.
constexpr int kMarkWidth = 18;  // a swatch or a mark, and the gap before its word
constexpr int kGap = 10;        // after a word

}  // namespace

// The tile is made on the first call and then kept; a QPixmap needs the GUI application to exist,
// so don't call this earlier.
const QBrush& HeldBrush() {
    static const QBrush brush = [] {
        QPixmap tile(8, 8);
        tile.fill(QColor(0xe6, 0xef, 0xe6));
        QPainter p(&tile);
        p.setPen(QPen(uStatePalette::StateColor(uObservation::TState::Running), 1.5));
        // Running corner to corner lets neighbouring tiles join into unbroken diagonal stripes.
        p.drawLine(0, 8, 8, 0);
        // Painting must end before the tile is copied into the brush.
        p.end();
        return QBrush(tile);
    }();
    return brush;
}

TTimelineLegend::TTimelineLegend(QWidget* parent) : QWidget(parent) {
    for (const uObservation::TState state : uLegend::kStates)
        FKeys.push_back({QString::fromUtf16(uWords::StateWord(state)), uStatePalette::StateColor(state), TKey::TMark::Swatch});
    // Any mark that is neither a tick nor an arrow becomes a line.
    for (const uLegend::TMarkEntry& mark : uLegend::Marks())
        FKeys.push_back({QString::fromUtf16(mark.Word), uStatePalette::ToColor(mark.Colour),
                         mark.Mark == uLegend::TMark::Tick    ? TKey::TMark::Tick
                         : mark.Mark == uLegend::TMark::Arrow ? TKey::TMark::Arrow
                                                              : TKey::TMark::Line});
    // The colour stays invalid because paintEvent fills this entry with HeldBrush instead.
    FKeys.push_back({QStringLiteral("held"), QColor(), TKey::TMark::Held});
    QString words;
    for (const TKey& key : FKeys) words += (words.isEmpty() ? QStringLiteral("") : QStringLiteral(", ")) + key.Word;
    setAccessibleName(QStringLiteral("Legend"));
    setAccessibleDescription(QStringLiteral("Lane colours and marks: ") + words);
    setMinimumHeight(fontMetrics().height() + 6);
}

// A word 30 pixels wide takes 18 + 30 + 10 = 58; the last gap also covers the 2 pixels paintEvent
// starts in from the left.
QSize TTimelineLegend::sizeHint() const {
    int width = 0;
    for (const TKey& key : FKeys) width += kMarkWidth + fontMetrics().horizontalAdvance(key.Word) + kGap;
    return {width, fontMetrics().height() + 6};
}

void TTimelineLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 2;
    const int mid = height() / 2;
    for (const TKey& key : FKeys) {
        switch (key.Mark) {
            case TKey::TMark::Swatch: p.fillRect(QRect(x, mid - 5, 14, 10), key.Color); break;
            case TKey::TMark::Held: p.fillRect(QRect(x, mid - 5, 14, 10), HeldBrush()); break;
            case TKey::TMark::Tick: p.fillRect(QRect(x + 6, mid - 6, 2, 12), key.Color); break;
            case TKey::TMark::Arrow:
                p.setPen(QPen(key.Color, 1.5));
                p.drawLine(x, mid + 4, x + 12, mid - 4);
                p.drawLine(x + 12, mid - 4, x + 7, mid - 4);
                p.drawLine(x + 12, mid - 4, x + 11, mid + 1);
                break;
            case TKey::TMark::Line:
                p.setPen(QPen(key.Color, 2));
                p.drawPolyline(
                    QPolygon({QPoint(x, mid + 4), QPoint(x + 5, mid + 4), QPoint(x + 5, mid - 3), QPoint(x + 14, mid - 3)}));
                break;
        }
        x += kMarkWidth;
        // Arrow and Line leave their own pen set, so the text colour is restored for each word.
        p.setPen(palette().color(QPalette::WindowText));
        const int w = fontMetrics().horizontalAdvance(key.Word);
        p.drawText(QRect(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, key.Word);
        x += w + kGap;
    }
}

}  // namespace uTimelineLegend
