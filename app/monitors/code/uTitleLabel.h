// TTitleLabel: a one-line title that never widens its pane. It asks for no
// width of its own (an ignored horizontal size policy, a minimum of a few
// characters) and, when the pane is narrower than its text, draws the text
// cut as a run's title is cut (present/TitleElide.h: the run's kind and
// number whole, what tells it apart losing its middle). text() and what a
// screen reader reads stay whole; the tooltip gives the whole text when cut.
// Main thread only.
#pragma once

#include <QLabel>

namespace uTitleLabel {

class TTitleLabel final : public QLabel {
public:
    explicit TTitleLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The text as drawn at the label's present width.
    QString Shown() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace uTitleLabel
