#include "app/monitors/uTimelineView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/monitors/StatePalette.h"
#include "present/SnapshotText.h"
#include "present/Words.h"

namespace uTimelineView {

using uTimelineModel::kOpen;
using uTimelineModel::TTimelineModel;

namespace {

constexpr int kGutter = 150;   // lane names
constexpr int kAxis = 20;      // the time axis
constexpr int kRow = 18;       // a lane's or a run's row
constexpr int kSlack = 4;      // pixels around a tick or an arrow's end that hover finds it
constexpr double kDefaultSpanNs = 12e9;  // the picture spans 12 s until zoomed
constexpr double kFinestNsPerPx = 1e3;   // 1 µs a pixel
constexpr double kCoarsestNsPerPx = 2e9; // 2 s a pixel

// A legend entry: a swatch (or a mark) and its word.
struct TKey {
    QString Word;
    QColor Color;
    enum class TMark { Swatch, Tick, Arrow, Line } Mark;
};

class TLegend final : public QWidget {
public:
    explicit TLegend(QWidget* parent) : QWidget(parent) {
        for (const uObservation::TState state : uLegend::kStates)
            FKeys.push_back({QString::fromUtf16(uWords::StateWord(state)), StatePalette::StateColor(state),
                             TKey::TMark::Swatch});
        for (const uLegend::TMarkEntry& mark : uLegend::Marks())
            FKeys.push_back({QString::fromUtf16(mark.Word), StatePalette::ToColor(mark.Colour),
                             mark.Mark == uLegend::TMark::Tick    ? TKey::TMark::Tick
                             : mark.Mark == uLegend::TMark::Arrow ? TKey::TMark::Arrow
                                                                  : TKey::TMark::Line});
        QString words;
        for (const TKey& key : FKeys) words += (words.isEmpty() ? QStringLiteral("") : QStringLiteral(", ")) + key.Word;
        setAccessibleName(QStringLiteral("Legend"));
        setAccessibleDescription(QStringLiteral("Lane colours and marks: ") + words);
        setMinimumHeight(fontMetrics().height() + 6);
    }

    QSize sizeHint() const override {
        int width = 0;
        for (const TKey& key : FKeys) width += 18 + fontMetrics().horizontalAdvance(key.Word) + 10;
        return {width, fontMetrics().height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int x = 2;
        const int mid = height() / 2;
        for (const TKey& key : FKeys) {
            switch (key.Mark) {
                case TKey::TMark::Swatch: p.fillRect(QRect(x, mid - 5, 14, 10), key.Color); break;
                case TKey::TMark::Tick: p.fillRect(QRect(x + 6, mid - 6, 2, 12), key.Color); break;
                case TKey::TMark::Arrow:
                    p.setPen(QPen(key.Color, 1.5));
                    p.drawLine(x, mid + 4, x + 12, mid - 4);
                    p.drawLine(x + 12, mid - 4, x + 7, mid - 4);
                    p.drawLine(x + 12, mid - 4, x + 11, mid + 1);
                    break;
                case TKey::TMark::Line:
                    p.setPen(QPen(key.Color, 2));
                    p.drawPolyline(QPolygon({QPoint(x, mid + 4), QPoint(x + 5, mid + 4), QPoint(x + 5, mid - 3),
                                             QPoint(x + 14, mid - 3)}));
                    break;
            }
            x += 18;
            p.setPen(palette().color(QPalette::WindowText));
            const int w = fontMetrics().horizontalAdvance(key.Word);
            p.drawText(QRect(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, key.Word);
            x += w + 10;
        }
    }

private:
    std::vector<TKey> FKeys;
};

// A step of 1, 2 or 5 times a power of ten nanoseconds, at least `minimum`.
double NiceStep(double minimum) {
    const double power = std::pow(10.0, std::floor(std::log10(std::max(minimum, 1.0))));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= minimum) return m * power;
    return 10 * power;
}

QString AxisLabel(double ns, double step) { return QString::fromStdU16String(uWords::AxisSeconds(ns, step)); }

const QString kCanvasDescription = QStringLiteral(
    "One lane per thread under its run's title, time running left to right, coloured by state; ticks for log "
    "lines, arrows for wake-ups from the notifier to the woken thread, and each run's fill as a line. "
    "The tree's rows say the same in words.");

}  // namespace

// The picture itself.
class TTimelineCanvas final : public QWidget {
public:
    explicit TTimelineCanvas(TTimelineView& view) : QWidget(&view), FView(view) {
        setObjectName(QStringLiteral("timelineCanvas"));
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(kGutter + 120, kAxis + 3 * kRow);
        setAccessibleName(QStringLiteral("Timeline"));
    }

    int FTopRow = 0;  // the first row in sight

    int VisibleRows() const { return std::max(1, (height() - kAxis) / kRow); }
    int PlotWidth() const { return std::max(1, width() - kGutter); }
    std::int64_t LeftTime() const { return FView.FRight - static_cast<std::int64_t>(PlotWidth() * FView.FNsPerPx); }
    double X(std::int64_t ns) const {
        return kGutter + static_cast<double>(ns - LeftTime()) / FView.FNsPerPx;
    }
    std::int64_t TimeAt(int x) const { return LeftTime() + static_cast<std::int64_t>((x - kGutter) * FView.FNsPerPx); }
    int RowAt(int y) const { return y < kAxis ? -1 : FTopRow + (y - kAxis) / kRow; }
    int Y(int row) const { return kAxis + (row - FTopRow) * kRow; }

protected:
    void paintEvent(QPaintEvent*) override;

    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int row = RowAt(help->pos().y());
            QString text;
            if (help->pos().x() >= kGutter && row >= 0)
                text = FView.FModel.HoverText(row, TimeAt(help->pos().x()),
                                              static_cast<std::int64_t>(kSlack * FView.FNsPerPx));
            else if (row >= 0 && row < static_cast<int>(FView.FModel.Rows().size()))
                text = FView.FModel.HoverText(row, FView.FModel.Now(), 0);
            if (text.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(e);
    }

    void wheelEvent(QWheelEvent* e) override {
        const QPoint delta = e->angleDelta();
        if (e->modifiers() & Qt::ControlModifier) {
            FView.ZoomBy(std::pow(1.25, -delta.y() / 120.0), static_cast<int>(e->position().x()));
        } else if ((e->modifiers() & Qt::ShiftModifier) || delta.x() != 0) {
            FView.PanBy(-(delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * PlotWidth() / 8.0);
        } else {
            FView.ScrollRows(-delta.y() / 120 * 3);
        }
        e->accept();
    }

    void mousePressEvent(QMouseEvent* e) override {
        // A lane's name selects its thread; anywhere else a press starts a drag.
        if (e->position().x() < kGutter) {
            const int r = RowAt(static_cast<int>(e->position().y()));
            const auto& rows = FView.FModel.Rows();
            if (r >= 0 && r < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(r)].Lane >= 0) {
                const auto& row = rows[static_cast<std::size_t>(r)];
                const int run = TTimelineView::RunNumber(FView.FModel.Groups()[row.Group].Title);
                const QString name = FView.FModel.Lanes()[static_cast<std::size_t>(row.Lane)].Name;
                if (run != 0) {
                    FView.FSelectedRun = run;
                    FView.FSelectedThread = name;
                    update();
                    emit FView.ThreadSelected(run, name);
                }
                return;
            }
        }
        FDragFrom = e->position().toPoint();
        FDragRows = 0;
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const QPoint at = e->position().toPoint();
        FView.PanBy(at.x() - FDragFrom.x());
        FDragRows += at.y() - FDragFrom.y();
        if (std::abs(FDragRows) >= kRow) {
            FView.ScrollRows(-FDragRows / kRow);
            FDragRows %= kRow;
        }
        FDragFrom = at;
    }
    void mouseReleaseEvent(QMouseEvent*) override { unsetCursor(); }

    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_End: FView.Follow(); break;
            case Qt::Key_Home:
                FView.SetFollowing(false);
                FView.FRight = FView.FModel.Start() + static_cast<std::int64_t>(PlotWidth() * FView.FNsPerPx);
                update();
                break;
            case Qt::Key_Left: FView.PanBy(PlotWidth() / 8.0); break;
            case Qt::Key_Right: FView.PanBy(-PlotWidth() / 8.0); break;
            case Qt::Key_Plus:
            case Qt::Key_Equal: FView.ZoomBy(1 / 1.5, kGutter + PlotWidth() / 2); break;
            case Qt::Key_Minus: FView.ZoomBy(1.5, kGutter + PlotWidth() / 2); break;
            case Qt::Key_Up: FView.ScrollRows(-1); break;
            case Qt::Key_Down: FView.ScrollRows(1); break;
            case Qt::Key_PageUp: FView.ScrollRows(-VisibleRows()); break;
            case Qt::Key_PageDown: FView.ScrollRows(VisibleRows()); break;
            default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (FView.FNsPerPx <= 0) FView.FNsPerPx = kDefaultSpanNs / PlotWidth();
        FView.SyncScrollBar();
    }

private:
    void PaintLane(QPainter& p, const uTimelineModel::TLane& lane, int y, std::int64_t t0, std::int64_t t1);
    void PaintFill(QPainter& p, const uTimelineModel::TGroup& group, int y, std::int64_t t0, std::int64_t t1);
    void PaintArrows(QPainter& p, std::int64_t t0, std::int64_t t1);
    void PaintAxis(QPainter& p, std::int64_t t0, std::int64_t t1);

    TTimelineView& FView;
    QPoint FDragFrom;
    int FDragRows = 0;
};

void TTimelineCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const TTimelineModel& model = FView.FModel;
    const std::int64_t t0 = LeftTime(), t1 = FView.FRight;

    // Before the history starts (start-up, or where older events went): shaded.
    const double startX = X(model.Start());
    if (startX > kGutter) {
        const QRectF before(kGutter, kAxis, std::min<double>(startX, width()) - kGutter, height() - kAxis);
        p.fillRect(before, QColor(0, 0, 0, 18));
        if (model.Start() > 0 && startX < width()) {
            p.setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DashLine));
            p.drawLine(QPointF(startX, kAxis), QPointF(startX, height()));
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(QRectF(startX + 4, height() - 18, 400, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("history starts here; older events were dropped"));
        }
    }

    const auto& rows = model.Rows();
    const int last = std::min<int>(static_cast<int>(rows.size()), FTopRow + VisibleRows() + 1);
    QFont bold = font();
    bold.setBold(true);
    for (int r = FTopRow; r < last; ++r) {
        const uTimelineModel::TRow& row = rows[static_cast<std::size_t>(r)];
        const int y = Y(r);
        if (row.Lane < 0) {
            const auto& group = model.Groups()[row.Group];
            p.fillRect(QRect(0, y, width(), kRow), pal.color(QPalette::AlternateBase));
            p.setPen(QPen(pal.color(QPalette::Mid), 0));
            p.drawLine(0, y, width(), y);
            PaintFill(p, group, y, t0, t1);
            p.setFont(bold);
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRect(4, y, kGutter - 8, kRow), Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(group.Title, Qt::ElideRight, kGutter - 8));
            p.setFont(font());
        } else {
            const auto& lane = model.Lanes()[static_cast<std::size_t>(row.Lane)];
            PaintLane(p, lane, y, t0, t1);
            const bool selected = FView.FSelectedRun != 0 && lane.Name == FView.FSelectedThread &&
                                  TTimelineView::RunNumber(model.Groups()[row.Group].Title) == FView.FSelectedRun;
            if (selected) p.fillRect(QRect(0, y, kGutter - 1, kRow), pal.color(QPalette::Highlight));
            p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            p.drawText(QRect(14, y, kGutter - 18, kRow), Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(lane.Name, Qt::ElideRight, kGutter - 18));
        }
    }
    p.setClipRect(QRect(kGutter, kAxis, width() - kGutter, height() - kAxis));
    PaintArrows(p, t0, t1);
    p.setClipping(false);

    // The present.
    const double nowX = X(model.Now());
    if (nowX >= kGutter && nowX <= width()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1));
        p.drawLine(QPointF(nowX, kAxis), QPointF(nowX, height()));
    }
    PaintAxis(p, t0, t1);
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(kGutter - 1, 0, kGutter - 1, height());
    if (rows.empty()) {
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(rect().adjusted(kGutter, kAxis, 0, 0), Qt::AlignCenter,
                   QStringLiteral("Start a run: its threads appear here as lanes over time."));
    }
}

void TTimelineCanvas::PaintLane(QPainter& p, const uTimelineModel::TLane& lane, int y, std::int64_t t0,
                                std::int64_t t1) {
    const std::int64_t now = FView.FModel.Now();
    // The first slice that ends after t0.
    auto s = std::lower_bound(lane.Slices.begin(), lane.Slices.end(), t0, [now](const auto& slice, std::int64_t t) {
        return (slice.End == kOpen ? now : slice.End) < t;
    });
    int drawnTo = kGutter - 1;  // the last pixel column painted: slices thinner than a pixel share one
    for (; s != lane.Slices.end() && s->Start <= t1; ++s) {
        const double x0 = std::max<double>(X(s->Start), kGutter);
        const double x1 = std::min<double>(X(s->End == kOpen ? now : s->End), width());
        int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
        if (right <= drawnTo) continue;
        left = std::max(left, drawnTo + 1);
        if (right <= left) right = left + 1;
        p.fillRect(QRect(left, y + 2, right - left, kRow - 4), StatePalette::StateColor(s->State));
        drawnTo = right - 1;
    }
    // Ticks for log lines, at the lane's top edge.
    auto t = std::lower_bound(lane.Ticks.begin(), lane.Ticks.end(), t0,
                              [](const auto& tick, std::int64_t at) { return tick.Time < at; });
    int lastTick = -1;
    for (; t != lane.Ticks.end() && t->Time <= t1; ++t) {
        const int x = static_cast<int>(X(t->Time));
        if (x == lastTick) continue;
        p.fillRect(QRect(x, y, 2, 7), StatePalette::LogTickColor());
        lastTick = x;
    }
}

void TTimelineCanvas::PaintFill(QPainter& p, const uTimelineModel::TGroup& group, int y, std::int64_t t0,
                                std::int64_t t1) {
    if (group.Fill.empty()) return;
    const int most = group.Capacity > 0 ? group.Capacity : std::max(1, group.MostFill);
    const auto level = [&](std::int32_t count) { return y + kRow - 3 - (kRow - 6) * std::min(count, most) / most; };
    auto s = std::upper_bound(group.Fill.begin(), group.Fill.end(), t0,
                              [](std::int64_t t, const auto& step) { return t < step.Time; });
    if (s != group.Fill.begin()) --s;
    QPolygonF line;
    int lastX = -1;
    for (; s != group.Fill.end() && s->Time <= t1; ++s) {
        const double x = std::max<double>(X(s->Time), kGutter);
        const int yl = level(s->Count);
        if (static_cast<int>(x) == lastX && !line.isEmpty()) {
            line.back().setY(yl);  // steps closer than a pixel: the last one shows
            continue;
        }
        if (!line.isEmpty()) line << QPointF(x, line.back().y());
        line << QPointF(x, yl);
        lastX = static_cast<int>(x);
    }
    if (line.isEmpty()) return;
    line << QPointF(std::min<double>(X(FView.FModel.Now()), width()), line.back().y());
    p.setPen(QPen(StatePalette::FillColor(), 2));
    p.drawPolyline(line);
    // The fill now, in words, at the row's right end.
    const std::int32_t count = group.Fill.back().Count;
    const QString now = group.Capacity > 0 ? QString::number(count) + u'/' + QString::number(group.Capacity)
                                           : QString::number(count);
    const QString label = group.ObjectKind + u' ' + now;
    const int w = fontMetrics().horizontalAdvance(label) + 8;
    const QRect box(width() - w - 2, y + 1, w, kRow - 2);
    p.fillRect(box, palette().color(QPalette::AlternateBase));
    p.setPen(StatePalette::FillColor());
    p.drawText(box, Qt::AlignCenter, label);
}

void TTimelineCanvas::PaintArrows(QPainter& p, std::int64_t t0, std::int64_t t1) {
    const TTimelineModel& model = FView.FModel;
    const auto& arrows = model.Arrows();
    // Arrows arrive within moments of leaving; look a little before t0 for those crossing into sight.
    auto a = std::lower_bound(arrows.begin(), arrows.end(), t0 - static_cast<std::int64_t>(20 * FView.FNsPerPx),
                              [](const auto& arrow, std::int64_t at) { return arrow.Time < at; });
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(StatePalette::WakeColor(), 1.2));
    p.setBrush(StatePalette::WakeColor());
    const int top = FTopRow, bottom = FTopRow + VisibleRows();
    double lastX = -1e9;
    int lastTo = -1;
    for (; a != arrows.end() && a->Time <= t1; ++a) {
        const int from = model.RowOfThread(a->From), to = model.RowOfThread(a->To);
        if (from < 0 || to < 0 || (std::max(from, to) < top) || (std::min(from, to) > bottom)) continue;
        const double x0 = X(a->Time);
        const double x1 = a->Arrives == kOpen ? x0 : std::max(x0, X(a->Arrives));
        if (std::abs(x0 - lastX) < 0.5 && to == lastTo) continue;  // the same pixel, the same lane
        lastX = x0;
        lastTo = to;
        const QPointF start(x0, Y(from) + kRow / 2.0), end(x1, Y(to) + kRow / 2.0);
        p.drawLine(start, end);
        // The head, pointing along the line at the woken lane.
        const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
        const QPointF back1 = end - QPointF(std::cos(angle - 0.45) * 6, std::sin(angle - 0.45) * 6);
        const QPointF back2 = end - QPointF(std::cos(angle + 0.45) * 6, std::sin(angle + 0.45) * 6);
        p.drawPolygon(QPolygonF({end, back1, back2}));
        p.drawEllipse(start, 1.8, 1.8);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
}

void TTimelineCanvas::PaintAxis(QPainter& p, std::int64_t t0, std::int64_t t1) {
    const QPalette& pal = palette();
    p.fillRect(QRect(0, 0, width(), kAxis), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, kAxis - 1, width(), kAxis - 1);
    const double step = NiceStep(90 * FView.FNsPerPx);
    p.setPen(pal.color(QPalette::WindowText));
    for (double t = std::ceil(static_cast<double>(t0) / step) * step; t <= static_cast<double>(t1); t += step) {
        const double x = X(static_cast<std::int64_t>(t));
        if (x < kGutter) continue;
        p.drawLine(QPointF(x, kAxis - 5), QPointF(x, kAxis - 1));
        p.drawText(QRectF(x + 3, 0, 90, kAxis - 2), Qt::AlignLeft | Qt::AlignVCenter, AxisLabel(t, step));
    }
    p.drawText(QRect(4, 0, kGutter - 8, kAxis), Qt::AlignLeft | Qt::AlignVCenter,
               FView.FFrozen ? QStringLiteral("held still") : FView.FFollowing ? QStringLiteral("following")
                                                                              : QString());
}

TTimelineView::TTimelineView(QWidget* parent)
    : QWidget(parent),
      btnFollow(new QToolButton(this)),
      FCanvas(new TTimelineCanvas(*this)),
      FRowsBar(new QScrollBar(Qt::Vertical, this)),
      FBar(new QHBoxLayout) {
    setObjectName(QStringLiteral("timeline"));
    setAccessibleName(QStringLiteral("Timeline pane"));
    setAccessibleDescription(QStringLiteral("The runs over time: a legend, Follow, Save trace and the timeline itself"));
    FCanvas->setAccessibleDescription(kCanvasDescription);

    btnFollow->setObjectName(QStringLiteral("btnFollow"));
    btnFollow->setText(QStringLiteral("Follow"));
    btnFollow->setCheckable(true);
    btnFollow->setChecked(true);
    btnFollow->setToolTip(QStringLiteral("Follow the present (End)"));
    btnFollow->setAccessibleDescription(QStringLiteral("Returns the timeline to the present and keeps it there"));
    connect(btnFollow, &QToolButton::clicked, this, [this] { Follow(); });

    auto* legend = new TLegend(this);
    FBar->setContentsMargins(4, 2, 4, 2);
    FBar->addWidget(legend);
    FBar->addStretch(1);
    FBar->addWidget(btnFollow);

    FRowsBar->setAccessibleName(QStringLiteral("Timeline, vertical"));
    connect(FRowsBar, &QScrollBar::valueChanged, this, [this](int value) {
        FCanvas->FTopRow = value;
        FCanvas->update();
    });

    auto* picture = new QHBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    picture->addWidget(FCanvas, 1);
    picture->addWidget(FRowsBar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(FBar);
    layout->addLayout(picture, 1);
}

TTimelineView::~TTimelineView() = default;

QWidget* TTimelineView::Canvas() const noexcept { return FCanvas; }

void TTimelineView::AddTool(QAction* action) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    FBar->addWidget(button);
}

void TTimelineView::Refresh() {
    if (!FFrozen) FModel.Update();
    if (FNsPerPx <= 0) FNsPerPx = kDefaultSpanNs / FCanvas->PlotWidth();
    if (FFollowing) FRight = PresentRight();
    SyncScrollBar();
    const QString summary = FModel.Summary();
    if (summary != FDescribed) {
        FDescribed = summary;
        FCanvas->setAccessibleDescription(kCanvasDescription + u' ' + summary + u'.');
    }
    FCanvas->update();
}

int TTimelineView::RunNumber(const QString& title) { return title.section(QLatin1Char(' '), -1).toInt(); }

QRect TTimelineView::LaneNameRect(int run, const QString& thread) const {
    const auto& rows = FModel.Rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Lane < 0 || FModel.Lanes()[static_cast<std::size_t>(rows[r].Lane)].Name != thread ||
            RunNumber(FModel.Groups()[rows[r].Group].Title) != run)
            continue;
        const int y = kAxis + (static_cast<int>(r) - FCanvas->FTopRow) * kRow;
        if (y < kAxis || y + kRow > FCanvas->height()) return {};
        return QRect(0, y, kGutter, kRow);
    }
    return {};
}

void TTimelineView::SelectThread(int run, const QString& thread) {
    if (run == FSelectedRun && thread == FSelectedThread) return;
    FSelectedRun = run;
    FSelectedThread = thread;
    const auto& rows = FModel.Rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Lane < 0) continue;
        if (FModel.Lanes()[static_cast<std::size_t>(rows[r].Lane)].Name == thread &&
            RunNumber(FModel.Groups()[rows[r].Group].Title) == run) {
            const int row = static_cast<int>(r);
            const int seen = std::max(1, (FCanvas->height() - kAxis) / kRow);
            if (row < FCanvas->FTopRow || row >= FCanvas->FTopRow + seen)
                FRowsBar->setValue(std::max(0, row - 2));  // into sight, a little below the top
            break;
        }
    }
    FCanvas->update();
}

void TTimelineView::SetFrozen(bool frozen) {
    if (FFrozen == frozen) return;
    FFrozen = frozen;
    Refresh();
}

void TTimelineView::Follow() {
    SetFollowing(true);
    FRight = PresentRight();
    FCanvas->update();
}

// The present at the right edge, or start-up at the left edge while the
// program is younger than the picture is wide.
std::int64_t TTimelineView::PresentRight() const {
    return std::max(FModel.Now(), static_cast<std::int64_t>(FCanvas->PlotWidth() * FNsPerPx));
}

void TTimelineView::SetFollowing(bool following) {
    FFollowing = following;
    btnFollow->setChecked(following);
}

void TTimelineView::PanBy(double pixels) {
    if (pixels == 0) return;
    SetFollowing(false);
    FRight -= static_cast<std::int64_t>(pixels * FNsPerPx);
    FCanvas->update();
}

void TTimelineView::ZoomBy(double factor, int atX) {
    const double next = std::clamp(FNsPerPx * factor, kFinestNsPerPx, kCoarsestNsPerPx);
    if (FFollowing) {
        FNsPerPx = next;  // the present stays at the right edge
        FRight = PresentRight();
    } else {
        const std::int64_t anchor = FCanvas->TimeAt(atX);
        FNsPerPx = next;
        FRight = anchor + static_cast<std::int64_t>((kGutter + FCanvas->PlotWidth() - atX) * FNsPerPx);
    }
    FCanvas->update();
}

void TTimelineView::ScrollRows(int rows) { FRowsBar->setValue(FRowsBar->value() + rows); }

void TTimelineView::SyncScrollBar() {
    const int rows = static_cast<int>(FModel.Rows().size());
    const int visible = FCanvas->VisibleRows();
    FRowsBar->setRange(0, std::max(0, rows - visible));
    FRowsBar->setPageStep(visible);
    FRowsBar->setVisible(rows > visible);
}

}  // namespace uTimelineView
