#include "app/monitors/timeline/uTimelineCanvas.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/monitors/shared/uStatePalette.h"
#include "app/monitors/timeline/uTimelineLegend.h"
#include "present/Keys.h"
#include "present/TimelineAxis.h"
#include "present/TitleElide.h"
#include "present/Words.h"

namespace uTimelineCanvas {

using uTimelineModel::kOpen;
using uTimelineModel::TTimelineModel;

namespace {

constexpr int kMinGutter = 150;  // lane names, at least
constexpr double kMargin = 0.04;  // of the width, after the present while following
constexpr std::int64_t kLeastFitNs = 1'000'000'000;  // a fitted picture spans at least 1 s
constexpr int kAxis = 20;      // the time axis
constexpr int kRow = 18;       // a lane's or a run's row
constexpr int kSlack = 4;      // pixels around a tick or an arrow's end that hover finds it
constexpr int kLabelWidth = 90;          // an axis label's box: ticks stand at least this far apart
constexpr double kDefaultSpanNs = 12e9;  // the picture spans 12 s until zoomed
constexpr double kFinestNsPerPx = 1e3;   // 1 µs a pixel
constexpr double kCoarsestNsPerPx = 2e9; // 2 s a pixel
constexpr double kZoomStep = 1.5;        // a zoom key's factor
constexpr double kBundlePx = 4;          // wake-ups between two lanes closer than this are one bundle
constexpr int kLeastStepPx = 24;         // a step framed while held is at least this wide

// The timeline's keys from the key table, by the key Qt reports for them.
// Built once: the table is fixed. Only the key is matched, never the
// modifiers, so "+" counts whether it is typed with Shift (as on a US
// layout), without it, or on the keypad.
const std::unordered_map<int, uKeys::TAction>& TimelineKeys() {
    static const std::unordered_map<int, uKeys::TAction> keys = [] {
        std::unordered_map<int, uKeys::TAction> byKey;
        for (const uKeys::TBinding& binding : uKeys::Bindings())
            if (binding.Where == uKeys::TWhere::Timeline)
                byKey.emplace(QKeySequence::fromString(QString::fromLatin1(binding.Key), QKeySequence::PortableText)[0].key(),
                              binding.Action);
        return byKey;
    }();
    return keys;
}

}  // namespace

TTimelineCanvas::TTimelineCanvas(const TTimelineModel& model, QWidget* parent) : QWidget(parent), FModel(model) {
    setObjectName(QStringLiteral("timelineCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kMinGutter + 120, kAxis + 3 * kRow);
    setAccessibleName(QStringLiteral("Timeline"));
}

// --- Geometry ----------------------------------------------------------------------------

int TTimelineCanvas::RowsInSight() const { return std::max(1, (height() - kAxis) / kRow); }
int TTimelineCanvas::LastFirstRow() const { return std::max(0, static_cast<int>(FModel.Rows().size()) - RowsInSight()); }
int TTimelineCanvas::PlotWidth() const { return std::max(1, width() - FGutter); }
std::int64_t TTimelineCanvas::LeftTime() const { return FRight - static_cast<std::int64_t>(PlotWidth() * FNsPerPx); }
double TTimelineCanvas::X(std::int64_t ns) const { return FGutter + (Pos(ns) - static_cast<double>(LeftTime())) / FNsPerPx; }
double TTimelineCanvas::PosAt(int x) const { return static_cast<double>(LeftTime()) + (x - FGutter) * FNsPerPx; }
std::int64_t TTimelineCanvas::TimeAt(int x) const { return Axis().TimeAt(PosAt(x)); }
int TTimelineCanvas::RowAt(int y) const { return y < kAxis ? -1 : FFirstRow + (y - kAxis) / kRow; }

int TTimelineCanvas::RunRowAt(const QPoint& at) const {
    const int r = RowAt(at.y());
    const auto& rows = FModel.Rows();
    if (r < 0 || r >= static_cast<int>(rows.size()) || rows[static_cast<std::size_t>(r)].Lane >= 0) return 0;
    return static_cast<int>(FModel.Groups()[rows[static_cast<std::size_t>(r)].Group].Run);
}
int TTimelineCanvas::Y(int row) const { return kAxis + (row - FFirstRow) * kRow; }

QRect TTimelineCanvas::LaneNameRect(int run, const QString& thread) const {
    const int row = FModel.RowOfLane(static_cast<std::uint32_t>(run), thread);
    if (row < 0) return {};
    const int y = Y(row);
    if (y < kAxis || y + kRow > height()) return {};
    return QRect(0, y, FGutter, kRow);
}

// --- The viewport ------------------------------------------------------------------------

// The present at the right edge, or start-up at the left edge while the
// program is younger than the picture is wide.
std::int64_t TTimelineCanvas::PresentRight() const {
    return std::max(static_cast<std::int64_t>(Pos(FModel.Now())), static_cast<std::int64_t>(PlotWidth() * FNsPerPx));
}

// --- The axis ----------------------------------------------------------------------------

void TTimelineCanvas::MarkHeld(bool held, std::int64_t at) {
    if (held) FSteps.Hold(at);
    else FSteps.Release(at);
    update();
}

void TTimelineCanvas::MarkStep(std::int64_t at, std::uint64_t firstNumber) {
    FSteps.Step(at, firstNumber);
    update();
}

void TTimelineCanvas::MarkTold(std::uint64_t lastNumber) {
    if (FSteps.Held()) FSteps.Told(lastNumber);
}

const uStepAxis::TAxisMap& TTimelineCanvas::Axis() const {
    if (FMapNow != FModel.Now() || FMapVersion != FSteps.Version()) {
        FMap = FSteps.Map(FModel.Now());
        FMapNow = FModel.Now();
        FMapVersion = FSteps.Version();
    }
    return FMap;
}

void TTimelineCanvas::FitSpan() {
    if (FNsPerPx <= 0) FNsPerPx = kDefaultSpanNs / PlotWidth();
}

void TTimelineCanvas::Moved() {
    update();
    emit ViewChanged();
}

void TTimelineCanvas::SetFollowing(bool following) {
    if (FFollowing == following) return;
    FFollowing = following;
    emit FollowingChanged(following);
}

// `from` at the left edge and `to` at the right, less the margin after it.
// Both are history times; the span is the axis's between them.
void TTimelineCanvas::SetSpan(std::int64_t from, std::int64_t to) { SetPositions(Pos(from), Pos(to)); }

void TTimelineCanvas::SetPositions(double left, double right) {
    const double span = std::max(right - left, static_cast<double>(kLeastFitNs));
    FNsPerPx = std::clamp(span / (PlotWidth() * (1 - kMargin)), kFinestNsPerPx, kCoarsestNsPerPx);
    FRight = static_cast<std::int64_t>(left + PlotWidth() * FNsPerPx);
}

int TTimelineCanvas::RowOfGroup(int group) const {
    const auto& rows = FModel.Rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (static_cast<int>(rows[r].Group) == group) return static_cast<int>(r);
    return -1;
}

// Rows `first` to `last` into sight, the first of them at least.
void TTimelineCanvas::BringIntoSight(int first, int last) {
    if (first < 0) return;
    const int least = last - RowsInSight() + 1;
    SetFirstRow(least <= first ? std::clamp(FFirstRow, least, first) : first);
}

// Following: the live runs, from the first of them to begin (but the newest
// at least half the width) to the present, the newest one's lanes in sight (a run selected does not change what is
// followed: an old one would squeeze the live ones into a sliver). While time
// is held, the steps (StepsFrom).
void TTimelineCanvas::FitFollowed() {
    const int group = FModel.NewestLive();
    FFittedSteps = FSteps.Version();
    if (group < 0) {
        // Held, the steps even so: they are what the learner is looking at.
        if (FSteps.Held()) SetPositions(StepsFrom(Pos(FModel.Start())), Pos(FModel.Now()));
        else FRight = PresentRight();
        // Nothing going: the newest run's row (folded, newest first) in sight,
        // so the view does not stay on rows that folding left behind.
        const auto& groups = FModel.Groups();
        int newest = -1;
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (groups[g].Run != 0 && (newest < 0 || groups[g].Run > groups[static_cast<std::size_t>(newest)].Run))
                newest = static_cast<int>(g);
        if (newest >= 0) FollowRows(newest, 0);
        return;
    }
    // From the first live run to begin, but the newest keeps half the width at least.
    const std::int64_t newest = FModel.Groups()[static_cast<std::size_t>(group)].Began;
    std::int64_t began = newest;
    for (const auto& g : FModel.Groups())
        if (g.Run != 0 && g.State == uTimelineModel::TRunState::Live) began = std::min(began, g.Began);
    began = std::max(began, newest - (FModel.Now() - newest));
    SetPositions(StepsFrom(Pos(began)), Pos(FModel.Now()));
    FPlacedOnRun = true;
    FollowRows(group, static_cast<int>(FModel.Groups()[static_cast<std::size_t>(group)].Lanes.size()));
}

// Where a picture that spans from `left` to the present starts: while time is
// held, at most a step's width before the hold, and no more steps than keep
// each one readable; otherwise `left` itself.
double TTimelineCanvas::StepsFrom(double left) const {
    if (!FSteps.Held() || Axis().Held().empty()) return left;
    const double held = Axis().Held().back().From;
    const double most = std::max(4.0, PlotWidth() / static_cast<double>(kLeastStepPx));
    return std::max({left, held - uStepAxis::kStepWidth, Pos(FModel.Now()) - most * uStepAxis::kStepWidth});
}

// The followed run's title and its `lanes` lanes into sight, when it is a new
// one or its rows have moved (runs started, ended or folded around it); left
// alone otherwise, so rows scrolled by the learner stay scrolled.
void TTimelineCanvas::FollowRows(int group, int lanes) {
    const int run = static_cast<int>(FModel.Groups()[static_cast<std::size_t>(group)].Run);
    const int row = RowOfGroup(group);
    if (run == FFollowedRun && row == FFollowedRow) return;
    FFollowedRun = run;
    FFollowedRow = row;
    BringIntoSight(row, row + lanes);
}

// The row under the pointer, by what it shows: its run and its lane's thread
// (-1: the run's own row); Row -1: the pointer is elsewhere.
TTimelineCanvas::TUnder TTimelineCanvas::Under() const {
    const QPoint at = mapFromGlobal(QCursor::pos());
    const int r = rect().contains(at) && isVisible() ? RowAt(at.y()) : -1;
    if (r < 0 || r >= static_cast<int>(FModel.Rows().size())) return {};
    const auto& row = FModel.Rows()[static_cast<std::size_t>(r)];
    return {FModel.Groups()[row.Group].Run,
            row.Lane < 0 ? std::int64_t{-1} : static_cast<std::int64_t>(FModel.Lanes()[static_cast<std::size_t>(row.Lane)].Thread),
            r};
}

// The row that was under the pointer at the last read back under it, when
// runs folded, opened or sorted around it meanwhile; its run's row when its
// lane went with a fold.
void TTimelineCanvas::KeepUnder() {
    if (FUnder.Row < 0 || Under().Row < 0) return;
    int now = FUnder.Thread >= 0 ? FModel.RowOfThread(static_cast<std::uint32_t>(FUnder.Thread)) : -1;
    if (now < 0) {
        const int group = FModel.GroupOfRun(FUnder.Run);
        now = group >= 0 ? RowOfGroup(group) : -1;
    }
    if (now >= 0 && now != FUnder.Row) SetFirstRow(FFirstRow + now - FUnder.Row);
}

void TTimelineCanvas::ModelRead() {
    FitSpan();
    FitGutter();
    // Held still, but for the steps: a step is what the learner asked to see.
    if (FFollowing && (!FFrozen || !FPlacedOnRun || FFittedSteps != FSteps.Version())) FitFollowed();
    SetFirstRow(FFirstRow);  // rows may have gone with older events
    // The selected lane stays in sight when runs fold or sort around it.
    const int selected = FSelectedRun != 0 ? FModel.RowOfLane(static_cast<std::uint32_t>(FSelectedRun), FSelectedThread) : -1;
    if (selected != FSelectedRow && selected >= 0 && !FFrozen) BringIntoSight(selected, selected);
    FSelectedRow = selected;
    KeepUnder();  // last: what the pointer aims at outranks following
    FUnder = Under();
    emit ViewChanged();
}

void TTimelineCanvas::FitGutter() {
    // Titles are measured again only when runs come or go or a fill grows,
    // lanes when lanes come or go: shaping text is what a refresh would
    // otherwise spend most on.
    std::int64_t fills = 0;
    for (const auto& group : FModel.Groups()) fills += group.MostFill;
    if (FModel.Groups().size() != FMeasuredGroups || fills != FMeasuredFills) {
        FMeasuredGroups = FModel.Groups().size();
        FMeasuredFills = fills;
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        FWidestTitle = 0;
        for (const auto& group : FModel.Groups()) {
            // As wide as its label can be: the most it has held, or its capacity.
            const QString label = group.Fill.empty() ? QString()
                                                     : group.ObjectKind + QStringLiteral(" 0") +
                                                           QString::number(std::max(group.MostFill, group.Capacity)) +
                                                           (group.Capacity > 0 ? u'/' + QString::number(group.Capacity) : QString());
            const int labelWidth = label.isEmpty() ? 0 : fontMetrics().horizontalAdvance(label) + 8;
            FWidestTitle = std::max(FWidestTitle, boldMetrics.horizontalAdvance(group.Title) + labelWidth + 12);
        }
    }
    int widest = FWidestTitle;
    if (FModel.Lanes().size() != FMeasuredLanes) {
        FMeasuredLanes = FModel.Lanes().size();
        FWidestLane = 0;
        for (const auto& lane : FModel.Lanes()) FWidestLane = std::max(FWidestLane, fontMetrics().horizontalAdvance(lane.Name) + 22);
    }
    widest = std::max(widest, FWidestLane);
    const int gutter = std::clamp(widest, kMinGutter, std::max(kMinGutter, width() / 3));
    if (gutter == FGutter) return;
    // The time at the right edge stays; the span a pixel covers too.
    FGutter = gutter;
    update();
}

QString TTimelineCanvas::FillLabel(const uTimelineModel::TGroup& group) const {
    if (group.Fill.empty()) return {};
    const std::int32_t count = group.Fill.back().Count;
    return group.ObjectKind + u' ' +
           (group.Capacity > 0 ? QString::number(count) + u'/' + QString::number(group.Capacity) : QString::number(count));
}

// The fill's label in the name column: none on a folded row.
int TTimelineCanvas::LabelWidth(const uTimelineModel::TGroup& group, bool folded) const {
    const QString label = folded ? QString() : FillLabel(group);
    return label.isEmpty() ? 0 : fontMetrics().horizontalAdvance(label) + 8;
}

// A title in the name column beside its label: cut keeping its run's number
// and what tells it apart (present/TitleElide.h).
QString TTimelineCanvas::TitleText(const uTimelineModel::TGroup& group, bool folded) const {
    QFont bold = font();
    bold.setBold(true);
    return TitleText(group, FGutter - 8 - LabelWidth(group, folded), QFontMetrics(bold));
}

QString TTimelineCanvas::TitleText(const uTimelineModel::TGroup& group, int width, const QFontMetrics& bold) const {
    if (bold.horizontalAdvance(group.Title) <= width) return group.Title;
    return QString::fromStdU16String(uTitleElide::Elide(group.Title.toStdU16String(), width, [&bold](const Platform::String& t) {
        return bold.horizontalAdvance(QString::fromStdU16String(t));
    }));
}

QString TTimelineCanvas::ShownTitle(std::uint32_t run) const {
    const int group = FModel.GroupOfRun(run);
    if (group < 0) return {};
    const int row = RowOfGroup(group);
    return TitleText(FModel.Groups()[static_cast<std::size_t>(group)],
                     row >= 0 && FModel.Rows()[static_cast<std::size_t>(row)].Folded);
}

std::int64_t TTimelineCanvas::EarliestTime() const { return std::min(static_cast<std::int64_t>(Pos(FModel.Start())), LeftTime()); }

std::int64_t TTimelineCanvas::LatestTime() const {
    return std::max(FRight, static_cast<std::int64_t>(Pos(FModel.Now()) + PlotWidth() * kMargin * FNsPerPx));
}

void TTimelineCanvas::SetLeftTime(std::int64_t ns) {
    if (ns == LeftTime()) return;
    SetFollowing(false);
    FRight = ns + static_cast<std::int64_t>(PlotWidth() * FNsPerPx);
    Moved();
}

void TTimelineCanvas::Fit() {
    SetFollowing(false);
    const int group = FSelectedRun != 0 ? FModel.GroupOfRun(static_cast<std::uint32_t>(FSelectedRun)) : -1;
    // A run's work: from its first change to the present while it is live,
    // else to its last change (a parked run's idle tail is no work of it).
    const auto workEnd = [this](const uTimelineModel::TGroup& run) {
        return run.State == uTimelineModel::TRunState::Live ? FModel.Now() : run.LastChange;
    };
    if (group >= 0) {
        const auto& run = FModel.Groups()[static_cast<std::size_t>(group)];
        SetPositions(StepsFrom(Pos(run.Began)), Pos(workEnd(run)));
    } else {
        std::int64_t end = FModel.Start();
        for (const auto& run : FModel.Groups()) end = std::max(end, workEnd(run));
        SetPositions(StepsFrom(Pos(FModel.Start())), Pos(end));
    }
    Moved();
}

// "; steps 5 to 14 in view", or nothing when no step told is in sight.
QString TTimelineCanvas::StepsInView() const {
    const uStepAxis::TSpan in = Axis().StepsIn(static_cast<double>(LeftTime()), static_cast<double>(FRight));
    if (in.First > in.Last) return {};
    return in.First == in.Last ? QStringLiteral("; step %1 in view").arg(in.First)
                               : QStringLiteral("; steps %1 to %2 in view").arg(in.First).arg(in.Last);
}

QString TTimelineCanvas::Description() const {
    QStringList runs;
    const auto& rows = FModel.Rows();
    const int last = std::min<int>(static_cast<int>(rows.size()), FFirstRow + RowsInSight());
    for (int r = FFirstRow; r < last; ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        const auto& group = FModel.Groups()[row.Group];
        if (row.Lane < 0 && group.Run != 0) runs << group.Title + (row.Folded ? QStringLiteral(" (folded)") : QString());
    }
    QString text = QStringLiteral("Showing ") + TTimelineModel::Seconds(std::max<std::int64_t>(0, TimeAt(FGutter))) +
                   QStringLiteral(" to ") + TTimelineModel::Seconds(TimeAt(FGutter + PlotWidth())) +
                   (FFollowing ? QStringLiteral(", following") : QString()) + StepsInView() + QStringLiteral("; runs in view: ") +
                   (runs.isEmpty() ? QStringLiteral("none") : runs.join(QStringLiteral(", "))) + QStringLiteral("; ") +
                   QString::fromStdU16String(uWords::Counted(FModel.FoldedCount(), u"run", u"runs")) +
                   QStringLiteral(" folded");
    if (FMoment >= 0)
        text += QStringLiteral("; cursor at ") + TTimelineModel::Seconds(FMoment) +
                QStringLiteral(": the tree and the code show that moment");
    return text;
}

void TTimelineCanvas::SetFrozen(bool frozen) {
    FFrozen = frozen;
    update();
}

void TTimelineCanvas::SetMoment(std::int64_t ns) {
    if (ns >= 0) {
        ns = std::clamp(ns, FModel.Start(), std::max(FModel.Start(), FModel.Now()));
        SetFollowing(false);
        // Into sight, an eighth of the width in from the edge it was beyond.
        const std::int64_t margin = static_cast<std::int64_t>(PlotWidth() * FNsPerPx / 8);
        const auto at = static_cast<std::int64_t>(Pos(ns));
        if (at < LeftTime()) FRight = at - margin + static_cast<std::int64_t>(PlotWidth() * FNsPerPx);
        else if (at > FRight) FRight = at + margin;
    }
    if (ns == FMoment) return;
    FMoment = ns;
    Moved();
    emit MomentChanged(ns);
}

void TTimelineCanvas::Follow() {
    SetMoment(-1);
    SetFollowing(true);
    FFollowedRun = -1;  // its lanes into sight again
    FitFollowed();      // asked for: back to the present even while time is held
    Moved();
}

void TTimelineCanvas::GoToStart() {
    SetFollowing(false);
    FRight = static_cast<std::int64_t>(Pos(FModel.Start()) + PlotWidth() * FNsPerPx);
    Moved();
}

void TTimelineCanvas::PanBy(double pixels) {
    if (pixels == 0) return;
    SetFollowing(false);
    FRight -= static_cast<std::int64_t>(pixels * FNsPerPx);
    Moved();
}

// About the pointer; the fitted picture is left for where the learner puts it.
void TTimelineCanvas::ZoomBy(double factor, int atX) {
    const double next = std::clamp(FNsPerPx * factor, kFinestNsPerPx, kCoarsestNsPerPx);
    SetFollowing(false);
    const auto anchor = static_cast<std::int64_t>(PosAt(atX));
    FNsPerPx = next;
    FRight = anchor + static_cast<std::int64_t>((FGutter + PlotWidth() - atX) * FNsPerPx);
    Moved();
}

void TTimelineCanvas::ScrollRows(int rows) { SetFirstRow(FFirstRow + rows); }

void TTimelineCanvas::SetFirstRow(int row) {
    row = std::clamp(row, 0, LastFirstRow());
    if (row == FFirstRow) return;
    FFirstRow = row;
    update();
    emit FirstRowChanged(row);
    emit ViewChanged();
}

void TTimelineCanvas::SelectThread(int run, const QString& thread) {
    if (run == FSelectedRun && thread == FSelectedThread) return;
    FSelectedRun = run;
    FSelectedThread = thread;
    const int row = FModel.RowOfLane(static_cast<std::uint32_t>(run), thread);
    if (row >= 0 && (row < FFirstRow || row >= FFirstRow + RowsInSight()))
        SetFirstRow(std::max(0, row - 2));  // into sight, a little below the top
    update();
}

// Whether row `row` is a lane running at pixel column `x` within a held stretch.
bool TTimelineCanvas::HeldRunning(int row, int x) const {
    const auto& rows = FModel.Rows();
    if (row < 0 || row >= static_cast<int>(rows.size()) || rows[static_cast<std::size_t>(row)].Lane < 0) return false;
    const double at = PosAt(x);
    const auto& held = Axis().Held();
    if (std::none_of(held.begin(), held.end(), [at](const uStepAxis::TSpan& h) { return at >= h.From && at <= h.To; }))
        return false;
    const auto& slices = FModel.Lanes()[static_cast<std::size_t>(rows[static_cast<std::size_t>(row)].Lane)].Slices;
    const std::int64_t time = TimeAt(x);
    const auto after = std::upper_bound(slices.begin(), slices.end(), time,
                                        [](std::int64_t t, const uTimelineModel::TSlice& s) { return t < s.Start; });
    return after != slices.begin() && std::prev(after)->State == uObservation::TState::Running &&
           (std::prev(after)->End == kOpen || std::prev(after)->End > time);
}

// --- Input -------------------------------------------------------------------------------

bool TTimelineCanvas::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = RowAt(help->pos().y());
        QString text;
        if (help->pos().x() >= FGutter && row >= 0)
            text = FModel.HoverText(row, TimeAt(help->pos().x()),
                                    (TimeAt(help->pos().x() + kSlack) - TimeAt(help->pos().x() - kSlack)) / 2);
        else if (row >= 0 && row < static_cast<int>(FModel.Rows().size()))
            text = FModel.HoverText(row, FModel.Now(), 0);
        if (!text.isEmpty() && help->pos().x() >= FGutter && HeldRunning(row, help->pos().x()))
            text += QStringLiteral("\nTime is held here: the thread stands at the gate until a step moves it");
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void TTimelineCanvas::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        ZoomBy(std::pow(1.25, -delta.y() / 120.0), static_cast<int>(e->position().x()));
    } else if ((e->modifiers() & Qt::ShiftModifier) || delta.x() != 0) {
        PanBy(-(delta.x() != 0 ? delta.x() : delta.y()) / 120.0 * PlotWidth() / 8.0);
    } else {
        ScrollRows(-delta.y() / 120 * 3);
    }
    e->accept();
}

void TTimelineCanvas::mousePressEvent(QMouseEvent* e) {
    // A lane's name selects its thread; a folded row, or the title of a run
    // that can fold, opens or folds it; anywhere else a press starts a drag.
    const int r = RowAt(static_cast<int>(e->position().y()));
    const auto& rows = FModel.Rows();
    if (r >= 0 && r < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(r)].Lane < 0) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        const auto& group = FModel.Groups()[row.Group];
        if (row.Folded || (e->position().x() < FGutter && group.State != uTimelineModel::TRunState::Live)) {
            emit OpenRequested(group.Run, row.Folded);
            return;
        }
    }
    if (e->position().x() < FGutter) {
        if (r >= 0 && r < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(r)].Lane >= 0) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            const int run = static_cast<int>(FModel.Groups()[row.Group].Run);
            const QString name = FModel.Lanes()[static_cast<std::size_t>(row.Lane)].Name;
            if (run != 0) {  // threads outside any run are in neither the tree nor the code view
                FSelectedRun = run;
                FSelectedThread = name;
                update();
                emit ThreadClicked(run, name);
            }
            return;
        }
    }
    FDragFrom = e->position().toPoint();
    FPressedAt = FDragFrom;
    FClicking = e->position().x() >= FGutter;
    FDragRows = 0;
    setCursor(Qt::ClosedHandCursor);
}

void TTimelineCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint();
    // A press that wanders is a drag, not a click.
    if (FClicking && (at - FPressedAt).manhattanLength() < QApplication::startDragDistance()) return;
    FClicking = false;
    PanBy(at.x() - FDragFrom.x());
    FDragRows += at.y() - FDragFrom.y();
    if (std::abs(FDragRows) >= kRow) {
        ScrollRows(-FDragRows / kRow);
        FDragRows %= kRow;
    }
    FDragFrom = at;
}

void TTimelineCanvas::mouseReleaseEvent(QMouseEvent* e) {
    unsetCursor();
    if (!FClicking) return;
    FClicking = false;
    SetMoment(TimeAt(static_cast<int>(e->position().x())));
}

void TTimelineCanvas::keyPressEvent(QKeyEvent* e) {
    const auto& keys = TimelineKeys();
    const auto found = keys.find(e->key());
    if (found == keys.end()) {
        QWidget::keyPressEvent(e);
        return;
    }
    using TAction = uKeys::TAction;
    const int middle = FGutter + PlotWidth() / 2;
    switch (found->second) {
        case TAction::Follow: Follow(); break;
        case TAction::Start:
            GoToStart();
            SetMoment(FModel.Start());
            break;
        case TAction::Fit: Fit(); break;
        // The selected run's changes only, when one is selected: another run's would show it nothing new.
        case TAction::Earlier:
            SetMoment(FModel.ChangeBefore(FMoment >= 0 ? FMoment : FModel.Now() + 1, SelectedRunOrAll()));
            break;
        case TAction::Later: {
            // Past the last change: the present again.
            const std::int64_t next = FMoment >= 0 ? FModel.ChangeAfter(FMoment, SelectedRunOrAll()) : -1;
            SetMoment(next);
            break;
        }
        case TAction::ZoomIn: ZoomBy(1 / kZoomStep, middle); break;
        case TAction::ZoomOut: ZoomBy(kZoomStep, middle); break;
        case TAction::RowUp: ScrollRows(-1); break;
        case TAction::RowDown: ScrollRows(1); break;
        case TAction::PageUp: ScrollRows(-RowsInSight()); break;
        case TAction::PageDown: ScrollRows(RowsInSight()); break;
        default: QWidget::keyPressEvent(e); return;  // a window's key: not the timeline's to take
    }
    e->accept();
}

std::int64_t TTimelineCanvas::SelectedRunOrAll() const {
    return FSelectedRun != 0 && FModel.GroupOfRun(static_cast<std::uint32_t>(FSelectedRun)) >= 0 ? FSelectedRun
                                                                                                 : uTimelineModel::kAllRuns;
}

void TTimelineCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FitSpan();
    // A run fitted to the old width is fitted again to this one, if still followed.
    if (e->size().width() != e->oldSize().width()) FPlacedOnRun = false;
    SetFirstRow(FFirstRow);  // more rows in sight: the last ones may need fewer above them
    emit RowsInSightChanged();
}

// --- Painting ----------------------------------------------------------------------------

void TTimelineCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const TTimelineModel& model = FModel;
    const std::int64_t t0 = TimeAt(FGutter), t1 = TimeAt(width());
    // The held stretches in sight, where a running thread is held at the gate.
    FHeldPx.clear();
    for (const uStepAxis::TSpan& held : Axis().Held()) {
        const double x0 = FGutter + (held.From - static_cast<double>(LeftTime())) / FNsPerPx;
        const double x1 = FGutter + (held.To - static_cast<double>(LeftTime())) / FNsPerPx;
        if (x1 >= FGutter && x0 <= width()) FHeldPx.emplace_back(std::max<double>(x0, FGutter), std::min<double>(x1, width()));
    }

    // Before the history starts (start-up, or where older events went): shaded.
    const double startX = X(model.Start());
    if (startX > FGutter) {
        const QRectF before(FGutter, kAxis, std::min<double>(startX, width()) - FGutter, height() - kAxis);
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
    const int last = std::min<int>(static_cast<int>(rows.size()), FFirstRow + RowsInSight() + 1);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);  // once a paint: making one is dear
    for (int r = FFirstRow; r < last; ++r) {
        const uTimelineModel::TRow& row = rows[static_cast<std::size_t>(r)];
        const int y = Y(r);
        const auto& group = model.Groups()[row.Group];
        if (row.Lane < 0) {
            p.fillRect(QRect(0, y, width(), kRow), pal.color(QPalette::AlternateBase));
            p.setPen(QPen(pal.color(QPalette::Mid), 0));
            p.drawLine(0, y, width(), y);
            // The fill's label stands in the name column, where it hides no line.
            const QString label = row.Folded ? QString() : FillLabel(group);
            const int labelWidth = LabelWidth(group, row.Folded);
            if (row.Folded) {
                // What the run did, over the time it did it.
                const double x0 = std::max<double>(X(group.Began), FGutter), x1 = std::min<double>(X(group.LastChange), width());
                // A thin bar along the row's foot, under the words.
                if (x1 > x0) p.fillRect(QRectF(x0, y + kRow - 3, std::max(1.0, x1 - x0), 2), pal.color(QPalette::Mid));
                p.setPen(pal.color(QPalette::PlaceholderText));
                p.drawText(QRect(FGutter + 6, y, width() - FGutter - 8, kRow - 2), Qt::AlignLeft | Qt::AlignVCenter,
                           fontMetrics().elidedText(QStringLiteral("\u25B8 ") + FModel.FoldedText(group), Qt::ElideRight,
                                                    width() - FGutter - 8));
            } else {
                PaintFill(p, group, y, t0, t1);
            }
            if (!label.isEmpty()) {
                p.setPen(uStatePalette::FillColor());
                p.drawText(QRect(FGutter - labelWidth - 4, y, labelWidth, kRow), Qt::AlignRight | Qt::AlignVCenter, label);
            }
            p.setFont(bold);
            p.setPen(pal.color(row.Folded ? QPalette::PlaceholderText : QPalette::Text));
            p.drawText(QRect(4, y, FGutter - 8 - labelWidth, kRow), Qt::AlignLeft | Qt::AlignVCenter,
                       TitleText(group, FGutter - 8 - labelWidth, boldMetrics));
            p.setFont(font());
        } else {
            const auto& lane = model.Lanes()[static_cast<std::size_t>(row.Lane)];
            PaintLane(p, lane, y, t0, t1);
            const bool selected = FSelectedRun != 0 && lane.Name == FSelectedThread &&
                                  group.Run == static_cast<std::uint32_t>(FSelectedRun);
            if (selected) p.fillRect(QRect(0, y, FGutter - 1, kRow), pal.color(QPalette::Highlight));
            p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            p.drawText(QRect(14, y, FGutter - 18, kRow), Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(lane.Name, Qt::ElideRight, FGutter - 18));
        }
    }
    p.setClipRect(QRect(FGutter, kAxis, width() - FGutter, height() - kAxis));
    PaintArrows(p, t0, t1);
    p.setClipping(false);

    // The present.
    const double nowX = X(model.Now());
    if (nowX >= FGutter && nowX <= width()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1));
        p.drawLine(QPointF(nowX, kAxis), QPointF(nowX, height()));
    }
    PaintAxis(p, t0, t1);
    PaintMoment(p);
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(FGutter - 1, 0, FGutter - 1, height());
    if (rows.empty()) {
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(rect().adjusted(FGutter, kAxis, 0, 0), Qt::AlignCenter,
                   QStringLiteral("Start a run: its threads appear here as lanes over time."));
    }
}

void TTimelineCanvas::PaintLane(QPainter& p, const uTimelineModel::TLane& lane, int y, std::int64_t t0,
                                std::int64_t t1) {
    const std::int64_t now = FModel.Now();
    // The first slice that ends after t0.
    auto s = std::lower_bound(lane.Slices.begin(), lane.Slices.end(), t0, [now](const auto& slice, std::int64_t t) {
        return (slice.End == kOpen ? now : slice.End) < t;
    });
    int drawnTo = FGutter - 1;  // the last pixel column painted: slices thinner than a pixel share one
    for (; s != lane.Slices.end() && s->Start <= t1; ++s) {
        const double x0 = std::max<double>(X(s->Start), FGutter);
        const double x1 = std::min<double>(X(s->End == kOpen ? now : s->End), width());
        int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
        if (right <= drawnTo) continue;
        left = std::max(left, drawnTo + 1);
        if (right <= left) right = left + 1;
        p.fillRect(QRect(left, y + 2, right - left, kRow - 4), uStatePalette::StateColor(s->State));
        // Held, a thread that is running stands at the gate: drawn as held.
        if (s->State == uObservation::TState::Running)
            for (const auto& [h0, h1] : FHeldPx) {
                const int l = std::max(left, static_cast<int>(std::floor(h0))), r = std::min(right, static_cast<int>(std::ceil(h1)));
                if (r > l) p.fillRect(QRect(l, y + 2, r - l, kRow - 4), uTimelineLegend::HeldBrush());
            }
        drawnTo = right - 1;
    }
    // Ticks for log lines, at the lane's top edge.
    auto t = std::lower_bound(lane.Ticks.begin(), lane.Ticks.end(), t0,
                              [](const auto& tick, std::int64_t at) { return tick.Time < at; });
    int lastTick = -1;
    for (; t != lane.Ticks.end() && t->Time <= t1; ++t) {
        const int x = static_cast<int>(X(t->Time));
        if (x == lastTick) continue;
        p.fillRect(QRect(x, y, 2, 7), uStatePalette::LogTickColor());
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
        const double x = std::max<double>(X(s->Time), FGutter);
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
    line << QPointF(std::min<double>(X(FModel.Now()), width()), line.back().y());
    p.setPen(QPen(uStatePalette::FillColor(), 2));
    p.drawPolyline(line);
}

void TTimelineCanvas::PaintArrows(QPainter& p, std::int64_t t0, std::int64_t t1) {
    const auto& arrows = FModel.Arrows();
    // Arrows arrive within moments of leaving; look a little before t0 for those crossing into sight.
    auto a = std::lower_bound(arrows.begin(), arrows.end(), std::min(t0, TimeAt(FGutter - 20)),
                              [](const auto& arrow, std::int64_t at) { return arrow.Time < at; });
    const QPalette& pal = palette();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(uStatePalette::WakeColor(), 1.2));
    p.setBrush(uStatePalette::WakeColor());
    const int top = FFirstRow, bottom = FFirstRow + RowsInSight();
    // Wake-ups between the same two lanes within kBundlePx columns are one
    // bundle, drawn once with its count: a NotifyAll's arrows each reach
    // their own lane, and a burst between two lanes reads as "x7".
    struct TBundle {
        double X0, X1;
        int From, To, Count;
    };
    std::vector<TBundle> bundles;
    std::unordered_map<std::int64_t, std::size_t> open;  // (from, to) -> its bundle still taking arrows
    for (; a != arrows.end() && a->Time <= t1; ++a) {
        const int from = FModel.RowOfThread(a->From), to = FModel.RowOfThread(a->To);
        if (from < 0 || to < 0 || (std::max(from, to) < top) || (std::min(from, to) > bottom)) continue;
        const double x0 = X(a->Time);
        const double x1 = a->Arrives == kOpen ? x0 : std::max(x0, X(a->Arrives));
        const std::int64_t key = (static_cast<std::int64_t>(from) << 32) | static_cast<std::uint32_t>(to);
        if (const auto it = open.find(key); it != open.end() && x0 - bundles[it->second].X0 < kBundlePx) {
            ++bundles[it->second].Count;
            bundles[it->second].X1 = std::max(bundles[it->second].X1, x1);
            continue;
        }
        open[key] = bundles.size();
        bundles.push_back({x0, x1, from, to, 1});
    }
    for (const TBundle& b : bundles) {
        const QPointF start(b.X0, Y(b.From) + kRow / 2.0), end(b.X1, Y(b.To) + kRow / 2.0);
        p.drawLine(start, end);
        // The head, pointing along the line at the woken lane.
        const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
        const QPointF back1 = end - QPointF(std::cos(angle - 0.45) * 6, std::sin(angle - 0.45) * 6);
        const QPointF back2 = end - QPointF(std::cos(angle + 0.45) * 6, std::sin(angle + 0.45) * 6);
        p.drawPolygon(QPolygonF({end, back1, back2}));
        p.drawEllipse(start, 1.8, 1.8);
        if (b.Count > 1) {
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QPointF(end.x() + 3, end.y() + (end.y() >= start.y() ? 4 : 10)), QStringLiteral("\u00D7%1").arg(b.Count));
            p.setPen(QPen(uStatePalette::WakeColor(), 1.2));
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
}

// The cursor: a line across the lanes, its time on the axis.
void TTimelineCanvas::PaintMoment(QPainter& p) {
    if (FMoment < 0) return;
    const double x = X(FMoment);
    if (x < FGutter || x > width()) return;
    const QColor colour = uStatePalette::MomentColor();
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(x, kAxis), QPointF(x, height()));
    const QString label = TTimelineModel::Seconds(FMoment);
    const int w = fontMetrics().horizontalAdvance(label) + 8;
    const QRectF box(std::min<double>(x - w / 2.0, width() - w), 1, w, kAxis - 3);
    p.fillRect(box, colour);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, label);
}

void TTimelineCanvas::PaintAxis(QPainter& p, std::int64_t t0, std::int64_t t1) {
    const QPalette& pal = palette();
    p.fillRect(QRect(0, 0, width(), kAxis), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, kAxis - 1, width(), kAxis - 1);
    p.setPen(pal.color(QPalette::WindowText));
    const uStepAxis::TAxisMap& axis = Axis();
    const double p0 = static_cast<double>(LeftTime()), p1 = static_cast<double>(FRight);
    // The clock's ticks where the clock runs, between the held stretches.
    const auto clock = [&](double from, double to) {
        const std::int64_t a = std::max(t0, axis.TimeAt(from)), b = std::min(t1, axis.TimeAt(to));
        for (const uTimelineAxis::TTick& tick :
             uTimelineAxis::Ticks(static_cast<double>(a), static_cast<double>(b), kLabelWidth * FNsPerPx)) {
            const double x = X(static_cast<std::int64_t>(tick.TimeNs));
            if (x < FGutter) continue;
            p.drawLine(QPointF(x, kAxis - 5), QPointF(x, kAxis - 1));
            p.drawText(QRectF(x + 3, 0, kLabelWidth, kAxis - 2), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdU16String(tick.Label));
        }
    };
    double from = p0;
    for (const uStepAxis::TSpan& held : axis.Held()) {
        if (held.To < p0) continue;
        if (held.From > p1) break;
        if (held.From > from) clock(from, held.From);
        from = std::max(from, held.To);
    }
    if (from < p1) clock(from, p1);
    // In a held stretch, a tick at each step and its number, as many as fit.
    double labelledTo = -1e300;
    for (const uStepAxis::TSpan& step : axis.Steps()) {
        if (step.To < p0) continue;
        if (step.From > p1) break;
        const double x = FGutter + (step.From - p0) / FNsPerPx;
        if (x < FGutter) continue;
        p.drawLine(QPointF(x, kAxis - 8), QPointF(x, kAxis - 1));
        if (step.First > step.Last || x < labelledTo) continue;
        const QString label = step.First == step.Last ? QStringLiteral("step %1").arg(step.First)
                                                      : QStringLiteral("steps %1\u2013%2").arg(step.First).arg(step.Last);
        p.drawText(QRectF(x + 3, 0, kLabelWidth, kAxis - 2), Qt::AlignLeft | Qt::AlignVCenter, label);
        labelledTo = x + fontMetrics().horizontalAdvance(label) + 8;
    }
    p.drawText(QRect(4, 0, FGutter - 8, kAxis), Qt::AlignLeft | Qt::AlignVCenter,
               FFrozen ? QStringLiteral("held still") : FFollowing ? QStringLiteral("following") : QString());
}

}  // namespace uTimelineCanvas
