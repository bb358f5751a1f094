// TTimelineLegend: the strip above the timeline that says what its colours
// and marks mean: a swatch for each state, in the legend's order and with the
// state's word (present/Legend.h, present/Words.h), then the log line's tick,
// the wake-up's arrow and the fill's line, each drawn as the timeline draws
// it, and "held": a running thread while time is held (HeldBrush, which the
// picture fills such a stretch with). A screen reader finds it as "Legend", described by the same words in
// the same order. Fixed once made. Main thread only.
#pragma once

#include <QBrush>
#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace uTimelineLegend {

// A running thread's lane while time is held: the running colour hatched over
// a pale ground, so a held stretch never reads as running.
const QBrush& HeldBrush();

class TTimelineLegend final : public QWidget {
public:
    explicit TTimelineLegend(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // An entry: a swatch (or a mark) and its word.
    struct TKey {
        QString Word;
        QColor Color;
        enum class TMark { Swatch, Tick, Arrow, Line, Held } Mark;
    };
    std::vector<TKey> FKeys;
};

}  // namespace uTimelineLegend
