/*
 * Draws a one-line title cut to the width the label has, and asks the layout for the same small
 * width whatever the title is. Each paint works out the cut afresh through Shown(), so no cut text
 * is stored that could go stale.
 */
#include "app/monitors/code/uTitleLabel.h"

#include <QPainter>
#include <QStyle>

#include "present/TitleElide.h"

namespace uTitleLabel {

TTitleLabel::TTitleLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QSize TTitleLabel::minimumSizeHint() const {
    const QSize least = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("Worker")) + 2 * margin(), least.height()};
}

QSize TTitleLabel::sizeHint() const { return {minimumSizeHint().width(), QLabel::sizeHint().height()}; }

QString TTitleLabel::Shown() const {
    // The same width that paintEvent() draws into; the two must agree, or the cut text would not
    // fit.
    const int width = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    return QString::fromStdU16String(uTitleElide::Elide(text().toStdU16String(), width, [&metrics](const Platform::String& t) {
        return metrics.horizontalAdvance(QString::fromStdU16String(t));
    }));
}

void TTitleLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QString shown = Shown();
    // An empty tooltip means the text fits whole, so a title that has room again loses its tooltip
    // at the next paint.
    setToolTip(shown == text() ? QString() : text());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect().adjusted(margin(), margin(), -margin(), -margin()), static_cast<int>(alignment()), shown);
}

}  // namespace uTitleLabel
